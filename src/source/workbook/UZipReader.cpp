/*
 * Opens a ZIP archive over random-access bytes and streams its entries out decompressed.
 * Construction reads the central directory once into FEntries and an index by normalised name;
 * Find looks an entry up there, and Open checks its local header and returns a stream over its
 * bytes. The streams share one contract: Read may return less than asked for, and 0 means the end.
 * Deflated entries are inflated as the caller reads or, when large and a second CPU is available,
 * by a thread that works ahead through a small ring of buffers. The last part finds out how many
 * CPUs the process may use, from its affinity and its cgroup quotas.
 */
#include "source/workbook/UZipReader.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UBufferPool.h"
#include "source/workbook/UFileBytes.h"
#include "source/workbook/UXlsxLimits.h"

namespace qm {

namespace {

// Record signatures and fixed sizes of the ZIP format.
constexpr uint32_t LocalHeaderSig = 0x04034b50;
constexpr uint32_t CentralHeaderSig = 0x02014b50;
constexpr uint32_t EndOfCentralSig = 0x06054b50;
constexpr uint32_t Zip64EndSig = 0x06064b50;
constexpr uint32_t Zip64LocatorSig = 0x07064b50;
constexpr size_t LocalHeaderSize = 30;
constexpr size_t CentralHeaderSize = 46;
constexpr size_t EndOfCentralSize = 22;
constexpr size_t Zip64LocatorSize = 20;
constexpr size_t Zip64EndSize = 56;
constexpr size_t MaxCommentSize = 0xFFFF;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;

[[noreturn]] void NotZip() {
  throw Exception("File is not a valid ZIP file");
}

// Numbers are stored low byte first: the bytes 50 4B give 0x4B50. The casts to uint8_t keep bytes
// from 0x80 up from being sign-extended, and a read beyond the data raises instead of running
// over.
uint16_t U16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) NotZip();
  return static_cast<uint16_t>(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}
uint32_t U32(std::string_view d, size_t at) {
  if (at + 4 > d.size()) NotZip();
  return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
         uint32_t(uint8_t(d[at + 3])) << 24;
}
uint64_t U64(std::string_view d, size_t at) {
  return uint64_t{U32(d, at)} | uint64_t{U32(d, at + 4)} << 32;
}

// Both the index keys and the names looked up pass through here, so "XL\Workbook.xml" and
// "/xl/workbook.xml" meet as "xl/workbook.xml".
std::string NormalName(std::string_view name) {
  std::string s = LowerCase(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (!s.empty() && s[0] == '/') s.erase(0, 1);
  return s;
}

// --- entry streams ---------------------------------------------------------

// Compressed bytes are fetched from the archive in pieces of this size.
constexpr size_t InputChunk = size_t{256} << 10;

[[noreturn]] void Truncated(const TZipEntry& e) {
  throw Exception("ZLib decompress error (entry \"" + e.Name + "\" is truncated)");
}

// Hands the bytes of an uncompressed entry through. It keeps references to the archive bytes and
// to the entry, so both have to outlive it. At the end of the entry want is 0 and so is the
// result; a short read before that raises.
class TStoredSource : public TByteSource {
 public:
  TStoredSource(const TRandomBytes& source, uint64_t start, uint64_t size, const TZipEntry& entry)
      : FSource(source), FStart(start), FSize(size), FEntry(entry) {}
  size_t Read(char* buf, size_t n) override {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, FSize - FPos));
    const size_t got = want ? FSource.ReadAt(FStart + FPos, buf, want) : 0;
    if (got < want) Truncated(FEntry);
    FPos += got;
    return got;
  }

 private:
  const TRandomBytes& FSource;
  uint64_t FStart, FSize, FPos = 0;
  const TZipEntry& FEntry;
};

class TInflateSource : public TByteSource {
 public:
  TInflateSource(const TRandomBytes& source, uint64_t start, uint64_t size, const TZipEntry& entry)
      : FSource(source), FStart(start), FSize(size), FEntry(entry) {
    // Zeroed allocator fields make zlib use its own allocation functions.
    std::memset(&FZ, 0, sizeof FZ);
    // Negative window bits select raw deflate data, without the zlib header and checksum, which is
    // how a ZIP stores it.
    if (inflateInit2(&FZ, -MAX_WBITS) != Z_OK) throw Exception("ZLib decompress error");
  }
  ~TInflateSource() override { inflateEnd(&FZ); }

  size_t Read(char* buf, size_t n) override {
    if (FDone || n == 0) return 0;
    size_t produced = 0;
    // inflate can take in input without giving out a byte, for instance while it reads a code
    // table. Returning 0 then would look like the end to the caller, so the loop goes on until
    // there is output or the stream is over.
    while (produced == 0 && !FDone) {
      // New input is fetched once zlib has used up the old piece. The order matters because
      // next_in may point into FScratch, which the next fetch may overwrite.
      if (FZ.avail_in == 0 && FInPos < FSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(FSize - FInPos, InputChunk));
        const std::string_view in = FSource.Fetch(FStart + FInPos, want, FScratch);
        if (in.size() < want) Truncated(FEntry);
        FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        FZ.avail_in = static_cast<uInt>(in.size());
        FInPos += in.size();
      }
      FZ.next_out = reinterpret_cast<Bytef*>(buf);
      // zlib counts in 32-bit unsigned integers, so a larger buffer is offered in part and the
      // caller simply gets a shorter read.
      FZ.avail_out = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
      int rc = inflate(&FZ, Z_NO_FLUSH);
      produced = static_cast<size_t>(reinterpret_cast<char*>(FZ.next_out) - buf);
      FTotalOut += produced;
      if (rc == Z_STREAM_END) {
        FDone = true;
      } else if (rc == Z_BUF_ERROR && FZ.avail_in == 0 && FInPos >= FSize) {
        Truncated(FEntry);
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw Exception("ZLib decompress error");
      }
      // Checked after each inflate call and before the bytes are handed over, so an entry that
      // expands too far is stopped within one buffer of the limit.
      CheckBounds();
    }
    return produced;
  }

 private:
  void CheckBounds() const {
    using namespace xlsxlimits;
    if (FTotalOut > MaxEntryUncompressed)
      throw Exception("ZIP entry \"" + FEntry.Name +
                      "\" inflates to more than the limit (MaxEntryUncompressed = " +
                      IntToStr(MaxEntryUncompressed) + " bytes)");
    // A recorded size of 0 is taken as not known and skips this check.
    if (FEntry.UncompressedSize != 0 && FTotalOut > FEntry.UncompressedSize)
      throw Exception("ZIP entry \"" + FEntry.Name + "\" inflates to more than its recorded size (" +
                      IntToStr(FEntry.UncompressedSize) + " bytes)");
    // Small outputs are exempt, as a short run of equal bytes can reach a high ratio. 50,000,000
    // bytes out of 40,000 in give 1250, which is compared with the limit; the lower bound of 1
    // avoids a division by zero.
    if (FTotalOut > RatioCheckFrom && FTotalOut / std::max<uint64_t>(FZ.total_in, 1) > MaxCompressionRatio)
      throw Exception("ZIP entry \"" + FEntry.Name +
                      "\" has a compression ratio above the limit (MaxCompressionRatio = " +
                      IntToStr(MaxCompressionRatio) + "; a zip bomb?)");
  }

  const TRandomBytes& FSource;
  uint64_t FStart, FSize;
  const TZipEntry& FEntry;
  std::string FScratch;  // the piece read from a file
  z_stream FZ;
  uint64_t FInPos = 0;
  uint64_t FTotalOut = 0;
  bool FDone = false;
};

// Inflates a large entry on a second thread a few buffers ahead of the reader,
// so that reading a big sheet takes about as long as inflating it or as
// scanning it, whichever is longer, instead of both one after the other. The
// inflating and its checks are TInflateSource's; an error is raised to the
// reader once it has read the bytes inflated before the error.
class TThreadedInflateSource : public TByteSource {
 public:
  TThreadedInflateSource(const TRandomBytes& source, uint64_t start, uint64_t size, const TZipEntry& entry)
      : FInner(source, start, size, entry) {
    // The buffers are in place before the thread starts, since it begins to fill the first slot at
    // once.
    for (auto& slot : FSlots) slot.Bytes = TPooledBuffer(SlotBytes);
    FThread = std::thread([this] { Produce(); });
  }
  ~TThreadedInflateSource() override {
    {
      // FStop is set under the lock, so the producer cannot miss it between testing its condition
      // and going to sleep. A producer busy with a slot finishes that slot first; the join then
      // makes sure nobody uses the members while they are destroyed.
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FCanFill.notify_one();
    FThread.join();
  }

  size_t Read(char* buf, size_t n) override {
    if (n == 0) return 0;
    if (!FHaveSlot) {
      std::unique_lock<std::mutex> lock(FMutex);
      // Filled slots come before the end or an error: as long as FConsumed is behind FFilled the
      // reader takes the next slot, even if the producer has already stopped.
      FCanRead.wait(lock, [this] { return FConsumed < FFilled || FEnded; });
      if (FConsumed == FFilled) {  // everything read: the end, or the error that ended it
        if (FError) std::rethrow_exception(FError);
        return 0;
      }
      FHaveSlot = true;
      FReadPos = 0;
    }
    // The copy needs no lock. The slot stays the reader's until FConsumed moves on, and only the
    // reader changes FConsumed.
    const TSlot& slot = FSlots[FConsumed % SlotCount];
    const size_t k = std::min(n, slot.Size - FReadPos);
    std::memcpy(buf, slot.Bytes.Data() + FReadPos, k);
    FReadPos += k;
    // The slot is given back when its last byte has been copied, which lets the producer refill it
    // before the reader asks again.
    if (FReadPos == slot.Size) {
      FHaveSlot = false;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FConsumed;
      }
      FCanFill.notify_one();
    }
    return k;
  }

 private:
  // Four slots of 256 KiB let the producer run up to 1 MiB ahead, which also bounds the memory an
  // open entry holds for its buffers.
  static constexpr size_t SlotCount = 4;
  static constexpr size_t SlotBytes = size_t{1} << 18;
  struct TSlot {
    TPooledBuffer Bytes;
    size_t Size = 0;
  };

  void Produce() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(FMutex);
        // The counters only grow, and their difference is the number of slots in use. With 6
        // filled and 2 consumed the ring is full: slot 6 % 4 = 2 is the very one the reader is on,
        // so the producer has to wait.
        FCanFill.wait(lock, [this] { return FStop || FFilled - FConsumed < SlotCount; });
        if (FStop) return;
      }
      // The slot after the filled ones is not the reader's until FFilled counts it.
      TSlot& slot = FSlots[FFilled % SlotCount];
      slot.Size = 0;
      std::exception_ptr error;
      try {
        // The inner source may return small pieces; they are gathered until the slot is full, so
        // that a slot left short can be read as the end of the entry.
        while (slot.Size < SlotBytes) {
          const size_t got = FInner.Read(slot.Bytes.Data() + slot.Size, SlotBytes - slot.Size);
          if (got == 0) break;
          slot.Size += got;
        }
      } catch (...) {
        // An exception that left the thread's function would terminate the process, so it is kept
        // and rethrown in Read on the reader's thread.
        error = std::current_exception();
      }
      const bool ended = error || slot.Size < SlotBytes;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        // An empty slot is not counted, otherwise Read would return 0 with data still expected. It
        // occurs when an entry's size is a multiple of 256 KiB: the last full slot does not show
        // the end, and the next round reads nothing. Bytes gathered before an error are counted
        // and reach the reader first.
        if (slot.Size > 0) ++FFilled;
        FError = error;
        FEnded = ended;
      }
      FCanRead.notify_one();
      if (ended) return;
    }
  }

  TInflateSource FInner;  // used by the producing thread only
  TSlot FSlots[SlotCount];
  std::mutex FMutex;
  std::condition_variable FCanFill, FCanRead;
  // Changed under FMutex, FFilled by the producer and FConsumed by the reader. Each side may read
  // its own counter without the lock.
  size_t FFilled = 0, FConsumed = 0;  // slots filled and read so far
  bool FEnded = false, FStop = false;
  std::exception_ptr FError;
  // The reader's side: whether it holds the slot FConsumed, and how far it has read it.
  bool FHaveSlot = false;
  size_t FReadPos = 0;
  std::thread FThread;
};

// The inflating thread pays only when it has a CPU of its own: with one, it
// takes turns with the reader and adds the cost of switching between them.
bool UseInflateThread(const TZipEntry& e) {
  return TZipReader::ThreadedInflate() && e.CompressedSize >= TZipReader::ThreadedInflateFrom &&
         ProcessCpuCount() >= 2;
}

}  // namespace

size_t TMemoryByteSource::Read(char* buf, size_t n) {
  size_t k = std::min(n, FData.size() - FPos);
  std::memcpy(buf, FData.data() + FPos, k);
  FPos += k;
  return k;
}

// --- the archive -----------------------------------------------------------

std::atomic<bool> TZipReader::FThreadedInflate{true};

// Tests for the signature of a local file header at the very start. An archive without entries
// begins with its end record and gives false.
bool TZipReader::HasZipSignature(std::string_view data) {
  return data.size() >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}

// FSource is bound to the object FOwnedSource holds, so FOwnedSource has to be initialised first.
TZipReader::TZipReader(std::string_view data)
    : FOwnedSource(std::make_unique<TMemoryBytes>(data)), FSource(*FOwnedSource) {
  ReadCentralDirectory();
}

TZipReader::TZipReader(const TRandomBytes& source) : FSource(source) {
  ReadCentralDirectory();
}

TZipReader::~TZipReader() = default;

void TZipReader::ReadCentralDirectory() {
  const uint64_t fileSize = FSource.Size();
  if (fileSize < EndOfCentralSize) NotZip();
  // The end record sits in the last 22 + 65535 bytes; search backwards.
  const uint64_t tailStart =
      fileSize > EndOfCentralSize + MaxCommentSize ? fileSize - EndOfCentralSize - MaxCommentSize : 0;
  std::string tailBuf;
  const std::string_view tail = FSource.Fetch(tailStart, size_t(fileSize - tailStart), tailBuf);
  if (tail.size() != fileSize - tailStart) NotZip();
  size_t eocd = std::string_view::npos;
  // Starts at the last place where a whole record fits: for a tail of 100 bytes p begins at 78 and
  // runs down to 0 inclusive. The size check at the top keeps the subtraction from wrapping.
  for (size_t p = tail.size() - EndOfCentralSize + 1; p-- > 0;)
    if (U32(tail, p) == EndOfCentralSig) {
      eocd = p;
      break;
    }
  if (eocd == std::string_view::npos) NotZip();
  uint64_t count = U16(tail, eocd + 10);
  uint64_t cdSize = U32(tail, eocd + 12);
  uint64_t cdOffset = U32(tail, eocd + 16);
  const uint64_t eocdAt = tailStart + eocd;
  // A field filled with ones says that the real value is in the ZIP64 end record. Its locator sits
  // directly before the ordinary end record; when no locator is found there, the values are taken
  // as they stand.
  if ((count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) && eocdAt >= Zip64LocatorSize) {
    std::string locatorBuf, endBuf;
    const std::string_view locator = FSource.Fetch(eocdAt - Zip64LocatorSize, Zip64LocatorSize, locatorBuf);
    if (U32(locator, 0) == Zip64LocatorSig) {
      const uint64_t z64 = U64(locator, 8);
      // Compared by subtraction because z64 comes from the file and adding to it could wrap around
      // 64 bits. The first test makes the subtraction valid.
      if (fileSize < Zip64EndSize || z64 > fileSize - Zip64EndSize) NotZip();
      const std::string_view end = FSource.Fetch(z64, Zip64EndSize, endBuf);
      if (U32(end, 0) != Zip64EndSig) NotZip();
      count = U64(end, 32);
      cdSize = U64(end, 40);
      cdOffset = U64(end, 48);
    }
  }
  if (cdOffset > fileSize || cdSize > fileSize - cdOffset) NotZip();
  // Each entry takes at least 46 bytes of directory, so 460 bytes can hold no more than 10.
  // Checking this before the reserve keeps a false count from claiming a huge allocation.
  if (count > xlsxlimits::MaxZipEntries || count > cdSize / CentralHeaderSize) NotZip();
  std::string cdBuf;
  const std::string_view d = FSource.Fetch(cdOffset, size_t(cdSize), cdBuf);
  if (d.size() != cdSize) NotZip();
  FEntries.reserve(count);
  size_t p = 0;
  const size_t end = d.size();
  for (uint64_t i = 0; i < count; ++i) {
    if (p + CentralHeaderSize > end || U32(d, p) != CentralHeaderSig) NotZip();
    TZipEntry e;
    e.Flags = U16(d, p + 8);
    e.Method = U16(d, p + 10);
    e.CompressedSize = U32(d, p + 20);
    e.UncompressedSize = U32(d, p + 24);
    size_t nameLen = U16(d, p + 28), extraLen = U16(d, p + 30), commentLen = U16(d, p + 32);
    e.LocalHeaderOffset = U32(d, p + 42);
    // The three lengths are 16-bit values, so the sum cannot overflow; it is checked against the
    // end before the name and the extra field are read.
    size_t next = p + CentralHeaderSize + nameLen + extraLen + commentLen;
    if (next > end || nameLen > xlsxlimits::MaxEntryNameLength) NotZip();
    e.Name = std::string(d.substr(p + CentralHeaderSize, nameLen));
    std::replace(e.Name.begin(), e.Name.end(), '\\', '/');
    // ZIP64 extra field: the 64-bit values of the fields saturated above, in order.
    size_t x = p + CentralHeaderSize + nameLen, xend = x + extraLen;
    while (x + 4 <= xend) {
      uint16_t id = U16(d, x), len = U16(d, x + 2);
      // A record that claims more than is left ends the walk. The entry is kept with the values
      // read so far.
      if (x + 4 + len > xend) break;
      if (id == Zip64ExtraId) {
        size_t q = x + 4, qend = q + len;
        auto take = [&](uint64_t& field) {
          // A value is present in the extra field just for those fields that are saturated, and q
          // moves on only when one is taken. If the offset alone is saturated, the first 8 bytes
          // are the offset, so the order of the three calls below must not change.
          if (field == 0xFFFFFFFF && q + 8 <= qend) {
            field = U64(d, q);
            q += 8;
          }
        };
        take(e.UncompressedSize);
        take(e.CompressedSize);
        take(e.LocalHeaderOffset);
      }
      x += 4 + len;
    }
    // The index stores the position the entry is about to get, so this has to come before the
    // push_back.
    FIndex.emplace(NormalName(e.Name), FEntries.size());
    FEntries.push_back(std::move(e));
    p = next;
  }
}

// Returns null when there is no such entry. The pointer refers into FEntries and is good no longer
// than the reader.
const TZipEntry* TZipReader::Find(std::string_view name) const {
  auto it = FIndex.find(NormalName(name));
  return it == FIndex.end() ? nullptr : &FEntries[it->second];
}

TZipReader::TEntrySpan TZipReader::EntrySpan(const TZipEntry& e) const {
  const uint64_t fileSize = FSource.Size();
  char header[LocalHeaderSize];
  if (e.LocalHeaderOffset > fileSize ||
      FSource.ReadAt(e.LocalHeaderOffset, header, LocalHeaderSize) != LocalHeaderSize ||
      U32(std::string_view(header, LocalHeaderSize), 0) != LocalHeaderSig)
    throw Exception("File is not a valid ZIP file (bad local header of \"" + e.Name + "\")");
  const std::string_view h(header, LocalHeaderSize);
  // The data begins after the local header's own name and extra field, whose lengths can differ
  // from those in the central directory. With a header at 100, a name of 20 bytes and no extra
  // field it starts at 100 + 30 + 20 = 150. The size is taken from the central directory.
  const uint64_t start = e.LocalHeaderOffset + LocalHeaderSize + U16(h, 26) + U16(h, 28);
  if (start > fileSize || e.CompressedSize > fileSize - start)
    throw Exception("File is not a valid ZIP file (entry \"" + e.Name +
                    "\" lies beyond the end of the file)");
  if (e.Flags & FlagEncrypted) throw Exception("ZIP entry \"" + e.Name + "\" is encrypted");
  return {start, e.CompressedSize};
}

// The stream returned keeps references to the entry and to the archive bytes, so the reader and e
// must outlive it.
std::unique_ptr<TByteSource> TZipReader::Open(const TZipEntry& e) const {
  const TEntrySpan span = EntrySpan(e);
  if (e.Method == MethodStored) return std::make_unique<TStoredSource>(FSource, span.Start, span.Size, e);
  if (e.Method == MethodDeflated) {
    if (UseInflateThread(e)) {
      // A thread that cannot be started raises std::system_error from the constructor. Nothing has
      // been handed out by then, so the plain source below can begin at the start of the entry.
      try {
        return std::make_unique<TThreadedInflateSource>(FSource, span.Start, span.Size, e);
      } catch (const std::system_error&) {
        // No thread to be had: inflate as the caller reads.
      }
    }
    return std::make_unique<TInflateSource>(FSource, span.Start, span.Size, e);
  }
  throw Exception("ZIP entry \"" + e.Name + "\" uses the unsupported compression method " +
                  IntToStr(e.Method));
}

// Suited to small parts, as the whole entry ends up in memory. The loop relies on Read returning 0
// at the end and at no earlier point.
std::string TZipReader::ReadAll(const TZipEntry& e) const {
  auto src = Open(e);
  std::string out;
  char buf[65536];
  for (size_t n; (n = src->Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

// --- CPUs -------------------------------------------------------------------

namespace {

// The whole text has to be a number, apart from line ends and spaces behind it. "max", "-1", an
// empty string and a value too large for 64 bits all give nothing, which the callers read as no
// quota.
std::optional<uint64_t> ParseCount(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Whole CPUs of a quota, at least 1; nothing when there is no quota or it does not parse.
std::optional<int> QuotaCpus(std::optional<uint64_t> quota, std::optional<uint64_t> period) {
  if (!quota || !period || *period == 0) return std::nullopt;
  // The division rounds down: 250000 over 100000 gives 2, and 50000 over 100000 gives 0, which the
  // clamp raises to 1.
  const uint64_t cpus = *quota / *period;
  return int(std::clamp<uint64_t>(cpus, 1, 1u << 16));
}

// Reads the first line. A file that is missing or can not be opened gives an empty string, which
// the callers treat like a limit that is not set.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace

// The result is the smallest of the limits and at least 1. An affinity of 8 with the lines "max
// 100000" and "300000 100000" gives 3: the first line does not parse as a quota, the second allows
// 3.
int UsableCpuCount(const TCpuLimits& limits) {
  int cpus = limits.Affinity > 0 ? limits.Affinity : 1;
  auto lower = [&](std::optional<int> quota) {
    if (quota) cpus = std::min(cpus, *quota);
  };
  for (const std::string& text : limits.CpuMax) {
    // "<quota> <period>", or "max <period>" without a quota.
    const size_t space = text.find(' ');
    if (space == std::string::npos) continue;
    const std::string_view t(text);
    lower(QuotaCpus(ParseCount(t.substr(0, space)), ParseCount(t.substr(space + 1))));
  }
  // A v1 quota of -1 means none, and does not parse as a count.
  lower(QuotaCpus(ParseCount(limits.CfsQuota), ParseCount(limits.CfsPeriod)));
  return cpus;
}

TCpuLimits ReadCpuLimits() {
  TCpuLimits limits;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) limits.Affinity = CPU_COUNT(&set);
#endif
  // hardware_concurrency may return 0 when it can not tell; UsableCpuCount then counts one CPU.
  if (limits.Affinity <= 0) limits.Affinity = int(std::thread::hardware_concurrency());
  // Each line of /proc/self/cgroup is "id:controllers:path"; id 0 with no
  // controllers is the v2 hierarchy, a line naming "cpu" the v1 one.
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    // Only the first two colons divide the line, so a path that contains colons itself stays
    // whole.
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      // The quota of the group and of every group above it applies.
      for (std::string dir = path;;) {
        const std::string text = FileText("/sys/fs/cgroup" + dir + "/cpu.max");
        if (!text.empty()) limits.CpuMax.push_back(text);
        // Cuts off the last path component: "/a/b" is followed by "/a" and then by the empty
        // string, which reads the file at the mount itself and ends the loop because it has no
        // slash left.
        const size_t up = dir.rfind('/');
        if (up == std::string::npos || dir == "/") break;
        dir.resize(up);
      }
      continue;
    }
    bool cpu = false;
    for (size_t p = 0; p <= controllers.size();) {
      const size_t q = std::min(controllers.find(',', p), controllers.size());
      // Compares whole items of the list, so "cpu,cpuacct" matches through its first item while
      // "cpuset" or "cpuacct" alone does not.
      cpu = cpu || controllers.compare(p, q - p, "cpu") == 0;
      p = q + 1;
    }
    if (!cpu) continue;
    // Inside a container the group's path may not exist under the mount: its root is the group.
    for (const std::string& dir :
         {"/sys/fs/cgroup/cpu" + path, "/sys/fs/cgroup/cpu,cpuacct" + path, std::string("/sys/fs/cgroup/cpu"),
          std::string("/sys/fs/cgroup/cpu,cpuacct")}) {
      limits.CfsQuota = FileText(dir + "/cpu.cfs_quota_us");
      if (limits.CfsQuota.empty()) continue;
      // The period is read from the directory that gave the quota, since the two make sense only
      // as a pair. The first directory with a quota wins.
      limits.CfsPeriod = FileText(dir + "/cpu.cfs_period_us");
      break;
    }
  }
  return limits;
}

int ProcessCpuCount() {
  // Worked out on the first call and kept; the language makes this initialisation safe between
  // threads. A quota changed while the process runs is not noticed.
  static const int cpus = UsableCpuCount(ReadCpuLimits());
  return cpus;
}

}  // namespace qm
