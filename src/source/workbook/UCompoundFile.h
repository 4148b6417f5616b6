// Reader of compound files (the structured-storage container of .xls workbooks):
// header, DIFAT, FAT and mini FAT chains, the directory tree and the streams.
// TCompoundFile reads the file through a random-access source, so that only
// its tables, the mini stream and the streams asked for are held, never the
// whole file. Every sector number, chain, offset and size is checked against
// the file, and a damaged file raises qm::Exception. Sectors and directory
// entries are numbered from 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace cfb {
// Format values.
inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kHeaderDifatCount = 109;
inline constexpr size_t kDirEntrySize = 128;
inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;
inline constexpr uint8_t kTypeStorage = 1;
inline constexpr uint8_t kTypeStream = 2;
inline constexpr uint8_t kTypeRoot = 5;

// Limits against hostile files; passing one raises an error naming it and its value.
// Largest file accepted (bytes); anything larger is refused before it is read.
inline constexpr uint64_t kMaxFileSize = 2ull * 1024 * 1024 * 1024;
// Largest directory (entries); real workbooks have a few dozen, and the directory is held whole.
inline constexpr size_t kMaxDirEntries = 1u << 20;
}  // namespace cfb

class TRandomBytes;

// One directory entry as stored (name decoded to UTF-8).
struct TCfbEntry {
  std::string Name;
  uint8_t Type = 0;  // cfb::kTypeStorage, kTypeStream, kTypeRoot, 0 unused
  uint32_t Left = cfb::kNoStream;
  uint32_t Right = cfb::kNoStream;
  uint32_t Child = cfb::kNoStream;
  uint32_t StartSector = cfb::kEndOfChain;
  uint64_t Size = 0;
};

class TCompoundFile {
 public:
  // True when data starts with the compound-file signature.
  static bool IsCompoundFile(std::string_view data);

  // Parses header, FAT, mini FAT and directory of the file read from source, which
  // must outlive the object.
  explicit TCompoundFile(const TRandomBytes& source);
  // The same for a file held in memory (kept by the object).
  explicit TCompoundFile(std::string data);
  ~TCompoundFile();
  TCompoundFile(const TCompoundFile&) = delete;
  TCompoundFile& operator=(const TCompoundFile&) = delete;

  const std::vector<TCfbEntry>& Entries() const { return FEntries; }
  // Index of the stream called name (compared without regard to case) directly under the root
  // storage, or nothing.
  std::optional<uint32_t> FindRootStream(std::string_view name) const;
  // The whole content of the stream entry index, read from the file sector run by sector run.
  std::string ReadStream(uint32_t index) const;

 private:
  void Open();
  void ReadHeader();
  void ReadFat();
  void ReadDirectory();
  void ReadMiniFat();
  // Sector numbers of the chain that starts at start in fat; raises on a loop or a bad sector.
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& fat, uint32_t start, uint64_t limit,
                              const char* what) const;
  // Bytes of the regular sectors of chain, at most size of them.
  std::string ReadChain(const std::vector<uint32_t>& chain, uint64_t size, const char* what) const;
  // n bytes of the file from offset into out; bytes past the end of the file read as zeros
  // (writers cut the last sector short) up to the end of its last sector.
  void ReadPadded(uint64_t offset, size_t n, char* out, const std::string& what) const;
  // The whole sector, as 32-bit values.
  std::vector<uint32_t> SectorWords(uint32_t sector, const char* what) const;
  uint64_t SectorOffset(uint32_t sector) const;

  std::string FOwnedData;                      // the file of the second constructor
  std::unique_ptr<TRandomBytes> FOwnedSource;  // its view
  const TRandomBytes& FSource;
  uint64_t FPaddedSize = 0;  // the file's size rounded up to whole sectors
  uint32_t FSectorShift = 9;
  uint32_t FMiniSectorShift = 6;
  uint32_t FMiniStreamCutoff = 4096;
  uint16_t FMajorVersion = 3;
  uint32_t FFirstDirSector = cfb::kEndOfChain;
  uint32_t FFirstMiniFatSector = cfb::kEndOfChain;
  uint32_t FMiniFatSectorCount = 0;
  uint32_t FFirstDifatSector = cfb::kEndOfChain;
  uint32_t FDifatSectorCount = 0;
  uint32_t FFatSectorCount = 0;
  uint32_t FHeaderDifat[cfb::kHeaderDifatCount] = {};
  uint64_t FSectorCount = 0;  // sectors the file holds after the header (the last may be partial)
  std::vector<uint32_t> FFat;
  std::vector<uint32_t> FMiniFat;
  std::vector<TCfbEntry> FEntries;
  std::string FMiniStream;
};

}  // namespace qm
