// An allocator for large buffers that are filled soon after they are made
// and then kept (the plain images a scan keeps). A fresh page of memory
// costs a fault when it is first written, and on a virtual machine that
// fault costs as much as copying the page many times over: an area of 2 MB
// or more is asked of the system as huge pages where it gives them, so that
// filling 16 MB takes eight faults instead of four thousand. Smaller areas,
// and a system that gives no huge pages, take ordinary memory.
#pragma once

#include <cstddef>
#include <new>

namespace vesora {

namespace HugePages {

// The size from which an area is asked for as huge pages.
inline constexpr std::size_t AreaThreshold = std::size_t{2} << 20;
// At least `bytes` bytes, aligned for any type; throws std::bad_alloc.
void* Allocate(std::size_t bytes);
// Gives back an area Allocate gave for the same `bytes`.
void Free(void* area, std::size_t bytes) noexcept;

}  // namespace HugePages

template <typename T>
struct THugePageAllocator {
    using value_type = T;

    THugePageAllocator() noexcept = default;
    template <typename U>
    THugePageAllocator(const THugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(HugePages::Allocate(count * sizeof(T)));
    }
    void deallocate(T* area, std::size_t count) noexcept { HugePages::Free(area, count * sizeof(T)); }

    template <typename U>
    bool operator==(const THugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace vesora
