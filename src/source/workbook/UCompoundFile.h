// Reader of compound files (the structured-storage container of .xls workbooks):
// header, DIFAT, FAT and mini FAT chains, the directory tree and the streams.
// TCompoundFile owns a copy of the file's bytes; every sector number, chain,
// offset and size is checked against them, and a damaged file raises
// qm::Exception. Sectors and directory entries are numbered from 0.
#pragma once

#include <cstdint>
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

// Limits against hostile files.
// Largest file accepted (bytes); anything larger is refused before it is read.
inline constexpr uint64_t kMaxFileSize = 2ull * 1024 * 1024 * 1024;
// Largest directory (entries); real workbooks have a few dozen.
inline constexpr size_t kMaxDirEntries = 1u << 20;
// Deepest directory tree walked (storages nested in storages, sibling trees).
inline constexpr int kMaxTreeDepth = 256;
}  // namespace cfb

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

  // Parses header, FAT, mini FAT and directory of the file held in data (copied).
  explicit TCompoundFile(std::string data);

  const std::vector<TCfbEntry>& Entries() const { return FEntries; }
  // Index of the stream called name (compared without regard to case) directly under the root
  // storage, or nothing.
  std::optional<uint32_t> FindRootStream(std::string_view name) const;
  // The whole content of the stream entry index.
  std::string ReadStream(uint32_t index) const;
  // The content of the stream entry index, as ReadStream, for a caller that needs nothing else
  // from the file: when the stream's sectors lie in one piece, the file's own buffer becomes the
  // stream without a copy. The object is empty afterwards and must not be used again.
  std::string ExtractStream(uint32_t index);

 private:
  void ReadHeader();
  void ReadFat();
  void ReadDirectory();
  void ReadMiniFat();
  // Sector numbers of the chain that starts at start in fat; raises on a loop or a bad sector.
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& fat, uint32_t start, uint64_t limit,
                              const char* what) const;
  // Bytes of the regular sectors of chain, at most size of them.
  std::string ReadChain(const std::vector<uint32_t>& chain, uint64_t size, const char* what) const;
  uint64_t SectorOffset(uint32_t sector) const;
  uint32_t U32(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;

  std::string FData;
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
  uint64_t FSectorCount = 0;  // sectors the file holds after the header (the last may be partial)
  std::vector<uint32_t> FFat;
  std::vector<uint32_t> FMiniFat;
  std::vector<TCfbEntry> FEntries;
  std::string FMiniStream;
};

}  // namespace qm
