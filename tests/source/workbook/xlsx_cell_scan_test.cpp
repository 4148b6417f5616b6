// The worksheet and shared strings scanners: XML snippets of every form a
// writer may use, each with the cells (address, kind, value, format) or the
// texts it must give, and the errors with the place they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "XlsxBuilder.h"
#include "common/UException.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace qm {
namespace {

using test::BuildXlsx;
using test::TXlsxSpec;

// Gives the short tag that the expected cell lists use for a kind. A kind without its own case
// reads "none", which no expected list contains, so such a cell makes its test fail instead of
// passing unseen.
const char* KindName(TXLSCellType k) {
  switch (k) {
    case TXLSCellType::xctBlank:
      return "blank";
    case TXLSCellType::xctBoolean:
      return "bool";
    case TXLSCellType::xctError:
      return "err";
    case TXLSCellType::xctString:
      return "str";
    case TXLSCellType::xctFloat:
      return "num";
    case TXLSCellType::xctFloatFormula:
      return "f-num";
    case TXLSCellType::xctStringFormula:
      return "f-str";
    case TXLSCellType::xctBooleanFormula:
      return "f-bool";
    case TXLSCellType::xctErrorFormula:
      return "f-err";
    default:
      return "none";
  }
}

// The stored cells of the first sheet, "A1 num 1.5 s2" each (" sN" for a format
// other than 0), joined by "; ", or "error: " and the load's message.
std::string Cells(const TXlsxSpec& spec) {
  TXLSReadWriteII5 loader;
  try {
    // A failed load is turned into text as well, so cases that expect cells and cases that expect
    // an error go through the same string comparison. Cells read before the error do not appear in
    // the result.
    loader.LoadFromBytes(BuildXlsx(spec));
  } catch (const Exception& e) {
    return std::string("error: ") + e.what();
  }
  const TXLSWorksheet& ws = loader.Workbook().Sheet(0);
  std::string out;
  // The expected lists rely on the cells coming row by row and by column within a row, whatever
  // their order in the XML: a B9 written before row 7 is still listed after D7.
  ws.Cells().ForEach([&](int col, int row, const TXLSCellValue& v) {
    if (!out.empty()) out += "; ";
    out += CellAddressText(col, row) + " " + KindName(v.Kind);
    switch (v.Kind) {
      case TXLSCellType::xctFloat:
      case TXLSCellType::xctFloatFormula: {
        char buf[32];
        // Without a format argument, to_chars writes the shortest text that reads back as the same
        // double, so "-12.50" shows as -12.5, "1e3" as 1000, and "-0" keeps its sign. It writes no
        // terminating zero, so the string is cut at r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, v.Number);
        out += " " + std::string(buf, r.ptr);
        break;
      }
      case TXLSCellType::xctBlank:
        break;
      default:
        // The space is added even when the text is empty. An empty string cell therefore reads "C1
        // str " and, with format 2, "D1 str  s2" with two spaces; the expected lists depend on
        // both.
        out += " " + ws.GetAsString(col, row);  // texts, shared strings resolved, TRUE, #N/A
    }
    if (v.XF) out += " s" + std::to_string(v.XF);
  });
  return out;
}

// Puts the XML into a fixed workbook. Its two shared strings make 0 and 1 the valid indexes, and
// its three formats allow s="0" to s="2". The sheet name S and the string count 2 reappear in the
// expected error texts, so a change here has to be made there too.
std::string Cells(const std::string& sheetData) {
  TXlsxSpec spec;
  // Each entry is the inner XML of one item, not its plain text.
  spec.SharedStrings = {"<t>zero</t>", "<t>one</t>"};
  spec.CellXfs = {0, 14, 4};
  spec.Sheets.push_back({"S", sheetData, "", false});
  return Cells(spec);
}

struct Case {
  const char* name;
  // The XML inside the sheetData element, without that element itself.
  std::string sheetData;
  // Either the full cell list as Cells writes it or "error: " with the whole message; it is
  // compared for equality, so a cell too many fails as well.
  std::string cells;
};

void RunCases(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the XML is printed
  // with the mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cells(c.sheetData), c.cells) << c.sheetData;
  }
}

// Rich text as a shared string item (<si>) and an inline string (<is>) write
// it: the inner XML and the text it holds.
struct RichCase {
  const char* name;
  // Held without its si or is tag, so that each test can put it in the wrapper it needs.
  std::string body;
  std::string text;
};
// Three tests share this table: as inline strings in several cell shapes, as a shared string
// table, and in a comparison of both. A new entry must hold in all of them, and its text must
// contain no semicolon, because one test counts the separators.
const RichCase kRichTexts[] = {
    {"plain", "<t>plain</t>", "plain"},
    {"preserved spaces", "<t xml:space=\"preserve\"> two </t>", " two "},
    {"markup characters, quotes, tab, line feed, an underscore", "<t>a>b \"q\" 'r'\tc\nsnake_case_</t>",
     "a>b \"q\" 'r'\tc\nsnake_case_"},
    {"UTF-8", "<t>Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80</t>",
     "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"runs joined, phonetic runs left out",
     "<r><t>M\xC3\xBCl</t></r><r><rPr><b/></rPr><t>ler</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh>"
     "<phoneticPr fontId=\"1\"/>",
     "M\xC3\xBCller"},
    {"a text and runs after it", "<t>a</t><r><t>b</t></r>", "ab"},
    {"a text with phonetic runs after it", "<t>kanji</t><rPh sb=\"0\" eb=\"2\"><t>kana</t></rPh>", "kanji"},
    {"references", "<t>fa&#231;ade &amp; co &lt;&#x41;&gt;</t>",
     "fa\xC3\xA7"
     "ade & co <A>"},
    {"escapes", "<t>a_x000D_b_x005F_x0041_</t>", "a\rb_x0041_"},
    {"an escape alone", "<t>_x0041_</t>", "A"},
    {"line ends", "<t>a\r\nb\rc&#13;d</t>", "a\nb\nc\rd"},
    {"CDATA", "<t><![CDATA[<x> & y]]></t>", "<x> & y"},
    {"other attributes of t", "<t xml:space=\"default\">d</t>", "d"},
    {"empty", "<t/>", ""},
    {"empty t element", "<t></t>", ""},
    {"no text at all", "", ""},
    {"comment inside", "<t>a<!-- b -->c</t>", "ac"},
    {"a text longer than the scanners look ahead", "<t>" + std::string(9000, 'w') + "</t>",
     std::string(9000, 'w')},
};

// The first entry where two "; "-joined cell lists differ, or "" when they agree.
std::string FirstDifference(const std::string& want, const std::string& got) {
  // Steps through both lists one entry at a time, so a failure over thousands of cells reports a
  // single entry. For "A1 num 1; B1 num 2" against "A1 num 1", the first entries agree, only the
  // second list ends, and the result says the lengths differ after "A1 num 1".
  size_t i = 0, j = 0;
  for (;;) {
    // On the last entry find returns npos, and the length npos - i is still large enough for
    // substr to take the whole rest.
    const size_t ie = want.find("; ", i), je = got.find("; ", j);
    const std::string a = want.substr(i, ie - i), b = got.substr(j, je - j);
    if (a != b) return "expected \"" + a + "\", got \"" + b + "\"";
    // Reached only when the current entries agree. Both lists ending here means they are equal;
    // one ending alone means the other has more cells.
    if (ie == std::string::npos || je == std::string::npos)
      return ie == je ? "" : "lists of different lengths after \"" + a + "\"";
    i = ie + 2, j = je + 2;
  }
}

// A cell without a value is still stored as blank when it carries a format, whether it closes
// itself (E1) or has an end tag (G1).
TEST(XlsxCellScan, CommonForms) {
  RunCases({
      {"every type written plainly",
       "<row r=\"1\" spans=\"1:7\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>-12.50</v></c>"
       "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c><c r=\"E1\" s=\"2\"/>"
       "<c r=\"F1\" t=\"str\"><v>text</v></c><c r=\"G1\" s=\"2\"></c></row>",
       "A1 str one; B1 num -12.5 s1; C1 bool TRUE; D1 err #N/A; E1 blank s2; F1 str text; G1 blank s2"},
      {"attributes in any order, the row number repeated",
       "<row r=\"12\"><c t=\"s\" s=\"2\" r=\"B12\"><v>0</v></c><c s=\"1\" r=\"C12\"><v>3</v></c></row>",
       "B12 str zero s2; C12 num 3 s1"},
      {"number texts of 1 to 16 digits",
       "<row r=\"3\"><c r=\"A3\"><v>7</v></c><c r=\"B3\"><v>12345678</v></c><c r=\"C3\"><v>123456789</v></c>"
       "<c r=\"D3\"><v>0.125</v></c><c r=\"E3\"><v>123456789012345</v></c>"
       "<c r=\"F3\"><v>1234567890123456</v></c><c r=\"G3\"><v>-0</v></c></row>",
       "A3 num 7; B3 num 12345678; C3 num 123456789; D3 num 0.125; E3 num 123456789012345; "
       "F3 num 1234567890123456; G3 num -0"},
      {"the last row and column", "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>",
       "XFD1048576 num 1"},
  });
}

// An address that cannot be used falls back to the place after the previous cell. In the case of
// addresses, the empty row takes row 2 and r="x" becomes row 3, so "a1" lands in A3. "$B$9" is
// accepted and moves on to row 9, so "BB" and "A0" become C9 and D9.
TEST(XlsxCellScan, RareForms) {
  // An untyped value, or one of unknown type, that does not read as a number is kept as text:
  // "0x10" and "1.5.2" become strings, while "00012" becomes 12. A date that cannot be read stores
  // no cell but still uses up its column, so the value after it lands in C1 and not in B1.
  RunCases({
      {"namespace prefixes",
       "<x:row r=\"2\"><x:c r=\"A2\" x:s=\"1\"><x:v>1</x:v></x:c><x:c><x:f>A1</x:f>"
       "<x:v>2</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row>",
       "A2 num 1 s1; B2 f-num 2; C2 str p"},
      {"white space and single quotes",
       "<row r=\"1\">\n  <c r=\"A1\" >\n    <v>7</v>\n  </c>\n\t<c\tr='B1'\ts='2'\n/>\n</row >\n",
       "A1 num 7; B1 blank s2"},
      {"references in values",
       "<row><c><v>1&#48;</v></c><c t=\"str\"><v>a &amp; b&lt;&#x41;</v></c>"
       "<c t=\"str\"><v>&unknown;</v></c></row>",
       "A1 num 10; B1 str a & b<A; C1 str &unknown;"},
      {"CDATA in values", "<row><c><v><![CDATA[5]]></v></c><c t=\"str\"><v>x<![CDATA[<y>]]></v></c></row>",
       "A1 num 5; B1 str x<y>"},
      {"line ends: CR LF and CR read as LF, a CR reference stays",
       "<row><c t=\"str\"><v>x\r\ny\rz</v></c><c t=\"str\"><v>&#13;&#10;</v></c>"
       "<c t=\"inlineStr\"><is><t><![CDATA[m\r\nn]]></t></is></c></row>",
       "A1 str x\ny\nz; B1 str \r\n; C1 str m\nn"},
      {"escapes in texts, not in numbers",
       "<row><c t=\"str\"><v>a_x000D_b_x005F_x0041_</v></c><c t=\"inlineStr\"><is><t>_x0041_</t></is></c>"
       "<c t=\"s\"><v>1</v></c><c t=\"str\"><f>T()</f><v>_x0007_!</v></c></row>",
       "A1 str a\rb_x0041_; B1 str A; C1 str one; D1 f-str \a!"},
      {"inline strings: plain, rich with phonetic runs, empty",
       "<row><c t=\"inlineStr\"><is><t>in</t></is></c><c t=\"inlineStr\"><is><r><rPr><b/></rPr><t>ri</t></r>"
       "<r><t xml:space=\"preserve\">ch </t></r><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh></is></c>"
       "<c t=\"inlineStr\"><is/></c><c t=\"inlineStr\" s=\"2\"/></row>",
       "A1 str in; B1 str rich ; C1 str ; D1 str  s2"},
      {"an inline string's text wins over a value, before or after it",
       "<row><c t=\"inlineStr\"><v>1.0</v><is><t>1.</t></is></c><c t=\"inlineStr\"><is><t>first</t></is>"
       "<v>2</v></c><c t=\"inlineStr\"><f>X()</f><is><t>cached</t></is></c></row>",
       "A1 str 1.; B1 str first; C1 f-str cached"},
      {"unknown children, comments and instructions are read past",
       "<row><!-- a --><c r=\"A1\"><extLst><v>9</v></extLst><v>1</v></c><?pi x?><c r=\"B1\"><!--b-->"
       "<v>2</v></c></row><!-- c -->",
       "A1 num 1; B1 num 2"},
      {"two values join", "<row><c><v>1</v><v>2</v></c></row>", "A1 num 12"},
      {"formulas of every type",
       "<row><c><f>SUM(B1:B2)</f><v>3</v></c><c t=\"b\"><f>A1&lt;2</f><v>0</v></c>"
       "<c t=\"str\"><f>\"a\"</f><v></v></c><c><f>NOW()</f></c><c t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
       "<c t=\"s\"><f>X</f><v>1</v></c><c><f t=\"shared\" si=\"0\"/><v>4</v></c><c><v>5</v><f>X</f></c>"
       "<c><f>T()</f><v>abc</v></c></row>",
       "A1 f-num 3; B1 f-bool FALSE; C1 f-str ; D1 blank; E1 f-err #DIV/0!; F1 f-str one; G1 f-num 4; "
       "H1 f-num 5; I1 f-str abc"},
      {"number texts that are not plain decimals",
       "<row><c><v>1e3</v></c><c><v>+5</v></c><c><v> 6</v></c><c><v>0x10</v></c><c><v>1.5.2</v></c>"
       "<c><v>00012</v></c><c><v>0.30000000000000004</v></c><c t=\"zz\"><v>odd type</v></c></row>",
       "A1 num 1000; B1 num 5; C1 num 6; D1 str 0x10; E1 str 1.5.2; F1 num 12; G1 num 0.30000000000000004; "
       "H1 str odd type"},
      {"booleans, errors and empty values",
       "<row><c t=\"b\"><v>TRUE</v></c><c t=\"b\"><v>t</v></c><c t=\"b\"><v>no</v></c><c t=\"e\"><v>#NOPE</v>"
       "</c><c t=\"e\"><v/></c><c><v></v></c><c t=\"str\"><v/></c></row>",
       "A1 bool TRUE; B1 bool TRUE; C1 bool FALSE; D1 err _ERROR_ERROR_; E1 blank; F1 blank; G1 str "},
      {"shared string indexes with leading zeros",
       "<row><c t=\"s\"><v>00001</v></c><c t=\"s\"><v>0</v></c></row>", "A1 str one; B1 str zero"},
      {"ISO dates: a serial, or no cell",
       "<row><c t=\"d\"><v>2020-01-31</v></c><c t=\"d\"><v>never</v></c>"
       "<c><v>1</v></c></row>",
       "A1 num 43861; C1 num 1"},
      {"addresses that follow the previous cell and row",
       "<row><c><v>1</v></c><c><v>2</v></c></row><row/><row r=\"x\"><c r=\"a1\"><v>3</v></c>"
       "<c r=\"$B$9\"><v>4</v></c><c r=\"BB\"><v>5</v></c><c r=\"A0\"><v>6</v></c></row><row r=\"7\">"
       "<c r=\"C7\"><v>7</v></c><c><v>8</v></c></row>",
       "A1 num 1; B1 num 2; A3 num 3; C7 num 7; D7 num 8; B9 num 4; C9 num 5; D9 num 6"},
      {"cells outside rows and inside unknown elements",
       "<c r=\"D4\"><v>1</v></c><foo><c r=\"A1\"><v>2</v></c></foo><row><bar/><c r=\"B2\"><v>3</v></c></row>",
       "A1 num 2; B2 num 3; D4 num 1"},
      {"a row inside a row, rows with many attributes",
       "<row r=\"1\"><row r=\"3\"><c><v>1</v></c></row><c><v>2</v></c></row>"
       "<row r=\"5\" spans=\"1:2\" x14ac:dyDescent=\"0.25\" ht=\"2\" customHeight=\"1\"><c><v>3</v></c></row>"
       "<row x:r=\"7\" r=\"9\"><c><v>4</v></c></row><row r=\"20\" hidden=\"a>b\"><c><v>5</v></c></row>",
       "A3 num 1; B3 num 2; A5 num 3; A7 num 4; A20 num 5"},
      {"end tags that close nothing are read past",
       "<row><c r=\"A1\"><v>1</w></v></c></row></y><row><c r=\"A2\"><v>2</v></c></row>",
       "A1 num 1; A2 num 2"},
  });
}

TEST(XlsxCellScan, ErrorsNameTheSheetThePartAndTheCell) {
  // Errors in the sheet's XML carry the sheet name and the part path in front; the cell is named
  // only where the message itself ends with it.
  const std::string at = "error: sheet \"S\" (xl/worksheets/sheet1.xml): ";
  // worksheet and sheetData are at depths 1 and 2, so <v> sits at 256 (the limit) under 251 more levels.
  std::string open, close;
  // Inside the 251 levels a row is at depth 254, its cell at 255 and the value at 256. An inline
  // string needs one level more, is at 256 and t at 257, so the case that must pass strips one
  // opening tag (3 characters) and one closing tag (4 characters). One added h element pushes a
  // plain value to 257.
  for (int i = 0; i < 251; ++i) open += "<g>", close += "</g>";
  RunCases({
      {"shared string index not a number", "<row><c r=\"C2\" t=\"s\"><v>1 </v></c></row>",
       at + "Invalid shared string index \"1 \" in cell C2"},
      {"shared string index out of range", "<row><c r=\"B7\" t=\"s\"><v>5</v></c></row>",
       at + "Shared string index 5 out of range (2 strings) in cell B7"},
      {"unclosed value", "<row><c r=\"A1\"><v>1", at + "Unexpected end of file in XML"},
      {"unclosed row", "<row r=\"1\"><c r=\"A1\"><v>1</v></c>", at + "Unexpected end of file in XML"},
      {"element without a name", "<row>< c/></row>", at + "Syntax error in XML: element without a name"},
      {"a value at the nesting limit", open + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + close,
       "A1 num 1"},
      {"a value past it", open + "<h><row r=\"1\"><c r=\"A1\"/><c r=\"B1\"><v>1</v></c></row></h>" + close,
       at + "XML nesting deeper than the limit (MaxXmlDepth = 256 levels)"},
      {"a row past it", open + "<h><i><j><row r=\"1\"/></j></i></h>" + close,
       at + "XML nesting deeper than the limit (MaxXmlDepth = 256 levels)"},
      {"an inline string's text at the nesting limit",
       open.substr(3) + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>" +
           close.substr(4),
       "A1 str x"},
      {"an inline string's text past it",
       open + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>" + close,
       at + "XML nesting deeper than the limit (MaxXmlDepth = 256 levels)"},
  });
}

TEST(XlsxCellScan, InlineStringsOfEveryFormInEveryCellShape) {
  // Each text in a cell of the commonest shape (read straight from the window
  // when its text needs no decoding) and in shapes that only the token states
  // read: all must give the same cell.
  for (const auto& c : kRichTexts) {
    SCOPED_TRACE(c.name);
    // For the entries with empty text this gives "B3 str  s2", with two spaces, as Cells writes
    // it.
    const std::string want = "B3 str " + c.text + " s2";
    // The second shape changes the attribute order and puts a space before the bracket. The third
    // has line breaks around the is element, which must not end up in the text.
    for (const std::string& cell : {"<c r=\"B3\" s=\"2\" t=\"inlineStr\"><is>" + c.body + "</is></c>",
                                    "<c t=\"inlineStr\" r=\"B3\" s=\"2\" ><is>" + c.body + "</is></c>",
                                    "<c r=\"B3\" s=\"2\" t=\"inlineStr\">\n<is>" + c.body + "</is>\n</c>"}) {
      EXPECT_EQ(Cells("<row r=\"3\">" + cell + "</row>"), want) << cell;
    }
  }
}

TEST(XlsxCellScan, InlineStringSheetReadsAsTheSameSheetWithSharedStrings) {
  // One sheet written twice, its strings inline and as shared strings: plain
  // texts that the window reads straight and every rich form, between numbers,
  // across many refills of the read window. The stored cells must agree.
  std::vector<std::string> bodies;
  for (const auto& c : kRichTexts) bodies.push_back(c.body);
  // Together with the 18 rich forms this makes 68 bodies. The index step below relies on 7 having
  // no factor in common with that number.
  for (int i = 0; i < 50; ++i) bodies.push_back("<t>Customer name " + std::to_string(i) + "</t>");
  TXlsxSpec shared, inlined;
  shared.SharedStrings = bodies;
  std::string sharedData, inlineData;
  for (int r = 1; r <= 6000; ++r) {
    const std::string rs = std::to_string(r), row = "<row r=\"" + rs + "\">";
    sharedData += row, inlineData += row;
    for (int c = 0; c < 6; ++c) {
      const std::string ref = std::string(1, char('A' + c)) + rs;
      // Every third cell along a row or column gets format 1, for instance r = 1 with c = 2, so
      // the comparison also covers formats.
      const std::string s = (r + c) % 3 ? "" : " s=\"1\"";
      // Column A holds the same number in both sheets, so strings always alternate with numeric
      // cells.
      if (c == 0) {
        const std::string number = "<c r=\"" + ref + "\"><v>" + rs + ".25</v></c>";
        sharedData += number, inlineData += number;
        continue;
      }
      // Moving down a row advances the index by 7, and since 7 and 68 share no factor, each column
      // meets each body once in 68 rows. With a body count divisible by 7, a column would see only
      // a seventh of them.
      const size_t i = static_cast<size_t>(r * 7 + c) % bodies.size();
      sharedData += "<c r=\"" + ref + "\"" + s + " t=\"s\"><v>" + std::to_string(i) + "</v></c>";
      inlineData += "<c r=\"" + ref + "\"" + s + " t=\"inlineStr\"><is>" + bodies[i] + "</is></c>";
    }
    sharedData += "</row>", inlineData += "</row>";
  }
  for (TXlsxSpec* spec : {&shared, &inlined}) {
    spec->CellXfs = {0, 4};
    spec->Deflate = true;
  }
  // Only this workbook has a string table; the other has to get each text from the cell itself.
  shared.Sheets.push_back({"S", sharedData, "", false});
  inlined.Sheets.push_back({"S", inlineData, "", false});
  const std::string want = Cells(shared), got = Cells(inlined);
  // Two loads that fail with the same message would compare as equal, so a failure is ruled out
  // first. The search from position 0 matches only a text that begins with "error", and the output
  // is cut to 200 characters.
  ASSERT_EQ(want.rfind("error", 0), std::string::npos) << want.substr(0, 200);
  // 36000 cells are joined by 35999 separators. This proves that no cell is missing from both
  // lists at once, even those whose text is empty.
  EXPECT_EQ(std::count(want.begin(), want.end(), ';'), 6000 * 6 - 1);
  EXPECT_EQ(FirstDifference(want, got), "");
}

TEST(XlsxCellScan, ItemsAcrossReadChunksAreReadWhole) {
  // About 3 MB of sheet in forms read straight and token by token, so that
  // items straddle the read window's refills at many offsets; every cell's value
  // follows from its address, and every one is checked.
  auto number = [](int r, int c) { return r * 16 + c; };
  std::string data;
  for (int r = 1; r <= 12000; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\" spans=\"1:9\">";
    for (int c = 0; c < 9; ++c) {
      // number(r, c) is r * 16 + c. With c below 16, no two cells share a number, so a value
      // stored at the wrong address shows up.
      const std::string ref = std::string(1, char('A' + c)) + std::to_string(r),
                        n = std::to_string(number(r, c));
      switch ((r * 7 + c) % 8) {
        case 0:
          data += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((r + c) % 2) + "</v></c>";
          break;
        case 1:
          data += "<c r=\"" + ref + "\" s=\"2\"><v>" + n + ".5</v></c>";
          break;
        case 2:
          data += "<c r=\"" + ref + "\"><f>A1+" + n + "</f><v>" + n + "</v></c>";
          break;
        case 3:
          data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>i" + n + "</t></is></c>";
          break;
        case 4:
          // The run of letters is 0 to 299 long, so cell sizes keep changing and the items do not
          // settle into a fixed pattern against the window. In row 1 this is F1, with 21 letters
          // followed by "21".
          data +=
              "<c r=\"" + ref + "\" t=\"str\"><v>" + std::string(number(r, c) % 300, 'w') + n + "</v></c>";
          break;
        case 5:
          data += "\n  <c r=\"" + ref + "\" t=\"b\">\n<v>" + std::to_string(number(r, c) % 2) + "</v>\n</c>";
          break;
        case 6:
          data += "<c r=\"" + ref + "\" t=\"str\"><v>a&amp;" + n + "</v></c>";
          break;
        default:
          data += "<c r=\"" + ref + "\"><v>" + n + "</v></c>";
      }
    }
    data += "</row>";
  }
  TXlsxSpec spec;
  spec.SharedStrings = {"<t>zero</t>", "<t>one</t>"};
  spec.CellXfs = {0, 14, 4};
  spec.Deflate = true;
  spec.Sheets.push_back({"Big", data, "", false});
  TXLSReadWriteII5 loader;
  loader.LoadFromBytes(BuildXlsx(spec));
  const TXLSWorksheet& ws = loader.Workbook().Sheet(0);
  // Rows count from 0 here, so 12000 rows end at 11999.
  ASSERT_EQ(ws.LastRow(), 11999);
  // With the exact count and a check of each address below, neither a missing cell nor an extra
  // one can go unnoticed.
  ASSERT_EQ(ws.Cells().CellCount(), 12000u * 9);
  for (int r = 1; r <= 12000; ++r)
    for (int c = 0; c < 9; ++c) {
      const std::string n = std::to_string(number(r, c));
      std::string want;
      // Has to mirror the switch that wrote the data. Case 2 is left to the default because a
      // formula cell reads as its cached value, the bare number.
      switch ((r * 7 + c) % 8) {
        case 0:
          want = (r + c) % 2 ? "one" : "zero";
          break;
        case 1:
          want = n + ".5";
          break;
        case 3:
          want = "i" + n;
          break;
        case 4:
          want = std::string(number(r, c) % 300, 'w') + n;
          break;
        case 5:
          want = number(r, c) % 2 ? "TRUE" : "FALSE";
          break;
        case 6:
          want = "a&" + n;
          break;
        default:
          want = n;
      }
      // The XML numbers rows from 1 and the sheet from 0, hence r - 1.
      const std::string got = ws.GetAsString(c, r - 1);
      if (got != want) {
        ADD_FAILURE() << CellAddressText(c, r - 1) << ": expected \"" << want << "\", got \"" << got << "\"";
        // Stops at the first mismatch, since one misplaced item could otherwise report up to
        // 108000 failures.
        return;
      }
    }
}

TEST(XlsxSharedStrings, ItemsOfEveryForm) {
  const auto& cases = kRichTexts;
  std::string sheet = "<row>";
  TXlsxSpec spec;
  for (size_t i = 0; i < std::size(cases); ++i) {
    spec.SharedStrings.push_back(cases[i].body);
    // The cells carry no address, so they follow one another along the first row and item i is
    // found in column i.
    sheet += "<c t=\"s\"><v>" + std::to_string(i) + "</v></c>";
  }
  spec.Sheets.push_back({"S", sheet + "</row>", "", false});
  TXLSReadWriteII5 loader;
  loader.LoadFromBytes(BuildXlsx(spec));
  const TXLSWorksheet& ws = loader.Workbook().Sheet(0);
  // Items are neither merged nor dropped, although three of them have empty text. A cell refers to
  // an item by its position, so losing one would shift all later texts.
  ASSERT_EQ(loader.Workbook().SST().Count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(ws.GetAsString(static_cast<int>(i), 0), cases[i].text);
  }
}

// The sheet is empty and the strings are read from the table itself, so they must be kept even
// though no cell uses them.
TEST(XlsxSharedStrings, PartsOfOtherWriters) {
  struct PartCase {
    const char* name;
    std::string part;
    std::string texts;  // the strings joined by "|", or the error
  };
  // The table is filled from the items that are present: a declared count of 4000000000 with one
  // item gives one string. A self-closing item counts as an empty string and keeps its index,
  // hence "a||b".
  const PartCase cases[] = {
      {"prefixed names",
       "<x:sst xmlns:x=\"urn:x\" uniqueCount=\"2\"><x:si><x:t>a</x:t></x:si><x:si><x:r><x:t>b</x:t></x:r>"
       "<x:r><x:t>c</x:t></x:r></x:si></x:sst>",
       "a|bc"},
      {"sstItem and self-closing items", "<sst><sstItem><t>a</t></sstItem><si/><si><t>b</t></si></sst>",
       "a||b"},
      {"white space, declaration and byte order mark",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sst>\r\n  <si>\r\n <t>a</t>\r\n "
       "</si>\n</sst>",
       "a"},
      {"a huge declared count",
       "<sst count=\"4000000000\" uniqueCount=\"4000000000\"><si><t>a</t></si></sst>", "a"},
      {"end tags that close nothing", "<sst><si><t>a</t></x></si></y><si><t>b</t></si></sst>", "a|b"},
      {"unclosed item", "<sst><si><t>a</t>", "error: Unexpected end of file in XML"},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst/>",
       "error: Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXlsxSpec spec;
    spec.SharedStringsPart = c.part;
    spec.Sheets.push_back({"S", "", "", false});
    TXLSReadWriteII5 loader;
    std::string got;
    try {
      loader.LoadFromBytes(BuildXlsx(spec));
      const TXc12DataSST& sst = loader.Workbook().SST();
      // The separator goes before each string except the first, so empty strings stay visible in
      // the result.
      for (uint32_t i = 0; i < sst.Count(); ++i) got += (i ? "|" : "") + std::string(sst.Text(i));
    } catch (const Exception& e) {
      // These messages are expected without the sheet name and part path that errors in a
      // worksheet carry.
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.texts);
  }
}

}  // namespace
}  // namespace qm
