// A cipher context as the engine's cipher-init step makes it: a block the
// init routine allocated with std::malloc, freed with std::free when the last
// holder lets go. Copies share the block, so a table password copied from
// the session's keeps working after the session's own goes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vesora {

class TCipherContext {
public:
    TCipherContext() = default;
    // Takes the block (allocated with std::malloc; nullptr for none) and the
    // size the init routine reported.
    TCipherContext(void* context, int32_t size)
        : Context_(context, [](void* block) { std::free(block); }), Size_(context != nullptr ? size : 0) {}

    void* Get() const { return Context_.get(); }
    int32_t Size() const { return Size_; }
    explicit operator bool() const { return Context_ != nullptr; }

private:
    std::shared_ptr<void> Context_;
    int32_t Size_ = 0;
};

}  // namespace vesora
