// Random access to the bytes of a workbook file, so that the container readers
// (ZIP, compound file) fetch the pieces they need instead of holding the whole
// file: TFileBytes reads an open file with positioned reads, TMemoryBytes
// serves bytes already in memory without copying. Offsets count from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

class TRandomBytes {
 public:
  virtual ~TRandomBytes() = default;
  // Bytes in the file, as known when it was opened.
  virtual uint64_t Size() const = 0;
  // Copies up to n bytes from offset into buf; fewer only at the end of the file
  // (0 at or past it). Safe to call from two threads at once.
  virtual size_t ReadAt(uint64_t offset, char* buf, size_t n) const = 0;
  // n bytes from offset: a view into the memory when the bytes are held there,
  // otherwise read into scratch (resized to fit). Shorter at the end of the file.
  virtual std::string_view Fetch(uint64_t offset, size_t n, std::string& scratch) const;
};

class TMemoryBytes : public TRandomBytes {
 public:
  // The bytes must outlive the object.
  explicit TMemoryBytes(std::string_view data) : FData(data) {}
  uint64_t Size() const override { return FData.size(); }
  size_t ReadAt(uint64_t offset, char* buf, size_t n) const override;
  std::string_view Fetch(uint64_t offset, size_t n, std::string& scratch) const override;

 private:
  std::string_view FData;
};

class TFileBytes : public TRandomBytes {
 public:
  // Opens the file for reading; raises "Can not open file \"path\"" when it cannot.
  explicit TFileBytes(const std::string& path);
  ~TFileBytes() override;
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  uint64_t Size() const override { return FSize; }
  // Raises "Can not read file \"path\"" on a read error.
  size_t ReadAt(uint64_t offset, char* buf, size_t n) const override;

 private:
  std::string FPath;
  int FFd = -1;
  uint64_t FSize = 0;
};

}  // namespace qm
