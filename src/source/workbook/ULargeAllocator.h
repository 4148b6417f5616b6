// Memory for the large stores of a loaded workbook (cell blocks, row indexes,
// the file's bytes). From 2 MiB up, memory comes in whole 2 MiB-aligned pieces
// that the kernel may back with huge pages: filling 100 MB of cells then takes
// 50 page faults instead of 25,000, which matters most on virtual machines.
// Smaller requests, and systems without the facility, use the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

namespace qm {

// Raises std::bad_alloc when the memory is not there. Free with the same size.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* p, size_t bytes) noexcept;
// The size a request of `bytes` really takes (whole 2 MiB pieces from 2 MiB up).
size_t LargeAllocationSize(size_t bytes);

// A std::allocator stand-in over AllocateLarge, for vectors that may grow large.
template <class T>
struct TLargeAllocator {
  using value_type = T;
  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TLargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace qm
