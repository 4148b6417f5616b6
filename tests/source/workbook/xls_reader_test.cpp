// The BIFF reader on workbooks written by the test: every cell record kind,
// shared strings across CONTINUE, formulas with cached results, dates in both
// date systems, sheets of every type, BIFF5 and raw BIFF2-4 files, encryption,
// and the failures the reader must report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsReader.h"
#include "xls_writer.h"

namespace qm::test {
namespace {

using TGrid = std::vector<std::vector<std::string>>;

// Wraps one visible worksheet named "Data" into a complete .xls file. The globals go before its
// BOUNDSHEET and the cell records between the sheet's BOF and EOF, so a case supplies just the
// records it is about. CellKindsRenderAsWholeGrids checks for that fixed name.
std::string Workbook8(const std::vector<std::string>& globals, const std::vector<std::string>& cells) {
  return CompoundFile({{"Workbook", Biff8Stream(globals, {{"Data", 0, 0, 0x0010, cells}})}});
}

// Takes the first list by value and appends to the copy, so shared lists such as xfs stay
// unchanged. Order counts: cells refer to an XF by its position, so records added after the
// sixteen of DefaultXfs() start at index 16.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds an RK integer: the value sits in the upper 30 bits, bit 1 marks an integer and bit 0 asks
// for division by 100. RkInt(123, true) is 123 * 4 + 3 = 495 and reads back as 1.23. The cast to
// unsigned comes before the shift, so -5 becomes 0xFFFFFFEE with its sign bits kept. Values must
// fit in 30 signed bits.
uint32_t RkInt(int32_t v, bool div100 = false) {
  return uint32_t(v) << 2 | 2u | (div100 ? 1u : 0u);
}
// Builds an RK floating value from the upper half of the double; the lower 32 bits are dropped and
// the two lowest remaining bits serve as flags. It therefore suits values with short fractions in
// binary: 1.5 gives 0x3FF80000, and 50.0 with div100 gives 0x40490001, read as 0.5. A value like
// 0.1 would lose precision, which is why the 0.3 case uses a NUMBER record.
uint32_t RkDouble(double v, bool div100 = false) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return uint32_t(bits >> 32) | (div100 ? 1u : 0u);
}

// An SST whose second string starts 8-bit and goes on 16-bit after a CONTINUE, and whose
// third string has its formatting run split by a second CONTINUE.
std::vector<std::string> SplitSst() {
  // The two counts are total uses and distinct strings. The second string announces 6 characters
  // but supplies 3 here, so the reader has to carry the remaining 3 over into the next record.
  std::string sst = U32(4) + U32(4);
  sst += U16(5) + U8(0) + "plain";
  sst += U16(6) + U8(0) + "abc";
  // A CONTINUE that splits characters opens with a new flag byte, here 1 for 16-bit. "abc" plus
  // these three characters makes up the announced 6. Missing the flag would shift every later
  // string.
  std::string cont1 = U8(1) + Utf8ToUtf16LE(
                                  "d\xCE\xA9"
                                  "f");                 // "dΩf" in 16-bit characters
  cont1 += U16(2) + U8(0x08) + U16(1) + "xy" + U16(0);  // run: first half
  // The split falls inside the 4-byte formatting run, not inside characters, so this record has no
  // leading flag byte. The reader must take two bytes as the rest of the run and then find the
  // header of "end" straight after them.
  std::string cont2 = U16(0);                           // run: second half
  cont2 += U16(3) + U8(0) + "end";
  return {Rec(0x00FC, sst), Rec(0x003C, cont1), Rec(0x003C, cont2)};
}

// One file and the grid it must produce. With fmt set the cells are compared as formatted text
// (GetAsFmtString), otherwise as plain values (GetAsString).
struct GridCase {
  const char* name;
  std::string file;
  TGrid grid;
  bool fmt;
};

TEST(XlsReader, CellKindsRenderAsWholeGrids) {
  // The expected "1/31/2020" has US date order, so the locale profile is pinned for the whole test
  // and the result does not depend on the machine.
  TScopedLocaleProfile us(TLocaleProfile::EnglishUS());
  // The added records get XF indexes 16 to 19, with number formats 14 (date), 2 (two decimals), 9
  // (percent) and 164 (custom). A cell with xf 18 and value 0.25 therefore shows as "25%".
  // Changing the order here changes what the cell records below refer to.
  const std::vector<std::string> xfs = With(DefaultXfs(), {XfRec(14), XfRec(2), XfRec(9), XfRec(164)});
  // Defines format 164, the one XF 19 points to. Without this record that index would have no
  // format text behind it.
  const std::vector<std::string> dateFormat = {Rec(0x041E, U16(164) + Str16(u"yyyy-mm-dd"))};
  // Points worth knowing: the MULRK starts at column 1, so column 0 stays empty. A formula with a
  // string result takes its text from a later STRING record, even with another record between
  // them; at column 5 a NUMBER comes instead, so the text is empty. In the 1904 system serials
  // count from 1462 days later, so 42399 is the same day as 43861 in the 1900 system. The short
  // format text announces 11 characters and has 10.
  const std::vector<GridCase> cases = {
      {"rk_numbers",
       Workbook8(DefaultXfs(),
                 {RkRec(0, 0, 0, RkInt(123, true)), RkRec(0, 1, 0, RkInt(-5)), RkRec(0, 2, 0, RkDouble(1.5)),
                  RkRec(0, 3, 0, RkDouble(50.0, true)), NumberRec(0, 4, 0, 0.1 + 0.2)}),
       {{"1.23", "-5", "1.5", "0.5", "0.3"}},
       false},
      {"mulrk_with_own_formats",
       Workbook8(
           xfs, {Rec(0x00BD, U16(0) + U16(1) + U16(17) + U32(RkDouble(1.5)) + U16(18) + U32(RkInt(25, true)) +
                                 U16(0) + U32(RkInt(7)) + U16(16) + U32(RkInt(43861)) + U16(4))}),
       {{"", "1.50", "25%", "7", "1/31/2020"}},
       true},
      {"shared_strings_across_continue",
       Workbook8(With(DefaultXfs(), SplitSst()), {LabelSstRec(0, 0, 0, 0), LabelSstRec(1, 0, 0, 1),
                                                  LabelSstRec(2, 0, 0, 2), LabelSstRec(3, 0, 0, 3)}),
       {{"plain"},
        {"abcd\xCE\xA9"
         "f"},
        {"xy"},
        {"end"}},
       false},
      {"booleans_and_errors",
       Workbook8(DefaultXfs(), {BoolErrRec(0, 0, 0, 1, false), BoolErrRec(0, 1, 0, 0, false),
                                BoolErrRec(0, 2, 0, 0x07, true), BoolErrRec(0, 3, 0, 0x2A, true),
                                BoolErrRec(0, 4, 0, 0x00, true), BoolErrRec(0, 5, 0, 0x63, true)}),
       {{"TRUE", "FALSE", "#DIV/0!", "#N/A", "#NULL!", "_ERROR_ERROR_"}},
       false},
      {"formulas_render_cached_results",
       Workbook8(DefaultXfs(),
                 {FormulaNumberRec(0, 0, 0, 2.5), FormulaSpecialRec(0, 1, 0, 0, 0),
                  Rec(0x04BC, std::string(10, '\0')), Rec(0x0207, Str16(u"cached", true)),
                  FormulaSpecialRec(0, 2, 0, 3, 0), FormulaSpecialRec(0, 3, 0, 1, 1),
                  FormulaSpecialRec(0, 4, 0, 2, 0x07), FormulaSpecialRec(0, 5, 0, 0, 0),
                  NumberRec(0, 6, 0, 9), FormulaSpecialRec(0, 7, 0, 0, 0),
                  Rec(0x0207, U16(6) + U8(0) + "abc"), Rec(0x003C, U8(1) + Utf8ToUtf16LE("def"))}),
       {{"2.5", "cached", "", "TRUE", "#DIV/0!", "", "9", "abcdef"}},
       false},
      {"sparse_rows_and_blank_cells",
       Workbook8(DefaultXfs(), {NumberRec(0, 0, 0, 1), NumberRec(4, 2, 0, 3), Rec(0x0201, Cell(6, 4, 0)),
                                Rec(0x00BE, U16(8) + U16(0) + U16(0) + U16(0) + U16(0) + U16(2))}),
       {{"1"}, {}, {}, {}, {"", "", "3"}},
       false},
      {"dates_in_1900_system",
       Workbook8(With(dateFormat, xfs),
                 {NumberRec(0, 0, 16, 43861), NumberRec(0, 1, 19, 43861.5), NumberRec(0, 2, 0, 43861)}),
       {{"1/31/2020", "2020-01-31", "43861"}},
       true},
      {"dates_in_1904_system",
       Workbook8(With({Rec(0x0022, U16(1))}, With(dateFormat, xfs)),
                 {NumberRec(0, 0, 16, 0), NumberRec(0, 1, 19, 42399), NumberRec(0, 2, 0, 42399)}),
       {{"1/1/1904", "2020-01-31", "42399"}},
       true},
      {"format_text_one_character_shorter_than_its_count",
       Workbook8(With({Rec(0x041E, U16(164) + U16(11) + U8(0) + "yyyy-mm-dd")}, xfs),
                 {NumberRec(0, 0, 19, 43861)}),
       {{"2020-01-31"}},
       true},
      {"label_with_16bit_characters",
       Workbook8(DefaultXfs(), {Rec(0x0204, Cell(0, 0, 0) + Str16(u"M\u00fcller \u0416", true)),
                                Rec(0x0204, Cell(0, 1, 0) + Str16(u"fa\u00e7ade"))}),
       {{"M\xC3\xBCller \xD0\x96",
         "fa\xC3\xA7"
         "ade"}},
       false},
  };
  // A fresh workbook per case keeps cells of one file out of the next. The sheet count uses ASSERT
  // because Sheet(0) is used right after it; a wrong count ends the whole test, while a grid
  // mismatch lets the remaining cases run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkbook wb;
    LoadXls(wb, c.file);
    ASSERT_EQ(wb.SheetCount(), 1);
    EXPECT_EQ(wb.Sheet(0).Name(), "Data");
    EXPECT_TRUE(GridIs(wb.Sheet(0), c.grid, c.fmt));
  }
}

// Blank and multiple-blank records hold formatting but no value, so they must not stretch the
// sheet. A negative last row and column make a loop from 0 to LastRow() run zero times. GridIs
// cannot tell a blank cell from an absent one, hence the direct check of the extents.
TEST(XlsReader, BlankOnlySheetHasNegativeExtent) {
  TWorkbook wb;
  LoadXls(wb, Workbook8(DefaultXfs(), {Rec(0x0201, Cell(3, 3, 0)),
                                       Rec(0x00BE, U16(5) + U16(1) + U16(0) + U16(0) + U16(2))}));
  EXPECT_LT(wb.Sheet(0).LastRow(), 0);
  EXPECT_LT(wb.Sheet(0).LastCol(), 0);
}

TEST(XlsReader, ChartSheetsAreLeftOutAndHiddenSheetsListed) {
  // A chart embedded in a worksheet is a nested substream with its own BOF and EOF. Its 99 at A1
  // must not overwrite the sheet's 1, and its EOF must not end the outer sheet, or the 2 in the
  // following record would be lost.
  const std::string embeddedChart = Bof8(0x0020) + NumberRec(0, 0, 0, 99) + Rec(0x000A, "");
  // The numbers after the name are the BOUNDSHEET type, the visibility state and the BOF type.
  // Type 2 is a chart and is dropped; states 1 and 2 are hidden and very hidden and stay listed.
  // Dropping the chart moves "Hidden" from third in the file to sheet index 1.
  const std::vector<TTestSheet> sheets = {
      {"One", 0, 0, 0x0010, {NumberRec(0, 0, 0, 1), embeddedChart, NumberRec(1, 0, 0, 2)}},
      {"Chart1", 2, 0, 0x0020, {NumberRec(0, 0, 0, 42)}},
      {"Hidden", 0, 1, 0x0010, {NumberRec(0, 0, 0, 3)}},
      {"Deep", 0, 2, 0x0010, {NumberRec(0, 0, 0, 4)}},
  };
  TWorkbook wb;
  LoadXls(wb, CompoundFile({{"Workbook", Biff8Stream(DefaultXfs(), sheets)}}));
  ASSERT_EQ(wb.SheetCount(), 3);
  EXPECT_EQ(wb.Sheet(0).Name(), "One");
  EXPECT_TRUE(GridIs(wb.Sheet(0), {{"1"}, {"2"}}));
  EXPECT_EQ(wb.Sheet(1).Name(), "Hidden");
  EXPECT_EQ(wb.Sheet(1).State(), TXLSSheetState::Hidden);
  EXPECT_TRUE(GridIs(wb.Sheet(1), {{"3"}}));
  EXPECT_EQ(wb.Sheet(2).State(), TXLSSheetState::VeryHidden);
  EXPECT_TRUE(GridIs(wb.Sheet(2), {{"4"}}));
}

TEST(XlsReader, OlderVersionsAndCodePages) {
  TScopedLocaleProfile us(TLocaleProfile::EnglishUS());
  // The BIFF5 BOF body has 8 bytes, against 16 in BIFF8, and its version field is 0x0500.
  const std::string bof5 = Rec(0x0809, U16(0x0500) + U16(0x0005) + U16(0) + U16(0));
  // Builds a BIFF5 workbook whose name and text are raw bytes in the given code page, with no flag
  // byte as in BIFF8. The stream is called "Book" here. The BOUNDSHEET offset is left at 0, yet
  // the cells are expected, so the result must not hinge on that field.
  auto biff5 = [&](uint16_t codePage, const std::string& sheetName, const std::string& text) {
    const std::string sheetBof = Rec(0x0809, U16(0x0500) + U16(0x0010) + U16(0) + U16(0));
    std::string globals = bof5 + Rec(0x0042, U16(codePage));
    const std::string bound = Rec(0x0085, U32(0) + U8(0) + U8(0) + U8(uint8_t(sheetName.size())) + sheetName);
    const std::string eof = Rec(0x000A, "");
    const std::string sheet = sheetBof + Rec(0x0204, Cell(0, 0, 0) + U16(uint16_t(text.size())) + text) +
                              RkRec(0, 1, 0, RkInt(12)) + eof;
    return CompoundFile({{"Book", globals + bound + eof + sheet}});
  };
  // Raw BIFF2: formats by order, cells naming their format in the attribute bytes.
  const std::string attrDate = U8(0) + U8(2) + U8(0);
  // These three bytes stand where later versions keep an XF index. In attrDate the second byte is
  // 2, which picks the third FORMAT counting from 0, the date; the zeros here pick "General".
  const std::string attr = std::string(3, '\0');
  // A BIFF2 file is one bare sheet without a compound file or BOUNDSHEET, so "Sheet1" is the name
  // expected for it. The LABEL has an 8-bit length, unlike the 16-bit one in the BIFF4 record
  // below.
  const std::string biff2 = Rec(0x0009, U16(2) + U16(0x0010)) + Rec(0x001E, U8(7) + "General") +
                            Rec(0x001E, U8(4) + "0.00") + Rec(0x001E, U8(6) + "m/d/yy") +
                            Rec(0x0002, U16(0) + U16(0) + attr + U16(7)) +
                            Rec(0x0003, U16(0) + U16(1) + attrDate + F64(43861)) +
                            Rec(0x0004, U16(1) + U16(0) + attr + U8(3) + "two") +
                            Rec(0x0005, U16(1) + U16(1) + attr + U8(1) + U8(0)) + Rec(0x000A, "");
  // Raw BIFF4: FORMAT without id, XF naming the format by its order.
  const std::string biff4 =
      Rec(0x0409, U16(0) + U16(0x0010) + U16(0)) + Rec(0x041E, U16(0) + U8(7) + "General") +
      Rec(0x041E, U16(0) + U8(10) + "yyyy-mm-dd") + Rec(0x0443, U8(0) + U8(0) + U16(0)) +
      Rec(0x0443, U8(0) + U8(1) + U16(0)) + RkRec(0, 0, 1, RkInt(43861)) +
      Rec(0x0204, Cell(0, 1, 0) + U16(2) + "ok") + Rec(0x0022, U16(0)) + Rec(0x000A, "");
  // Every file is checked twice: plain holds the stored values and formatted the texts after
  // number formats, so the date cell shows as 43861 in one and as a date in the other.
  struct Case {
    const char* name;
    std::string file;
    std::string sheetName;
    TGrid plain, formatted;
  };
  // The shift-JIS bytes form two characters of two bytes each, in both the sheet name and the
  // cell. In raw_biff4 the first cell uses XF 1, whose format byte is 1, the second FORMAT record,
  // which gives 2020-01-31.
  const std::vector<Case> cases = {
      {"biff5_windows_1252",
       biff5(1252, "Feuille \xE9t\xE9", "Caf\xE9"),
       "Feuille \xC3\xA9t\xC3\xA9",
       {{"Caf\xC3\xA9", "12"}},
       {{"Caf\xC3\xA9", "12"}}},
      {"biff5_shift_jis",
       biff5(932, "\x8A\xBF\x8E\x9A", "\x8A\xBF\x8E\x9A"),
       "\xE6\xBC\xA2\xE5\xAD\x97",
       {{"\xE6\xBC\xA2\xE5\xAD\x97", "12"}},
       {{"\xE6\xBC\xA2\xE5\xAD\x97", "12"}}},
      {"raw_biff2",
       biff2,
       "Sheet1",
       {{"7", "43861"}, {"two", "TRUE"}},
       {{"7", "1/31/2020"}, {"two", "TRUE"}}},
      {"raw_biff4", biff4, "Sheet1", {{"43861", "ok"}}, {{"2020-01-31", "ok"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkbook wb;
    LoadXls(wb, c.file);
    ASSERT_EQ(wb.SheetCount(), 1);
    EXPECT_EQ(wb.Sheet(0).Name(), c.sheetName);
    EXPECT_TRUE(GridIs(wb.Sheet(0), c.plain));
    EXPECT_TRUE(GridIs(wb.Sheet(0), c.formatted, true));
  }
}

TEST(XlsReader, EncryptedWithTheDefaultPasswordIsRead) {
  // The split shared strings are used on purpose: decryption has to stay in step across CONTINUE
  // records, where a slip would garble the strings after the split.
  const std::string stream =
      Biff8Stream(With(DefaultXfs(), SplitSst()),
                  {{"Secret",
                    0,
                    0,
                    0x0010,
                    {LabelSstRec(0, 0, 0, 1), NumberRec(0, 1, 0, 2.5), LabelSstRec(1, 0, 0, 2)}}});
  // Both key schemes of EncryptBiff8 run over the same plain stream with the password Excel itself
  // uses when none was set, so the load needs no password from the caller.
  for (bool cryptoApi : {false, true}) {
    SCOPED_TRACE(cryptoApi ? "cryptoapi_rc4" : "rc4");
    TWorkbook wb;
    LoadXls(wb, CompoundFile({{"Workbook", EncryptBiff8(stream, cryptoApi, "VelvetSweatshop")}}));
    ASSERT_EQ(wb.SheetCount(), 1);
    EXPECT_EQ(wb.Sheet(0).Name(), "Secret");
    EXPECT_TRUE(GridIs(wb.Sheet(0), {{"abcd\xCE\xA9"
                                      "f",
                                      "2.5"},
                                     {"xy"}}));
  }
}

TEST(XlsReader, RecordErrorsNameTheRecord) {
  // A globals BOF longer than 256 bytes is record 1 at offset 0.
  const std::string bigBof = Rec(0x0809, Bof8(0x0005).substr(4) + std::string(260, '\0'));
  TWorkbook wb;
  try {
    LoadXls(wb, CompoundFile({{"Workbook", bigBof + Rec(0x000A, "")}}));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The whole message is compared, so this pins the record number, id, offset and the carriage
    // return before the cause. The 276 bytes are the 16 of a normal BOF body plus 260 of padding;
    // substr(4) had removed the original record header.
    EXPECT_EQ(
        e.Message(),
        "Error on reading record # 1, 0809 Offs: 00000000\rInvalid BOF size: 276 bytes, above the limit "
        "(kMaxBofSize = 256 bytes)");
  }
}

TEST(XlsReader, MacroAndModuleSheetsAreSkippedAndTheWorksheetsLoad) {
  // An Excel 4 macro sheet (its own BOF type, or a worksheet's BOF) and a module
  // sheet between worksheets: they are neither listed nor read.
  const std::string file = CompoundFile(
      {{"Workbook", Biff8Stream(DefaultXfs(), {{"Data", 0, 0, 0x0010, {NumberRec(0, 0, 0, 1)}},
                                               {"Macro1", 1, 0, 0x0040, {NumberRec(0, 0, 0, 2)}},
                                               {"Macro2", 1, 0, 0x0010, {NumberRec(0, 0, 0, 3)}},
                                               {"Module1", 6, 0, 0x0006, {}},
                                               {"More", 0, 1, 0x0010, {NumberRec(1, 1, 0, 4)}}})}});
  // Macro2 has a worksheet's BOF, so its BOUNDSHEET type 1 is the sole sign that it is a macro
  // sheet. The values 2 and 3 would show up in the grids or the count if one were loaded.
  TWorkbook wb;
  LoadXls(wb, file);
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.Sheet(0).Name(), "Data");
  EXPECT_EQ(wb.Sheet(1).Name(), "More");
  EXPECT_TRUE(GridIs(wb.Sheet(0), {{"1"}}));
  EXPECT_TRUE(GridIs(wb.Sheet(1), {{"", ""}, {"", "4"}}));
}

TEST(XlsReader, UserPasswordIsReportedAsMissing) {
  const std::string stream = Biff8Stream(DefaultXfs(), {{"S", 0, 0, 0x0010, {NumberRec(0, 0, 0, 1)}}});
  TWorkbook wb;
  try {
    LoadXls(wb, CompoundFile({{"Workbook", EncryptBiff8(stream, false, "secret")}}));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    const std::string m = e.Message();
    // Searches for a part of the message because record details come before it. The leading
    // carriage return is included to pin where the cause begins.
    EXPECT_NE(
        m.find("\rE1003: File is encrypted, password missing. If you think the file is unencrypted, try "
               "\"VelvetSweatshop\""),
        std::string::npos)
        << m;
  }
}

TEST(XlsReader, DamagedOrForeignFilesFailClearly) {
  const std::string sheet = Biff8Stream(DefaultXfs(), {{"S", 0, 0, 0x0010, {NumberRec(0, 0, 0, 1)}}});
  std::string bigBof = Bof8(0x0005);
  bigBof = Rec(0x0809, bigBof.substr(4) + std::string(260, '\0'));
  struct Case {
    const char* name;
    std::string file;
    const char* message;  // expected part of the message
  };
  // The loop bound is inclusive, so this makes 65537 sheets, one more than the limit. No EOF
  // follows, and the error must come from the count.
  std::string manySheets = Bof8(0x0005);
  for (int i = 0; i <= 65536; ++i) manySheets += Rec(0x0085, U32(0) + U8(0) + U8(0) + U8(1) + U8(0) + "s");
  // Each entry breaks one thing. For record_past_end_of_stream the last 4 bytes, the sheet's EOF,
  // are replaced by a NUMBER header that claims 200 bytes while 3 follow. The short NUMBER has 3
  // of the 8 bytes of its value, and the cut SST string 3 of its 50 characters. Column 20000 fits
  // the 16-bit field but exceeds the last column, 16383.
  const std::vector<Case> cases = {
      {"too_many_sheets", CompoundFile({{"Workbook", manySheets}}),
       "more sheets than the limit (kMaxSheets = 65536)"},
      {"zip_package_named_xls", std::string("PK\x03\x04", 4) + std::string(100, 'x'),
       "The file is not an Excel workbook"},
      {"compound_file_without_workbook", CompoundFile({{"Other", sheet}}),
       "The file is not an Excel workbook"},
      {"empty_file", "", "The file is not an Excel workbook"},
      {"error inside a sheet names the sheet",
       CompoundFile(
           {{"Workbook",
             Biff8Stream(DefaultXfs(), {{"Orders 2026", 0, 0, 0x0010, {NumberRec(6, 0xFFFF, 0, 1)}}})}}),
       "\rsheet \"Orders 2026\": The cell column 65535 is out of range (XLSMaxColumn = 16383)"},
      {"encrypted_ooxml_package",
       CompoundFile({{"EncryptionInfo", std::string(64, '\1')}, {"EncryptedPackage", std::string(64, '\2')}}),
       "The workbook is password-protected (an encrypted package): save it without a password and load it "
       "again"},
      {"workspace_of_biff4", Rec(0x0409, U16(0) + U16(0x0100) + U16(0)) + Rec(0x000A, ""),
       "BIFF4 Workbook unhandled"},
      {"globals_bof_too_long", CompoundFile({{"Workbook", bigBof + Rec(0x000A, "")}}),
       "Invalid BOF size: 276 bytes, above the limit (kMaxBofSize = 256 bytes)"},
      {"xor_obfuscation",
       CompoundFile(
           {{"Workbook", Bof8(5) + Rec(0x002F, U16(0) + U16(0x1234) + U16(0x5678)) + Rec(0x000A, "")}}),
       "E1002: Unknown type of encryption"},
      {"unknown_rc4_version",
       CompoundFile({{"Workbook", Bof8(5) + Rec(0x002F, U16(1) + U16(9) + U16(9)) + Rec(0x000A, "")}}),
       "E1002: Unknown type of encryption"},
      {"record_id_out_of_range", Workbook8(DefaultXfs(), {Rec(0x9000, "xx")}), "Bad record in file"},
      {"record_past_end_of_stream",
       CompoundFile({{"Workbook", sheet.substr(0, sheet.size() - 4) + U16(0x0203) + U16(200) + "abc"}}),
       "Bad record in file"},
      {"short_number_record", Workbook8(DefaultXfs(), {Rec(0x0203, Cell(0, 0, 0) + "abc")}),
       "The record ends before its fields"},
      {"shared_string_out_of_range", Workbook8(DefaultXfs(), {LabelSstRec(0, 0, 0, 5)}), "shared string 5"},
      {"column_out_of_range", Workbook8(DefaultXfs(), {NumberRec(0, 20000, 0, 1)}), "out of range"},
      {"sst_string_cut_short",
       Workbook8(With(DefaultXfs(), {Rec(0x00FC, U32(1) + U32(1) + U16(50) + U8(0) + "abc")}), {}),
       "The record ends before its fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkbook wb;
    try {
      LoadXls(wb, c.file);
      // ADD_FAILURE rather than FAIL, which would return from the test and leave the remaining
      // cases unchecked.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(XlsReader, ProgressRisesToAHundredPercent) {
  std::vector<std::string> cells;
  for (uint16_t r = 0; r < 400; ++r) cells.push_back(NumberRec(r, 0, 0, r));
  TWorkbook wb;
  // The reader is used directly instead of through LoadXls because the callback must be set before
  // ReadBytes runs. The cells are not examined afterwards.
  TXlsReader reader(wb);
  std::vector<int> seen;
  reader.SetOnProgress([&](int percent) { seen.push_back(percent); });
  reader.ReadBytes(Workbook8(DefaultXfs(), cells));
  ASSERT_GT(seen.size(), 50u);
  // Repeated percentages are allowed, falling ones are not. Together with the last value of 100
  // this holds however the steps are spaced.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
}

TEST(XlsReader, TrailingJunkAfterTheLastSubstreamIsIgnored) {
  const std::string stream = Biff8Stream(DefaultXfs(), {{"S", 0, 0, 0x0010, {NumberRec(0, 0, 0, 1)}}});
  TWorkbook wb;
  // Read as records, the junk is an empty record with id 0 and then one claiming 0xFF00 bytes, far
  // past the end. Inside a sheet such an overrun is an error, as in record_past_end_of_stream;
  // after the last EOF it must not matter.
  LoadXls(wb, CompoundFile({{"Workbook", stream + std::string(7, '\0') + "\xFF\xFF\x10"}}));
  EXPECT_TRUE(GridIs(wb.Sheet(0), {{"1"}}));
}

}  // namespace
}  // namespace qm::test
