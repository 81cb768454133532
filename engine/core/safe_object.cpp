// The registry of live safe objects and their markers.
#include "engine/core/safe_object.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "platform/os/built_in_settings.h"

namespace vesora {

namespace {

// Keeps the addresses of all live objects in one process-wide set under a mutex: a constructor
// adds its object once the marker is filled, the destructor takes it out, and IsValid looks the
// address up before touching the object. IsValid reads the marker with the mutex still held, so a
// destructor on another thread waits at its own lock until the test is done.
static_assert(settings::EngineSignature.size() == 10, "the marker holds ten characters");

struct TLiveObjects {
    std::mutex Mutex;
    std::unordered_set<const TSafeObject*> Objects;
};

// Never destroyed, so that objects freed during the process's shutdown still
// find it.
TLiveObjects& LiveObjects() {
    static auto* live = new TLiveObjects;
    return *live;
}

}  // namespace

TSafeObject::TSafeObject() {
    Marker[0] = static_cast<char>(settings::EngineSignature.size());
    std::copy(settings::EngineSignature.begin(), settings::EngineSignature.end(), Marker.begin() + 1);
    TLiveObjects& live = LiveObjects();
    std::lock_guard lock(live.Mutex);
    live.Objects.insert(this);
}

TSafeObject::~TSafeObject() {
    TLiveObjects& live = LiveObjects();
    std::lock_guard lock(live.Mutex);
    live.Objects.erase(this);
    Marker[0] = 0;
}

bool TSafeObject::IsValid(const TSafeObject* object) noexcept {
    if (object == nullptr) return false;
    try {
        TLiveObjects& live = LiveObjects();
        std::lock_guard lock(live.Mutex);
        if (!live.Objects.contains(object)) return false;
        const auto length = static_cast<unsigned char>(object->Marker[0]);
        return length == settings::EngineSignature.size() &&
               std::equal(settings::EngineSignature.begin(), settings::EngineSignature.end(),
                          object->Marker.begin() + 1);
    } catch (...) {
        // Making the registry or locking its mutex can throw, which under noexcept would end the
        // process; the object counts as not valid instead.
        return false;
    }
}

}  // namespace vesora
