// Reading SpreadsheetML packages: generated packages for each behaviour, the
// real files of the shared corpus, and hostile inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestTempDir.h"
#include "XlsxBuilder.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UXLSReadWriteII5.h"
#include "source/workbook/UXmlReader.h"
#include "source/workbook/UZipReader.h"

namespace qm {
namespace {

using test::BuildXlsx;
using test::GridIs;
using test::TXlsxSpec;

// The returned reference points into the loader's own workbook, so the loader has to outlive it,
// and a second Load on the same loader replaces what it refers to. The extension is passed along
// with the bytes, but the bytes decide which reader runs.
const TWorkbook& Load(TXLSReadWriteII5& loader, const std::string& bytes, const char* ext = ".xlsx") {
  loader.LoadFromBytes(bytes, ext);
  return loader.Workbook();
}

// Returns the message of a failed load, or the text "(loaded)" when nothing was thrown, so an
// unexpected success shows up as a mismatch in the caller's comparison. Each call uses a fresh
// loader, which is what lets the sheet count of zero show that the failed load itself left nothing
// behind.
std::string LoadError(const std::string& bytes, const char* ext = ".xlsx") {
  TXLSReadWriteII5 loader;
  try {
    loader.LoadFromBytes(bytes, ext);
  } catch (const Exception& e) {
    EXPECT_EQ(loader.Workbook().SheetCount(), 0) << "a failed load leaves no model";
    return e.what();
  }
  return "(loaded)";
}

class XlsxReader : public ::testing::Test {
 protected:
  // Members are constructed in order of declaration, so the US profile is in force before the
  // loader exists and until after it is gone. Expected texts such as "1/2/1904" depend on it.
  TScopedLocaleProfile FProfile{TLocaleProfile::EnglishUS()};
  TXLSReadWriteII5 FLoader;
};

TEST_F(XlsxReader, CellKindsAndValues) {
  TXlsxSpec spec;
  // Entry 3 is rich text: its two runs join to "Müller" and the phonetic text in rPh is left out.
  // In entry 4 _x000D_ becomes a carriage return and _x005F_ an underscore. That underscore does
  // not start a new escape with the x0041_ behind it, so the result is "a\rb_x0041_" and not
  // "a\rbA".
  spec.SharedStrings = {
      "<t>zero</t>", "<t>one</t>", "<t xml:space=\"preserve\"> two </t>",
      "<r><t>Mül</t></r><r><rPr><b/></rPr><t>ler</t></r><rPh sb=\"0\" eb=\"1\"><t>ミュ</t></rPh>",
      "<t>a_x000D_b_x005F_x0041_</t>"};
  // Row 1 holds plain values, row 2 mostly formulas with cached results. A boolean "t" counts as
  // true and "yes" as false. H1 has an unknown error text and no formula, so it reads as a
  // placeholder; the same kind of text in a formula cell fails the load, as
  // FailuresCarryTheirMessages shows. G2 has a formula without a cached value and reads as empty.
  spec.Sheets.push_back({"Data",
                         "<row r=\"1\">"
                         "<c r=\"A1\" t=\"s\"><v>3</v></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t>fa&#231;ade &amp; co</t></is></c>"
                         "<c r=\"C1\" t=\"str\"><v>plain</v></c>"
                         "<c r=\"D1\"><v>1.5E3</v></c>"
                         "<c r=\"E1\" t=\"b\"><v>t</v></c>"
                         "<c r=\"F1\" t=\"b\"><v>yes</v></c>"
                         "<c r=\"G1\" t=\"e\"><v>#REF!</v></c>"
                         "<c r=\"H1\" t=\"e\"><v>#WHAT</v></c>"
                         "<c r=\"I1\" t=\"s\"><v>4</v></c>"
                         "</row>"
                         "<row r=\"2\">"
                         "<c r=\"A2\"><f>1+1</f><v>2</v></c>"
                         "<c r=\"B2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
                         "<c r=\"C2\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
                         "<c r=\"D2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                         "<c r=\"E2\" t=\"d\"><v>2020-01-31T00:00:00</v></c>"
                         "<c r=\"F2\" s=\"0\"/>"
                         "<c r=\"G2\"><f>A1</f></c>"
                         "<c r=\"H2\" t=\"s\"><v>2</v></c>"
                         "</row>",
                         "", false});
  const TWorkbook& wb = Load(FLoader, BuildXlsx(spec));
  ASSERT_EQ(wb.SheetCount(), 1);
  const TXLSWorksheet& ws = wb.Sheet(0);
  EXPECT_TRUE(GridIs(ws, {{"Müller", "façade & co", "plain", "1500", "TRUE", "FALSE", "#REF!",
                           "_ERROR_ERROR_", "a\rb_x0041_"},
                          {"2", "ab", "TRUE", "#DIV/0!", "43861", "", "", " two "}}));
  // Kind takes the column first and then the row, both counted from zero, so (4, 1) is E2.
  EXPECT_EQ(ws.Cells().Kind(4, 1), TXLSCellType::xctFloat);  // an ISO date cell keeps its serial
  EXPECT_EQ(ws.Cells().Kind(0, 1), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(ws.Cells().Kind(1, 1), TXLSCellType::xctStringFormula);
  EXPECT_EQ(ws.Cells().Kind(2, 1), TXLSCellType::xctBooleanFormula);
  EXPECT_EQ(ws.Cells().Kind(3, 1), TXLSCellType::xctErrorFormula);
  // F2 has a style but no value. It is stored as a blank cell and does not count as missing.
  EXPECT_EQ(ws.Cells().Kind(5, 1), TXLSCellType::xctBlank);
}

TEST_F(XlsxReader, IsoDateCellsReadAsSerialsOfTheDateSystem) {
  struct Case {
    const char* name;
    bool date1904;
    const char* iso;
    const char* serial;  // "" when the text is no ISO date and no cell is stored
  };
  // Serial 60 belongs to 29 February 1900, a day that never existed but that the 1900 system
  // counts, so 28 February is 59 and 1 March is 61. The zone is read but not applied: 18:00 at
  // +02:00 gives .75, the fraction for 18:00. The 1904 system runs 1462 days behind, so 2020-01-31
  // is 43861 - 1462 = 42399.
  const Case cases[] = {
      {"date", false, "2020-01-31", "43861"},
      {"date and time", false, "2020-01-31T12:00:00", "43861.5"},
      {"fraction of a second and zone", false, "2020-01-31T18:00:00.000+02:00", "43861.75"},
      {"first day of 1900", false, "1900-01-01", "1"},
      {"last day before the 1900 leap day", false, "1900-02-28T00:00:00Z", "59"},
      {"first day after it", false, "1900-03-01", "61"},
      {"time alone", false, "06:00:00", "0.25"},
      {"1904 system", true, "1904-01-02", "1"},
      {"1904 system, later date", true, "2020-01-31T00:00", "42399"},
      {"impossible day", false, "2020-02-30", ""},
      {"hour out of range", false, "2020-01-31T25:00:00", ""},
      {"not a date", false, "yesterday", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXlsxSpec spec;
    spec.Date1904 = c.date1904;
    // The second cell has no reference, so its place depends on the one before it. It must land in
    // column B even when the date is rejected, which shows that a cell without a stored value
    // still takes up its column.
    spec.Sheets.push_back(
        {"S", std::string("<row><c t=\"d\"><v>") + c.iso + "</v></c><c><v>1</v></c></row>", "", false});
    TXLSReadWriteII5 loader;
    const TWorkbook& wb = Load(loader, BuildXlsx(spec));
    EXPECT_TRUE(GridIs(wb.Sheet(0), {{c.serial, "1"}}));
  }
}

TEST_F(XlsxReader, AddressesWithoutUsableReferenceFollowThePreviousCell) {
  // Traced through row 1: 1 and 2 go to A and B, E1 is taken as written, 6 follows in F, and the
  // lower-case "a1" is not usable, so 7 goes to G. In row 2 "$B$2" is accepted and "B" without a
  // row number moves on to C. Rows work the same way: after row 5, the unusable number 0 gives row
  // 6.
  const TWorkbook& wb =
      Load(FLoader, BuildXlsx("<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c>"
                              "<c><v>6</v></c><c r=\"a1\"><v>7</v></c></row>"
                              "<row><c r=\"$B$2\"><v>22</v></c><c r=\"B\"><v>23</v></c></row>"
                              "<row r=\"5\"><c><v>51</v></c></row>"
                              "<row r=\"0\"><c><v>61</v></c></row>"));
  EXPECT_TRUE(
      GridIs(wb.Sheet(0), {{"1", "2", "", "", "5", "6", "7"}, {"", "22", "23"}, {}, {}, {"51"}, {"61"}}));
}

TEST_F(XlsxReader, SheetsStatesKindsAndDateSystem) {
  TXlsxSpec spec;
  spec.Date1904 = true;
  spec.NumFmts = {{164, "yyyy-mm-dd"}};
  // A cell's s attribute is an index into this list, not a format id. s="1" picks the custom
  // format 164 and s="2" the built-in date format 14, which is why 0 and 1 in the 1904 system show
  // as "1904-01-01" and "1/2/1904".
  spec.CellXfs = {0, 164, 14};
  spec.Deflate = true;
  spec.Sheets.push_back(
      {"Visible", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>1</v></c></row>", "",
       false});
  spec.Sheets.push_back({"Chart", "", "", true});
  spec.Sheets.push_back({"Hidden", "<row r=\"3\"><c r=\"C3\" s=\"1\"/></row>", "hidden", false});
  spec.Sheets.push_back({"Very", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "veryHidden", false});
  const TWorkbook& wb = Load(FLoader, BuildXlsx(spec));
  ASSERT_EQ(wb.SheetCount(), 4);
  EXPECT_TRUE(wb.Date1904());
  // A chart sheet keeps its place among the sheets, so the indexes of the sheets after it still
  // match the workbook's order.
  EXPECT_EQ(wb.Sheet(1).Kind(), TXLSSheetKind::ChartSheet);
  // A negative LastRow means that the sheet has no cells with content.
  EXPECT_LT(wb.Sheet(1).LastRow(), 0);
  EXPECT_EQ(wb.Sheet(2).State(), TXLSSheetState::Hidden);
  EXPECT_LT(wb.Sheet(2).LastRow(), 0);  // only a formatted empty cell
  EXPECT_EQ(wb.Sheet(3).State(), TXLSSheetState::VeryHidden);
  // The last argument makes the comparison use the formatted texts; without it the cells would
  // compare as their serials.
  EXPECT_TRUE(GridIs(wb.Sheet(0), {{"1904-01-01", "1/2/1904"}}, true));
}

TEST_F(XlsxReader, LineEndsInTextsReadAsXmlDefinesThem) {
  // A line end written in a part is one LF whether written CR LF or CR; a CR
  // written as a reference stays. Plain cells go through the fast cell scan.
  TXlsxSpec spec;
  // CR LF and the lone CR each become one LF, while &#13; stays a carriage return, giving
  // "a\nb\nc\rd".
  spec.SharedStrings = {"<t>a\r\nb\rc&#13;d</t>"};
  // The same rule is checked for each way a cell can carry text: shared, plain, formula result,
  // and inline with CDATA. E1 is written only with references, so its CR LF survives as two
  // characters. In G1 _x0007_ becomes the bell character, the 7 after it is ordinary text, and
  // _x005F_ yields the underscore before the x.
  spec.Sheets.push_back({"S",
                         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                         "<c r=\"B1\" t=\"str\"><v>x\r\ny</v></c>"
                         "<c r=\"C1\" t=\"str\"><f>F()</f><v>p\r\nq</v></c>"
                         "<c r=\"D1\" t=\"inlineStr\"><is><t><![CDATA[m\r\nn]]></t></is></c>"
                         "<c r=\"E1\" t=\"str\"><v>&#13;&#10;</v></c>"
                         "<c r=\"F1\" t=\"str\"><v>a_x000D_b</v></c>"
                         "<c r=\"G1\" t=\"str\"><f>T()</f><v>_x0007_7_x005F_x</v></c></row>",
                         "", false});
  // Texts of str cells carry the same _xHHHH_ escapes as shared strings.
  EXPECT_TRUE(GridIs(Load(FLoader, BuildXlsx(spec)).Sheet(0),
                     {{"a\nb\nc\rd", "x\ny", "p\nq", "m\nn", "\r\n", "a\rb", "\a7_x"}}));
}

TEST_F(XlsxReader, FormsOfOtherWritersAreRead) {
  // Formula cells whose cached text is a shared string or an inline string; shared
  // strings as sstItem (packages of Excel 2007's beta); a sheet entry without a
  // relationship id (no part at all), which is left out; inline strings that
  // also carry a value, whose text is the inline one.
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  test::TZipWriter zip;
  zip.Add("_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  // rel ends in a slash so that type names can be appended to it; the namespace declaration needs
  // the same address without the slash.
  zip.Add("xl/workbook.xml", "<workbook xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
                                 "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"s1\"/>"
                                 "<sheet name=\"Module\" sheetId=\"2\" r:id=\"\"/><sheet name=\"Old\" "
                                 "sheetId=\"3\"/></sheets></workbook>");
  // Targets are relative to the folder of the part that owns the relationships, so "sheet1.xml"
  // means xl/sheet1.xml.
  zip.Add("xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"s1\" Type=\"" + rel +
                                            "worksheet\" Target=\"sheet1.xml\"/>"
                                            "<Relationship Id=\"t\" Type=\"" +
                                            rel + "sharedStrings\" Target=\"strings.xml\"/></Relationships>");
  zip.Add("xl/strings.xml",
          "<sst xmlns=\"http://schemas.microsoft.com/office/excel/2006/2\">"
          "<sstItem><t>zero</t></sstItem><sstItem><t>one</t></sstItem></sst>");
  // D1 is typed as inline but has only a v element, so its text is empty. F1 and G1 carry both v
  // and is, in opposite orders, and the inline text has to win either way.
  zip.Add("xl/sheet1.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
          "<c r=\"B1\" t=\"s\"><f>\"\"</f><v>1</v></c>"
          "<c r=\"C1\" t=\"inlineStr\"><f>X()</f><is><t>cached</t></is></c>"
          "<c r=\"D1\" t=\"inlineStr\"><f>Y()</f><v>not where inline text goes</v></c>"
          "<c r=\"E1\"><v>5</v></c><c r=\"F1\" t=\"inlineStr\"><v>1.0</v><is><t>1.</t></is></c>"
          "<c r=\"G1\" t=\"inlineStr\"><is><t>first</t></is><v>2</v></c></row></sheetData></worksheet>");
  const TWorkbook& wb = Load(FLoader, zip.Finish());
  // Both an empty relationship id and an absent one drop the sheet quietly. An id that is given
  // but cannot be resolved is an error, as in PackageFailures.
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.Sheet(0).Name(), "Data");
  EXPECT_TRUE(GridIs(wb.Sheet(0), {{"zero", "one", "cached", "", "5", "1.", "first"}}));
  // The formula decides the kind: B1 and C1 are string formulas although their cached texts come
  // from the shared table and from an inline string.
  EXPECT_EQ(wb.Sheet(0).Cells().Kind(1, 0), TXLSCellType::xctStringFormula);
  EXPECT_EQ(wb.Sheet(0).Cells().Kind(2, 0), TXLSCellType::xctStringFormula);
}

TEST_F(XlsxReader, FailuresCarryTheirMessages) {
  struct Case {
    const char* name;
    std::string sheetData;
    const char* message;
  };
  // XFE is column 16385, one past the last column XFD at 16384, and row 1048577 is likewise one
  // past the last row. The "$XFE$3" case also points at a shared string that does not exist, yet
  // the reference is what gets reported, so the address is checked before the value is looked up.
  const Case cases[] = {
      {"date cell with formula", "<row><c t=\"d\"><f>NOW()</f><v>2020-01-01</v></c></row>",
       "cell A1: Date cells not supported"},
      {"bad error value", "<row r=\"4\"><c r=\"C4\" t=\"e\"><f>X()</f><v>#OOPS</v></c></row>",
       "cell C4: Invalid error value"},
      {"formula of unknown type", "<row><c t=\"x\"><f>X()</f><v>0</v></c></row>",
       "cell A1: Unsupported type of formula cell: 7"},
      {"shared string out of range", "<row><c r=\"B3\" t=\"s\"><v>9</v></c></row>",
       "Shared string index 9 out of range (0 strings) in cell B3"},
      {"unclosed element", "<row><c><v>1</v>", "Unexpected end of file in XML"},
      // A reference past the sheet's edge is never taken for the next cell.
      {"column past XFD", "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"XFE3\"><v>2</v></c></row>",
       "the cell reference \"XFE3\" lies past the last column of a sheet (XFD)"},
      {"absolute column past XFD", "<row r=\"3\"><c r=\"$XFE$3\" t=\"s\"><v>0</v></c></row>",
       "the cell reference \"$XFE$3\" lies past the last column of a sheet (XFD)"},
      {"row past the last", "<row><c r=\"B1048577\"><v>2</v></c></row>",
       "the cell reference \"B1048577\" lies past the last row of a sheet (1048576)"},
      {"row element past the last", "<row r=\"1048577\"><c><v>2</v></c></row>",
       "the row number \"1048577\" lies past the last row of a sheet (1048576)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Errors inside a sheet name the sheet and its part before the reader's message.
    EXPECT_EQ(LoadError(BuildXlsx(c.sheetData)),
              std::string("sheet \"Sheet1\" (xl/worksheets/sheet1.xml): ") + c.message);
  }
}

TEST_F(XlsxReader, PackageFailures) {
  const std::string rel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
  // Builds a small package whose workbook names the sheet relationship rId9, which no case
  // defines. With one valid workbook relationship and nothing extra, the load therefore gets as
  // far as the worksheet and fails there.
  auto package = [&](const std::string& rels, const std::string& extraName = "",
                     const std::string& extra = "") {
    test::TZipWriter zip;
    zip.Add("_rels/.rels", "<Relationships>" + rels + "</Relationships>");
    zip.Add("xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId9\"/></sheets></workbook>");
    if (!extraName.empty()) zip.Add(extraName, extra);
    return zip.Finish();
  };
  std::string one = "<Relationship Id=\"a\" Type=\"" + rel + "\" Target=\"xl/workbook.xml\"/>";
  EXPECT_EQ(LoadError(package("")), "Can not find workbook in OPC");
  // Relationships are counted, not distinct targets: the same one given twice is already too many.
  EXPECT_EQ(LoadError(package(one + one)), "More than one workbook in OPC");
  EXPECT_EQ(LoadError(package(one)), "Can not find worksheet in OPC");
  EXPECT_EQ(LoadError(package(one, "xl/_rels/workbook.xml.rels",
                              "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Relationships/>")),
            "Unsupported encoding of xml: \"windows-1252\". Must be utf-8");
  EXPECT_EQ(LoadError(package(one, "xl/_rels/workbook.xml.rels", "junk<Relationships/>")),
            "Syntax error in XML: can not find \"<\"");
  // The four signature bytes are enough to send the data to the ZIP reader, which then finds no
  // archive behind them.
  EXPECT_EQ(LoadError("PK\x03\x04 not really a zip"), "File is not a valid ZIP file");
  test::TZipWriter noSheets;
  noSheets.Add("_rels/.rels", "<Relationships>" + one + "</Relationships>");
  noSheets.Add("xl/workbook.xml", "<workbook><sheets/></workbook>");
  EXPECT_EQ(LoadError(noSheets.Finish()), "The workbook part \"xl/workbook.xml\" lists no sheets");
}

TEST_F(XlsxReader, TheBytesNotTheNameChooseTheReader) {
  std::string xls =
      test::ReadFileBytes(std::string(QUILLMET_SHARED_DIR) + "/workbooks/files/freexl__testbool.xls");
  // wb is checked before the next Load, because that call refills the same loader.
  const TWorkbook& wb = Load(FLoader, xls, ".xlsx");
  EXPECT_GT(wb.SheetCount(), 0);
  // And an XLSX package named .xls is read as the package it is.
  EXPECT_TRUE(
      GridIs(Load(FLoader, BuildXlsx("<row><c r=\"A1\"><v>1</v></c></row>"), ".xls").Sheet(0), {{"1"}}));
}

TEST_F(XlsxReader, RealWorkbooksFromOtherProgramsMatchTheirReferenceCells) {
  const std::string dir = std::string(QUILLMET_SHARED_DIR) + "/workbooks/files/";
  // One loader reads file after file, so every Read has to replace the previous workbook
  // completely. The reference arts must not be used once the next Read has started.
  TXLSReadWriteII5 loader;
  loader.SetFilename(dir + "r-cran-readxl__deaths.xlsx");
  loader.Read();
  const TXLSWorksheet& arts = loader.Workbook().Sheet(0);
  EXPECT_EQ(arts.Name(), "arts");
  EXPECT_EQ(arts.GetAsString(0, 5), "David Bowie");
  EXPECT_EQ(arts.GetAsString(3, 5), "TRUE");
  // The same cell read in two ways: the format gives 1/8/1947, the plain text gives the serial
  // 17175.
  EXPECT_EQ(arts.GetAsFmtString(4, 5), "1/8/1947");
  EXPECT_EQ(arts.GetAsString(4, 5), "17175");
  EXPECT_EQ(arts.GetAsString(0, 13), "Zsa Zsa Gábor");

  loader.SetFilename(dir + "xlsx2csv__namespace.xlsx");  // every tag namespace-prefixed
  loader.Read();
  EXPECT_GE(loader.Workbook().Sheet(0).LastRow(), 0);

  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".xlsx" && ext != ".xlsm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    loader.SetFilename(entry.path().string());
    // The expectation does not end the test, so one run reports each workbook that fails, named by
    // the trace.
    EXPECT_NO_THROW(loader.Read());
  }
}

// ---------------------------------------------------------------------------
// Hostile inputs: each ends with a clear error and bounded memory.

TEST(XlsxHostile, ContainerDamage) {
  std::string good = BuildXlsx("<row><c><v>1</v></c></row>");
  struct Case {
    const char* name;
    std::string bytes;
    const char* messageStart;
  };
  // The end record of an archive stands at its tail, so cutting the file in half removes it.
  std::string truncated = good.substr(0, good.size() / 2);
  std::string badOffset = good;
  badOffset[badOffset.size() - 6] = '\x7F';  // central directory offset far past the end
  std::string badLocal = good;
  // The search starts at offset 4 to step over the first entry's header at offset 0 and so finds
  // the second one.
  size_t relsHeader = good.find(std::string("PK\x03\x04", 4), 4);  // the package relationships
  badLocal[relsHeader] = 'X';
  std::string badLocalName = good;
  badLocalName.replace(0, 2, "PK");
  size_t lastLocal = good.rfind(std::string("PK\x03\x04", 4));
  // Bytes 26 and 27 of a local header hold the length of the name, low byte first. Setting both to
  // FF claims 65535 bytes, more than this small package has.
  badLocalName[lastLocal + 26] = '\xFF', badLocalName[lastLocal + 27] = '\xFF';  // name length past the end
  const Case cases[] = {
      {"truncated", truncated, "File is not a valid ZIP file"},
      {"central directory beyond the end", badOffset, "File is not a valid ZIP file"},
      {"local header damaged", badLocal, "File is not a valid ZIP file"},
      {"entry data beyond the end", badLocalName, "File is not a valid ZIP file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string msg = LoadError(c.bytes);
    // Only the start is compared, because the message may go on with details such as the name of
    // the entry.
    EXPECT_EQ(msg.substr(0, std::strlen(c.messageStart)), c.messageStart) << msg;
  }
}

TEST(XlsxHostile, ZipBombIsStopped) {
  // 32 MiB of empty elements deflate at about 1000:1; the reader stops at the ratio limit.
  std::string sheet = "<worksheet>";
  sheet.reserve(size_t{32} << 20);
  while (sheet.size() < (size_t{32} << 20)) sheet += "<x/><x/><x/><x/><x/><x/><x/><x/>";
  // sheetData comes last, so the reader has to work through all the filler before it could find a
  // row, and the limit has to act while it skips elements it does not need.
  sheet += "<sheetData/></worksheet>";
  test::TZipWriter zip;
  // The load must get through these relationships to reach the sheet, so a type is recognised by
  // its ending and does not need the full address.
  zip.Add("_rels/.rels",
          "<Relationships><Relationship Id=\"a\" Type=\"x/officeDocument\" "
          "Target=\"xl/workbook.xml\"/></Relationships>");
  zip.Add("xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"s\"/></sheets></workbook>");
  zip.Add(
      "xl/_rels/workbook.xml.rels",
      "<Relationships><Relationship Id=\"s\" Type=\"x/worksheet\" Target=\"sheet.xml\"/></Relationships>");
  zip.Add("xl/sheet.xml", sheet, true);
  // clear alone keeps the capacity; shrink_to_fit asks for the 32 MiB to be given back before the
  // archive is finished and loaded.
  sheet.clear();
  sheet.shrink_to_fit();
  std::string msg = LoadError(zip.Finish());
  EXPECT_NE(msg.find("compression ratio above the limit (MaxCompressionRatio = 1000"), std::string::npos)
      << msg;
}

TEST(XlsxHostile, DeepNestingHugeAddressesAndLongTags) {
  // None of the 5000 elements is closed. The error is about depth and not about an unexpected end,
  // so the limit is checked as elements open.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  EXPECT_EQ(LoadError(BuildXlsx(deep)),
            "sheet \"Sheet1\" (xl/worksheets/sheet1.xml): XML nesting deeper than the limit (MaxXmlDepth = "
            "256 levels)");

  // The largest address is fine; the dimension element is not trusted.
  TXLSReadWriteII5 loader;
  loader.LoadFromBytes(BuildXlsx("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"));
  // LastRow and LastCol count from zero, so the two constants are the indexes of the last row and
  // column, not their number.
  EXPECT_EQ(loader.Workbook().Sheet(0).LastRow(), XLSMaxRow);
  EXPECT_EQ(loader.Workbook().Sheet(0).LastCol(), XLSMaxColumn);

  // The single attribute value is 17 MiB, above the 16 MiB token limit, and a tag cannot be
  // delivered in parts as text could.
  std::string longTag = "<c r=\"A1\" x=\"" + std::string(size_t{17} << 20, 'a') + "\"/>";
  std::string msg = LoadError(BuildXlsx("<row>" + longTag + "</row>"));
  EXPECT_NE(msg.find("XML token longer than the limit (MaxXmlToken = 16777216 bytes)"), std::string::npos)
      << msg;
}

TEST(XmlReader, EventsReferencesAndSkippedContent) {
  // The byte order mark, declaration, DOCTYPE and comment produce no events, so the first one is
  // the root element, whose name is reported without its prefix.
  std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"boom\">]><!-- c --><x:root a='1 &lt; 2'"
      " w=\"a\tb\r\nc\rd\ne&#10;f&#9;\">"
      "<![CDATA[<raw>]]>&#x41;&#66;&a;<e/></x:root>";
  TMemoryByteSource src(xml);
  TXmlReader r(src);
  ASSERT_EQ(r.Next(), TXmlReader::TEvent::StartElement);
  EXPECT_EQ(r.Name(), "root");
  std::string a;
  EXPECT_TRUE(r.Attribute("a", a));
  EXPECT_EQ(a, "1 < 2");
  // The CR LF between b and c gives one space, not two, because line ends are unified before white
  // space is replaced.
  EXPECT_TRUE(r.Attribute("w", a));
  EXPECT_EQ(a, "a b c d e\nf\t")
      << "white space written in a value is a space; written as a reference it stays";
  // A CDATA section and the text right after it arrive as two Text events, so a caller that wants
  // the whole content has to append them.
  ASSERT_EQ(r.Next(), TXmlReader::TEvent::Text);
  EXPECT_EQ(r.Text(), "<raw>");
  ASSERT_EQ(r.Next(), TXmlReader::TEvent::Text);
  EXPECT_EQ(r.Text(), "AB&a;");  // entities of a DTD are never expanded
  ASSERT_EQ(r.Next(), TXmlReader::TEvent::StartElement);
  // The empty element <e/> gives a start and an end event like a pair of tags, so callers can
  // count depth without a special case.
  ASSERT_EQ(r.Next(), TXmlReader::TEvent::EndElement);
  EXPECT_EQ(r.Name(), "e");
  ASSERT_EQ(r.Next(), TXmlReader::TEvent::EndElement);
  EXPECT_EQ(r.Name(), "root");
  EXPECT_EQ(r.Next(), TXmlReader::TEvent::EndOfDocument);
}

TEST(XmlReader, TokensAcrossTheLastChunkBoundaryAreRead) {
  // A part a little longer than one read chunk: whatever token the chunk
  // boundary cuts (tag, text, comment, CDATA, instruction), the rest of the part
  // is read on, although fewer bytes remain than a chunk.
  const std::string units[] = {"<bb x=\"1\">t</bb>", "<b>some text here</b>", "<!-- c --><b/>",
                               "<b><![CDATA[x]]></b>", "<?p i?><b/>"};
  for (const auto& unit : units) {
    // Each extra space moves all units by one byte. Over a whole unit's length, the chunk boundary
    // therefore falls once on every position within the unit.
    for (size_t pad = 0; pad < unit.size(); ++pad) {
      SCOPED_TRACE(unit + " padded by " + std::to_string(pad));
      std::string xml = "<a>" + std::string(pad, ' ');
      // Counts the copies written and hides the array of the same name inside this loop.
      size_t units = 0;
      while (xml.size() < TXmlReader::ChunkSize + 100) xml += unit, ++units;
      xml += "</a>";
      TMemoryByteSource src(xml);
      TXmlReader r(src);
      size_t starts = 0, ends = 0;
      try {
        for (TXmlReader::TEvent e; (e = r.Next()) != TXmlReader::TEvent::EndOfDocument;) {
          if (e == TXmlReader::TEvent::StartElement) ++starts;
          if (e == TXmlReader::TEvent::EndElement) ++ends;
        }
      } catch (const Exception& e) {
        // The failure is recorded and the loop goes on, so the trace shows which units and
        // paddings break.
        ADD_FAILURE() << e.what();
      }
      // Each unit contains exactly one element, and the enclosing a adds one more.
      EXPECT_EQ(starts, units + 1);
      EXPECT_EQ(ends, units + 1);
    }
  }
}

TEST(ZipReader, StoredDeflatedAndZip64Entries) {
  test::TZipWriter w;
  w.Add("a.txt", "stored text");
  w.Add("Dir\\B.XML", std::string(100000, 'b'), true);
  std::string bytes = w.Finish();
  TZipReader zip(bytes);
  ASSERT_EQ(zip.Entries().size(), 2u);
  // Find returns null for an unknown name, so it is dereferenced only for entries that were added
  // above.
  EXPECT_EQ(zip.ReadAll(*zip.Find("a.txt")), "stored text");
  EXPECT_EQ(zip.ReadAll(*zip.Find("/dir/b.xml")), std::string(100000, 'b'));  // case and slashes ignored
  EXPECT_EQ(zip.Find("missing"), nullptr);

  // The same archive with a ZIP64 end record and 64-bit sizes in the extra field.
  std::string z64;
  // Appends the n low bytes of v, lowest first: put(0x04034b50, 4) writes 50 4B 03 04, the bytes
  // "PK\x03\x04".
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) z64 += char((v >> (8 * i)) & 0xFF);
  };
  std::string data = "zip64 data";
  uint32_t crc = 0;
  // Local header of a stored entry. Both sizes are FFFFFFFF and there is no extra field here, so
  // the real length has to come from the central directory.
  put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4), put(0xFFFFFFFF, 4),
      put(0xFFFFFFFF, 4), put(5, 2), put(0, 2);
  z64 += "z.txt" + data;
  uint64_t cdOffset = z64.size();
  // Directory record for the same entry, with the sizes and the header offset all set to FFFFFFFF.
  // The 28 announces the extra field written below.
  put(0x02014b50, 4), put(45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4),
      put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(5, 2), put(28, 2), put(0, 2), put(0, 2), put(0, 2),
      put(0, 4), put(0xFFFFFFFF, 4);
  z64 += "z.txt";
  // The extra field has tag 1 and 24 bytes of data: the two sizes and the header offset 0, 8 bytes
  // each. With its 4-byte head that makes the 28 announced above.
  put(1, 2), put(24, 2), put(data.size(), 8), put(data.size(), 8), put(0, 8);
  // Both values have to be taken before the end records are appended, while the string still ends
  // where the directory ends.
  uint64_t cdSize = z64.size() - cdOffset, z64End = z64.size();
  // The 44 is the length of the rest of this record after its first 12 bytes: 2 + 2 + 4 + 4 and
  // four fields of 8.
  put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4), put(1, 8), put(1, 8),
      put(cdSize, 8), put(cdOffset, 8);
  // The locator gives the position of the ZIP64 record, so a reader that starts from the tail can
  // step back to it.
  put(0x07064b50, 4), put(0, 4), put(z64End, 8), put(1, 4);
  // The classic end record holds only all-ones values, which send the reader to the ZIP64 record
  // for the count, size and offset.
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xFFFF, 2), put(0xFFFF, 2), put(0xFFFFFFFF, 4),
      put(0xFFFFFFFF, 4), put(0, 2);
  TZipReader big(z64);
  ASSERT_EQ(big.Entries().size(), 1u);
  EXPECT_EQ(big.ReadAll(big.Entries()[0]), data);
}

// Large entries are inflated on a second thread while the caller reads: the
// bytes, the errors and an early stop must be those of inflating inline.
TEST(ZipReader, LargeEntriesReadTheSameFromTheInflatingThread) {
  std::string text(size_t{6} << 20, ' ');
  uint32_t seed = 7;
  // The fixed seed gives the same text on every run, and the unsigned multiplication wraps in a
  // defined way.
  for (char& ch : text) ch = char('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 16);  // about 2:1
  test::TZipWriter w;
  w.Add("big.xml", text, true);
  const std::string good = w.Finish();
  std::string damaged = good;
  for (size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) damaged[i] = '\xFF';
  std::string cut = good;
  // The archive has one entry, so the first directory signature marks the end of its data.
  const size_t entryEnd = good.find(std::string("PK\x01\x02", 4));
  // The length stays the same, so the directory and its offsets remain valid and the error can
  // only arise while inflating.
  cut.replace(entryEnd - 200000, 200000,
              std::string(200000, '\0'));  // the stream's end replaced by zero bytes

  auto readAll = [](const std::string& bytes, bool threaded) {
    // The switch is static and applies to all readers, so it is set anew before each archive is
    // opened.
    TZipReader::SetThreadedInflate(threaded);
    TZipReader zip(bytes);
    const TZipEntry& e = *zip.Find("big.xml");
    // Below this size both runs would inflate inline and their agreement would prove nothing about
    // the thread.
    EXPECT_GE(e.CompressedSize, TZipReader::ThreadedInflateFrom)
        << "the entry must be large enough for the thread";
    try {
      return zip.ReadAll(e);
    } catch (const Exception& ex) {
      // Errors come back as text, so one comparison covers both the data and the messages of the
      // two modes.
      return "error: " + std::string(ex.what());
    }
  };
  for (const auto& [name, bytes] : {std::pair{"intact", &good}, {"damaged", &damaged}, {"cut", &cut}}) {
    SCOPED_TRACE(name);
    const std::string inline_ = readAll(*bytes, false), threaded = readAll(*bytes, true);
    EXPECT_EQ(threaded.size(), inline_.size());
    // The strings are compared inside EXPECT_TRUE and only 80 characters of each are printed;
    // EXPECT_EQ would try to print megabytes on a mismatch.
    EXPECT_TRUE(threaded == inline_) << threaded.substr(0, 80) << " / " << inline_.substr(0, 80);
    if (bytes == &good)
      EXPECT_TRUE(threaded == text);
    else
      EXPECT_EQ(threaded.substr(0, 7), "error: ") << "damage must not pass as data";
  }

  // A reader that stops early ends the thread without waiting for the rest.
  TZipReader::SetThreadedInflate(true);
  TZipReader zip(good);
  auto src = zip.Open(*zip.Find("big.xml"));
  char buf[1000];
  EXPECT_EQ(src->Read(buf, sizeof buf), sizeof buf);
  EXPECT_EQ(std::string(buf, 10), text.substr(0, 10));
  // Destroys the stream after 1000 of about 6 million bytes, while most of the entry is still to
  // be inflated. The test ends only if the destructor can stop the thread.
  src.reset();
}

}  // namespace
}  // namespace qm
