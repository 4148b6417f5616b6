/*
 * Builds workbooks of typed cells in memory as .xlsx or .xls bytes and runs the program on
 * sessions that load them. Both writers join header and rows into one grid and walk it row by row:
 * a number cell gets its number format id from a TFormats, and the id is mapped to a cell format
 * that is added when first met. The custom formats can be listed only after that walk, when the
 * ids have been handed out. TypedSession refers to the sheet by the name "Data" that both writers
 * give it.
 */
#include "TypedBook.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/AppFixtures.h"
#include "source/workbook/XlsxBuilder.h"
#include "source/workbook/xls_writer.h"

namespace qm::test {

TCellSpec Num(double v, std::string format) {
  TCellSpec c;
  c.Kind = TCellSpec::TKind::Number;
  c.Number = v;
  c.Format = std::move(format);
  return c;
}
TCellSpec Txt(std::string text) {
  TCellSpec c;
  c.Kind = TCellSpec::TKind::Text;
  c.Text = std::move(text);
  return c;
}
TCellSpec Bool(bool v) {
  TCellSpec c;
  c.Kind = TCellSpec::TKind::Boolean;
  c.Boolean = v;
  return c;
}
TCellSpec Err(std::string text) {
  TCellSpec c;
  c.Kind = TCellSpec::TKind::Error;
  c.Text = std::move(text);
  return c;
}

namespace {

// Escapes in one pass into a new string, so the ampersand of an entity just added is not escaped
// again. Other characters pass unchanged, which lets a test put an escape such as _x0000_ into a
// cell.
std::string Xml(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// Turns indexes from 0 into a cell reference: column 1, row 2 gives B3. The column is a single
// letter, so col must stay below 26.
std::string Ref(size_t col, size_t row) {
  return std::string(1, char('A' + col)) + std::to_string(row + 1);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// the file holds the exact value. It adds no terminating NUL; r.ptr marks the end.
std::string DoubleText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The number format id of a format text: built-in ids as given ("id:14"), others from 164 on.
class TFormats {
 public:
  int IdOf(const std::string& format) {
    if (format.empty()) return 0;
    if (format.starts_with("id:")) return std::stoi(format.substr(3));
    // The size is taken before the insertion, so the first custom format gets 164 and the second
    // 165. A format seen before keeps its id, since emplace leaves an existing entry alone.
    auto [it, added] = FIds.emplace(format, 164 + static_cast<int>(FIds.size()));
    if (added) FOrder.push_back(format);
    return it->second;
  }
  const std::vector<std::string>& Custom() const { return FOrder; }
  // The format must have gone through IdOf first, because at() throws for an unknown one.
  int CustomId(const std::string& format) const { return FIds.at(format); }

 private:
  std::map<std::string, int> FIds;
  std::vector<std::string> FOrder;
};

// Cells of the header and the rows, as one grid.
std::vector<std::vector<TCellSpec>> Grid(const TBookSpec& book) {
  // The header becomes grid row 0, so the first entry of Rows lands in row 2 as the sheet numbers
  // its rows.
  std::vector<std::vector<TCellSpec>> grid;
  std::vector<TCellSpec> header;
  for (const std::string& h : book.Header) header.push_back(Txt(h));
  grid.push_back(header);
  for (const auto& row : book.Rows) grid.push_back(row);
  return grid;
}

// An .xls cell stores an error as a code byte, not as text. Any text not listed here ends up as
// #N/A.
uint8_t ErrorCode(const std::string& text) {
  if (text == "#NULL!") return 0x00;
  if (text == "#DIV/0!") return 0x07;
  if (text == "#VALUE!") return 0x0F;
  if (text == "#REF!") return 0x17;
  if (text == "#NAME?") return 0x1D;
  if (text == "#NUM!") return 0x24;
  return 0x2A;  // #N/A
}

}  // namespace

std::string XlsxBytes(const TBookSpec& book) {
  TFormats formats;
  TXlsxSpec spec;
  spec.Date1904 = book.Date1904;
  std::map<int, int> xfOfFormat = {{0, 0}};  // number format id -> cell format
  std::string data;
  const auto grid = Grid(book);
  for (size_t r = 0; r < grid.size(); ++r) {
    data += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (size_t c = 0; c < grid[r].size(); ++c) {
      const TCellSpec& cell = grid[r][c];
      const std::string ref = Ref(c, r);
      switch (cell.Kind) {
        // An empty cell is left out altogether; later cells keep their place because each carries
        // its own reference.
        case TCellSpec::TKind::Empty:
          break;
        case TCellSpec::TKind::Number: {
          const int id = formats.IdOf(cell.Format);
          if (!xfOfFormat.count(id)) {
            xfOfFormat[id] = static_cast<int>(spec.CellXfs.size());
            spec.CellXfs.push_back(id);
          }
          data += "<c r=\"" + ref + "\" s=\"" + std::to_string(xfOfFormat[id]) + "\"><v>" +
                  DoubleText(cell.Number) + "</v></c>";
          break;
        }
        case TCellSpec::TKind::Text:
          data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + Xml(cell.Text) + "</t></is></c>";
          break;
        case TCellSpec::TKind::Boolean:
          data += "<c r=\"" + ref + "\" t=\"b\"><v>" + (cell.Boolean ? "1" : "0") + "</v></c>";
          break;
        case TCellSpec::TKind::Error:
          data += "<c r=\"" + ref + "\" t=\"e\"><v>" + Xml(cell.Text) + "</v></c>";
          break;
      }
    }
    data += "</row>";
  }
  for (const std::string& f : formats.Custom()) spec.NumFmts.emplace_back(formats.CustomId(f), Xml(f));
  spec.Sheets.push_back({"Data", data, "", false});
  return BuildXlsx(spec);
}

std::string XlsBytes(const TBookSpec& book) {
  TFormats formats;
  std::vector<std::string> xfs = DefaultXfs();  // cell formats 0..15 are General
  std::map<int, uint16_t> xfOfFormat = {{0, 0}};
  std::vector<std::string> strings;
  std::vector<std::string> cells;
  const auto grid = Grid(book);
  for (size_t r = 0; r < grid.size(); ++r) {
    for (size_t c = 0; c < grid[r].size(); ++c) {
      const TCellSpec& cell = grid[r][c];
      const auto row = static_cast<uint16_t>(r), col = static_cast<uint16_t>(c);
      switch (cell.Kind) {
        case TCellSpec::TKind::Empty:
          break;
        case TCellSpec::TKind::Number: {
          const int id = formats.IdOf(cell.Format);
          if (!xfOfFormat.count(id)) {
            xfOfFormat[id] = static_cast<uint16_t>(xfs.size());
            xfs.push_back(XfRec(static_cast<uint16_t>(id)));
          }
          cells.push_back(NumberRec(row, col, xfOfFormat[id], cell.Number));
          break;
        }
        case TCellSpec::TKind::Text:
          // The cell refers to its text by index, and equal texts are not shared: with a header of
          // two names, the first text in the rows gets index 2.
          cells.push_back(LabelSstRec(row, col, 0, static_cast<uint32_t>(strings.size())));
          strings.push_back(cell.Text);
          break;
        case TCellSpec::TKind::Boolean:
          cells.push_back(BoolErrRec(row, col, 0, cell.Boolean ? 1 : 0, false));
          break;
        case TCellSpec::TKind::Error:
          cells.push_back(BoolErrRec(row, col, 0, ErrorCode(cell.Text), true));
          break;
      }
    }
  }
  std::vector<std::string> globals;
  if (book.Date1904) globals.push_back(Rec(0x0022, U16(1)));  // DATEMODE
  for (const std::string& f : formats.Custom()) {
    std::u16string wide(f.begin(), f.end());  // the test formats are ASCII
    globals.push_back(Rec(0x041E, U16(static_cast<uint16_t>(formats.CustomId(f))) + Str16(wide)));  // FORMAT
  }
  globals.insert(globals.end(), xfs.begin(), xfs.end());
  globals.push_back(SstRec(strings));
  return CompoundFile({{"Workbook", Biff8Stream(globals, {{"Data", 0, 0, 0x0010, cells}})}});
}

std::string TypedSession(const TTempDir& dir, const std::string& name, const std::string& book,
                         const std::string& table, const std::string& destFields) {
  return dir.Write(
      name, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
                "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table + "\r\nDestFields=" + destFields +
                "\r\nErrorsToAllow=0\r\n");
}

// The folder is set in the environment of the test process before the program starts, and stays
// set afterwards until the next call replaces it.
int RunSession(const std::string& session, const std::string& logFile, const std::string& configHome) {
  const TTestDbConfig c = TestDbConfig();
  ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  return RunProgram(QuillmetPath(), {"session=" + session, "logfile=" + logFile, "oracle_username=" + c.User,
                                     "oracle_password=" + c.Password, "oracle_database=" + c.Server});
}

// A missing file counts as no rows. A header and one row count -1 + 2 = 1; an empty file would
// give -1 and is raised to 0.
int BadFileRows(const std::string& path) {
  if (!std::filesystem::exists(path)) return 0;
  int rows = -1;  // the header line
  for (const std::string& line : SplitString(ReadFileBytes(path), '\n'))
    if (!Trim(line).empty()) ++rows;
  return std::max(rows, 0);
}

}  // namespace qm::test
