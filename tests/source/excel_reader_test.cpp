// The file reader base and the Excel reader over generated workbooks: sheet
// selection, all-sheets mode, header handling, positions, fallback and reuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/ULog.h"
#include "source/UAdoExcelObject.h"
#include "source/UExcelReader.h"
#include "source/UNativeExcelObject.h"
#include "source/workbook/XlsxBuilder.h"

namespace qm {
namespace {

using test::TSheetSpec;
using test::TXlsxSpec;

// Rows of numbered cells: row r holds "r.c" in column c; row 1 holds header, header1, header2...
std::string Rows(int rows, int cols, const std::string& header = "H") {
  std::string x;
  // Rows(3, 2) gives "H", "H1", then "2.0", "2.1", then "3.0", "3.1". Rows count from 1 as in a
  // sheet, columns from 0. The cells have no reference of their own, so their order decides their
  // column.
  for (int r = 1; r <= rows; ++r) {
    x += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < cols; ++c) {
      std::string text = r > 1    ? std::to_string(r) + "." + std::to_string(c)
                         : c == 0 ? header
                                  : header + std::to_string(c);
      // Inline strings keep a text such as "10.0" as it is; a numeric cell would lose the ".0".
      x += "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    }
    x += "</row>";
  }
  return x;
}

// Gives each test its own folder and a fixed US locale profile, so expected dates and numbers do
// not depend on the machine.
class ExcelReaderTest : public ::testing::Test {
 protected:
  // Every workbook gets two cell styles: s="0" is general and s="1" is the date format yyyy-mm-dd.
  // Writing a name again replaces the file.
  std::string Write(const std::string& name, std::vector<TSheetSpec> sheets) {
    TXlsxSpec spec;
    spec.Sheets = std::move(sheets);
    spec.NumFmts = {{164, "yyyy-mm-dd"}};
    spec.CellXfs = {0, 164};
    return FDir.Write(name, test::BuildXlsx(spec));
  }
  // The file, sheet and header choice are set before Open, which works from them. Tests call this
  // repeatedly on one reader to check that nothing is left over from the previous workbook or
  // sheet.
  void OpenReader(TExcelReader& r, const std::string& path, const std::string& sheet, bool header) {
    r.CheckFile(path);
    r.SetSheetName(sheet);
    r.SetHasHeader(header);
    r.Open();
  }
  // The first column of every record from 1 on.
  static std::vector<std::string> FirstColumn(TExcelReader& r) {
    std::vector<std::string> out;
    // Without records there is no index 1 to go to; an index past the last record throws.
    if (r.RowCount() == 0) return out;
    for (r.GotoIndex(1); r.HasNext(); r.Next()) out.push_back(r.Value(0));
    return out;
  }

  test::TTempDir FDir;
  TScopedLocaleProfile FProfile{TLocaleProfile::EnglishUS()};
};

TEST_F(ExcelReaderTest, SingleSheetWithAndWithoutHeader) {
  // "Data" has 10 rows, so 9 records with a header. "Blank" holds one cell with a style but no
  // value.
  std::string path = Write("book.xlsx", {{"Data", Rows(10, 2, "USER_ID"), "", false},
                                         {"Blank", "<row r=\"2\"><c r=\"B2\" s=\"1\"/></row>", "", false}});
  TAdaptiveExcelReader r;
  OpenReader(r, path, "", true);
  EXPECT_EQ(r.ExcelObject()->SheetNames(), TStringList{"Data"});  // the formatted-empty sheet is dropped
  EXPECT_EQ(r.SheetName(), "Data");
  EXPECT_EQ(r.ColumnCount(), 2);
  EXPECT_EQ(r.ColumnName(1), "USER_ID1");
  // A column past the last gives an empty text and no exception; the same holds for Value(9)
  // below.
  EXPECT_EQ(r.ColumnName(7), "");
  EXPECT_TRUE(r.ExcelObject()->LooksLikeHeader());
  EXPECT_EQ(r.RowCount(), 9);
  EXPECT_EQ(FirstColumn(r).front(), "2.0");
  // Record 5 is sheet row 6, because the header takes row 1.
  r.GotoIndex(5);
  // The place is the sheet's row of the value read (the header row counted).
  EXPECT_EQ(r.PositionText(), "row 6");
  EXPECT_EQ(r.CellPlace(1), "row 6, column B \"USER_ID1\"");
  EXPECT_EQ(r.Value(1), "6.1");
  EXPECT_EQ(r.Value(9), "");
  EXPECT_EQ(r.SourceDescription(), "From File: " + path + " Sheet Data");
  // The header row is not a record, so 10 is already one too far although the sheet has 10 rows.
  try {
    r.GotoIndex(10);
    FAIL() << "past the last record";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Index out range. Index: 10, Total: 9");
  }

  // Without the header option row 1 is also the first record.
  OpenReader(r, path, "data", false);
  // The name "data" found the sheet "Data", so case does not matter. Row 1 counts as a record now
  // and still supplies the column names.
  EXPECT_EQ(r.RowCount(), 10);
  EXPECT_EQ(r.ColumnName(0), "USER_ID");
  EXPECT_EQ(FirstColumn(r).front(), "USER_ID");
}

TEST_F(ExcelReaderTest, AllSheetsModeReadsEverySheetSkippingEachHeader) {
  std::string path =
      Write("all.xlsx",
            {{"A", Rows(11, 2), "", false}, {"B", Rows(6, 2), "", false}, {"C", Rows(1, 2), "", false}});
  TAdaptiveExcelReader r;
  OpenReader(r, path, "all", true);
  EXPECT_TRUE(r.IsAllSheets());
  EXPECT_EQ(r.SheetName(), "A");  // "ALL" holds only until the reader is opened
  // Each sheet loses its header row: 10 + 5 + 0 = 15. Sheet "C" has a header alone and adds
  // nothing.
  EXPECT_EQ(r.RowCount(), 15);
  std::vector<std::string> got = FirstColumn(r);
  std::vector<std::string> want = {"2.0",  "3.0",  "4.0", "5.0", "6.0", "7.0", "8.0", "9.0",
                                   "10.0", "11.0", "2.0", "3.0", "4.0", "5.0", "6.0"};
  EXPECT_EQ(got, want);
  // Jumping lands on the same record as walking there.
  r.GotoIndex(12);
  // The first 10 records belong to "A", so record 12 is the second of "B", on sheet row 3.
  EXPECT_EQ(r.PositionText(), "sheet \"B\", row 3");
  EXPECT_EQ(r.Value(1), "3.1");
  // Going backwards must also switch back to the earlier sheet.
  r.GotoIndex(1);
  EXPECT_EQ(r.PositionText(), "sheet \"A\", row 2");
}

TEST_F(ExcelReaderTest, AllSheetsModeStopsAtASheetWithFewerColumns) {
  std::string path =
      Write("narrow.xlsx", {{"Wide", Rows(3, 3), "", false}, {"Narrow", Rows(4, 2), "", false}});
  TAdaptiveExcelReader r;
  OpenReader(r, path, "ALL", true);
  // RowCount adds up both sheets, 2 + 3 = 5, whereas the walk below ends after the 2 records of
  // "Wide", because "Narrow" has 2 columns instead of 3. A caller in this mode must rely on
  // HasNext for the end.
  EXPECT_EQ(r.RowCount(), 5);
  EXPECT_EQ(FirstColumn(r), (std::vector<std::string>{"2.0", "3.0"}));
}

TEST_F(ExcelReaderTest, SheetNamesWithAndWithoutDollar) {
  std::string path = Write("names.xlsx", {{"Sheet1", Rows(2, 1), "", false},
                                          {"Sheet2", Rows(3, 1), "", false},
                                          {"Data$", Rows(8, 1), "", false}});
  TAdaptiveExcelReader r;
  // The dollar sign is optional in both directions: "Sheet2$" finds "Sheet2", and "Data" further
  // down finds "Data$".
  OpenReader(r, path, "Sheet2$", true);
  EXPECT_EQ(r.SheetName(), "Sheet2");
  OpenReader(r, path, "Data", true);
  EXPECT_EQ(r.SheetName(), "Data$");
  r.GotoIndex(5);
  EXPECT_EQ(r.PositionText(), "row 6");
  EXPECT_TRUE(r.HasSheet("sheet1"));
  EXPECT_FALSE(r.HasSheet("Sheet9"));
  r.UseFirstSheet();
  EXPECT_EQ(r.SheetName(), "Sheet1");
  // Setting an unknown name does not throw by itself; the error comes with Open.
  r.SetSheetName("Missing");
  try {
    r.Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "No Sheet \"Missing\" in " + path);
  }
  // A cell with a style but no value does not count as content, so this workbook has a sheet but
  // no data.
  std::string empty = Write("empty.xlsx", {{"Only", "<row r=\"1\"><c r=\"A1\" s=\"1\"/></row>", "", false}});
  try {
    OpenReader(r, empty, "", true);
    FAIL();
  } catch (const Exception& e) {
    // The sheet is there, only empty: it is not reported as missing.
    EXPECT_EQ(std::string(e.what()), "Every sheet of " + empty + " is empty: there is nothing to load");
  }
}

TEST_F(ExcelReaderTest, HeaderOnlySheetHasNoRecordsAndTheGuessReadsTheNames) {
  std::string path = Write("head.xlsx", {{"S", Rows(1, 2, "IDENTITY"), "", false}});
  TAdaptiveExcelReader r;
  OpenReader(r, path, "", true);
  EXPECT_EQ(r.RowCount(), 0);
  // Index 0 is accepted even with no records.
  EXPECT_NO_THROW(r.GotoIndex(0));
  // "IDENTITY" is not taken for a header name, while "USER_ID" in the first test is.
  EXPECT_FALSE(r.ExcelObject()->LooksLikeHeader());
}

TEST_F(ExcelReaderTest, ValuesAreDisplayedTextsAndTheHeaderPlainText) {
  std::string path = Write("fmt.xlsx", {{"S",
                                         "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43861</v></c></row>"
                                         "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>43862</v></c></row>",
                                         "", false}});
  TAdaptiveExcelReader r;
  OpenReader(r, path, "", true);
  // The header cell has the date style too, but a column name is the stored number and not
  // 2020-01-31.
  EXPECT_EQ(r.ColumnName(0), "43861");
  r.GotoIndex(1);
  EXPECT_EQ(r.Value(0), "2020-02-01");
  // The workbook object counts rows and columns from 1, so (2, 1) is cell A2, the same cell as
  // column 0 of record 1. It returns the stored number, where Value gives the displayed date.
  EXPECT_EQ(std::get<double>(r.ExcelObject()->GetValue(2, 1)), 43862);
  EXPECT_EQ(r.ExcelObject()->GetText(2, 1), "43862");
}

TEST_F(ExcelReaderTest, AWorkbookIsParsedOncePerChange) {
  std::string path = Write("once.xlsx", {{"S", Rows(3, 1), "", false}});
  TAdaptiveExcelReader r;
  OpenReader(r, path, "", true);
  OpenReader(r, path, "", true);
  r.HasSheet("S");
  // Two opens and a sheet lookup on an unchanged file share one parse.
  EXPECT_EQ(r.NativeObject().LoadCount(), 1);
  Write("once.xlsx", {{"S", Rows(5, 1), "", false}});
  // Moves the file time forward by 2 seconds, so the change shows even if both writes fall within
  // one tick of the file system's clock.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  OpenReader(r, path, "", true);
  EXPECT_EQ(r.NativeObject().LoadCount(), 2);
  EXPECT_EQ(r.RowCount(), 4);
}

TEST_F(ExcelReaderTest, NativeFailureEndsWithTheReadersErrorAndNoFallback) {
  // The fallback's provider does not exist here: it is neither tried nor mentioned.
  ASSERT_FALSE(TAdoExcelObject::ProviderAvailable());
  TDebugHelper::Attach();
  // Empties the log so that the words searched for below can come only from this attempt.
  TDebugHelper::Clear();
  // Starts like a ZIP file but has no directory. The space after \x04 matters: without it the "b"
  // would be read as another hex digit.
  std::string bad = FDir.Write("bad.xlsx", "PK\x03\x04 broken");
  TAdaptiveExcelReader r;
  try {
    OpenReader(r, bad, "", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Can not read file \"" + bad + "\" as Excel file: File is not a valid ZIP file");
  }
  const std::string log = TDebugHelper::Text();
  // The log, too, must not point a user to a provider that was not involved.
  for (const char* word : {"ACE", "OLE DB", "Ado", "NativeExcelObject", "ConnectionString"})
    EXPECT_EQ(log.find(word), std::string::npos) << word << " in:\n" << log;

  // A binary workbook that cannot be read gets the reader's error with its name.
  test::TZipWriter zip;
  zip.Add(
      "_rels/.rels",
      "<Relationships><Relationship Id=\"a\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  // The explicit length keeps the third byte, a zero, at which a plain literal would end.
  zip.Add("xl/workbook.bin", std::string("\x83\x01\x00", 3));
  std::string xlsb = FDir.Write("book.xlsb", zip.Finish());
  try {
    OpenReader(r, xlsb, "", true);
    FAIL();
  } catch (const Exception& e) {
    // Pins the prefix with the file name and leaves the reason after it open.
    EXPECT_EQ(std::string(e.what()).rfind("Can not read file \"" + xlsb + "\" as Excel file: ", 0), 0u)
        << e.what();
  }
}

TEST(AdoExcelObject, ConnectionStringsAndSheetListTidying) {
  struct Case {
    const char* file;
    const char* props;
  };
  const Case cases[] = {{"a.xlsx", "Excel 12.0 Xml;HDR=NO;IMEX=1"},
                        {"a.XLSB", "Excel 12.0;HDR=NO;IMEX=1"},
                        {"a.xlsm", "Excel 12.0 Macro;HDR=NO;IMEX=1"},
                        {"a.xls", "Excel 8.0;HDR=NO;IMEX=1"}};
  // Building the text needs no provider and no file. The extension is compared without regard to
  // case, as "a.XLSB" shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(TAdoExcelObject::ConnectionString(c.file),
              std::string("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + c.file +
                  ";Extended Properties=\"" + c.props + "\"");
  }
  TAdoExcelObject ado;
  // "Data$" goes because "Data" is listed, and "Other$_" because "Other$" is. "Alone$" has no such
  // partner and stays, dollar sign included.
  ado.SetSheetNames({"Data", "Data$", "Other$", "Other$_", "Alone$"});
  ado.CleanSheetNames();
  EXPECT_EQ(ado.SheetNames(), (TStringList{"Data", "Other$", "Alone$"}));
}

// ---------------------------------------------------------------------------
// File reader base

class TTestFileReader : public TFileReader {
 public:
  void Open() override {}
  void Close() override {}
  void GotoIndex(int) override {}
  bool HasNext() override { return false; }
  void Next() override {}
  int RowCount() const override { return 0; }
  // A recognizable text per column, so a test can tell cell values from the added file name
  // column.
  std::string CellValue(int i) const override { return "cell" + IntToStr(i); }
  // Fills the column names that a real reader would take from its file.
  void SetNames(const TStringList& names) { FColumnNames = names; }
};

TEST(FileReader, BadFileNames) {
  struct Case {
    const char* file;
    const char* bad;
  };
  // The names .xlsx, .xls and .txt lead to _bad.csv, and other extensions or none to _bad.txt. The
  // comparison is case sensitive, so DATA.XLSX belongs to the second group. Both kinds of path
  // separator work.
  const Case cases[] = {{"/in/data.xlsx", "/in/data_bad.csv"}, {"/in/data.xls", "/in/data_bad.csv"},
                        {"/in/data.txt", "/in/data_bad.csv"},  {"/in/data.xlsm", "/in/data_bad.txt"},
                        {"/in/DATA.XLSX", "/in/DATA_bad.txt"}, {"/in/data.xlsb", "/in/data_bad.txt"},
                        {"/in/data", "/in/data_bad.txt"},      {"D:\\in\\data.xlsx", "D:\\in\\data_bad.csv"}};
  TTestFileReader r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    r.SetFileName(c.file);
    EXPECT_EQ(r.BadFileName(), c.bad);
  }
}

TEST(FileReader, SizeTexts) {
  struct Case {
    uint64_t bytes;
    const char* dot;
    const char* comma;
  };
  // The unit changes at 1024: 1023 stays in bytes, and 1536 / 1024 gives 1.500 KB. The gigabyte
  // number is padded to 8 characters. The constant is 64 bits wide because 3 << 30 does not fit an
  // int.
  const Case cases[] = {{0, "0 Bytes", "0 Bytes"},
                        {1023, "1023 Bytes", "1023 Bytes"},
                        {1536, "1.500 KB", "1,500 KB"},
                        {1048576, "1.000 MB", "1,000 MB"},
                        {uint64_t{3} << 30, "   3.000 GB", "   3,000 GB"}};
  TLocaleProfile comma = TLocaleProfile::EnglishUS();
  comma.DecimalSeparator = ",";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    {
      // The inner block ends this profile before the comma profile is set.
      TScopedLocaleProfile p(TLocaleProfile::EnglishUS());
      EXPECT_EQ(FileSizeText(c.bytes), c.dot);
    }
    TScopedLocaleProfile p(comma);
    EXPECT_EQ(FileSizeText(c.bytes), c.comma);
  }
}

TEST(FileReader, CheckFileAndTheFileNameColumn) {
  test::TTempDir dir;
  TTestFileReader r;
  std::string missing = dir.File("none.xlsx"), empty = dir.Write("empty.xlsx", "");
  std::string sales = dir.Write("Sales.2021.xlsx", "x");
  try {
    // A missing file and an empty one give different messages.
    r.CheckFile(missing);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find file: " + missing);
  }
  try {
    r.CheckFile(empty);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "The file is empty: " + empty);
  }
  r.CheckFile(sales);
  // A file that passes the check also becomes the reader's current file.
  EXPECT_EQ(r.FileName(), sales);
  r.SetNames({"a", "b", "c"});
  r.SetFileNameAsColumn(true);
  // The file name is added after the three real columns, so it has index 3, and the real columns
  // keep theirs.
  EXPECT_EQ(r.ColumnCount(), 4);
  EXPECT_EQ(r.ColumnName(3), "FileName");
  EXPECT_EQ(r.Value(3), "Sales.2021.xlsx");
  EXPECT_EQ(r.Value(1), "cell1");
  r.SetWithoutExtension(true);
  // Only the last extension is cut: "Sales.2021.xlsx" becomes "Sales.2021".
  EXPECT_EQ(r.Value(3), "Sales.2021");
  EXPECT_EQ(r.Value(4), "");
  EXPECT_EQ(r.SourceDescription(), "From File: " + sales);
}

}  // namespace
}  // namespace qm
