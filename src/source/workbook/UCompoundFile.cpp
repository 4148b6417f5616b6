#include "source/workbook/UCompoundFile.h"

#include <algorithm>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {

[[noreturn]] void Damaged(const std::string& what) {
  throw Exception("The compound file is damaged: " + what);
}

}  // namespace

bool TCompoundFile::IsCompoundFile(std::string_view data) {
  return data.size() >= sizeof(cfb::kSignature) &&
         std::memcmp(data.data(), cfb::kSignature, sizeof(cfb::kSignature)) == 0;
}

TCompoundFile::TCompoundFile(std::string data) : FData(std::move(data)) {
  if (FData.size() > cfb::kMaxFileSize) Damaged("the file is too large");
  ReadHeader();
  ReadFat();
  ReadDirectory();
  ReadMiniFat();
}

// --- raw access -------------------------------------------------------------

uint32_t TCompoundFile::U32(uint64_t offset) const {
  if (offset + 4 > FData.size()) Damaged("read past the end of the file");
  const auto* p = reinterpret_cast<const unsigned char*>(FData.data()) + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t TCompoundFile::U16(uint64_t offset) const {
  if (offset + 2 > FData.size()) Damaged("read past the end of the file");
  const auto* p = reinterpret_cast<const unsigned char*>(FData.data()) + offset;
  return uint16_t(p[0] | p[1] << 8);
}

uint64_t TCompoundFile::SectorOffset(uint32_t sector) const {
  return (uint64_t(sector) + 1) << FSectorShift;
}

// --- header -----------------------------------------------------------------

void TCompoundFile::ReadHeader() {
  if (FData.size() < cfb::kHeaderSize) Damaged("the file is shorter than its header");
  if (!IsCompoundFile(FData)) Damaged("the signature is missing");
  FMajorVersion = U16(26);
  if (U16(28) != 0xFFFE) Damaged("the byte order mark is wrong");
  FSectorShift = U16(30);
  FMiniSectorShift = U16(32);
  // Version 3 uses 512-byte sectors, version 4 4096-byte ones; other sizes are refused
  // because nothing writes them and they would break the offset arithmetic.
  if (!((FMajorVersion == 3 && FSectorShift == 9) || (FMajorVersion == 4 && FSectorShift == 12)))
    Damaged("unsupported version " + IntToStr(FMajorVersion) + " with sector shift " +
            IntToStr(FSectorShift));
  if (FMiniSectorShift != 6) Damaged("unsupported mini sector shift " + IntToStr(FMiniSectorShift));
  FFatSectorCount = U32(44);
  FFirstDirSector = U32(48);
  FMiniStreamCutoff = U32(56);
  FFirstMiniFatSector = U32(60);
  FMiniFatSectorCount = U32(64);
  FFirstDifatSector = U32(68);
  FDifatSectorCount = U32(72);

  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  // Some writers cut the last sector short; it reads as if padded with zeros, as other readers
  // read it. The header occupies the first sector (only 512 bytes of it in version 4).
  if (FData.size() % sectorSize != 0)
    FData.resize(FData.size() + sectorSize - FData.size() % sectorSize, '\0');
  FSectorCount = FData.size() > sectorSize ? FData.size() / sectorSize - 1 : 0;
}

// --- FAT and DIFAT ------------------------------------------------------------

void TCompoundFile::ReadFat() {
  const uint32_t perSector = uint32_t(1) << (FSectorShift - 2);
  std::vector<uint32_t> fatSectors;
  bool ended = false;
  auto take = [&](uint32_t sector) {
    if (ended) return;
    if (sector == cfb::kFreeSect || sector == cfb::kEndOfChain) {
      ended = true;
      return;
    }
    if (sector >= FSectorCount) Damaged("a FAT sector number lies outside the file");
    if (fatSectors.size() >= FSectorCount) Damaged("the FAT has more sectors than the file");
    fatSectors.push_back(sector);
  };
  for (size_t i = 0; i < cfb::kHeaderDifatCount; ++i) take(U32(76 + 4 * i));

  // The DIFAT chain: each sector holds perSector - 1 FAT sector numbers and then the next
  // DIFAT sector. Its length is bounded by the sectors of the file, so a loop ends.
  uint32_t difat = FFirstDifatSector;
  uint64_t steps = 0;
  while (difat != cfb::kEndOfChain && difat != cfb::kFreeSect && !ended) {
    if (difat >= FSectorCount) Damaged("a DIFAT sector number lies outside the file");
    if (++steps > FSectorCount) Damaged("the DIFAT chain loops");
    const uint64_t base = SectorOffset(difat);
    for (uint32_t i = 0; i + 1 < perSector; ++i) take(U32(base + 4 * i));
    difat = U32(base + 4 * (perSector - 1));
  }
  if (fatSectors.empty()) Damaged("the file has no FAT");

  FFat.reserve(fatSectors.size() * perSector);
  for (uint32_t sector : fatSectors) {
    const uint64_t base = SectorOffset(sector);
    if (base + (uint64_t(perSector) << 2) > FData.size()) Damaged("a FAT sector is cut short");
    for (uint32_t i = 0; i < perSector; ++i) FFat.push_back(U32(base + 4 * i));
  }
}

std::vector<uint32_t> TCompoundFile::Chain(const std::vector<uint32_t>& fat, uint32_t start, uint64_t limit,
                                           const char* what) const {
  std::vector<uint32_t> chain;
  uint32_t sector = start;
  while (sector != cfb::kEndOfChain) {
    if (sector >= fat.size() || sector > cfb::kMaxRegSect)
      Damaged(std::string("the chain of the ") + what + " names a sector that does not exist");
    if (chain.size() >= limit) Damaged(std::string("the chain of the ") + what + " loops");
    chain.push_back(sector);
    sector = fat[sector];
  }
  return chain;
}

std::string TCompoundFile::ReadChain(const std::vector<uint32_t>& chain, uint64_t size,
                                     const char* what) const {
  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  if (size > uint64_t(chain.size()) * sectorSize)
    Damaged(std::string("the ") + what + " is longer than its sector chain");
  std::string out;
  out.reserve(size);
  for (uint32_t sector : chain) {
    if (out.size() >= size) break;
    const uint64_t offset = SectorOffset(sector);
    const uint64_t want = std::min<uint64_t>(sectorSize, size - out.size());
    if (offset + want > FData.size()) Damaged(std::string("the ") + what + " runs past the end of the file");
    out.append(FData, offset, want);
  }
  return out;
}

// --- directory ----------------------------------------------------------------

void TCompoundFile::ReadDirectory() {
  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  const auto chain = Chain(FFat, FFirstDirSector, FSectorCount, "directory");
  if (chain.empty()) Damaged("the directory is empty");
  const std::string dir = ReadChain(chain, chain.size() * sectorSize, "directory");
  const size_t count = std::min(dir.size() / cfb::kDirEntrySize, cfb::kMaxDirEntries);
  if (count == 0) Damaged("the directory holds no entry");
  FEntries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const char* p = dir.data() + i * cfb::kDirEntrySize;
    auto u32 = [p](size_t o) {
      const auto* q = reinterpret_cast<const unsigned char*>(p + o);
      return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    };
    TCfbEntry& e = FEntries[i];
    size_t nameBytes = uint8_t(p[64]) | uint8_t(p[65]) << 8;
    nameBytes = std::min<size_t>(nameBytes, 64);
    if (nameBytes >= 2) nameBytes -= 2;  // the stored length counts the terminating zero
    e.Name = Utf16LEToUtf8(std::string_view(p, nameBytes & ~size_t(1)));
    e.Type = uint8_t(p[66]);
    e.Left = u32(68);
    e.Right = u32(72);
    e.Child = u32(76);
    e.StartSector = u32(116);
    e.Size = uint64_t(u32(120)) | uint64_t(u32(124)) << 32;
    // Version 3 files keep only 32 bits of size; some writers leave junk in the high half.
    if (FMajorVersion == 3) e.Size &= 0xFFFFFFFFu;
  }
  if (FEntries[0].Type != cfb::kTypeRoot) Damaged("the first directory entry is not the root");
}

void TCompoundFile::ReadMiniFat() {
  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  if (FFirstMiniFatSector != cfb::kEndOfChain && FFirstMiniFatSector != cfb::kFreeSect) {
    const auto chain = Chain(FFat, FFirstMiniFatSector, FSectorCount, "mini FAT");
    const std::string bytes = ReadChain(chain, chain.size() * sectorSize, "mini FAT");
    FMiniFat.resize(bytes.size() / 4);
    for (size_t i = 0; i < FMiniFat.size(); ++i) {
      const auto* q = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
      FMiniFat[i] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    }
  }
  const TCfbEntry& root = FEntries[0];
  if (root.Size > 0 && root.StartSector != cfb::kEndOfChain) {
    if (root.Size > FData.size()) Damaged("the mini stream is larger than the file");
    const auto chain = Chain(FFat, root.StartSector, FSectorCount, "mini stream");
    FMiniStream = ReadChain(chain, root.Size, "mini stream");
  }
}

// --- streams ----------------------------------------------------------------

std::optional<uint32_t> TCompoundFile::FindRootStream(std::string_view name) const {
  // The children of a storage form a binary tree through Left/Right starting at Child.
  // Every entry is visited at most once, so damaged links cannot loop.
  std::vector<bool> seen(FEntries.size(), false);
  std::vector<uint32_t> stack;
  if (FEntries[0].Child != cfb::kNoStream) stack.push_back(FEntries[0].Child);
  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    if (i >= FEntries.size() || seen[i]) continue;
    seen[i] = true;
    const TCfbEntry& e = FEntries[i];
    if (e.Type == cfb::kTypeStream && SameText(e.Name, name)) return i;
    if (e.Left != cfb::kNoStream) stack.push_back(e.Left);
    if (e.Right != cfb::kNoStream) stack.push_back(e.Right);
  }
  return std::nullopt;
}

std::string TCompoundFile::ReadStream(uint32_t index) const {
  if (index >= FEntries.size()) Damaged("no such directory entry");
  const TCfbEntry& e = FEntries[index];
  if (e.Type != cfb::kTypeStream) Damaged("the entry \"" + e.Name + "\" is not a stream");
  if (e.Size == 0) return {};
  if (e.Size > FData.size()) Damaged("the stream \"" + e.Name + "\" is larger than the file");
  if (e.Size >= FMiniStreamCutoff) {
    const auto chain = Chain(FFat, e.StartSector, FSectorCount, "stream");
    return ReadChain(chain, e.Size, "stream");
  }
  // Small streams live in the mini stream, in 64-byte sectors chained by the mini FAT.
  const uint64_t miniSize = uint64_t(1) << FMiniSectorShift;
  const auto chain = Chain(FMiniFat, e.StartSector, FMiniFat.size(), "mini stream entry");
  if (e.Size > uint64_t(chain.size()) * miniSize)
    Damaged("the stream \"" + e.Name + "\" is longer than its chain");
  std::string out;
  out.reserve(e.Size);
  for (uint32_t sector : chain) {
    if (out.size() >= e.Size) break;
    const uint64_t offset = uint64_t(sector) << FMiniSectorShift;
    const uint64_t want = std::min<uint64_t>(miniSize, e.Size - out.size());
    if (offset + want > FMiniStream.size())
      Damaged("the stream \"" + e.Name + "\" runs past the mini stream");
    out.append(FMiniStream, offset, want);
  }
  return out;
}

std::string TCompoundFile::ExtractStream(uint32_t index) {
  if (index >= FEntries.size()) Damaged("no such directory entry");
  const TCfbEntry& e = FEntries[index];
  if (e.Type == cfb::kTypeStream && e.Size >= FMiniStreamCutoff && e.Size <= FData.size()) {
    const auto chain = Chain(FFat, e.StartSector, FSectorCount, "stream");
    const uint64_t sectorSize = uint64_t(1) << FSectorShift;
    bool contiguous = e.Size <= uint64_t(chain.size()) * sectorSize;
    for (size_t i = 1; contiguous && i < chain.size(); ++i) contiguous = chain[i] == chain[i - 1] + 1;
    const uint64_t offset = contiguous && !chain.empty() ? SectorOffset(chain[0]) : 0;
    if (contiguous && !chain.empty() && offset + e.Size <= FData.size()) {
      std::string data = std::move(FData);
      FData.clear();
      data.resize(offset + e.Size);
      data.erase(0, offset);
      return data;
    }
  }
  return ReadStream(index);
}

}  // namespace qm
