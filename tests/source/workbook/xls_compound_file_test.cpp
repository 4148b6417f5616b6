// The compound-file reader: streams of every size come back byte for byte in
// both versions, and damaged files (cut short, looping chains, sectors and
// sizes outside the file) end with a clear exception, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>

#include "common/UException.h"
#include "source/workbook/UCompoundFile.h"
#include "xls_writer.h"

namespace qm::test {
namespace {

std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
  return s;
}

uint32_t Get32(const std::string& s, size_t o) {
  uint32_t v;
  std::memcpy(&v, s.data() + o, 4);
  return v;
}
void Put32(std::string& s, size_t o, uint32_t v) {
  std::memcpy(s.data() + o, &v, 4);
}

TEST(CompoundFile, StreamsReadBackInBothVersions) {
  const std::vector<std::pair<std::string, std::string>> streams = {{"Workbook", Pattern(70000, 1)},
                                                                    {"Small", Pattern(100, 2)},
                                                                    {"Empty", ""},
                                                                    {"Edge", Pattern(4096, 3)},
                                                                    {"JustBelow", Pattern(4095, 4)},
                                                                    {"\xC3\x9C"
                                                                     "ber",
                                                                     Pattern(513, 5)}};
  struct Case {
    const char* name;
    TCfbOptions options;
  };
  const Case cases[] = {
      {"version3", {false, 4096}}, {"version4", {true, 4096}}, {"no_mini_stream", {false, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = CompoundFile(streams, c.options);
    ASSERT_TRUE(TCompoundFile::IsCompoundFile(bytes));
    TCompoundFile file(bytes);
    for (const auto& [name, data] : streams) {
      SCOPED_TRACE(name);
      const auto index = file.FindRootStream(name);
      ASSERT_TRUE(index.has_value());
      EXPECT_TRUE(file.ReadStream(*index) == data);
    }
    EXPECT_TRUE(file.FindRootStream("WORKBOOK").has_value());
    EXPECT_FALSE(file.FindRootStream("Book").has_value());
  }
}

// Offsets in the file made by CompoundFile({{"Workbook", 5000 bytes}, {"Mini", 200 bytes}}):
// the regular stream takes sectors 0..9, so its first FAT entry is entry 0 of the FAT.
TEST(CompoundFile, DamagedFilesFailClearly) {
  const std::string good = CompoundFile({{"Workbook", Pattern(5000, 1)}, {"Mini", Pattern(200, 2)}});
  const size_t fatOffset = (size_t(Get32(good, 76)) + 1) * 512;
  const size_t dirOffset = (size_t(Get32(good, 48)) + 1) * 512;
  const size_t miniFatOffset = (size_t(Get32(good, 60)) + 1) * 512;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::vector<Case> cases;
  auto damaged = [&](const char* name, auto change, const char* message) {
    std::string b = good;
    change(b);
    cases.push_back({name, b, message});
  };
  damaged(
      "cut_in_header", [](std::string& b) { b.resize(300); }, "shorter than its header");
  damaged(
      "cut_before_fat", [](std::string& b) { b.resize(512 * 4); }, "outside the file");
  damaged(
      "bad_byte_order", [](std::string& b) { b[28] = 0; }, "byte order");
  damaged(
      "sector_shift_too_large", [](std::string& b) { b[30] = 20; }, "unsupported version");
  damaged(
      "fat_sector_outside_file", [](std::string& b) { Put32(b, 76, 0x00FFFFFF); }, "outside the file");
  damaged(
      "directory_sector_outside_file", [](std::string& b) { Put32(b, 48, 5000); }, "does not exist");
  damaged(
      "stream_chain_loops", [&](std::string& b) { Put32(b, fatOffset + 4 * 3, 2); }, "loops");
  damaged(
      "stream_chain_ends_early", [&](std::string& b) { Put32(b, fatOffset + 4 * 3, 0xFFFFFFFE); },
      "longer than its sector chain");
  damaged(
      "stream_size_huge", [&](std::string& b) { Put32(b, dirOffset + 128 + 120, 0xFFFFFFF0); },
      "larger than the file");
  damaged(
      "mini_chain_loops", [&](std::string& b) { Put32(b, miniFatOffset + 4, 1); }, "loops");
  damaged(
      "root_is_not_root", [&](std::string& b) { b[dirOffset + 66] = 2; }, "not the root");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TCompoundFile file(c.bytes);
      auto index = file.FindRootStream(std::string(c.name) == "mini_chain_loops" ? "Mini" : "Workbook");
      if (index) file.ReadStream(*index);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().rfind("The compound file is damaged: ", 0), 0u) << e.Message();
    }
  }
}

TEST(CompoundFile, FragmentedStreamReadsInChainOrder) {
  // Sectors 0..3 hold the stream; chain them 0, 2, 1, 3 and swap the contents of 1 and 2.
  const std::string data = Pattern(2000, 7);
  std::string b = CompoundFile({{"Workbook", data}}, {false, 0});
  const size_t fatOffset = (size_t(Get32(b, 76)) + 1) * 512;
  Put32(b, fatOffset + 0, 2);
  Put32(b, fatOffset + 8, 1);
  Put32(b, fatOffset + 4, 3);
  const std::string s1 = b.substr(2 * 512, 512), s2 = b.substr(3 * 512, 512);
  b.replace(2 * 512, 512, s2);
  b.replace(3 * 512, 512, s1);
  TCompoundFile file(b);
  EXPECT_TRUE(file.ReadStream(*file.FindRootStream("Workbook")) == data);
}

TEST(CompoundFile, DirectoryCutShortAtTheEndOfTheFileReadsAsZeros) {
  // Copy the directory to a new last sector and cut the file after its two used entries;
  // the missing half of the sector reads as zeros (unused entries).
  const std::string data = Pattern(4106, 3);
  std::string b = CompoundFile({{"Workbook", data}});
  const uint32_t dirSector = Get32(b, 48);
  const uint32_t fatSector = Get32(b, 76);
  const uint32_t newSector = uint32_t(b.size() / 512 - 1);
  b += b.substr((size_t(dirSector) + 1) * 512, 512);
  Put32(b, (size_t(fatSector) + 1) * 512 + 4 * newSector, 0xFFFFFFFE);
  Put32(b, 48, newSector);
  b.resize(b.size() - 512 + 2 * 128);
  TCompoundFile file(b);
  EXPECT_TRUE(file.ReadStream(*file.FindRootStream("Workbook")) == data);
}

TEST(CompoundFile, Version3IgnoresTheHighHalfOfStreamSizes) {
  const std::string data = Pattern(5000, 1);
  std::string b = CompoundFile({{"Workbook", data}});
  Put32(b, (size_t(Get32(b, 48)) + 1) * 512 + 128 + 124, 0x7FFFFFFF);
  TCompoundFile file(b);
  EXPECT_TRUE(file.ReadStream(*file.FindRootStream("Workbook")) == data);
}

TEST(CompoundFile, DifatLoopAndDirectoryLoopEnd) {
  // Header whose 109 DIFAT entries name sector 0 and whose DIFAT chain is sector 1 pointing
  // to itself: the FAT list grows until it has more sectors than the file.
  std::string b = CompoundFile({{"Workbook", Pattern(600, 1)}});
  Put32(b, 68, 1);
  Put32(b, 72, 1);
  for (int i = 0; i < 109; ++i) Put32(b, 76 + 4 * i, 0);
  for (int i = 0; i < 128; ++i) Put32(b, 512 * 2 + 4 * i, 1);
  EXPECT_THROW(TCompoundFile{b}, Exception);

  // A directory whose entry is its own left sibling: the lookup visits it once.
  std::string d = CompoundFile({{"Workbook", Pattern(600, 1)}, {"Other", Pattern(10, 2)}});
  const size_t dirOffset = (size_t(Get32(d, 48)) + 1) * 512;
  Put32(d, dirOffset + 128 + 68, 1);
  Put32(d, dirOffset + 128 * 2 + 72, 1);
  TCompoundFile file(d);
  EXPECT_FALSE(file.FindRootStream("Missing").has_value());
  EXPECT_TRUE(file.FindRootStream("Other").has_value());
}

}  // namespace
}  // namespace qm::test
