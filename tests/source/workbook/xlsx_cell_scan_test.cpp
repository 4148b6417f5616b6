// The worksheet cells read straight from the bytes must give the very model the
// general XML events give: every sheet is loaded both ways and compared cell by
// cell (kind, format, value bits, text), or both loads must fail alike.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "XlsxBuilder.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace qm {
namespace {

using test::BuildXlsx;
using test::TXlsxSpec;

// Every stored cell of every sheet, one line each, or the load's error.
std::string ModelText(const std::string& bytes, bool rawScan) {
  TXLSReadWriteII5 loader;
  loader.SetRawCellScan(rawScan);
  try {
    loader.LoadFromBytes(bytes, ".xlsx");
  } catch (const Exception& e) {
    return std::string("error: ") + e.what();
  }
  std::ostringstream out;
  const TWorkbook& wb = loader.Workbook();
  out << "warnings " << loader.WarningCount() << "\n";
  for (int s = 0; s < wb.SheetCount(); ++s) {
    const TXLSWorksheet& ws = wb.Sheet(s);
    out << "# " << ws.Name() << " " << ws.LastRow() << " " << ws.LastCol() << "\n";
    ws.Cells().ForEach([&](int col, int row, const TXLSCellValue& v) {
      uint64_t bits;
      std::memcpy(&bits, &v.Number, sizeof bits);
      out << col << "," << row << " k" << int(v.Kind) << " xf" << v.XF << " n" << bits << " b" << v.Boolean
          << " e" << int(v.Error) << " [" << v.Text << "]\n";
    });
  }
  return out.str();
}

::testing::AssertionResult SameBothWays(const std::string& bytes) {
  std::string raw = ModelText(bytes, true), events = ModelText(bytes, false);
  if (raw == events) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "read straight:\n" << raw << "through events:\n" << events;
}

TEST(XlsxCellScan, PlainAndUnusualFormsGiveTheSameModelBothWays) {
  struct Case {
    const char* name;
    std::string sheetData;
  };
  const std::string longText(100000, 'x');  // longer than an item read straight
  const Case cases[] = {
      {"plain cells",
       "<row r=\"1\" spans=\"1:6\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>-12.50</v></c>"
       "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c><c r=\"E1\" s=\"2\"/>"
       "<c r=\"F1\" t=\"str\"><v>text</v></c></row>"},
      {"prefixed names",
       "<x:row r=\"2\"><x:c r=\"A2\" x:s=\"1\"><x:v>1</x:v></x:c><x:c><x:f>A1</x:f><x:v>2</x:v>"
       "</x:c></x:row>"},
      {"white space", "<row r=\"1\">\n  <c r=\"A1\" >\n    <v> 7 </v>\n  </c>\n\t<c\tr='B1'\n/>\n</row >\n"},
      {"attribute order, quotes, duplicates",
       "<row><c t='n' s='1' r='B2'><v>3</v></c><c r=\"A1\" r=\"C1\"><v>4</v></c>"
       "<c x:r=\"E5\" r=\"A1\"><v>5</v></c><c r = \"F5\"><v>6</v></c></row>"},
      {"empty and self-closing values",
       "<row><c r=\"A1\"><v/></c><c r=\"B1\" t=\"str\"><v></v></c><c r=\"C1\"><v></v>"
       "</c><c r=\"D1\" t=\"str\"><v/></c><c r=\"E1\"></c></row>"},
      {"references and CDATA in values",
       "<row><c r=\"A1\"><v>1&#48;</v></c><c r=\"B1\" t=\"str\"><v>a &amp; b</v></c>"
       "<c r=\"C1\"><v><![CDATA[5]]></v></c><c r=\"D1\" t=\"str\"><v>x<![CDATA[<y>]]>"
       "</v></c></row>"},
      {"comments and instructions between cells",
       "<row><!-- a --><c r=\"A1\"><v>1</v></c><?pi x?><c r=\"B1\"><!--b-->"
       "<v>2</v></c></row><!-- c -->"},
      {"formulas",
       "<row><c r=\"A1\"><f>SUM(B1:B2)</f><v>3</v></c><c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
       "<c r=\"C1\" t=\"b\"><f>A1&lt;2</f><v>0</v></c><c r=\"D1\" t=\"str\"><f>\"a\"</f><v></v></c>"
       "<c r=\"E1\"><f>NOW()</f></c><c r=\"F1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
       "<c r=\"G1\"><v>5</v><f>X</f></c></row>"},
      {"two values, unknown children, inline strings",
       "<row><c r=\"A1\"><v>1</v><v>2</v></c><c r=\"B1\"><extLst/>"
       "<v>3</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>in</t></is></c>"
       "<c r=\"D1\"><is><r><t>rich</t></r></is></c></row>"},
      {"rows and addresses that follow the previous",
       "<row><c><v>1</v></c><c><v>2</v></c></row><row/><row r=\"x\">"
       "<c r=\"a1\"><v>3</v></c><c r=\"$B$9\"><v>4</v></c><c r=\"XFE1\">"
       "<v>5</v></c><c r=\"A0\"><v>6</v></c><c r=\"A1048577\"><v>7</v>"
       "</c><c r=\"XFD1048576\"><v>8</v></c></row><row r=\"4\"/>"},
      {"cells outside rows and inside other elements",
       "<c r=\"D4\"><v>1</v></c><foo><c r=\"A1\"><v>2</v></c></foo>"
       "<row><bar/><c r=\"B2\"><v>3</v></c></row>"},
      {"number texts",
       "<row><c><v>1e3</v></c><c><v>+5</v></c><c><v> 6</v></c><c><v>-0</v></c><c><v>0.1</v></c>"
       "<c><v>123456789012345678</v></c><c><v>1.</v></c><c><v>.5</v></c><c><v>0x10</v></c>"
       "<c><v>0.30000000000000004</v></c><c><v>999999999999999.9</v></c><c><v>-</v></c>"
       "<c><v>1.5.2</v></c><c><v>00012</v></c><c t=\"zz\"><v>odd type</v></c></row>"},
      {"number texts of every length in addressed cells",
       [] {
         // Digits are read eight at a time: runs of 1 to 20 digits, before and after a point.
         std::string row = "<row r=\"3\">";
         const std::string digits = "98765432109876543210";
         int col = 0;
         auto cell = [&](const std::string& v, const char* type) {
           row += "<c r=\"" + std::string(1, char('A' + col / 26)) + char('A' + col % 26) + "3\"" + type +
                  "><v>" + v + "</v></c>";
           ++col;
         };
         for (size_t n = 1; n <= digits.size(); ++n) {
           cell(digits.substr(0, n), "");
           cell("-" + digits.substr(digits.size() - n), "");
           cell("1." + digits.substr(0, n), "");
           cell(digits.substr(0, n) + ".5", "");
           cell(std::string(n % 11, '0') + "1", " t=\"s\"");  // index 1 written with 1 to 11 digits
         }
         return row + "</row>";
       }()},
      {"shared string indexes", "<row><c t=\"s\"><v>00001</v></c><c t=\"s\"><v>0</v></c></row>"},
      {"shared string index with a space", "<row><c t=\"s\"><v>1 </v></c></row>"},
      {"shared string index too large", "<row><c t=\"s\"><v>99999999999</v></c></row>"},
      {"error texts", "<row><c t=\"e\"><v>#REF!</v></c><c t=\"e\"><v>#NOPE</v></c><c t=\"e\"><v/></c></row>"},
      {"boolean texts",
       "<row><c t=\"b\"><v>TRUE</v></c><c t=\"b\"><v>t</v></c><c t=\"b\"><v>no</v></c></row>"},
      {"dates", "<row><c t=\"d\"><v>2020-01-01</v></c></row>"},
      {"a date formula", "<row><c t=\"d\"><f>NOW()</f><v>2020-01-01</v></c></row>"},
      {"long value", "<row><c r=\"A1\" t=\"str\"><v>" + longText + "</v></c><c r=\"B1\"><v>2</v></c></row>"},
      {"unclosed cell", "<row><c r=\"A1\"><v>1</v>"},
      {"unclosed value", "<row><c r=\"A1\"><v>1"},
      {"mismatched end tags",
       "<row><c r=\"A1\"><v>1</w></v></c></row><row><c r=\"A2\"><v>2</v></x></c></row></y>"},
      {"quotes inside attribute names",
       "<row r=\"1\"><c r=\"A1\" s=\"1\"\"t=\"s\"><v>0</v></c><c r=\"B1\"><v>2</v></c>"
       "</row><row a'b=\"1\"><c r=\"A2\"><v>3</v></c></row><row r=\"3\">"
       "<c r=\"A3\" x'=\"1\"><v>4</v></c></row>"},
      {"odd tag shapes", "<row><c r=\"A1\"/ ><c r=\"B1\" / ><c/><c r=\"C1\" s=\"1\" t/></row>"},
      {"many attributes", "<row><c r=\"A1\" " +
                              [] {
                                std::string a;
                                for (int i = 0; i < 100; ++i) a += "a" + std::to_string(i) + "=\"1\" ";
                                return a;
                              }() +
                              "s=\"1\"><v>1</v></c></row>"},
      {"nested rows", "<row r=\"1\"><row r=\"3\"><c><v>1</v></c></row><c><v>2</v></c></row>"},
      {"row attributes",
       "<row r=\"5\" spans=\"1:2\" x14ac:dyDescent=\"0.25\"><c><v>1</v></c></row>"
       "<row x:r=\"7\" r=\"9\"><c><v>2</v></c></row><row  r=\"11\" ><c><v>3</v></c></row>"
       "<row r='13' ht=\"2\"><c><v>4</v></c></row><row spans=\"1:1\"/><row ht=\"1\"><c><v>5</v></c></row>"
       "<row r=\"20\" hidden=\"a>b\"><c><v>6</v></c></row>"},
      {"row numbers",
       "<row r=\"12abc\"><c><v>1</v></c></row><row r=\" 15\"><c><v>2</v></c></row><row r=\"0\">"
       "<c><v>3</v></c></row><row r=\"1048577\"><c><v>4</v></c></row><row r=\"99999999999\">"
       "<c><v>5</v></c></row><row r=\"\"><c><v>6</v></c></row><row r=\"1048576\"><c><v>7</v></c></row>"},
      {"rows with attributes nested and unclosed",
       "<row r=\"1\" ht=\"2\"><row r=\"3\" ht=\"1\"><c><v>1</v></c></row>"
       "<c><v>2</v></c></row><row r=\"4\" ht=\"1\"><c><v>3</v></c>"},
      {"a row left open before the end of the sheet data",
       "<row r=\"1\" ht=\"2\"><c><v>1</v></c></sheetData><x/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXlsxSpec spec;
    spec.SharedStrings = {"<t>zero</t>", "<t>one</t>"};
    spec.CellXfs = {0, 14, 4};
    spec.Sheets.push_back({"S", c.sheetData, "", false});
    EXPECT_TRUE(SameBothWays(BuildXlsx(spec)));
  }
}

TEST(XlsxCellScan, RowsAndCellsAtTheNestingLimitGiveTheSameResultBothWays) {
  // Rows read straight are told to the XML reader late: the nesting limit must
  // still be met at the same element both ways.
  for (int extra = 248; extra <= 254; ++extra) {
    SCOPED_TRACE(extra);
    std::string open, close;
    for (int i = 0; i < extra; ++i) open += "<g>", close = "</g>" + close;
    TXlsxSpec spec;
    spec.SharedStrings = {"<t>zero</t>"};
    spec.Sheets.push_back(
        {"S",
         open +
             "<row r=\"1\" ht=\"2\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>X</f><v>2</v></c>"
             "</row><row r=\"2\" ht=\"2\"/>" +
             close,
         "", false});
    const std::string bytes = BuildXlsx(spec);
    EXPECT_TRUE(SameBothWays(bytes));
    // The value elements sit at depth extra + 5, against a limit of 256.
    EXPECT_EQ(ModelText(bytes, true).find("XML nesting deeper") != std::string::npos, extra + 5 > 256);
  }
}

TEST(XlsxCellScan, ItemsAcrossReadChunksGiveTheSameModelBothWays) {
  // About 3 MB of sheet in varied forms, so that items straddle the reader's
  // chunks at many different offsets.
  std::string data;
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) & 0xFFFF; };
  for (int r = 1; r <= 12000; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\" spans=\"1:9\">";
    for (int c = 0; c < 9; ++c) {
      std::string ref = std::string(1, char('A' + c)) + std::to_string(r);
      switch (next() % 9) {
        case 0:
          data += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(next() % 2) + "</v></c>";
          break;
        case 1:
          data += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(next()) + "." +
                  std::to_string(next() % 97) + "</v></c>";
          break;
        case 2:
          data += "<c r=\"" + ref + "\"><f>A1+" + std::to_string(next()) + "</f><v>" +
                  std::to_string(next()) + "</v></c>";
          break;
        case 3:
          data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>i" + std::to_string(next()) + "</t></is></c>";
          break;
        case 4:
          data += "<c r=\"" + ref + "\" t=\"str\"><v>" + std::string(next() % 300, 'w') + "</v></c>";
          break;
        case 5:
          data += "<c r=\"" + ref + "\" s=\"1\"/>";
          break;
        case 6:
          data += "\n  <c r=\"" + ref + "\" t=\"b\">\n<v>" + std::to_string(next() % 2) + "</v>\n</c>";
          break;
        case 7:
          data += "<c r=\"" + ref + "\" t=\"str\"><v>a&amp;" + std::to_string(next()) + "</v></c>";
          break;
        default:
          break;
      }
    }
    data += "</row>";
  }
  TXlsxSpec spec;
  spec.SharedStrings = {"<t>zero</t>", "<t>one</t>"};
  spec.CellXfs = {0, 14, 4};
  spec.Deflate = true;
  spec.Sheets.push_back({"Big", data, "", false});
  spec.Sheets.push_back({"Small", "<row><c><v>1</v></c></row>", "", false});
  std::string bytes = BuildXlsx(spec);
  EXPECT_TRUE(SameBothWays(bytes));
  TXLSReadWriteII5 loader;
  loader.LoadFromBytes(bytes);
  EXPECT_EQ(loader.Workbook().Sheet(0).LastRow(), 11999);
}

}  // namespace
}  // namespace qm
