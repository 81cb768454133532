// Huge-page areas: mapped apart, aligned on the huge page so that the system
// can back the whole of them, and advised as huge pages.
#include "platform/os/huge_page_allocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace vesora::HugePages {

namespace {

constexpr std::size_t HugePageSize = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + HugePageSize - 1) / HugePageSize * HugePageSize; }

}  // namespace

void* Allocate(std::size_t bytes) {
    if (bytes < AreaThreshold) return ::operator new(bytes);
    const std::size_t size = Rounded(bytes);
    if (size < bytes || size + HugePageSize < size) throw std::bad_alloc();
    // One huge page more than the area, so that an aligned start lies
    // inside; the unaligned head and the tail beyond the area go back.
    void* mapped = ::mmap(nullptr, size + HugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePageSize - 1) & ~(HugePageSize - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::size_t tail = start + size + HugePageSize - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* area = reinterpret_cast<void*>(aligned);
    // Only advice: a system without huge pages gives ordinary ones.
    ::madvise(area, size, MADV_HUGEPAGE);
    return area;
}

void Free(void* area, std::size_t bytes) noexcept {
    if (area == nullptr) return;
    if (bytes < AreaThreshold) {
        ::operator delete(area);
        return;
    }
    ::munmap(area, Rounded(bytes));
}

}  // namespace vesora::HugePages
