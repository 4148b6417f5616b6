// The Excel source options: their session keys (sheet apostrophes, header,
// the older DataFile), descriptions and table names, and a session file run
// end to end from a generated workbook into the memory destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "TestTempDir.h"
#include "engine/EngineTestSupport.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UExcelSourceOptions.h"
#include "source/UExcelReader.h"
#include "source/workbook/XlsxBuilder.h"

namespace qm {
namespace {

// Row numbers start at 1. The column is one letter counted from 'A', so a row may hold up to 26
// values. The texts go into the XML as they are and must not contain characters such as < or &.
std::string InlineRow(int r, const TStringList& values) {
  std::string row = "<row r=\"" + IntToStr(r) + "\">";
  for (size_t c = 0; c < values.size(); ++c)
    row += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + IntToStr(r) +
           "\" t=\"inlineStr\"><is><t>" + values[c] + "</t></is></c>";
  return row + "</row>";
}

// Writes a workbook with the single sheet "Data", where rows[0] becomes sheet row 1, and returns
// the path. The name may include a subfolder that already exists.
std::string Book(const test::TTempDir& dir, const std::string& name, const std::vector<TStringList>& rows) {
  test::TXlsxSpec spec;
  std::string data;
  for (size_t r = 0; r < rows.size(); ++r) data += InlineRow(static_cast<int>(r) + 1, rows[r]);
  spec.Sheets.push_back({"Data", data, "", false});
  return dir.Write(name, test::BuildXlsx(spec));
}

TEST(ExcelSourceOptions, SheetKeysAndApostrophes) {
  struct Case {
    const char* value;
    const char* sheet;
  };
  // An apostrophe is removed at either end even without its partner, and a doubled one inside
  // stands for one: 'it''s' becomes it's.
  const Case cases[] = {{"'Q1'", "Q1"}, {"'it''s'", "it's"},  {"'left", "left"}, {"right'", "right"},
                        {"''", ""},     {"Sales$", "Sales$"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(RemoveSheetApostrophes(c.value), c.sheet) << c.value;

  test::TTempDir dir;
  std::string book = Book(dir, "book.xlsx", {{"ID"}, {"1"}});
  TExcelSourceOptions o;
  o.SetDataFile(book);
  o.SetSheet("'Q1'");
  o.Header = true;
  std::string ini = dir.File("s.xlf");
  o.SaveToIni(ini, "Load");
  std::string text = test::ReadFileBytes(ini);
  // True is stored as -1.
  EXPECT_NE(text.find("Header=-1"), std::string::npos);

  TExcelSourceOptions loaded;
  loaded.LoadFromIni(ini, "Load");
  // The apostrophes set above are gone after saving and loading, and the table name follows the
  // sheet.
  EXPECT_EQ(loaded.Sheet(), "Q1");
  EXPECT_TRUE(loaded.Header);
  EXPECT_EQ(loaded.TableName, "Q1");
  EXPECT_EQ(loaded.SourceDescription(), book + " sheet: Q1");

  // As written on Windows: the sheet in one more pair of apostrophes.
  std::string windows = dir.Write("w.xlf", "[Load]\r\nSourceFile=" + book + "\r\nSheet=''Q1''\r\n");
  TExcelSourceOptions fromWindows;
  fromWindows.LoadFromIni(windows, "Load");
  EXPECT_EQ(fromWindows.Sheet(), "Q1");
  // The session has no Header key, which means no header.
  EXPECT_FALSE(fromWindows.Header);

  std::string old = dir.Write("old.xlf", "[Load]\r\nDataFile=" + book + "\r\nSheet=Sales$\r\nHeader=0\r\n");
  TExcelSourceOptions older;
  older.LoadFromIni(old, "Load");
  EXPECT_EQ(older.DataFile(), book);
  // The table name drops the dollar sign of the sheet.
  EXPECT_EQ(older.TableName, "Sales");
  EXPECT_FALSE(older.Header);
  // "all" is a mode and not a sheet name, so the table name from before stays.
  older.SetSheet("all");
  EXPECT_EQ(older.TableName, "Sales");
}

// This program's factory with the memory destination standing in for the table.
class TExcelToMemoryFactory : public TTarnwikSessionObjectFactory {
 public:
  // Replaces just the destination; the session still says DestType=Table, and the rest runs as in
  // the program.
  TExcelToMemoryFactory() { RegisterDestType("Table", "DestOptions", "MemTableDestOptions"); }
};

TEST(ExcelSourceOptions, SessionFileRunsEndToEnd) {
  test::TTempDir dir;
  test::RegisterMemTypes();
  RegisterSourceOptionClasses();
  RegisterExcelReaderClasses();
  // The memory table is one shared instance, so rows of an earlier test must be cleared first.
  test::TMemTable::Reset();
  // The second record cannot become a NUMBER. It must be rejected without stopping the third.
  std::string book = Book(dir, "book.xlsx", {{"ID", "AMOUNT"}, {"1", "10"}, {"2", "BAD"}, {"3", "30"}});
  std::string session = dir.Write("load.xlf",
                                  "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\n"
                                  "DestType=Table\r\nSourceFile=" +
                                      book +
                                      "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=T\r\n"
                                      "DestFields=ID,NUMBER,,|AMOUNT,NUMBER,,\r\n");
  TExcelToMemoryFactory factory;
  std::string log = dir.File("run.log");
  EXPECT_FALSE(RunSessionFile(factory, session, log));  // one row rejected

  ASSERT_EQ(test::TMemTable::Instance().Rows.size(), 2u);
  EXPECT_EQ(test::TMemTable::Instance().Rows[1], (TStringList{"3", "30"}));
  // Removes the bracketed prefixes from the log lines, so the expected texts can span several
  // lines.
  std::string text = std::regex_replace(test::ReadFileBytes(log), std::regex(R"(\[[^\]]*\] )"), "");
  // The bad value is in the second record, which is row 3 of the sheet with the header counted.
  EXPECT_NE(text.find("Set Value Error, at row 3, column B \"AMOUNT\", value: BAD\r\ninvalid number: BAD"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Total Convert Records: 2\r\nEnd Convert"), std::string::npos) << text;
  // The rejected row goes to a file beside the workbook, with a UTF-8 byte order mark, the column
  // names and each value quoted.
  EXPECT_EQ(test::ReadFileBytes(dir.File("book_bad.csv")),
            "\xEF\xBB\xBF\"ID\",\"AMOUNT\"\r\n\"2\",\"BAD\"\r\n");
}

TEST(ExcelSourceOptions, FolderSessionMovesOnlyTheFilesOfSucceededItems) {
  test::TTempDir dir;
  test::RegisterMemTypes();
  RegisterSourceOptionClasses();
  RegisterExcelReaderClasses();
  test::TMemTable::Reset();
  std::string in = dir.Path() + "/in", done = dir.Path() + "/done";
  // Both folders exist before the session starts, since the workbooks are written straight into
  // the first.
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(done);
  Book(dir, "in/a.xlsx", {{"ID", "AMOUNT"}, {"1", "10"}});
  Book(dir, "in/b.xlsx", {{"ID", "AMOUNT"}, {"2", "BAD"}, {"3", "30"}});
  Book(dir, "in/c.xlsx", {{"ID", "AMOUNT"}, {"4", "40"}});
  std::string session = dir.Write("load.xln", "[Load]\r\nDataFolder=" + in +
                                                  "\r\nFilter=*.xlsx\r\nMoveFiles=1\r\n"
                                                  "MoveToFolder=" +
                                                  done +
                                                  "\r\nSheet=Data\r\nHeader=-1\r\n"
                                                  "DestTable=T\r\nDestFields=ID,NUMBER,,|AMOUNT,NUMBER,,\r\n"
                                                  "ErrorsToAllow=0\r\n");
  TExcelToMemoryFactory factory;
  EXPECT_FALSE(RunSessionFile(factory, session, dir.File("run.log")));
  // One row from each file: b.xlsx loses its BAD row but still delivers the row after it.
  EXPECT_EQ(test::TMemTable::Instance().Rows.size(), 3u);
  // The work before and after the load runs once for the whole session, not once per file.
  EXPECT_EQ(test::TMemTable::Instance().BeforeWork, 1);
  EXPECT_EQ(test::TMemTable::Instance().AfterWork, 1);
  EXPECT_TRUE(FileExists(done + "/a.xlsx"));
  EXPECT_TRUE(FileExists(in + "/b.xlsx"));  // partly converted: stays
  EXPECT_TRUE(FileExists(done + "/c.xlsx"));
  // The rejected row is stored beside its workbook, which has not been moved.
  EXPECT_TRUE(FileExists(in + "/b_bad.csv"));
  EXPECT_FALSE(FileExists(in + "/a_bad.csv"));
  std::string log = test::ReadFileBytes(dir.File("run.log"));
  // The closing list names the file together with its sheet, so the user can find what to load
  // again.
  EXPECT_NE(log.find("Failed (partly) files:"), std::string::npos);
  EXPECT_NE(log.find(in + "/b.xlsx sheet: Data"), std::string::npos) << log;
}

}  // namespace
}  // namespace qm
