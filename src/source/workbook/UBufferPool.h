// Byte buffers reused across the parts and the workbooks a process reads (XML
// read buffers, the inflating thread's slots). Memory the process has not
// touched before costs a page fault per 4 KiB on first use, which on virtual
// machines costs more than filling it; a pooled buffer has been touched already.
// The pool keeps a few buffers of moderate size; larger ones go back to the heap.
#pragma once

#include <cstddef>

namespace qm {

class TPooledBuffer {
 public:
  TPooledBuffer() = default;
  // At least `size` bytes; the contents are undefined.
  explicit TPooledBuffer(size_t size);
  ~TPooledBuffer();
  TPooledBuffer(TPooledBuffer&& other) noexcept;
  TPooledBuffer& operator=(TPooledBuffer&& other) noexcept;
  TPooledBuffer(const TPooledBuffer&) = delete;
  TPooledBuffer& operator=(const TPooledBuffer&) = delete;

  char* Data() const { return FData; }
  size_t Size() const { return FSize; }
  // Makes the buffer at least `size` bytes long, keeping its first `keep` bytes.
  void Grow(size_t size, size_t keep);

 private:
  void Release() noexcept;

  char* FData = nullptr;
  size_t FSize = 0;
};

}  // namespace qm
