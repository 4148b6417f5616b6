#include "source/workbook/UZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UBufferPool.h"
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

std::string NormalName(std::string_view name) {
  std::string s = LowerCase(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (!s.empty() && s[0] == '/') s.erase(0, 1);
  return s;
}

// --- entry streams ---------------------------------------------------------

class TStoredSource : public TByteSource {
 public:
  explicit TStoredSource(std::string_view data) : FData(data) {}
  size_t Read(char* buf, size_t n) override {
    size_t k = std::min(n, FData.size() - FPos);
    std::memcpy(buf, FData.data() + FPos, k);
    FPos += k;
    return k;
  }

 private:
  std::string_view FData;
  size_t FPos = 0;
};

class TInflateSource : public TByteSource {
 public:
  TInflateSource(std::string_view data, const TZipEntry& entry) : FData(data), FEntry(entry) {
    std::memset(&FZ, 0, sizeof FZ);
    if (inflateInit2(&FZ, -MAX_WBITS) != Z_OK) throw Exception("ZLib decompress error");
  }
  ~TInflateSource() override { inflateEnd(&FZ); }

  size_t Read(char* buf, size_t n) override {
    if (FDone || n == 0) return 0;
    size_t produced = 0;
    while (produced == 0 && !FDone) {
      if (FZ.avail_in == 0 && FInPos < FData.size()) {
        size_t chunk = std::min<size_t>(FData.size() - FInPos, 1u << 20);
        FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FData.data() + FInPos));
        FZ.avail_in = static_cast<uInt>(chunk);
        FInPos += chunk;
      }
      FZ.next_out = reinterpret_cast<Bytef*>(buf);
      FZ.avail_out = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
      int rc = inflate(&FZ, Z_NO_FLUSH);
      produced = static_cast<size_t>(reinterpret_cast<char*>(FZ.next_out) - buf);
      FTotalOut += produced;
      if (rc == Z_STREAM_END) {
        FDone = true;
      } else if (rc == Z_BUF_ERROR && FZ.avail_in == 0 && FInPos >= FData.size()) {
        throw Exception("ZLib decompress error (entry \"" + FEntry.Name + "\" is truncated)");
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw Exception("ZLib decompress error");
      }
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
    if (FEntry.UncompressedSize != 0 && FTotalOut > FEntry.UncompressedSize)
      throw Exception("ZIP entry \"" + FEntry.Name + "\" inflates to more than its recorded size");
    if (FTotalOut > RatioCheckFrom && FTotalOut / std::max<uint64_t>(FZ.total_in, 1) > MaxCompressionRatio)
      throw Exception("ZIP entry \"" + FEntry.Name +
                      "\" has a compression ratio above the limit (MaxCompressionRatio = " +
                      IntToStr(MaxCompressionRatio) + "; a zip bomb?)");
  }

  std::string_view FData;
  const TZipEntry& FEntry;
  z_stream FZ;
  size_t FInPos = 0;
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
  TThreadedInflateSource(std::string_view data, const TZipEntry& entry) : FInner(data, entry) {
    for (auto& slot : FSlots) slot.Bytes = TPooledBuffer(SlotBytes);
    FThread = std::thread([this] { Produce(); });
  }
  ~TThreadedInflateSource() override {
    {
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
      FCanRead.wait(lock, [this] { return FConsumed < FFilled || FEnded; });
      if (FConsumed == FFilled) {  // everything read: the end, or the error that ended it
        if (FError) std::rethrow_exception(FError);
        return 0;
      }
      FHaveSlot = true;
      FReadPos = 0;
    }
    const TSlot& slot = FSlots[FConsumed % SlotCount];
    const size_t k = std::min(n, slot.Size - FReadPos);
    std::memcpy(buf, slot.Bytes.Data() + FReadPos, k);
    FReadPos += k;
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
        FCanFill.wait(lock, [this] { return FStop || FFilled - FConsumed < SlotCount; });
        if (FStop) return;
      }
      // The slot after the filled ones is not the reader's until FFilled counts it.
      TSlot& slot = FSlots[FFilled % SlotCount];
      slot.Size = 0;
      std::exception_ptr error;
      try {
        while (slot.Size < SlotBytes) {
          const size_t got = FInner.Read(slot.Bytes.Data() + slot.Size, SlotBytes - slot.Size);
          if (got == 0) break;
          slot.Size += got;
        }
      } catch (...) {
        error = std::current_exception();
      }
      const bool ended = error || slot.Size < SlotBytes;
      {
        std::lock_guard<std::mutex> lock(FMutex);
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
  size_t FFilled = 0, FConsumed = 0;  // slots filled and read so far
  bool FEnded = false, FStop = false;
  std::exception_ptr FError;
  // The reader's side: whether it holds the slot FConsumed, and how far it has read it.
  bool FHaveSlot = false;
  size_t FReadPos = 0;
  std::thread FThread;
};

bool UseInflateThread(const TZipEntry& e) {
  static const bool twoCores = std::thread::hardware_concurrency() >= 2;
  return twoCores && TZipReader::ThreadedInflate() && e.CompressedSize >= TZipReader::ThreadedInflateFrom;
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

bool TZipReader::HasZipSignature(std::string_view data) {
  return data.size() >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}

TZipReader::TZipReader(std::string_view data) : FData(data) {
  ReadCentralDirectory();
}

TZipReader::~TZipReader() = default;

void TZipReader::ReadCentralDirectory() {
  const std::string_view d = FData;
  if (d.size() < EndOfCentralSize) NotZip();
  // The end record sits in the last 22 + 65535 bytes; search backwards.
  size_t lowest =
      d.size() > EndOfCentralSize + MaxCommentSize ? d.size() - EndOfCentralSize - MaxCommentSize : 0;
  size_t eocd = std::string_view::npos;
  for (size_t p = d.size() - EndOfCentralSize + 1; p-- > lowest;)
    if (U32(d, p) == EndOfCentralSig) {
      eocd = p;
      break;
    }
  if (eocd == std::string_view::npos) NotZip();
  uint64_t count = U16(d, eocd + 10);
  uint64_t cdSize = U32(d, eocd + 12);
  uint64_t cdOffset = U32(d, eocd + 16);
  if ((count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) && eocd >= Zip64LocatorSize &&
      U32(d, eocd - Zip64LocatorSize) == Zip64LocatorSig) {
    uint64_t z64 = U64(d, eocd - Zip64LocatorSize + 8);
    if (z64 > d.size() - Zip64EndSize || U32(d, z64) != Zip64EndSig) NotZip();
    count = U64(d, z64 + 32);
    cdSize = U64(d, z64 + 40);
    cdOffset = U64(d, z64 + 48);
  }
  if (cdOffset > d.size() || cdSize > d.size() - cdOffset) NotZip();
  if (count > xlsxlimits::MaxZipEntries || count > cdSize / CentralHeaderSize) NotZip();
  FEntries.reserve(count);
  size_t p = cdOffset, end = cdOffset + cdSize;
  for (uint64_t i = 0; i < count; ++i) {
    if (p + CentralHeaderSize > end || U32(d, p) != CentralHeaderSig) NotZip();
    TZipEntry e;
    e.Flags = U16(d, p + 8);
    e.Method = U16(d, p + 10);
    e.CompressedSize = U32(d, p + 20);
    e.UncompressedSize = U32(d, p + 24);
    size_t nameLen = U16(d, p + 28), extraLen = U16(d, p + 30), commentLen = U16(d, p + 32);
    e.LocalHeaderOffset = U32(d, p + 42);
    size_t next = p + CentralHeaderSize + nameLen + extraLen + commentLen;
    if (next > end || nameLen > xlsxlimits::MaxEntryNameLength) NotZip();
    e.Name = std::string(d.substr(p + CentralHeaderSize, nameLen));
    std::replace(e.Name.begin(), e.Name.end(), '\\', '/');
    // ZIP64 extra field: the 64-bit values of the fields saturated above, in order.
    size_t x = p + CentralHeaderSize + nameLen, xend = x + extraLen;
    while (x + 4 <= xend) {
      uint16_t id = U16(d, x), len = U16(d, x + 2);
      if (x + 4 + len > xend) break;
      if (id == Zip64ExtraId) {
        size_t q = x + 4, qend = q + len;
        auto take = [&](uint64_t& field) {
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
    FIndex.emplace(NormalName(e.Name), FEntries.size());
    FEntries.push_back(std::move(e));
    p = next;
  }
}

const TZipEntry* TZipReader::Find(std::string_view name) const {
  auto it = FIndex.find(NormalName(name));
  return it == FIndex.end() ? nullptr : &FEntries[it->second];
}

std::string_view TZipReader::EntryData(const TZipEntry& e) const {
  const std::string_view d = FData;
  if (e.LocalHeaderOffset > d.size() || d.size() - e.LocalHeaderOffset < LocalHeaderSize ||
      U32(d, e.LocalHeaderOffset) != LocalHeaderSig)
    throw Exception("File is not a valid ZIP file (bad local header of \"" + e.Name + "\")");
  uint64_t start = e.LocalHeaderOffset + LocalHeaderSize + U16(d, e.LocalHeaderOffset + 26) +
                   U16(d, e.LocalHeaderOffset + 28);
  if (start > d.size() || e.CompressedSize > d.size() - start)
    throw Exception("File is not a valid ZIP file (entry \"" + e.Name +
                    "\" lies beyond the end of the file)");
  if (e.Flags & FlagEncrypted) throw Exception("ZIP entry \"" + e.Name + "\" is encrypted");
  return d.substr(start, e.CompressedSize);
}

std::unique_ptr<TByteSource> TZipReader::Open(const TZipEntry& e) const {
  std::string_view data = EntryData(e);
  if (e.Method == MethodStored) return std::make_unique<TStoredSource>(data);
  if (e.Method == MethodDeflated) {
    if (UseInflateThread(e)) {
      try {
        return std::make_unique<TThreadedInflateSource>(data, e);
      } catch (const std::system_error&) {
        // No thread to be had: inflate as the caller reads.
      }
    }
    return std::make_unique<TInflateSource>(data, e);
  }
  throw Exception("ZIP entry \"" + e.Name + "\" uses the unsupported compression method " +
                  IntToStr(e.Method));
}

std::string TZipReader::ReadAll(const TZipEntry& e) const {
  auto src = Open(e);
  std::string out;
  char buf[65536];
  for (size_t n; (n = src->Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

}  // namespace qm
