// Safe objects: a stale or foreign reference is told from a live one without
// reading through it.
#include "engine/core/safe_object.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace vesora {
namespace {

// Keeps raw base pointers beside the owning unique_ptrs, so that IsValid can be asked about the
// same address before and after its object is destroyed. The threaded test joins each thread
// before going on, which fixes the order: free first, then test.
class TCursorLike : public TSafeObject {
public:
    int Position = 0;
};

TEST(SafeObject, LiveStaleAndForeignReferences) {
    EXPECT_FALSE(TSafeObject::IsValid(nullptr));
    auto live = std::make_unique<TCursorLike>();
    const TSafeObject* handle = live.get();
    EXPECT_TRUE(TSafeObject::IsValid(handle));
    live.reset();
    // No object is made between the reset and this test, since a new one could get the same
    // address.
    EXPECT_FALSE(TSafeObject::IsValid(handle));  // the sanitizer build shows nothing is read

    alignas(TSafeObject) unsigned char foreign[sizeof(TCursorLike)] = {};
    EXPECT_FALSE(TSafeObject::IsValid(reinterpret_cast<const TSafeObject*>(foreign)));
}

TEST(SafeObject, FreedOnOneThreadAndTestedOnAnother) {
    auto object = std::make_unique<TCursorLike>();
    const TSafeObject* handle = object.get();
    std::thread([&object] { object.reset(); }).join();
    // Starts as true, so the test passes only if the second thread really stores false.
    bool valid = true;
    std::thread([&valid, handle] { valid = TSafeObject::IsValid(handle); }).join();
    EXPECT_FALSE(valid);
}

TEST(SafeObject, ManyObjectsEachValidUntilFreed) {
    std::vector<std::unique_ptr<TCursorLike>> objects;
    for (int i = 0; i < 100; ++i) objects.push_back(std::make_unique<TCursorLike>());
    std::vector<const TSafeObject*> handles;
    for (const auto& o : objects) handles.push_back(o.get());
    // Frees the even indexes, so exactly the handles at odd indexes must still be valid.
    for (std::size_t i = 0; i < objects.size(); i += 2) objects[i].reset();
    for (std::size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(TSafeObject::IsValid(handles[i]), i % 2 == 1) << i;
}

}  // namespace
}  // namespace vesora
