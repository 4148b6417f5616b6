/*
 * Splits requests at 2 MiB: on Linux larger ones are mapped directly and trimmed to an aligned
 * range, the rest go to malloc. Freeing repeats the same size test, so it must get the size that
 * was requested.
 */
#include "source/workbook/ULargeAllocator.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qm {

namespace {
constexpr size_t HugePage = size_t{2} << 20;

bool IsLarge(size_t bytes) {
  return bytes >= HugePage;
}
}  // namespace

size_t LargeAllocationSize(size_t bytes) {
#if defined(__linux__)
  if (IsLarge(bytes)) return (bytes + HugePage - 1) / HugePage * HugePage;
#endif
  return bytes;
}

void* AllocateLarge(size_t bytes) {
#if defined(__linux__)
  if (IsLarge(bytes)) {
    // Rounding up and the extra piece below each add at most HugePage; this keeps their sum from
    // wrapping.
    if (bytes > SIZE_MAX - 2 * HugePage) throw std::bad_alloc();
    const size_t size = LargeAllocationSize(bytes);
    // Map one piece more than needed and give back the ends around the aligned middle.
    void* raw = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // A 2 MiB request mapped at 3 MiB covers 3 to 7: aligned is 4, and 3 to 4 and 6 to 7 are given
    // back.
    const uintptr_t aligned = (start + HugePage - 1) & ~(uintptr_t{HugePage} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + size, mappedEnd = start + size + HugePage;
    if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(p, size, MADV_HUGEPAGE);  // a hint: without huge pages the memory is ordinary
#endif
    return p;
  }
#endif
  // malloc(0) may return null, which would look like a failure.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeLarge(void* p, size_t bytes) noexcept {
  if (!p) return;
#if defined(__linux__)
  if (IsLarge(bytes)) {
    munmap(p, LargeAllocationSize(bytes));
    return;
  }
#endif
  std::free(p);
}

}  // namespace qm
