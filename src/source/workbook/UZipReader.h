// Reading a ZIP archive from a file or from memory: the central directory
// (ZIP64 included) and the entries, stored or deflated. An entry is read from
// the archive in pieces and inflated piece by piece, so that neither the file
// nor a large part is ever held whole. Every offset and size is checked against
// the archive; failures raise qm::Exception ("File is not a valid ZIP file",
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

class TRandomBytes;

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
  // Reads the archive from `source` (a file, usually), which must outlive the reader
  // and the entry streams it opens.
  explicit TZipReader(const TRandomBytes& source);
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
  // thread while the caller reads, when the process may run on two CPUs or more
  // (ProcessCpuCount), unless turned off for the process.
  static constexpr uint64_t ThreadedInflateFrom = uint64_t{1} << 20;
  static bool ThreadedInflate() { return FThreadedInflate.load(std::memory_order_relaxed); }
  static void SetThreadedInflate(bool on) { FThreadedInflate.store(on, std::memory_order_relaxed); }

 private:
  struct TEntrySpan {
    uint64_t Start;  // of the entry's stored bytes in the archive
    uint64_t Size;
  };
  void ReadCentralDirectory();
  TEntrySpan EntrySpan(const TZipEntry& entry) const;

  static std::atomic<bool> FThreadedInflate;
  std::unique_ptr<TRandomBytes> FOwnedSource;  // the memory view of the first constructor
  const TRandomBytes& FSource;
  std::vector<TZipEntry> FEntries;
  std::unordered_map<std::string, size_t> FIndex;  // lower-case name -> entry
};

// What limits the CPUs a process may run on: its affinity mask and the CPU
// quotas of its control groups (cgroup v2 "cpu.max" texts of its group and the
// groups above it, cgroup v1 quota and period in microseconds).
struct TCpuLimits {
  int Affinity = 0;                 // CPUs in the affinity mask; 0 when unknown
  std::vector<std::string> CpuMax;  // "max 100000", "50000 100000", ...
  std::string CfsQuota;             // "-1" for none
  std::string CfsPeriod;
};
// The CPUs the limits leave to the process, at least 1: the affinity count,
// lowered to the whole CPUs of the smallest quota (quota / period, rounded down).
// Texts that do not parse are ignored.
int UsableCpuCount(const TCpuLimits& limits);
// The limits of the running process, read from the system.
TCpuLimits ReadCpuLimits();
// UsableCpuCount of the running process, read once.
int ProcessCpuCount();

}  // namespace qm
