/*
 * Keeps up to eight returned heap buffers in one process-wide pool, from which TPooledBuffer takes
 * its memory and to which it gives it back. A mutex guards the pool's arrays, while malloc and
 * free run outside the lock. A buffer travels with its size, since the pool picks by size and may
 * hand out more bytes than were asked for.
 */
#include "source/workbook/UBufferPool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace qm {

namespace {

class TPool {
 public:
  static constexpr size_t MaxKept = 8;
  static constexpr size_t MaxKeptSize = size_t{4} << 20;

  // The smallest kept buffer of at least `size` bytes, or a new one.
  std::pair<char*, size_t> Take(size_t size) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      size_t best = FCount;
      for (size_t i = 0; i < FCount; ++i)
        if (FSizes[i] >= size && (best == FCount || FSizes[i] < FSizes[best])) best = i;
      if (best < FCount) {
        std::pair<char*, size_t> b{FData[best], FSizes[best]};
        // The last entry fills the gap, so entries 0 to FCount - 1 stay without holes; their order
        // carries no meaning.
        --FCount;
        FData[best] = FData[FCount];
        FSizes[best] = FSizes[FCount];
        return b;
      }
    }
    // A request for 0 bytes still allocates one, so a null result can only mean failure.
    char* p = static_cast<char*>(std::malloc(size ? size : 1));
    if (!p) throw std::bad_alloc();
    return {p, size};
  }
  // Keeps the buffer, in place of the smallest kept one when the pool is full.
  void Give(char* p, size_t size) noexcept {
    if (size <= MaxKeptSize) {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FCount < MaxKept) {
        FData[FCount] = p;
        FSizes[FCount++] = size;
        return;
      }
      size_t smallest = 0;
      for (size_t i = 1; i < FCount; ++i)
        if (FSizes[i] < FSizes[smallest]) smallest = i;
      // After the swap p is the evicted buffer, freed below once the lock is gone. With a smallest
      // kept size of 4 KiB, a returned 64 KiB buffer takes its place, while a returned 2 KiB one
      // is freed itself.
      if (FSizes[smallest] < size) std::swap(p, FData[smallest]), std::swap(size, FSizes[smallest]);
    }
    std::free(p);
  }

 private:
  std::mutex FMutex;
  char* FData[MaxKept] = {};
  size_t FSizes[MaxKept] = {};
  size_t FCount = 0;
};

TPool& Pool() {
  static TPool* pool = new TPool;  // never destroyed: buffers may come back during exit
  return *pool;
}

}  // namespace

TPooledBuffer::TPooledBuffer(size_t size) {
  std::tie(FData, FSize) = Pool().Take(size);
}

TPooledBuffer::~TPooledBuffer() {
  Release();
}

TPooledBuffer::TPooledBuffer(TPooledBuffer&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)) {}

TPooledBuffer& TPooledBuffer::operator=(TPooledBuffer&& other) noexcept {
  // Without this test a self-assignment would release the buffer and lose it.
  if (this != &other) {
    Release();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
  }
  return *this;
}

void TPooledBuffer::Release() noexcept {
  if (FData) Pool().Give(FData, FSize);
  FData = nullptr;
  FSize = 0;
}

void TPooledBuffer::Grow(size_t size, size_t keep) {
  if (size <= FSize) return;
  TPooledBuffer bigger(size < 2 * FSize ? 2 * FSize : size);  // doubling: long tokens grow in few steps
  if (keep > 0) std::memcpy(bigger.FData, FData, keep < FSize ? keep : FSize);
  *this = std::move(bigger);
}

}  // namespace qm
