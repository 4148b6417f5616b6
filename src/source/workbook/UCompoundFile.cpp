/*
 * Opens a compound file by reading its tables in a fixed order, then serves streams on request.
 * The header gives the sector sizes and start sectors, the FAT links sectors into chains, and the
 * directory and mini FAT are themselves read through FAT chains, so each step in Open needs the
 * ones it builds on to have run. After that a caller finds an entry with FindRootStream and passes
 * its index to ReadStream, which follows either the FAT into the file or the mini FAT into the
 * mini stream held in memory.
 */
#include "source/workbook/UCompoundFile.h"

#include <algorithm>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UFileBytes.h"

namespace qm {

namespace {

[[noreturn]] void Damaged(const std::string& what) {
  throw Exception("The compound file is damaged: " + what);
}

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended. Bytes 00 02 00 00
// give 512, whatever the machine's own byte order.
uint32_t Le32(const char* p) {
  const auto* q = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
}

uint16_t Le16(const char* p) {
  const auto* q = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(q[0] | q[1] << 8);
}

}  // namespace

bool TCompoundFile::IsCompoundFile(std::string_view data) {
  return data.size() >= sizeof(cfb::kSignature) &&
         std::memcmp(data.data(), cfb::kSignature, sizeof(cfb::kSignature)) == 0;
}

TCompoundFile::TCompoundFile(const TRandomBytes& source) : FSource(source) {
  Open();
}

// The members are initialised in their declared order: the data, then the view of it, then the
// reference. Declaring FSource first would bind it before its source exists.
TCompoundFile::TCompoundFile(std::string data)
    : FOwnedData(std::move(data)),
      FOwnedSource(std::make_unique<TMemoryBytes>(FOwnedData)),
      FSource(*FOwnedSource) {
  Open();
}

TCompoundFile::~TCompoundFile() = default;

void TCompoundFile::Open() {
  if (FSource.Size() > cfb::kMaxFileSize)
    Damaged("the file is larger than the limit (kMaxFileSize = " + IntToStr(int64_t(cfb::kMaxFileSize)) +
            " bytes)");
  ReadHeader();
  ReadFat();
  ReadDirectory();
  ReadMiniFat();
}

// --- raw access -------------------------------------------------------------

void TCompoundFile::ReadPadded(uint64_t offset, size_t n, char* out, const std::string& what) const {
  // Comparing n with the remainder avoids offset + n, which could wrap; the first test keeps the
  // subtraction itself from wrapping.
  if (offset > FPaddedSize || n > FPaddedSize - offset) Damaged(what);
  const size_t got = FSource.ReadAt(offset, out, n);
  std::memset(out + got, 0, n - got);
}

std::vector<uint32_t> TCompoundFile::SectorWords(uint32_t sector, const char* what) const {
  const size_t sectorSize = size_t(1) << FSectorShift;
  std::string bytes(sectorSize, '\0');
  ReadPadded(SectorOffset(sector), sectorSize, bytes.data(),
             std::string("a ") + what + " sector is cut short");
  std::vector<uint32_t> words(sectorSize / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = Le32(bytes.data() + 4 * i);
  return words;
}

// The header takes up one whole sector, hence the + 1: sector 0 starts at 512 in version 3 and at
// 4096 in version 4. Widening first keeps a large sector number from wrapping round to a small
// offset.
uint64_t TCompoundFile::SectorOffset(uint32_t sector) const {
  return (uint64_t(sector) + 1) << FSectorShift;
}

// --- header -----------------------------------------------------------------

void TCompoundFile::ReadHeader() {
  char h[cfb::kHeaderSize];
  if (FSource.ReadAt(0, h, sizeof h) < sizeof h) Damaged("the file is shorter than its header");
  if (!IsCompoundFile(std::string_view(h, sizeof h))) Damaged("the signature is missing");
  FMajorVersion = Le16(h + 26);
  if (Le16(h + 28) != 0xFFFE) Damaged("the byte order mark is wrong");
  FSectorShift = Le16(h + 30);
  FMiniSectorShift = Le16(h + 32);
  // Version 3 uses 512-byte sectors, version 4 4096-byte ones; other sizes are refused
  // because nothing writes them and they would break the offset arithmetic.
  if (!((FMajorVersion == 3 && FSectorShift == 9) || (FMajorVersion == 4 && FSectorShift == 12)))
    Damaged("unsupported version " + IntToStr(FMajorVersion) + " with sector shift " +
            IntToStr(FSectorShift));
  if (FMiniSectorShift != 6) Damaged("unsupported mini sector shift " + IntToStr(FMiniSectorShift));
  FFatSectorCount = Le32(h + 44);
  FFirstDirSector = Le32(h + 48);
  FMiniStreamCutoff = Le32(h + 56);
  FFirstMiniFatSector = Le32(h + 60);
  FMiniFatSectorCount = Le32(h + 64);
  FFirstDifatSector = Le32(h + 68);
  FDifatSectorCount = Le32(h + 72);
  for (size_t i = 0; i < cfb::kHeaderDifatCount; ++i) FHeaderDifat[i] = Le32(h + 76 + 4 * i);

  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  // Some writers cut the last sector short; it reads as if padded with zeros, as other readers
  // read it. The header occupies the first sector (only 512 bytes of it in version 4).
  FPaddedSize = (FSource.Size() + sectorSize - 1) / sectorSize * sectorSize;
  // A file of 1300 bytes with 512-byte sectors pads to 1536 and holds sectors 0 and 1; sector 1
  // starts at 1024 and reads as 276 stored bytes and 236 zeros.
  FSectorCount = FPaddedSize > sectorSize ? FPaddedSize / sectorSize - 1 : 0;
}

// --- FAT and DIFAT ------------------------------------------------------------

void TCompoundFile::ReadFat() {
  const uint32_t perSector = uint32_t(1) << (FSectorShift - 2);
  std::vector<uint32_t> fatSectors;
  bool ended = false;
  // The first free or end mark closes the list, and later numbers are ignored, whether they come
  // from the header or the DIFAT. Since the count cannot pass FSectorCount, repeated numbers
  // cannot make the FAT grow without bound.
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
  for (uint32_t sector : FHeaderDifat) take(sector);

  // The DIFAT chain: each sector holds perSector - 1 FAT sector numbers and then the next
  // DIFAT sector. Its length is bounded by the sectors of the file, so a loop ends.
  uint32_t difat = FFirstDifatSector;
  uint64_t steps = 0;
  while (difat != cfb::kEndOfChain && difat != cfb::kFreeSect && !ended) {
    if (difat >= FSectorCount) Damaged("a DIFAT sector number lies outside the file");
    if (++steps > FSectorCount) Damaged("the DIFAT chain loops");
    const std::vector<uint32_t> words = SectorWords(difat, "DIFAT");
    for (uint32_t i = 0; i + 1 < perSector; ++i) take(words[i]);
    difat = words[perSector - 1];
  }
  if (fatSectors.empty()) Damaged("the file has no FAT");

  FFat.reserve(fatSectors.size() * perSector);
  // The order matters, because FFat is indexed by sector number: with 128 entries a sector,
  // FFat[130] is word 2 of the second FAT sector.
  for (uint32_t sector : fatSectors) {
    const std::vector<uint32_t> words = SectorWords(sector, "FAT");
    FFat.insert(FFat.end(), words.begin(), words.end());
  }
}

// Follows fat from start, where each entry names the next sector. A start of kEndOfChain gives an
// empty chain; kFreeSect or another reserved value raises.
std::vector<uint32_t> TCompoundFile::Chain(const std::vector<uint32_t>& fat, uint32_t start, uint64_t limit,
                                           const char* what) const {
  std::vector<uint32_t> chain;
  uint32_t sector = start;
  while (sector != cfb::kEndOfChain) {
    if (sector >= fat.size() || sector > cfb::kMaxRegSect)
      Damaged(std::string("the chain of the ") + what + " names a sector that does not exist");
    // limit is the number of sectors that could take part, so a circle such as 5, 7, 5 is caught
    // once the chain is that long.
    if (chain.size() >= limit) Damaged(std::string("the chain of the ") + what + " loops");
    chain.push_back(sector);
    sector = fat[sector];
  }
  return chain;
}

std::string TCompoundFile::ReadChain(const std::vector<uint32_t>& chain, uint64_t size,
                                     const char* what) const {
  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  // This check comes before the allocation, and it also guarantees that i stays inside chain in
  // the loop below. A size shorter than the chain leaves the surplus sectors unread.
  if (size > uint64_t(chain.size()) * sectorSize)
    Damaged(std::string("the ") + what + " is longer than its sector chain");
  std::string out(size, '\0');
  // Sectors that follow each other in the file are read in one piece.
  uint64_t done = 0;
  for (size_t i = 0; done < size;) {
    // For the chain 4, 5, 6, 9 with 512-byte sectors and a size of 1800, the first read takes 1536
    // bytes from sector 4 on and the second the last 264 from sector 9.
    size_t run = 1;
    while (i + run < chain.size() && chain[i + run] == chain[i] + run) ++run;
    const uint64_t want = std::min<uint64_t>(run * sectorSize, size - done);
    ReadPadded(SectorOffset(chain[i]), size_t(want), out.data() + done,
               std::string("the ") + what + " runs past the end of the file");
    done += want;
    i += run;
  }
  return out;
}

// --- directory ----------------------------------------------------------------

void TCompoundFile::ReadDirectory() {
  const uint64_t sectorSize = uint64_t(1) << FSectorShift;
  const auto chain = Chain(FFat, FFirstDirSector, FSectorCount, "directory");
  if (chain.empty()) Damaged("the directory is empty");
  if (chain.size() * sectorSize / cfb::kDirEntrySize > cfb::kMaxDirEntries)
    Damaged("the directory holds more entries than the limit (kMaxDirEntries = " +
            IntToStr(int64_t(cfb::kMaxDirEntries)) + ")");
  const std::string dir = ReadChain(chain, chain.size() * sectorSize, "directory");
  const size_t count = dir.size() / cfb::kDirEntrySize;
  if (count == 0) Damaged("the directory holds no entry");
  FEntries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const char* p = dir.data() + i * cfb::kDirEntrySize;
    TCfbEntry& e = FEntries[i];
    size_t nameBytes = Le16(p + 64);
    // The name field has 64 bytes, whatever length is stored. A four-letter name is stored as 10
    // bytes, of which 8 are decoded; an odd count is rounded down to whole UTF-16 units.
    nameBytes = std::min<size_t>(nameBytes, 64);
    if (nameBytes >= 2) nameBytes -= 2;  // the stored length counts the terminating zero
    e.Name = Utf16LEToUtf8(std::string_view(p, nameBytes & ~size_t(1)));
    e.Type = uint8_t(p[66]);
    e.Left = Le32(p + 68);
    e.Right = Le32(p + 72);
    e.Child = Le32(p + 76);
    e.StartSector = Le32(p + 116);
    e.Size = uint64_t(Le32(p + 120)) | uint64_t(Le32(p + 124)) << 32;
    // Version 3 files keep only 32 bits of size; some writers leave junk in the high half.
    if (FMajorVersion == 3) e.Size &= 0xFFFFFFFFu;
  }
  // ReadMiniFat and FindRootStream use entry 0 as the root without testing it again.
  if (FEntries[0].Type != cfb::kTypeRoot) Damaged("the first directory entry is not the root");
}

void TCompoundFile::ReadMiniFat() {
  // Without a mini FAT, FMiniFat stays empty, and then no byte of the mini stream is read.
  if (FFirstMiniFatSector != cfb::kEndOfChain && FFirstMiniFatSector != cfb::kFreeSect) {
    const auto chain = Chain(FFat, FFirstMiniFatSector, FSectorCount, "mini FAT");
    for (uint32_t sector : chain) {
      const std::vector<uint32_t> words = SectorWords(sector, "mini FAT");
      FMiniFat.insert(FMiniFat.end(), words.begin(), words.end());
    }
  }
  const TCfbEntry& root = FEntries[0];
  if (root.Size > 0 && root.StartSector != cfb::kEndOfChain) {
    if (root.Size > FSource.Size()) Damaged("the mini stream is larger than the file");
    // Only what the mini FAT can address is ever read from the mini stream.
    const uint64_t addressable = uint64_t(FMiniFat.size()) << FMiniSectorShift;
    const auto chain = Chain(FFat, root.StartSector, FSectorCount, "mini stream");
    // A mini FAT of 128 entries addresses 128 * 64 = 8192 bytes, so of a 10000-byte mini stream
    // only 8192 are held.
    FMiniStream = ReadChain(chain, std::min(root.Size, addressable), "mini stream");
  }
}

// --- streams ----------------------------------------------------------------

std::optional<uint32_t> TCompoundFile::FindRootStream(std::string_view name) const {
  // The children of a storage form a binary tree through Left/Right starting at Child.
  // Every entry is visited at most once, so damaged links cannot loop.
  std::vector<bool> seen(FEntries.size(), false);
  std::vector<uint32_t> stack;
  if (FEntries[0].Child != cfb::kNoStream) stack.push_back(FEntries[0].Child);
  // Walks the whole tree instead of relying on its sort order, so a name in the wrong place is
  // still found.
  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    if (i >= FEntries.size() || seen[i]) continue;
    seen[i] = true;
    const TCfbEntry& e = FEntries[i];
    // The Child of an entry is not followed, so a stream inside a nested storage is not found.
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
  if (e.Size > FSource.Size()) Damaged("the stream \"" + e.Name + "\" is larger than the file");
  // With a cutoff of 4096, a stream of 4096 bytes lies in regular sectors and one of 4095 in the
  // mini stream.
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
    // The mini stream has no header, so mini sector 3 starts at 192, without the + 1 of
    // SectorOffset.
    const uint64_t offset = uint64_t(sector) << FMiniSectorShift;
    // A 100-byte stream takes 64 bytes from its first mini sector and 36 from the second.
    const uint64_t want = std::min<uint64_t>(miniSize, e.Size - out.size());
    if (offset + want > FMiniStream.size())
      Damaged("the stream \"" + e.Name + "\" runs past the mini stream");
    out.append(FMiniStream, offset, want);
  }
  return out;
}

}  // namespace qm
