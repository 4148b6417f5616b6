// The bad file's bytes, its backup, its removal when nothing was rejected,
// the documents-folder fallback, and the flat-file writers' encodings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestTempDir.h"
#include "common/UDateTimeUtils.h"
#include "dbwrite/UFileWriter.h"
#include "engine/EngineTestSupport.h"
#include "engine/UBadFileCreator.h"

namespace qm {
namespace {

// The creator holds a pointer to Reader, so Reader is declared before it and is destroyed after
// it.
struct TBadFixture {
  test::TTempDir Dir;
  // The quotes in a name and in a value, and the line break inside a value, are what the expected
  // bytes check: quotes get doubled and the break becomes one blank.
  test::TMemReader Reader{{"ID", "Name \"full\""}, {{"1", "O\"Brien\r\nJr"}, {"2", "plain"}}};
  TBadFileCreator Creator;
  explicit TBadFixture(bool header = true, const std::string& folder = "") {
    std::string dir = folder.empty() ? Dir.Path() : folder;
    // Set before StartCreate, because the bad file's path is derived from it: "data.xlsx" leads to
    // "data_bad.csv" in the same folder.
    Reader.FileName = dir + "/data.xlsx";
    Reader.SetHasHeader(header);
    // The rows are in memory and Open is not called, so this puts the reader on the row that the
    // first WriteRow takes.
    Reader.GotoIndex(1);
    Creator.SetReader(&Reader);
    Creator.StartCreate();
  }
};

TEST(BadFileCreator, BytesOfRejectedRows) {
  struct Case {
    const char* name;
    bool header;
    const char* bytes;
  };
  const Case cases[] = {
      {"with header", true,
       "\xEF\xBB\xBF\"ID\",\"Name \"\"full\"\"\"\r\n\"1\",\"O\"\"Brien Jr\"\r\n\"2\",\"plain\"\r\n"},
      {"without header", false, "\xEF\xBB\xBF\"1\",\"O\"\"Brien Jr\"\r\n\"2\",\"plain\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBadFixture f(c.header);
    f.Creator.WriteRow();
    // WriteRow takes the reader's current row and does not advance, so the test moves on to row 2
    // itself.
    f.Reader.Next();
    f.Creator.WriteRow();
    f.Creator.EndCreate();
    EXPECT_EQ(f.Creator.Path(), f.Dir.File("data_bad.csv"));
    EXPECT_EQ(test::ReadFileBytes(f.Dir.File("data_bad.csv")), c.bytes);
  }
}

TEST(BadFileCreator, OldBadFileBecomesBackupOrIsDeleted) {
  {
    TBadFixture f;
    // The fixture has already run StartCreate, so this old file appears between the start and the
    // first rejected row and must still end up as the backup.
    f.Dir.Write("data_bad.csv", "old run\r\n");
    f.Creator.WriteRow();
    f.Creator.EndCreate();
    EXPECT_EQ(test::ReadFileBytes(f.Dir.File("data_bad.csv.bak")), "old run\r\n");
  }
  {
    // A clean run keeps the earlier run's rejects under the ".bak" name.
    test::TTempDir dir;
    dir.Write("data_bad.csv", "old run\r\n");
    test::TMemReader reader{{"ID"}, {{"1"}}};
    reader.FileName = dir.File("data.xlsx");
    TBadFileCreator creator;
    creator.SetReader(&reader);
    creator.StartCreate();
    // No WriteRow came before, so no new bad file may remain.
    creator.EndCreate();
    EXPECT_FALSE(FileExists(dir.File("data_bad.csv")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("data_bad.csv.bak")), "old run\r\n");
  }
}

TEST(BadFileCreator, NowhereToWriteFailsBeforeTheFirstRow) {
  // The bad file's name is taken by a folder and the documents folder lies below a plain file.
  test::TTempDir dir;
  // A folder of that name keeps a file from being created there, whatever rights the user has.
  std::filesystem::create_directories(dir.File("data_bad.csv"));
  const std::string blocked = dir.Write("plain-file", "x") + "/docs";
  const char* old = std::getenv("XDG_DOCUMENTS_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards "old" only
  // tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DOCUMENTS_DIR", blocked.c_str(), 1);
  test::TMemReader reader{{"ID"}, {{"1"}}};
  reader.FileName = dir.File("data.xlsx");
  TBadFileCreator creator;
  creator.SetReader(&reader);
  std::string message;
  try {
    creator.StartCreate();
  } catch (const Exception& e) {
    message = e.Message();
  }
  // Restored before the checks, so the later tests get the real setting back; a variable that was
  // unset is removed and not left empty.
  old ? ::setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1) : ::unsetenv("XDG_DOCUMENTS_DIR");
  // rfind with position 0 tests for a prefix. The message must name the first place tried, and the
  // next check looks for the documents folder.
  EXPECT_EQ(message.rfind("The bad file cannot be written: tried " + dir.File("data_bad.csv") + " (", 0), 0u)
      << message;
  EXPECT_NE(message.find(blocked), std::string::npos) << message;
}

TEST(BadFileCreator, UnwritableFolderFallsBackToDocuments) {
  // A folder below a plain file can be created by nobody, root included.
  test::TTempDir outer(false);
  std::string blocked = outer.Write("plain-file", "x") + "/sub";
  TBadFixture f(true, blocked);
  f.Creator.WriteRow();
  f.Creator.EndCreate();
  // Only the folder changes in the fallback; the file name stays the one derived from the source.
  EXPECT_EQ(f.Creator.Path(), GetDocumentsFolder() + "data_bad.csv");
  EXPECT_TRUE(FileExists(f.Creator.Path()));
}

TEST(FlatFileWriter, EncodingsAndDateNames) {
  struct Case {
    const char* encoding;
    // A std::string with an explicit length, because the UTF-16 cases contain zero bytes at which
    // a plain C string would end. Eight bytes are a 2-byte mark and three 2-byte units.
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8 + BOM", "\xEF\xBB\xBF\xC3\xA9\r\n"},
      {"UTF-8", "\xC3\xA9\r\n"},
      {"ANSI", "\xC3\xA9\r\n"},
      {"Unicode", std::string("\xFF\xFE\xE9\0\r\0\n\0", 8)},
      {"Unicode Big Endian", std::string("\xFE\xFF\0\xE9\0\r\0\n", 8)},
      {"", std::string("\xE9\0\r\0\n\0", 6)},
  };
  test::TTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    TTxtWriter w;
    w.SetEncodingName(c.encoding);
    w.SetFieldNames({"A"});
    // All cases write to the same name, so each run must replace the file; leftover bytes would
    // fail the comparison.
    w.SetFileName(dir.File("out.txt"));
    w.BeforeWork();
    w.BeginRecord();
    // The expected bytes hold no quotes and no line with the field name: this writer puts out the
    // bare value even with QuoteAll on.
    w.QuoteAll = true;
    w.SetValue(0, "\xC3\xA9");
    w.Write();
    w.AfterWork();
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.txt")), c.bytes);
  }
  // Each part between a pair of "#" is replaced by itself, with month and day padded to two
  // digits: 2025, 2 and 3 give "20250203".
  EXPECT_EQ(ExpandFileNameDate("out_#YYYY##mm##dd#.sql", EncodeDate(2025, 2, 3)), "out_20250203.sql");
  EXPECT_EQ(ExpandFileNameDate("plain.sql", EncodeDate(2025, 2, 3)), "plain.sql");
}

}  // namespace
}  // namespace qm
