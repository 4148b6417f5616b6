// Reading containers from a file without holding it: ZIP entries come from the
// file in pieces and read the same as from memory; a compound file is read
// through its tables. Also the CPU count that decides on the inflating thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "XlsxBuilder.h"
#include "common/UException.h"
#include "source/workbook/UCompoundFile.h"
#include "source/workbook/UFileBytes.h"
#include "source/workbook/UXLSReadWriteII5.h"
#include "source/workbook/UZipReader.h"
#include "xls_writer.h"

namespace qm {
namespace {

// Counts what a reader asks of a source: the largest single read and the bytes read in all.
class TCountingBytes : public TRandomBytes {
 public:
  explicit TCountingBytes(const TRandomBytes& inner) : FInner(inner) {}
  uint64_t Size() const override { return FInner.Size(); }
  size_t ReadAt(uint64_t offset, char* buf, size_t n) const override {
    uint64_t seen = FLargest.load();
    while (n > seen && !FLargest.compare_exchange_weak(seen, n)) {
    }
    FTotal += n;
    return FInner.ReadAt(offset, buf, n);
  }
  uint64_t Largest() const { return FLargest; }
  uint64_t Total() const { return FTotal; }

 private:
  const TRandomBytes& FInner;
  mutable std::atomic<uint64_t> FLargest{0}, FTotal{0};
};

// A file of the given size that holds only zeros, none of them in memory.
class TZeroBytes : public TRandomBytes {
 public:
  explicit TZeroBytes(uint64_t size) : FSize(size) {}
  uint64_t Size() const override { return FSize; }
  size_t ReadAt(uint64_t offset, char* buf, size_t n) const override {
    const size_t k = offset >= FSize ? 0 : size_t(std::min<uint64_t>(n, FSize - offset));
    std::fill(buf, buf + k, '\0');
    return k;
  }

 private:
  uint64_t FSize;
};

class TTempFile {
 public:
  explicit TTempFile(const std::string& bytes, const char* ext) {
    FPath = (std::filesystem::temp_directory_path() /
             ("quillmet_zip_stream_" + std::to_string(::getpid()) + "_" + std::to_string(++FCount) + ext))
                .string();
    std::ofstream(FPath, std::ios::binary) << bytes;
  }
  ~TTempFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

 private:
  static inline int FCount = 0;
  std::string FPath;
};

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, ' ');
  for (char& ch : s) ch = char('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 16);  // about 2:1
  return s;
}

TEST(ZipStream, EntriesReadFromTheFileInPiecesMatchTheMemoryArchive) {
  // A deflated entry above the inflating thread's threshold, a stored one spanning
  // several pieces, and a small one.
  test::TZipWriter w;
  w.Add("big.xml", Noise(size_t{5} << 20, 3), true);
  w.Add("stored.bin", Noise(700000, 5));
  w.Add("small.xml", "<a/>", true);
  const std::string bytes = w.Finish();
  const TTempFile file(bytes, ".zip");
  const TFileBytes source(file.Path());
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "inflating thread" : "one thread");
    TZipReader::SetThreadedInflate(threaded);
    const TZipReader memory(bytes);
    const TCountingBytes counted(source);
    const TZipReader fromFile(counted);
    ASSERT_EQ(fromFile.Entries().size(), 3u);
    for (const TZipEntry& e : memory.Entries()) {
      SCOPED_TRACE(e.Name);
      EXPECT_TRUE(fromFile.ReadAll(*fromFile.Find(e.Name)) == memory.ReadAll(e));
    }
    // The file is fetched in pieces, never whole, and each byte about once.
    EXPECT_LE(counted.Largest(), uint64_t{256} << 10);
    EXPECT_LT(counted.Total(), bytes.size() + (uint64_t{80} << 10));
  }
  TZipReader::SetThreadedInflate(true);
}

TEST(ZipStream, DamagedArchivesFailAsFromMemory) {
  test::TZipWriter w;
  w.Add("part.xml", Noise(600000, 9), true);
  w.Add("raw.bin", Noise(300000, 11));
  const std::string good = w.Finish();
  const size_t cd = good.find(std::string("PK\x01\x02", 4));
  struct Case {
    const char* name;
    std::string bytes;
    const char* entry;
    const char* message;  // the start of the message
  };
  std::string damaged = good;  // bytes in the middle of the deflated data overwritten
  std::fill(damaged.begin() + 200000, damaged.begin() + 200064, '\xFF');
  std::string badOffset = good;  // the first entry's local header offset points past the end
  badOffset[cd + 42] = badOffset[cd + 43] = badOffset[cd + 44] = '\x7F';
  const Case cases[] = {
      {"damaged_deflate", damaged, "part.xml",
       "ZIP entry \"part.xml\" inflates to more than its recorded size"},
      {"local_header_past_end", badOffset, "part.xml",
       "File is not a valid ZIP file (bad local header of \"part.xml\")"},
      {"no_central_directory", good.substr(0, cd), "part.xml", "File is not a valid ZIP file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTempFile file(c.bytes, ".zip");
    auto read = [&](auto&& makeZip) {
      try {
        const TZipReader zip = makeZip();
        zip.ReadAll(*zip.Find(c.entry));
        return std::string("no error");
      } catch (const Exception& e) {
        return e.Message();
      }
    };
    const std::string fromMemory = read([&] { return TZipReader(c.bytes); });
    const TFileBytes source(file.Path());
    const std::string fromFile = read([&] { return TZipReader(source); });
    EXPECT_EQ(fromFile.rfind(c.message, 0), 0u) << fromFile;
    EXPECT_EQ(fromFile, fromMemory);
  }
}

TEST(ZipStream, MissingFileIsNamed) {
  try {
    TFileBytes("/nonexistent/dir/book.xlsx");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not open file \"/nonexistent/dir/book.xlsx\"");
  }
}

TEST(CompoundFileStream, OnlyTheTablesAndTheStreamAreRead) {
  const std::string data = Noise(300000, 13);
  const std::string bytes = test::CompoundFile({{"Other", Noise(200000, 17)}, {"Workbook", data}});
  const TMemoryBytes memory(bytes);
  const TCountingBytes counted(memory);
  const TCompoundFile file(counted);
  EXPECT_TRUE(file.ReadStream(*file.FindRootStream("Workbook")) == data);
  // The other stream (200,000 bytes) is never read.
  EXPECT_LT(counted.Total(), bytes.size() - 150000);
}

TEST(CompoundFileStream, FileAboveTheSizeLimitIsRefusedUnread) {
  const TZeroBytes huge(cfb::kMaxFileSize + 1);
  const TCountingBytes counted(huge);
  try {
    TCompoundFile file(counted);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "The compound file is damaged: the file is larger than the limit (kMaxFileSize = 2147483648 "
              "bytes)");
  }
  EXPECT_EQ(counted.Total(), 0u);
}

// A version 4 compound file (4096-byte sectors) whose directory chain is longer
// than the directory limit allows, made up as it is read: FAT sectors 0..32,
// then the directory, sector after sector to the end of the file.
class TLongDirectoryFile : public TRandomBytes {
 public:
  static constexpr uint32_t FatSectors = 33, DirSectors = cfb::kMaxDirEntries / 32 + 1;
  TLongDirectoryFile() : FHeader(4096, '\0') {
    std::memcpy(FHeader.data(), cfb::kSignature, sizeof cfb::kSignature);
    Put(26, 4, 2), Put(28, 0xFFFE, 2), Put(30, 12, 2), Put(32, 6, 2);
    Put(44, FatSectors, 4), Put(48, FatSectors, 4), Put(56, 4096, 4);
    Put(60, cfb::kEndOfChain, 4), Put(68, cfb::kEndOfChain, 4);
    for (uint32_t i = 0; i < cfb::kHeaderDifatCount; ++i)
      Put(76 + 4 * i, i < FatSectors ? i : cfb::kFreeSect, 4);
  }
  uint64_t Size() const override { return uint64_t{1 + FatSectors + DirSectors} * 4096; }
  size_t ReadAt(uint64_t offset, char* buf, size_t n) const override {
    const size_t k = offset >= Size() ? 0 : size_t(std::min<uint64_t>(n, Size() - offset));
    for (size_t i = 0; i < k; ++i) buf[i] = Byte(offset + i);
    return k;
  }

 private:
  void Put(size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) FHeader[at + i] = char(v >> (8 * i));
  }
  char Byte(uint64_t at) const {
    if (at < 4096) return FHeader[at];
    const uint64_t sector = at / 4096 - 1;
    if (sector >= FatSectors) return 0;  // directory sectors: unused entries
    // FAT entry e: the FAT's own sectors, then each directory sector chained to the next.
    const uint64_t e = (at - 4096) / 4;
    const uint32_t v = e < FatSectors                               ? cfb::kFatSect
                       : e + 1 < uint64_t{FatSectors} + DirSectors  ? uint32_t(e + 1)
                       : e + 1 == uint64_t{FatSectors} + DirSectors ? cfb::kEndOfChain
                                                                    : cfb::kFreeSect;
    return char(v >> (8 * (at % 4)));
  }
  std::string FHeader;
};

TEST(CompoundFileStream, DirectoryAboveTheEntryLimitIsRefusedUnread) {
  const TLongDirectoryFile file;
  const TCountingBytes counted(file);
  try {
    TCompoundFile cfb(counted);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(
        e.Message(),
        "The compound file is damaged: the directory holds more entries than the limit (kMaxDirEntries = "
        "1048576)");
  }
  EXPECT_LT(counted.Total(), uint64_t{1} << 20);  // the header and the FAT, not the 128 MiB directory
}

TEST(LoaderFromFile, WorkbooksLoadFromTheirFilesAsFromMemory) {
  const std::string xlsx =
      test::BuildXlsx("<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\"><v>2</v></c></row>");
  const std::string xls = test::CompoundFile(
      {{"Workbook",
        test::Biff8Stream(test::DefaultXfs(), {{"S", 0, 0, 0x0010, {test::NumberRec(0, 0, 0, 1.5)}}})}});
  for (const auto& [name, bytes] : {std::pair{"xlsx", &xlsx}, {"xls", &xls}}) {
    SCOPED_TRACE(name);
    const TTempFile file(*bytes, ".bin");  // the bytes decide the reader, not the name
    TXLSReadWriteII5 loader;
    loader.SetFilename(file.Path());
    loader.Read();
    ASSERT_EQ(loader.Workbook().SheetCount(), 1);
    EXPECT_EQ(loader.Workbook().Sheet(0).GetAsString(0, 0), "1.5");
  }
}

TEST(CpuCount, QuotasAndAffinityLimitTheUsableCpus) {
  struct Case {
    const char* name;
    TCpuLimits limits;
    int cpus;
  };
  const Case cases[] = {
      {"affinity_only", {4, {}, "", ""}, 4},
      {"taskset_one_cpu", {1, {}, "", ""}, 1},
      {"unknown_affinity", {0, {}, "", ""}, 1},
      {"v2_no_quota", {8, {"max 100000"}, "", ""}, 8},
      {"v2_half_cpu", {8, {"50000 100000"}, "", ""}, 1},
      {"v2_two_cpus", {8, {"200000 100000"}, "", ""}, 2},
      {"v2_one_and_a_half_rounds_down", {8, {"150000 100000"}, "", ""}, 1},
      {"v2_quota_above_affinity", {2, {"800000 100000\n"}, "", ""}, 2},
      {"v2_smallest_of_nested_groups", {8, {"max 100000", "300000 100000", "600000 100000"}, "", ""}, 3},
      {"v2_garbage_ignored", {4, {"lots 100000", "100000 0", "100000"}, "", ""}, 4},
      {"v1_no_quota", {4, {}, "-1", "100000"}, 4},
      {"v1_half_cpu", {4, {}, "50000", "100000"}, 1},
      {"v1_three_cpus", {4, {}, "300000\n", "100000\n"}, 3},
      {"v1_and_v2_smaller_wins", {4, {"300000 100000"}, "200000", "100000"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsableCpuCount(c.limits), c.cpus);
  }
  // The running process: at least one CPU, never more than its affinity allows.
  const TCpuLimits here = ReadCpuLimits();
  EXPECT_GE(here.Affinity, 1);
  EXPECT_GE(ProcessCpuCount(), 1);
  EXPECT_LE(ProcessCpuCount(), here.Affinity);
}

}  // namespace
}  // namespace qm
