#include "source/workbook/UXLSReadXLSX.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/UDateTimeUtils.h"
#include "common/UExcelDate.h"
#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXLSReadXLSB.h"
#include "source/workbook/UXlsxLimits.h"
#include "source/workbook/UXmlReader.h"
#include "source/workbook/UZipReader.h"

namespace qm {

namespace {

using TEvent = TXmlReader::TEvent;

// Last segment of a relationship type URI ("…/relationships/worksheet" -> "worksheet").
std::string_view TypeName(std::string_view type) {
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// A relationship target resolved against the folder of its source part.
std::string ResolveTarget(const std::string& sourceFolder, std::string_view target) {
  std::string path =
      !target.empty() && target[0] == '/'
          ? std::string(target.substr(1))
          : (sourceFolder.empty() ? std::string(target) : sourceFolder + "/" + std::string(target));
  std::vector<std::string> parts;
  for (const auto& seg : SplitString(path, '/')) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  return JoinStrings(parts, "/");
}

bool IsTrue(std::string_view v) {
  return v == "1" || SameText(v, "true");
}

// Characters that XML can not carry are written "_xHHHH_" in cell texts
// ("_x000D_" for CR); "_x005F_" escapes an underscore that would start one.
void DecodeOoxmlEscapes(std::string& text);

// A value text with its escapes decoded (into scratch when it has any): the
// texts of `str` cells are escaped as shared strings are.
std::string_view Unescaped(std::string_view v, std::string& scratch) {
  if (v.find("_x") == std::string_view::npos) return v;
  scratch.assign(v);
  DecodeOoxmlEscapes(scratch);
  return scratch;
}

void DecodeOoxmlEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      uint32_t cp = 0;
      auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, cp, 16);
      if (r.ec == std::errc() && r.ptr == text.data() + i + 6) {
        AppendUtf8(out, static_cast<char32_t>(cp));
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  text.swap(out);
}

// Reads the texts of a `si` or `is` element: its own `t`, or the `t` of each
// run, in order; phonetic runs are left out.
void ReadRichText(TXmlReader& xml, std::string& out) {
  out.clear();
  int depth = xml.Depth();
  int inT = 0;
  for (;;) {
    TEvent e = xml.Next();
    if (e == TEvent::EndOfDocument) return;
    if (e == TEvent::StartElement) {
      if (xml.Name() == "rPh") {
        xml.SkipElement();
        continue;
      }
      if (xml.Name() == "t") inT = xml.Depth();
    } else if (e == TEvent::EndElement) {
      if (xml.Depth() < depth) {
        DecodeOoxmlEscapes(out);
        return;
      }
      if (inT && xml.Depth() < inT) inT = 0;
    } else if (e == TEvent::Text && inT) {
      out += xml.Text();
    }
  }
}

// Position on the root element of a part; false for a part without one.
bool EnterRoot(TXmlReader& xml) {
  for (;;) {
    TEvent e = xml.Next();
    if (e == TEvent::StartElement) return true;
    if (e == TEvent::EndOfDocument) return false;
  }
}

uint32_t ParseU32(std::string_view s, uint32_t def = 0) {
  uint32_t v = def;
  while (!s.empty() && (s.front() == ' ')) s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : def;
}

}  // namespace

bool ParseCellRef(std::string_view ref, int& col, int& row) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  int64_t c = 0;
  size_t letters = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && letters < 4) {
    c = c * 26 + (ref[i] - 'A' + 1);
    ++i, ++letters;
  }
  if (letters == 0) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  int64_t r = 0;
  size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 8) {
    r = r * 10 + (ref[i] - '0');
    ++i, ++digits;
  }
  if (digits == 0 || i != ref.size() || r < 1 || r > XLSMaxRow + 1 || c > XLSMaxColumn + 1) return false;
  col = static_cast<int>(c - 1);
  row = static_cast<int>(r - 1);
  return true;
}

// ---------------------------------------------------------------------------
// Package and relationships

std::vector<TXLSReadXLSX::TRelationship> TXLSReadXLSX::ReadRelationships(const std::string& partName) {
  std::vector<TRelationship> rels;
  std::string relsName = partName.empty() ? "_rels/.rels" : [&] {
    std::string folder = FolderOf(partName);
    std::string file = partName.substr(folder.empty() ? 0 : folder.size() + 1);
    return (folder.empty() ? "" : folder + "/") + "_rels/" + file + ".rels";
  }();
  const TZipEntry* entry = FZip.Find(relsName);
  if (!entry) return rels;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string folder = FolderOf(partName), value;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement || xml.Name() != "Relationship") continue;
    if (xml.Attribute("TargetMode", value) && SameText(value, "External")) continue;
    TRelationship r;
    xml.Attribute("Id", r.Id);
    xml.Attribute("Type", r.Type);
    xml.Attribute("Target", value);
    r.Target = ResolveTarget(folder, value);
    rels.push_back(std::move(r));
  }
  FWarnings += xml.WarningCount();
  return rels;
}

void TXLSReadXLSX::Read() {
  // Content types are not needed for reading values; the relationships are.
  std::vector<TRelationship> packageRels = ReadRelationships("");
  std::string workbookPart;
  int found = 0;
  for (const auto& r : packageRels)
    if (TypeName(r.Type) == "officeDocument") {
      workbookPart = r.Target;
      ++found;
    }
  if (found == 0) throw Exception("Can not find workbook in OPC");
  if (found > 1) throw Exception("More than one workbook in OPC");
  if (!FZip.Find(workbookPart)) throw Exception("Can not find workbook in OPC");

  std::vector<TRelationship> bookRels = ReadRelationships(workbookPart);
  // A binary workbook (.xlsb) has the same package and relationships; its parts are records.
  if (EndsText(".bin", workbookPart)) {
    TXLSReadXLSB binary(FZip, FWorkbook);
    ReadParts(binary, workbookPart, bookRels);
  } else {
    ReadParts(*this, workbookPart, bookRels);
  }
}

// The walk both package readers share: styles, shared strings, the workbook part's
// sheet list, then each worksheet part (chart sheets have no cells). The part reader
// decodes each part in its own format.
template <class PartReader>
void TXLSReadXLSX::ReadParts(PartReader& reader, const std::string& workbookPart,
                             const std::vector<TRelationship>& bookRels) {
  for (const auto& r : bookRels)
    if (TypeName(r.Type) == "styles") {
      reader.ReadStyles(r.Target);
      break;
    }
  for (const auto& r : bookRels)
    if (TypeName(r.Type) == "sharedStrings") {
      reader.ReadSharedStrings(r.Target);
      break;
    }
  std::vector<std::string> sheetRelIds;
  reader.ReadWorkbookPart(workbookPart, sheetRelIds);
  if (FWorkbook.SheetCount() == 0)
    throw Exception("The workbook part \"" + workbookPart + "\" lists no sheets");
  for (int i = 0; i < FWorkbook.SheetCount(); ++i) {
    const TRelationship* rel = nullptr;
    for (const auto& r : bookRels)
      if (r.Id == sheetRelIds[i]) rel = &r;
    if (rel && TypeName(rel->Type) == "chartsheet") {
      FWorkbook.Sheet(i).SetKind(TXLSSheetKind::ChartSheet);  // no cells
      continue;
    }
    if (!rel || !FZip.Find(rel->Target)) throw Exception("Can not find worksheet in OPC");
    try {
      reader.ReadWorksheet(rel->Target, FWorkbook.Sheet(i).Cells());
    } catch (const std::exception& e) {
      // Say where: the sheet as the workbook names it, and its part.
      throw Exception("sheet \"" + FWorkbook.Sheet(i).Name() + "\" (" + rel->Target + "): " + e.what());
    }
  }
}

// ---------------------------------------------------------------------------
// Styles, shared strings, workbook

void TXLSReadXLSX::ReadStyles(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string value, code;
  bool inCellXfs = false;
  int cellXfsDepth = 0;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e == TEvent::EndElement) {
      if (inCellXfs && xml.Depth() < cellXfsDepth) inCellXfs = false;
      continue;
    }
    if (e != TEvent::StartElement) continue;
    std::string_view name = xml.Name();
    if (name == "numFmt") {
      if (xml.Attribute("numFmtId", value) && xml.Attribute("formatCode", code))
        FWorkbook.SetNumberFormat(ParseU32(value), code);
    } else if (name == "cellXfs") {
      inCellXfs = true;
      cellXfsDepth = xml.Depth();
    } else if (name == "xf" && inCellXfs && xml.Depth() == cellXfsDepth + 1) {
      if (FWorkbook.CellFormatCount() >= xlsxlimits::MaxCellFormats)
        throw Exception("More cell formats than the limit (MaxCellFormats = " +
                        IntToStr(xlsxlimits::MaxCellFormats) + ")");
      std::string_view id;
      FWorkbook.AddCellFormat(xml.RawAttribute("numFmtId", id) ? ParseU32(id) : 0);
    }
  }
  FWarnings += xml.WarningCount();
}

void TXLSReadXLSX::ReadSharedStrings(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string text;
  TXc12DataSST& sst = FWorkbook.SST();
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement) continue;
    if (xml.Name() == "sst") {
      std::string_view n;
      // The declared count only reserves what the part can plausibly hold.
      if (xml.RawAttribute("uniqueCount", n)) sst.Reserve(std::min<uint32_t>(ParseU32(n), 1u << 20));
    } else if (xml.Name() == "si" || xml.Name() == "sstItem") {  // sstItem: packages of Excel 2007's beta
      ReadRichText(xml, text);
      if (sst.TextBytes() + text.size() > xlsxlimits::MaxStringBytes)
        throw Exception("The shared strings exceed the limit (MaxStringBytes = " +
                        IntToStr(xlsxlimits::MaxStringBytes) + " bytes)");
      sst.Add(text);
    }
  }
  FWarnings += xml.WarningCount();
}

void TXLSReadXLSX::ReadWorkbookPart(const std::string& partName, std::vector<std::string>& sheetRelIds) {
  auto src = FZip.Open(*FZip.Find(partName));
  TXmlReader xml(*src);
  if (!EnterRoot(xml) || xml.Name() != "workbook")
    throw Exception("The workbook part \"" + partName + "\" is not a SpreadsheetML workbook");
  std::string name, state, id, value;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement) continue;
    if (xml.Name() == "workbookPr") {
      if (xml.Attribute("date1904", value)) FWorkbook.SetDate1904(IsTrue(value));
    } else if (xml.Name() == "sheet") {
      if (static_cast<size_t>(FWorkbook.SheetCount()) >= xlsxlimits::MaxSheets)
        throw Exception(
            "More sheets than the limit (MaxSheets = " + IntToStr(int64_t(xlsxlimits::MaxSheets)) + ")");
      xml.Attribute("name", name);
      TXLSSheetState st = TXLSSheetState::Visible;
      if (xml.Attribute("state", state))
        st = state == "hidden"       ? TXLSSheetState::Hidden
             : state == "veryHidden" ? TXLSSheetState::VeryHidden
                                     : TXLSSheetState::Visible;
      id.clear();
      xml.Attribute("id", id);  // r:id
      // A sheet entry without a relationship id has no part at all (what is left of
      // a deleted macro module, for one): there is nothing to list or read.
      if (id.empty()) continue;
      FWorkbook.AddSheet(name, TXLSSheetKind::Worksheet, st);
      sheetRelIds.push_back(id);
    }
  }
  FWarnings += xml.WarningCount();
}

// ---------------------------------------------------------------------------
// Worksheet walk
//
// The cells of a worksheet are most of a package's bytes, and nearly all of
// them have one of a few plain forms: <row r=".."> ... </row>, <c r=".." s=".."
// t=".."/> and <c ...><f>..</f><v>..</v></c>. The walk reads those forms
// straight from the reader's buffer (TCellScan) and leaves everything else
// (inline strings, references in a value, comments, CDATA, unknown children,
// an element that does not fit the buffer) to the general XML events, one item
// at a time. Both ways end in StoreCell, so a cell is stored the same whichever
// way it was read.

namespace {

// Cell types of the `t` attribute, in the order of their ordinals.
enum class TCellT { b, d, n, e, s, str, inlineStr, Unknown };

TCellT CellTypeOf(std::string_view t) {
  if (t.empty() || t == "n") return TCellT::n;
  if (t == "s") return TCellT::s;
  if (t == "str") return TCellT::str;
  if (t == "b") return TCellT::b;
  if (t == "inlineStr") return TCellT::inlineStr;
  if (t == "e") return TCellT::e;
  if (t == "d") return TCellT::d;
  return TCellT::Unknown;
}

// Name comparison without a library call: the worksheet walk compares every tag.
template <size_t N>
bool Is(std::string_view name, const char (&lit)[N]) {
  if (name.size() != N - 1) return false;
  for (size_t i = 0; i < N - 1; ++i)
    if (name[i] != lit[i]) return false;
  return true;
}

bool IsDigit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

constexpr double Pow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The leading decimal digits of the 8 bytes at p, at most 8 of them: their
// count, with their value in `value`. Reads 8 bytes (the caller makes sure they
// are readable); on big-endian machines it reads byte by byte.
inline int LeadingDigits8(const char* p, uint64_t& value) {
  if constexpr (std::endian::native != std::endian::little) {
    int n = 0;
    value = 0;
    for (; n < 8 && IsDigit(p[n]); ++n) value = value * 10 + static_cast<uint64_t>(p[n] - '0');
    return n;
  }
  uint64_t x;
  std::memcpy(&x, p, 8);
  // A byte is a digit when its high nibble is 3, before and after adding 6. A
  // carry out of a byte only reaches bytes after the first non-digit.
  constexpr uint64_t High = 0xF0F0F0F0F0F0F0F0, Threes = 0x3030303030303030;
  const uint64_t nonDigit = ((x & High) ^ Threes) | (((x + 0x0606060606060606) & High) ^ Threes);
  const int n = nonDigit ? std::countr_zero(nonDigit) / 8 : 8;
  if (n == 0) {
    value = 0;
    return 0;
  }
  // The digits' values, moved up so that the bytes below them read as leading
  // zeros (a borrow out of a non-digit byte only reaches the bytes shifted out).
  uint64_t v = (x - Threes) << (8 * (8 - n));
  v = ((v & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  v = ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
  value = v;
  return n;
}

// The run of decimal digits at p: its length, its value accumulated into m
// (wrapping past 19 digits: callers limit the length). Needs 8 readable bytes
// after every digit, as the NUL padding of the raw scanner gives.
inline int DigitRun(const char* p, uint64_t& m) {
  static constexpr uint64_t Scale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  int total = 0;
  for (;;) {
    uint64_t v;
    const int n = LeadingDigits8(p + total, v);
    m = m * Scale[n] + v;
    total += n;
    if (n < 8) return total;
  }
}

// Plain decimals ("-123.45", at most 15 digits) exactly: the digits form an
// integer below 2^53 and the power of ten is exact, so one division rounds
// correctly and gives what from_chars gives. Anything else returns false.
inline bool PlainDecimal(std::string_view s, double& out) {
  const char* p = s.data();
  const char* e = p + s.size();
  bool negative = p < e && *p == '-';
  if (negative) ++p;
  if (p == e || !IsDigit(*p)) return false;
  uint64_t m = 0;
  int digits = 0, fraction = 0;
  for (; p < e && IsDigit(*p); ++p, ++digits) m = m * 10 + static_cast<uint64_t>(*p - '0');
  if (p < e && *p == '.') {
    ++p;
    if (p == e || !IsDigit(*p)) return false;
    for (; p < e && IsDigit(*p); ++p, ++digits, ++fraction) m = m * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p != e || digits > 15) return false;
  double v = fraction ? static_cast<double>(m) / Pow10[fraction] : static_cast<double>(m);
  out = negative ? -v : v;
  return true;
}

std::optional<double> ParseNumber(std::string_view s) {
  double v;
  if (PlainDecimal(s, v)) return v;
  while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Unsigned decimal digits up to 9 of them, or false.
bool ShortDigits(std::string_view s, uint32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  out = v;
  return true;
}

// The serial number of an ISO 8601 date or date-time of a `d` cell ("2020-01-31",
// "2020-01-31T12:30:00.5", a zone suffix Z or +hh:mm read past), or of a time alone
// ("12:30:00"), in the workbook's date system; nothing when the text is not one.
std::optional<double> IsoDateSerial(std::string_view s, bool date1904) {
  size_t i = 0;
  auto digits = [&](int n, int& out) {
    if (i + size_t(n) > s.size()) return false;
    out = 0;
    for (int k = 0; k < n; ++k, ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  auto skip = [&](char c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  };
  double serial = 0;
  if (s.size() >= 10 && s[4] == '-') {
    int y, m, d;
    if (!digits(4, y) || !skip('-') || !digits(2, m) || !skip('-') || !digits(2, d)) return std::nullopt;
    auto days = TryEncodeDate(y, m, d);
    if (!days) return std::nullopt;
    serial = DateTimeDaysToExcelSerial(*days, date1904);
    if (i == s.size()) return serial;
    if (!skip('T') && !skip(' ')) return std::nullopt;
  } else {
    skip('T');
  }
  int hh, mi, ss = 0;
  if (!digits(2, hh) || !skip(':') || !digits(2, mi)) return std::nullopt;
  if (skip(':') && !digits(2, ss)) return std::nullopt;
  double fraction = 0, scale = 0.1;
  if (skip('.'))
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) fraction += (s[i] - '0') * scale;
  if (hh > 24 || mi > 59 || ss > 60) return std::nullopt;
  if (!skip('Z') && i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int zh, zm = 0;
    ++i;
    if (!digits(2, zh) || (skip(':') && !digits(2, zm))) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return serial + (hh * 3600 + mi * 60 + ss + fraction) / 86400.0;
}

// The walk over one worksheet part: row and column of the previous cell and
// the storing of cells.
class TSheetWalk {
 public:
  TSheetWalk(TXLSCellMMU& cells, uint64_t& cellCount, bool date1904)
      : FCells(cells), FCellCount(cellCount), FDate1904(date1904) {}

  // A row start: a row without a usable number follows the previous one.
  void StartRow(bool hasR, std::string_view r) {
    uint32_t n = 0;
    if (hasR && !ShortDigits(r, n)) n = ParseU32(r);
    FRow = (n >= 1 && n <= uint32_t(XLSMaxRow) + 1) ? static_cast<int>(n - 1) : FRow + 1;
    FCol = -1;
  }

  // A cell's address given as column and row (a reference already checked).
  void SetAddress(int col, int row) {
    FCol = col;
    FRow = row;
  }
  // A cell's address: its reference, or the next column after the previous cell.
  void Address(bool hasRef, std::string_view ref) {
    int c, r;
    if (hasRef && ParseCellRef(ref, c, r)) {
      FCol = c;
      FRow = r;
    } else {
      ++FCol;
      if (FRow < 0) FRow = 0;
    }
  }

  // One cell element as read: its type, format, and whether it held a formula,
  // a value (with its text) and an inline string (with its text).
  void StoreCell(TCellT type, uint32_t xf, bool hasF, bool hasV, std::string_view vText, bool hasIs,
                 std::string_view isText);
  // A number cell without formula.
  void StoreNumber(uint32_t xf, double value) {
    CountCell();
    FCells.AddFloat(FCol, FRow, xf, value);
  }
  // A shared string cell without formula.
  void StoreSharedString(uint32_t xf, uint32_t index) {
    CountCell();
    FCells.AddSharedString(FCol, FRow, xf, index);
  }
  // StoreCell for a cell without formula or inline string, with the common
  // values (plain numbers, shared string indexes, 0 and 1 booleans) taken first.
  void StorePlain(TCellT type, uint32_t xf, bool hasV, std::string_view vText) {
    if (hasV && !vText.empty()) {
      if (type == TCellT::n) {
        double v;
        if (PlainDecimal(vText, v)) {
          CountCell();
          FCells.AddFloat(FCol, FRow, xf, v);
          return;
        }
      } else if (type == TCellT::s) {
        uint32_t index;
        if (ShortDigits(vText, index)) {
          CountCell();
          FCells.AddSharedString(FCol, FRow, xf, index);
          return;
        }
      } else if (type == TCellT::b && vText.size() == 1 && (vText[0] == '0' || vText[0] == '1')) {
        CountCell();
        FCells.AddBoolean(FCol, FRow, xf, vText[0] == '1');
        return;
      }
    }
    StoreCell(type, xf, false, hasV, vText, false, {});
  }

 private:
  void CountCell() {
    if (++FCellCount > xlsxlimits::MaxWorkbookCells) TooManyCells();
  }
  [[noreturn, gnu::noinline]] static void TooManyCells() {
    throw Exception("The workbook has more cells than the limit (MaxWorkbookCells = " +
                    IntToStr(xlsxlimits::MaxWorkbookCells) + ")");
  }

  TXLSCellMMU& FCells;
  uint64_t& FCellCount;
  bool FDate1904;
  int FRow = -1, FCol = -1;
};

bool TruthText(std::string_view v) {
  return SameText(v, "true") || v == "1" || SameText(v, "t");
}

uint32_t SharedStringIndex(std::string_view vText, int col, int row) {
  uint32_t index = 0;
  if (!ShortDigits(vText, index)) {
    auto res = std::from_chars(vText.data(), vText.data() + vText.size(), index);
    if (res.ec != std::errc() || res.ptr != vText.data() + vText.size())
      throw Exception("Invalid shared string index \"" + std::string(vText) + "\" in cell " +
                      CellAddressText(col, row));
  }
  return index;
}

void TSheetWalk::StoreCell(TCellT type, uint32_t xf, bool hasF, bool hasV, std::string_view vText, bool hasIs,
                           std::string_view isText) {
  const int col = FCol, row = FRow;
  CountCell();
  if (hasV && vText.empty() && type != TCellT::str) hasV = false;

  if (hasF) {
    if (type == TCellT::inlineStr) {
      // The cached text of an inline string lives in its `is` element.
      FCells.AddStringFormula(col, row, xf, hasIs ? isText : std::string_view());
      return;
    }
    if (!hasV) {
      // A formula without a cached value (never calculated) shows nothing.
      if (type == TCellT::d) throw Exception("Date cells not supported");
      FCells.AddBlank(col, row, xf);
      return;
    }
    switch (type) {
      case TCellT::b:
        FCells.AddBooleanFormula(col, row, xf, TruthText(vText));
        break;
      case TCellT::n:
        if (auto v = ParseNumber(vText))
          FCells.AddFloatFormula(col, row, xf, *v);
        else
          FCells.AddStringFormula(col, row, xf, vText);
        break;
      case TCellT::e: {
        auto err = CellErrorFromText(vText);
        if (!err) throw Exception("Invalid error value");
        FCells.AddErrorFormula(col, row, xf, *err);
        break;
      }
      case TCellT::str: {
        std::string scratch;
        FCells.AddStringFormula(col, row, xf, Unescaped(vText, scratch));
        break;
      }
      case TCellT::s:  // the cached text is a shared string
        FCells.AddSharedStringFormula(col, row, xf, SharedStringIndex(vText, col, row));
        break;
      case TCellT::d:
        throw Exception("Date cells not supported");
      default:
        throw Exception("Unsupported type of formula cell: " + IntToStr(static_cast<int>(type)));
    }
    return;
  }
  // An inline string's text is its `is` element, whatever a `v` beside it says.
  if (type == TCellT::inlineStr && hasIs) {
    FCells.AddText(col, row, xf, isText);
    return;
  }
  if (!hasV) {
    if (type == TCellT::inlineStr || (hasIs && type != TCellT::d))
      FCells.AddText(col, row, xf, hasIs ? isText : std::string_view());
    else
      FCells.AddBlank(col, row, xf);
    return;
  }
  switch (type) {
    case TCellT::b:
      FCells.AddBoolean(col, row, xf, TruthText(vText));
      break;
    case TCellT::n:
      if (auto v = ParseNumber(vText))
        FCells.AddFloat(col, row, xf, *v);
      else
        FCells.AddText(col, row, xf, vText);  // not a number: kept as the text written
      break;
    case TCellT::e:
      FCells.AddError(col, row, xf, CellErrorFromText(vText).value_or(TXc12CellError::errUnknown));
      break;
    case TCellT::s:
      FCells.AddSharedString(col, row, xf, SharedStringIndex(vText, col, row));
      break;
    case TCellT::d:  // an ISO date: kept as the serial number its format renders
      if (auto v = IsoDateSerial(vText, FDate1904)) FCells.AddFloat(col, row, xf, *v);
      break;
    case TCellT::str:
    case TCellT::inlineStr:
    case TCellT::Unknown: {
      std::string scratch;
      FCells.AddText(col, row, xf, Unescaped(vText, scratch));
      break;
    }
  }
}

// Whether the first n (1 to 7) bytes of a and b agree; 8 bytes of each must be readable.
bool SamePrefix(const char* a, const char* b, int n) {
  if constexpr (std::endian::native != std::endian::little)
    return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
  uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  const uint64_t mask = (uint64_t{1} << (8 * n)) - 1;  // the first n bytes in memory order (little-endian)
  return ((x ^ y) & mask) == 0;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the plain forms of rows and cells straight from the unread bytes of
// the reader. Each item (a row start, a row end, a whole cell) is either read
// whole and consumed, or left untouched for the general events.
class TCellScan {
 public:
  TCellScan(TXmlReader& xml, TSheetWalk& walk) : FXml(xml), FWalk(walk) {}

  // Reads items until one is not of a plain form or the part ends.
  void Run();

 private:
  enum class TResult { Done, Short, Other };  // read; not whole in the buffer; not a plain form
  // An element name from p (local part after a prefix); nullptr when it does not end in the bytes.
  struct TTag {
    std::string_view Name;     // local name
    std::string_view R, S, T;  // first r, s and t attributes
    bool HasR = false, HasS = false, HasT = false;
    bool SelfClosing = false;
  };
  TResult StartTag(const char*& p, const char* end, TTag& tag) const;
  TResult EndTag(const char*& p, const char* end, std::string_view& name) const;
  TResult Item(const char*& p, const char* end);
  TResult Cell(const char*& p, const char* end, const TTag& tag);
  bool CommonCell(const char*& p, const char* end);
  bool CommonRow(const char*& p, const char* end);
  // Nesting depth as the reader will see it once told of a row opened here.
  int Depth() const { return FXml.Depth() + (FRowOpen ? 1 : 0); }
  // Tells the reader of the row opened here (before it reads on by itself).
  void SyncRow() {
    if (FRowOpen) {
      FRowOpen = false;
      FXml.RawOpen("row");
    }
  }

  TXmlReader& FXml;
  TSheetWalk& FWalk;
  // The row digits of the last cell reference read, for the next one to compare with.
  char FRowText[8] = {};
  int FRowDigits = 0;
  uint32_t FRowNumber = 0;
  // A row start read here whose end has not come yet, not yet pushed on the
  // reader's stack of open elements: most rows open and close within one scan.
  bool FRowOpen = false;
};

// The largest item worth reading on for; longer ones are left to the general events.
constexpr size_t MaxScanItem = size_t{1} << 16;
// Attributes of a plain tag; more are left to the general events (which bound them).
constexpr int MaxScanAttributes = 64;

std::string_view LocalPart(const char* b, const char* e) {
  for (const char* q = b; q < e; ++q)
    if (*q == ':') return std::string_view(q + 1, static_cast<size_t>(e - q - 1));
  return std::string_view(b, static_cast<size_t>(e - b));
}

// p is at '<' of a start tag. Name up to a space, '/' or '>', then attributes
// name="value" or name='value', then '>' or "/>".
TCellScan::TResult TCellScan::StartTag(const char*& p, const char* end, TTag& tag) const {
  const char* q = p + 1;
  const char* nameStart = q;
  while (q < end && !IsXmlSpace(*q) && *q != '/' && *q != '>') ++q;
  if (q >= end) return TResult::Short;
  if (q == nameStart) return TResult::Other;
  tag.Name = LocalPart(nameStart, q);
  for (int count = 0;; ++count) {
    while (q < end && IsXmlSpace(*q)) ++q;
    if (q >= end) return TResult::Short;
    if (*q == '>') {
      tag.SelfClosing = false;
      p = q + 1;
      return TResult::Done;
    }
    if (*q == '/') {
      if (q + 1 >= end) return TResult::Short;
      if (q[1] != '>') return TResult::Other;
      tag.SelfClosing = true;
      p = q + 2;
      return TResult::Done;
    }
    if (count >= MaxScanAttributes) return TResult::Other;
    const char* an = q;
    // A quote ends the name: the general reader takes it as the start of a quoted run.
    while (q < end && *q != '=' && !IsXmlSpace(*q) && *q != '>' && *q != '/' && *q != '"' && *q != '\'') ++q;
    if (q + 1 >= end) return TResult::Short;
    if (*q != '=' || q == an || (q[1] != '"' && q[1] != '\'')) return TResult::Other;
    std::string_view name = LocalPart(an, q);
    const char quote = q[1];
    const char* v = q + 2;
    const char* ve =
        v < end ? static_cast<const char*>(std::memchr(v, quote, static_cast<size_t>(end - v))) : nullptr;
    if (!ve) return TResult::Short;
    std::string_view value(v, static_cast<size_t>(ve - v));
    if (name.size() == 1) {
      if (name[0] == 'r' && !tag.HasR)
        tag.R = value, tag.HasR = true;
      else if (name[0] == 's' && !tag.HasS)
        tag.S = value, tag.HasS = true;
      else if (name[0] == 't' && !tag.HasT)
        tag.T = value, tag.HasT = true;
    }
    q = ve + 1;
  }
}

// p is at "</". The name, spaces, '>'.
TCellScan::TResult TCellScan::EndTag(const char*& p, const char* end, std::string_view& name) const {
  const char* q = p + 2;
  const char* nameStart = q;
  while (q < end && !IsXmlSpace(*q) && *q != '>') ++q;
  const char* nameEnd = q;
  while (q < end && IsXmlSpace(*q)) ++q;
  if (q >= end) return TResult::Short;
  if (*q != '>' || nameEnd == nameStart) return TResult::Other;
  name = LocalPart(nameStart, nameEnd);
  p = q + 1;
  return TResult::Done;
}

// Children of a cell: <v>text</v> (text without references or markup), <v/>,
// <f>text</f>, <f .../>, and text between them (which the cell ignores); then </c>.
TCellScan::TResult TCellScan::Cell(const char*& p, const char* end, const TTag& tag) {
  bool hasF = false, hasV = false;
  std::string_view vText;
  const char* q = p;
  if (!tag.SelfClosing) {
    for (;;) {
      const char* lt = static_cast<const char*>(std::memchr(q, '<', static_cast<size_t>(end - q)));
      if (!lt || lt + 1 >= end) return TResult::Short;
      q = lt;
      if (q[1] == '/') {
        std::string_view name;
        TResult r = EndTag(q, end, name);
        if (r != TResult::Done) return r;
        if (!Is(name, "c")) return TResult::Other;
        break;
      }
      if (q[1] == '!' || q[1] == '?') return TResult::Other;
      TTag child;
      TResult r = StartTag(q, end, child);
      if (r != TResult::Done) return r;
      bool isV = Is(child.Name, "v");
      if (!isV && !Is(child.Name, "f")) return TResult::Other;
      if (isV) {
        if (hasV) return TResult::Other;  // a second value: the general events join them
        hasV = true;
      } else {
        hasF = true;
      }
      if (child.SelfClosing) continue;
      const char* textEnd = static_cast<const char*>(std::memchr(q, '<', static_cast<size_t>(end - q)));
      if (!textEnd || textEnd + 1 >= end) return TResult::Short;
      std::string_view text(q, static_cast<size_t>(textEnd - q));
      if (textEnd[1] != '/') return TResult::Other;  // markup inside the child
      q = textEnd;
      std::string_view name;
      r = EndTag(q, end, name);
      if (r != TResult::Done) return r;
      if (!Is(name, isV ? "v" : "f")) return TResult::Other;
      if (isV) {
        // references to decode, or line ends to normalise
        if (std::memchr(text.data(), '&', text.size()) || std::memchr(text.data(), '\r', text.size()))
          return TResult::Other;
        vText = text;
      }
    }
  }
  // The whole cell is in hand: nothing below may fail except storing it.
  if (Depth() + 2 > xlsxlimits::MaxXmlDepth) return TResult::Other;  // the general events raise
  uint32_t xf = 0;
  if (tag.HasS && !ShortDigits(tag.S, xf)) xf = ParseU32(tag.S);
  FWalk.Address(tag.HasR, tag.R);
  FWalk.StoreCell(tag.HasT ? CellTypeOf(tag.T) : TCellT::n, xf, hasF, hasV, vText, false, {});
  p = q;
  return TResult::Done;
}

// The commonest shape of all, read in one pass with its values parsed on the
// way: <c r="B7" s="1" t="s"> (r, s and t once each, in any order, double
// quotes, one space before each), then "/>", "></c>" or "><v>text</v></c>".
// False, with nothing consumed, for anything else (Item then reads it).
// The unread bytes are followed by NUL padding (TXmlReader::RawPadding) that no
// character tested here matches: each loop stops at the padding at the latest,
// and every byte matched against a non-NUL character lies before `end`. Reads
// look at most a few bytes past a position known to be before `end`.
bool TCellScan::CommonCell(const char*& p, const char* end) {
  static_assert(TXmlReader::RawPadding >= 16);
  const char* q = p + 2;  // past "<c"
  int col = 0, row = 0;
  uint32_t xf = 0;
  TCellT type = TCellT::n;
  bool seenR = false, seenS = false, seenT = false;
  while (*q == ' ') {
    const char a = q[1];
    if (q[2] != '=' || q[3] != '"') return false;
    q += 4;
    if (a == 'r' && !seenR) {
      seenR = true;
      uint32_t c = 0, r = 0;
      const char* letters = q;
      while (static_cast<unsigned char>(*q - 'A') < 26) c = c * 26 + uint32_t(*q++ - 'A' + 1);
      const auto letterCount = q - letters;
      const char* rowText = q;
      if (FRowDigits > 0 && SamePrefix(q, FRowText, FRowDigits) && q[FRowDigits] == '"') {
        // The same row number as the cell before (written the same way).
        r = FRowNumber;
        q += FRowDigits;
      } else {
        while (IsDigit(*q)) r = r * 10 + uint32_t(*q++ - '0');
        if (*q == '"' && q - rowText <= 7 && q > rowText) {
          FRowDigits = static_cast<int>(q - rowText);
          std::memcpy(FRowText, rowText, static_cast<size_t>(FRowDigits));
          FRowNumber = r;
        }
      }
      const auto digits = q - rowText;
      if (*q != '"' || letterCount == 0 || letterCount > 3 || digits == 0 || digits > 7 || r == 0 ||
          r > uint32_t(XLSMaxRow) + 1 || c > uint32_t(XLSMaxColumn) + 1)
        return false;
      col = static_cast<int>(c - 1), row = static_cast<int>(r - 1);
    } else if (a == 's' && !seenS) {
      seenS = true;
      const char* digits = q;
      while (IsDigit(*q)) xf = xf * 10 + uint32_t(*q++ - '0');
      if (*q != '"' || q == digits || q - digits > 9) return false;
    } else if (a == 't' && !seenT) {
      seenT = true;
      if (q[0] == 's' && q[1] == '"') {
        type = TCellT::s;  // the commonest type written
        ++q;
      } else {
        const char* v = q;
        while (*q != '"' && *q != '\0') ++q;
        if (*q != '"') return false;
        type = CellTypeOf(std::string_view(v, static_cast<size_t>(q - v)));
      }
    } else {
      return false;
    }
    ++q;  // the closing quote
  }
  if (!seenR) return false;
  bool hasV = false;
  std::string_view vText;
  if (*q == '/') {
    if (q[1] != '>') return false;
    q += 2;
  } else if (*q == '>') {
    ++q;
    if (std::memcmp(q, "</c>", 4) == 0) {
      q += 4;
    } else {
      if (std::memcmp(q, "<v>", 3) != 0) return false;
      q += 3;
      if (type == TCellT::n) {
        // A plain decimal, parsed on the way (as PlainDecimal does).
        const char* t = q;
        const bool negative = *t == '-';
        t += negative;
        const char* digitsStart = t;
        uint64_t m = 0;
        t += DigitRun(t, m);
        bool ok = t > digitsStart;
        const char* fractionStart = t + 1;
        if (ok && *t == '.') {
          ++t;
          t += DigitRun(t, m);
          ok = t > fractionStart;
        }
        const auto fraction = t >= fractionStart ? t - fractionStart : 0;
        const auto digits = (t - digitsStart) - (fraction > 0 ? 1 : 0);
        if (ok && digits <= 15 && std::memcmp(t, "</v></c>", 8) == 0 &&
            Depth() + 2 <= xlsxlimits::MaxXmlDepth) {
          double value = fraction ? static_cast<double>(m) / Pow10[fraction] : static_cast<double>(m);
          FWalk.SetAddress(col, row);
          FWalk.StoreNumber(xf, negative ? -value : value);
          p = t + 8;
          return true;
        }
      } else if (type == TCellT::s) {
        // A shared string index of up to 9 digits (as StorePlain takes it).
        const char* t = q;
        uint64_t index = 0;
        t += DigitRun(t, index);
        if (t > q && t - q <= 9 && std::memcmp(t, "</v></c>", 8) == 0 &&
            Depth() + 2 <= xlsxlimits::MaxXmlDepth) {
          FWalk.SetAddress(col, row);
          FWalk.StoreSharedString(xf, static_cast<uint32_t>(index));
          p = t + 8;
          return true;
        }
      }
      const char* v = q;
      while (*q != '<' && *q != '&' && *q != '\r' && *q != '\0') ++q;
      if (std::memcmp(q, "</v></c>", 8) != 0) return false;
      vText = std::string_view(v, static_cast<size_t>(q - v));
      hasV = true;
      q += 8;
    }
  } else {
    return false;
  }
  if (q > end || Depth() + 2 > xlsxlimits::MaxXmlDepth) return false;  // the general events raise
  FWalk.SetAddress(col, row);
  FWalk.StorePlain(type, xf, hasV, vText);
  p = q;
  return true;
}

TCellScan::TResult TCellScan::Item(const char*& p, const char* end) {
  if (p + 1 >= end) return TResult::Short;
  if (p[1] == '/') {
    const char* q = p;
    std::string_view name;
    TResult r = EndTag(q, end, name);
    if (r != TResult::Done) return r;
    if (!Is(name, "row")) return TResult::Other;
    if (FRowOpen) {
      FRowOpen = false;
    } else if (!FXml.RawClose(name)) {
      return TResult::Other;
    }
    p = q;
    return TResult::Done;
  }
  if (p[1] == '!' || p[1] == '?') return TResult::Other;
  const char* q = p;
  TTag tag;
  TResult r = StartTag(q, end, tag);
  if (r != TResult::Done) return r;
  if (Is(tag.Name, "c")) {
    r = Cell(q, end, tag);
    if (r != TResult::Done) return r;
    p = q;
    return r;
  }
  if (!Is(tag.Name, "row")) return TResult::Other;
  if (Depth() + 1 > xlsxlimits::MaxXmlDepth) return TResult::Other;  // the general events raise
  FWalk.StartRow(tag.HasR, tag.R);
  if (!tag.SelfClosing) {
    SyncRow();  // a row inside a row: the outer one goes on the reader's stack
    FRowOpen = true;
  }
  p = q;
  return TResult::Done;
}

// The common row start, read in one pass: <row r="7" spans="1:5" ...> with
// double-quoted attributes and one space before each, then '>' or "/>". False,
// with nothing consumed, for anything else (Item then reads it).
bool TCellScan::CommonRow(const char*& p, const char* end) {
  const char* q = p + 4;  // past "<row"
  std::string_view r;
  bool hasR = false;
  for (int count = 0;; ++count) {
    if (q >= end) return false;
    if (*q != ' ') break;
    if (count >= MaxScanAttributes) return false;
    const char* an = ++q;
    const char* local = q;
    while (q < end && *q != '=' && *q != ':' && !IsXmlSpace(*q) && *q != '>' && *q != '/' && *q != '"' &&
           *q != '\'')
      ++q;
    if (q < end && *q == ':') {
      local = ++q;
      while (q < end && *q != '=' && *q != ':' && !IsXmlSpace(*q) && *q != '>' && *q != '/' && *q != '"' &&
             *q != '\'')
        ++q;
    }
    if (end - q < 2 || *q != '=' || q[1] != '"' || q == an || q == local) return false;
    const char* v = q + 2;
    const char* ve = static_cast<const char*>(std::memchr(v, '"', static_cast<size_t>(end - v)));
    if (!ve) return false;
    if (q - local == 1 && *local == 'r' && !hasR) {
      hasR = true;
      r = std::string_view(v, static_cast<size_t>(ve - v));
    }
    q = ve + 1;
  }
  bool selfClosing;
  if (*q == '>') {
    selfClosing = false;
    ++q;
  } else if (*q == '/' && end - q >= 2 && q[1] == '>') {
    selfClosing = true;
    q += 2;
  } else {
    return false;
  }
  if (Depth() + 1 > xlsxlimits::MaxXmlDepth) return false;  // the general events raise
  FWalk.StartRow(hasR, r);
  if (!selfClosing) {
    SyncRow();
    FRowOpen = true;
  }
  p = q;
  return true;
}

void TCellScan::Run() {
  for (;;) {
    std::string_view buf = FXml.RawUnread();
    const char* p = buf.data();
    const char* end = p + buf.size();
    TResult r = TResult::Short;
    while (p < end) {
      // Text between items (whitespace in practice) is ignored inside sheetData.
      if (*p != '<') {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!lt) {
          p = end;
          break;
        }
        p = lt;
      }
      if (end - p > 2 && p[1] == 'c' && p[2] == ' ' && CommonCell(p, end)) {
        r = TResult::Done;
        continue;
      }
      if (end - p >= 6 && std::memcmp(p, "</row>", 6) == 0) {
        if (FRowOpen) {
          FRowOpen = false;
          p += 6;
          r = TResult::Done;
          continue;
        }
        if (FXml.RawClose("row")) {
          p += 6;
          r = TResult::Done;
          continue;
        }
      }
      if (end - p > 4 && p[1] == 'r' && p[2] == 'o' && p[3] == 'w' && p[4] == ' ' && CommonRow(p, end)) {
        r = TResult::Done;
        continue;
      }
      const char* before = p;
      r = Item(p, end);
      if (r != TResult::Done) {
        p = before;
        break;
      }
    }
    const size_t used = static_cast<size_t>(p - buf.data());
    FXml.RawConsume(used);
    if (r == TResult::Other) break;
    // Short of bytes: read on unless the item is already long (the general events take it).
    if (buf.size() - used > MaxScanItem || !FXml.RawMore()) break;
  }
  SyncRow();
}

}  // namespace

void TXLSReadXLSX::ReadWorksheet(const std::string& partName, TXLSCellMMU& cells) {
  auto src = FZip.Open(*FZip.Find(partName));
  TXmlReader xml(*src);
  TSheetWalk walk(cells, FCellCount, FWorkbook.Date1904());
  TCellScan scan(xml, walk);
  std::string vText, isText;
  bool inSheetData = false;
  int sheetDataDepth = 0;
  for (;;) {
    if (inSheetData && FRawCellScan && xml.CanReadRaw()) scan.Run();
    TEvent e = xml.Next();
    if (e == TEvent::EndOfDocument) break;
    if (e == TEvent::EndElement) {
      if (inSheetData && xml.Depth() < sheetDataDepth) inSheetData = false;
      continue;
    }
    if (e != TEvent::StartElement) continue;
    std::string_view name = xml.Name();
    if (!inSheetData) {
      if (Is(name, "sheetData")) {
        inSheetData = true;
        sheetDataDepth = xml.Depth();
      }
      continue;
    }
    if (Is(name, "row")) {
      std::string_view r;
      bool hasR = xml.RawAttribute("r", r);
      walk.StartRow(hasR, r);
      continue;
    }
    if (!Is(name, "c")) continue;

    // --- one cell: address, format, type, then its children ---
    std::string_view ref, sAttr, tAttr;
    bool hasRef = xml.RawAttribute("r", ref);
    walk.Address(hasRef, ref);
    uint32_t xf = xml.RawAttribute("s", sAttr) ? ParseU32(sAttr) : 0;
    TCellT type = CellTypeOf(xml.RawAttribute("t", tAttr) ? tAttr : std::string_view());
    bool hasF = false, hasV = false, hasIs = false;
    vText.clear();
    int cDepth = xml.Depth();
    for (;;) {
      TEvent ce = xml.Next();
      if (ce == TEvent::EndOfDocument) break;
      if (ce == TEvent::EndElement) {
        if (xml.Depth() < cDepth) break;
        continue;
      }
      if (ce != TEvent::StartElement) continue;
      std::string_view child = xml.Name();
      if (Is(child, "v")) {
        hasV = true;
        int vDepth = xml.Depth();
        for (TEvent ve; (ve = xml.Next()) != TEvent::EndOfDocument;) {
          if (ve == TEvent::Text)
            vText += xml.Text();
          else if (ve == TEvent::EndElement && xml.Depth() < vDepth)
            break;
        }
      } else if (Is(child, "f")) {
        hasF = true;
        xml.SkipElement();  // the formula text plays no part in values
      } else if (Is(child, "is")) {
        hasIs = true;
        ReadRichText(xml, isText);
      } else {
        xml.SkipElement();
      }
    }
    walk.StoreCell(type, xf, hasF, hasV, vText, hasIs, isText);
  }
  FWarnings += xml.WarningCount();
}

}  // namespace qm
