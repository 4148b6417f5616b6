// Reading a ZIP archive held in memory: the central directory (ZIP64 included)
// and the entries, stored or deflated, inflated piece by piece so that a large
// part is never held whole. Every offset and size is checked against the
// archive; failures raise qm::Exception ("File is not a valid ZIP file",
// "ZLib decompress error" or a message naming the entry and the limit).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// A source of bytes read front to back (ZIP entries, memory, files).
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Copies up to n bytes into buf; 0 at the end.
  virtual size_t Read(char* buf, size_t n) = 0;
};

class TMemoryByteSource : public TByteSource {
 public:
  explicit TMemoryByteSource(std::string_view data) : FData(data) {}
  size_t Read(char* buf, size_t n) override;

 private:
  std::string_view FData;
  size_t FPos = 0;
};

struct TZipEntry {
  std::string Name;  // as stored, "\" turned into "/"
  uint16_t Flags = 0;
  uint16_t Method = 0;  // 0 stored, 8 deflated
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
};

class TZipReader {
 public:
  // Reads the central directory of the archive in `data`, which must outlive the reader.
  explicit TZipReader(std::string_view data);
  ~TZipReader();

  const std::vector<TZipEntry>& Entries() const { return FEntries; }
  // The entry of a part name (compared without regard to case, a leading "/" ignored), or nullptr.
  const TZipEntry* Find(std::string_view name) const;
  // A stream over the entry's inflated bytes.
  std::unique_ptr<TByteSource> Open(const TZipEntry& entry) const;
  // The whole inflated entry (for small parts and tests).
  std::string ReadAll(const TZipEntry& entry) const;

  // Whether the bytes start with a ZIP local file header ("PK" 3 4).
  static bool HasZipSignature(std::string_view data);

  // Deflated entries of this compressed size and more are inflated on a second
  // thread while the caller reads (on machines with two cores or more), unless
  // turned off for the process.
  static constexpr uint64_t ThreadedInflateFrom = uint64_t{1} << 20;
  static bool ThreadedInflate() { return FThreadedInflate.load(std::memory_order_relaxed); }
  static void SetThreadedInflate(bool on) { FThreadedInflate.store(on, std::memory_order_relaxed); }

 private:
  void ReadCentralDirectory();
  std::string_view EntryData(const TZipEntry& entry) const;

  static std::atomic<bool> FThreadedInflate;
  std::string_view FData;
  std::vector<TZipEntry> FEntries;
  std::unordered_map<std::string, size_t> FIndex;  // lower-case name -> entry
};

}  // namespace qm
