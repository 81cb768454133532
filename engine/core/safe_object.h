// The base of every engine object whose reference is handed to callers as a
// handle (directories, cursors, open BLOBs, statements, server sessions).
// IsValid tells a live object from a stale or foreign reference without ever
// reading through it: live objects are registered from construction until
// their TSafeObject part is destroyed, and only a registered object's marker is
// read. A reference freed on one thread and tested on another fails the test.
#pragma once

#include <array>
#include <cstdint>

namespace vesora {

class TSafeObject {
public:
    TSafeObject();
    virtual ~TSafeObject();
    TSafeObject(const TSafeObject&) = delete;
    TSafeObject& operator=(const TSafeObject&) = delete;

    // False for nullptr and for anything that is not a live TSafeObject; never throws.
    static bool IsValid(const TSafeObject* object) noexcept;

private:
    // A length byte (10), then the ten characters of the built-in engine
    // signature; the destructor clears the length byte.
    std::array<char, 11> Marker{};
};

}  // namespace vesora
