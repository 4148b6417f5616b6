#include "source/workbook/UXlsxScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/UDateTimeUtils.h"
#include "common/UExcelDate.h"
#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXLSReadXLSX.h"
#include "source/workbook/UXlsxLimits.h"
#include "source/workbook/UXmlText.h"

namespace qm {

uint32_t ParseXmlU32(std::string_view s, uint32_t def) {
  uint32_t v = def;
  while (!s.empty() && (s.front() == ' ')) s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : def;
}

namespace {

inline uint32_t ParseU32(std::string_view s) {
  return ParseXmlU32(s);
}

// A value text with its _xHHHH_ escapes decoded (into scratch when it has any):
// the texts of `str` cells are escaped as shared strings are.
std::string_view Unescaped(std::string_view v, std::string& scratch) {
  if (v.find("_x") == std::string_view::npos) return v;
  scratch.assign(v);
  DecodeOoxmlEscapes(scratch);
  return scratch;
}

// ---------------------------------------------------------------------------
// Values of cells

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

// Whether a row attribute is a row number (digits only, leading zeros allowed) past
// the last row of a sheet.
bool RowNumberBeyondSheet(std::string_view r) {
  if (r.empty()) return false;
  uint64_t n = 0;
  for (char ch : r) {
    if (!IsDigit(ch)) return false;
    n = std::min<uint64_t>(n * 10 + uint64_t(ch - '0'), uint64_t(1) << 40);
  }
  return n > uint64_t(XLSMaxRow) + 1;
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
    // A row number past the sheet's last row is not taken for the next row: its
    // cells would land in a row they do not belong to.
    if (hasR && RowNumberBeyondSheet(r))
      throw Exception("the row number \"" + std::string(r) + "\" lies past the last row of a sheet (" +
                      IntToStr(int64_t(XLSMaxRow) + 1) + ")");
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
      // A reference past the sheet's edge names a cell that cannot exist: taking the
      // next cell instead would put its value in another cell.
      if (hasRef)
        if (std::string beyond = CellRefBeyondSheet(ref); !beyond.empty()) throw Exception(beyond);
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
  // An inline string cell without formula or value, its text already decoded.
  void StoreInlineString(uint32_t xf, std::string_view text) {
    CountCell();
    FCells.AddText(FCol, FRow, xf, text);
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

// A cell that can not be stored: the message after the cell's address.
[[noreturn]] void CellError(int col, int row, const std::string& message) {
  throw Exception("cell " + CellAddressText(col, row) + ": " + message);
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
      if (type == TCellT::d) CellError(col, row, "Date cells not supported");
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
        if (!err) CellError(col, row, "Invalid error value");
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
        CellError(col, row, "Date cells not supported");
      default:
        CellError(col, row, "Unsupported type of formula cell: " + IntToStr(static_cast<int>(type)));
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

using TToken = TXmlTokens::TToken;

// Whether the window holds this literal at p (the NUL padding ends a mismatch).
template <size_t N>
bool At(const char* p, const char (&lit)[N]) {
  return std::memcmp(p, lit, N - 1) == 0;
}

// The bytes that end a plain text or may need decoding (NUL: the window's padding).
constexpr auto PlainTextStop = [] {
  std::array<bool, 256> stop{};
  for (unsigned char c : {'<', '&', '\r', '_', '\0'}) stop[c] = true;
  return stop;
}();

// The text after "<t": past '>' or ` xml:space="preserve">` (the two spellings
// writers use), or nullptr for any other start tag.
const char* PlainTextStart(const char* q) {
  if (*q == '>') return q + 1;
  if (At(q, " xml:space=\"preserve\">")) return q + 22;
  return nullptr;
}

// The '<' that ends a text needing no decoding, or nullptr when a reference, a
// CR, an _xHHHH_ escape or a NUL (the padding at the latest) comes first: such
// texts go through the token states.
const char* PlainTextEnd(const char* q) {
  for (;; ++q) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (!PlainTextStop[c]) continue;
    if (c == '_') {
      if (q[1] == 'x') return nullptr;
      continue;
    }
    return c == '<' ? q : nullptr;
  }
}

// Items of the common forms are read straight from the window when at least
// this many bytes are unread (or the part has no more); a longer item is read
// token by token.
constexpr size_t FastLookahead = 4096;
// Attributes of a common row start; more are read token by token (which bounds them).
constexpr int MaxScanAttributes = 64;

// Runs read(p, stop, end) over the window, refilling it, until read returns
// true (an item it does not read, left at p) or the part ends. read starts items
// only before `stop`, so that each has FastLookahead bytes (or the rest of the
// part) after it; it returns false when it reaches `stop`.
template <class Read>
void ReadFastItems(TXmlWindow& w, bool& drained, Read&& read) {
  if (!drained && w.Unread() < FastLookahead) drained = !w.More();
  for (;;) {
    const char* const begin = w.Buf.data();
    const char* p = begin + w.Pos;
    const char* end = begin + w.Buf.size();
    const char* stop = drained ? end : w.Unread() > FastLookahead ? end - FastLookahead : p;
    const bool other = read(p, stop, end);
    w.Pos = static_cast<size_t>(p - begin);
    if (other || drained) return;
    drained = !w.More();
  }
}

// The text of a rich text element (<si>, <is>): its own `t`, or the `t` of each
// run in order; phonetic runs are left out. Fed the tokens inside the element.
struct TRichText {
  std::string Text;
  int Depth = 0, TDepth = 0;

  // After the element's start tag (not self-closing).
  void Begin(int depth) {
    Text.clear();
    Depth = depth;
    TDepth = 0;
  }
  // One token inside the element; true when it ends the element (Text then decoded).
  bool Token(TXmlTokens& xml, TToken t) {
    if (t == TToken::Text) {
      if (TDepth) xml.AppendText(Text);
    } else if (t == TToken::Start) {
      if (!xml.SelfClosing) {
        if (Is(xml.Name, "rPh"))
          xml.SkipElement();
        else if (Is(xml.Name, "t") && !TDepth)
          TDepth = xml.Depth();
      }
    } else {
      if (xml.Depth() < TDepth) TDepth = 0;
      if (xml.Depth() < Depth) {
        DecodeOoxmlEscapes(Text);
        return true;
      }
    }
    return false;
  }
};

// ---------------------------------------------------------------------------
// Worksheet
//
// The cells of a worksheet are most of a package's bytes, and nearly all of
// them have one of a few plain forms: <row r=".."> ... </row>, <c r=".." s=".."
// t=".."/> and <c ..><v>..</v></c>. Between items of the sheet data those are
// read straight from the window (FastItems); anything else goes through the
// token states below. Both end in the same TSheetWalk calls.

class TSheetScan {
 public:
  TSheetScan(TByteSource& source, TXLSCellMMU& cells, uint64_t& cellCount, bool date1904)
      : FXml(source), FWalk(cells, cellCount, date1904) {}

  void Run();
  int Warnings() const { return FXml.Warnings(); }

 private:
  enum class TState {
    Outside,    // before or after the sheet data
    SheetData,  // between rows and cells
    Cell,       // inside <c>, between its children
    Value,      // inside <v> (its texts join)
    Inline,     // inside <is> (the texts of its `t`, phonetic runs left out)
  };

  void FastItems();
  // Depth of the open elements, a row opened by FastItems included.
  int Depth() const { return FXml.Depth() + (FRowOpen ? 1 : 0); }
  // Puts a row opened by FastItems on the token stack (before tokens are read).
  void SyncRow() {
    if (FRowOpen) FXml.Push("row");
    FRowOpen = false;
  }
  bool CommonCell(const char*& p, const char* end);
  bool CommonRow(const char*& p, const char* end);
  void BeginCell();
  void EndCell() {
    FWalk.StoreCell(FType, FXf, FHasF, FHasV, FVText, FHasIs, FInline.Text);
    FState = TState::SheetData;
  }

  TXmlTokens FXml;
  TSheetWalk FWalk;
  TState FState = TState::Outside;
  int FSheetDataDepth = 0, FCellDepth = 0, FChildDepth = 0;
  bool FDrained = false;  // the window holds the rest of the part
  // A row start read by FastItems whose end has not come yet: most rows open
  // and close there, so they need not go on the token stack.
  bool FRowOpen = false;
  // The cell being read token by token.
  TCellT FType = TCellT::n;
  uint32_t FXf = 0;
  bool FHasF = false, FHasV = false, FHasIs = false;
  std::string FVText;
  TRichText FInline;
  // The row digits of the last cell reference read, for the next one to compare with.
  char FRowText[8] = {};
  int FRowDigits = 0;
  uint32_t FRowNumber = 0;
};

void TSheetScan::Run() {
  FXml.Begin();
  for (;;) {
    if (FState == TState::SheetData) FastItems();
    const TToken t = FXml.Next();
    if (t == TToken::End_Of_Part) break;
    switch (FState) {
      case TState::Outside:
        if (t == TToken::Start && !FXml.SelfClosing && Is(FXml.Name, "sheetData")) {
          FState = TState::SheetData;
          FSheetDataDepth = FXml.Depth();
        }
        break;
      case TState::SheetData:
        if (t == TToken::End) {
          if (FXml.Depth() < FSheetDataDepth) FState = TState::Outside;
        } else if (t == TToken::Start) {
          if (Is(FXml.Name, "row")) {
            std::string_view r;
            const bool hasR = FindXmlAttribute(FXml.Attributes, "r", r);
            FWalk.StartRow(hasR, r);
          } else if (Is(FXml.Name, "c")) {
            BeginCell();
          }
          // any other element: its rows and cells are read as if it were not there
        }
        break;
      case TState::Cell:
        if (t == TToken::End) {
          if (FXml.Depth() < FCellDepth) EndCell();
        } else if (t == TToken::Start) {
          const bool open = !FXml.SelfClosing;
          if (Is(FXml.Name, "v")) {
            FHasV = true;
            if (open) FState = TState::Value, FChildDepth = FXml.Depth();
          } else if (Is(FXml.Name, "is")) {
            FHasIs = true;
            FInline.Text.clear();
            if (open) FState = TState::Inline, FInline.Begin(FXml.Depth());
          } else {
            if (Is(FXml.Name, "f")) FHasF = true;  // the formula text plays no part in values
            if (open) FXml.SkipElement();
          }
        }
        break;
      case TState::Value:
        if (t == TToken::Text)
          FXml.AppendText(FVText);
        else if (t == TToken::End && FXml.Depth() < FChildDepth)
          FState = TState::Cell;
        break;
      case TState::Inline:
        if (FInline.Token(FXml, t)) FState = TState::Cell;
        break;
    }
  }
}

// A <c> start tag read as a token: address, format and type; a self-closing
// one is stored at once.
void TSheetScan::BeginCell() {
  std::string_view ref, s, t;
  const bool hasRef = FindXmlAttribute(FXml.Attributes, "r", ref);
  FWalk.Address(hasRef, ref);
  FXf = FindXmlAttribute(FXml.Attributes, "s", s) ? ParseU32(s) : 0;
  FType = CellTypeOf(FindXmlAttribute(FXml.Attributes, "t", t) ? t : std::string_view());
  FHasF = FHasV = FHasIs = false;
  FVText.clear();
  FInline.Text.clear();
  if (FXml.SelfClosing) {
    EndCell();
    return;
  }
  FState = TState::Cell;
  FCellDepth = FXml.Depth();
}

// Reads items of the common forms straight from the window until one is not,
// then leaves it (unread) to the token states.
void TSheetScan::FastItems() {
  ReadFastItems(FXml.Window(), FDrained, [&](const char*& p, const char* stop, const char* end) {
    while (p < stop) {
      // Text between items (white space in practice) is ignored in the sheet data.
      if (*p != '<') {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!lt) {
          p = end;
          return false;
        }
        p = lt;
        continue;
      }
      if (p[1] == 'c' && p[2] == ' ' && CommonCell(p, end)) continue;
      if (At(p, "</row>") && (FRowOpen || FXml.PopIf("row"))) {
        FRowOpen = false;
        p += 6;
        continue;
      }
      if (At(p, "<row ") && CommonRow(p, end)) continue;
      return true;
    }
    return false;
  });
  SyncRow();
}

// The commonest shape of all, read in one pass with its values parsed on the
// way: <c r="B7" s="1" t="s"> (r, s and t once each, in any order, double
// quotes, one space before each), then "/>", "></c>", "><v>text</v></c>" or,
// for an inline string, "><is><t>text</t></is></c>".
// False, with nothing consumed, for anything else.
// The window is followed by NUL padding that no character tested here matches:
// each loop stops at the padding at the latest, and every byte matched against
// a non-NUL character lies before `end`. Reads look at most a few bytes past a
// position known to be before `end`.
bool TSheetScan::CommonCell(const char*& p, const char* end) {
  static_assert(TXmlWindow::Padding >= 16);
  if (Depth() + 2 > xlsxlimits::MaxXmlDepth) return false;  // the token states raise
  const char* q = p + 2;                                    // past "<c"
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
    if (At(q, "</c>")) {
      q += 4;
    } else if (type == TCellT::inlineStr && At(q, "<is><t")) {
      // <is><t>text</t></is></c> with a text that needs no decoding; rich
      // runs, phonetic runs, a value beside it and the rest go token by token.
      if (Depth() + 3 > xlsxlimits::MaxXmlDepth) return false;
      const char* text = PlainTextStart(q + 6);
      const char* lt = text ? PlainTextEnd(text) : nullptr;
      if (!lt || !At(lt, "</t></is></c>") || lt + 13 > end) return false;
      FWalk.SetAddress(col, row);
      FWalk.StoreInlineString(xf, std::string_view(text, static_cast<size_t>(lt - text)));
      p = lt + 13;
      return true;
    } else {
      if (!At(q, "<v>")) return false;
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
        if (ok && digits <= 15 && At(t, "</v></c>") && t + 8 <= end) {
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
        if (t > q && t - q <= 9 && At(t, "</v></c>") && t + 8 <= end) {
          FWalk.SetAddress(col, row);
          FWalk.StoreSharedString(xf, static_cast<uint32_t>(index));
          p = t + 8;
          return true;
        }
      }
      const char* v = q;
      while (*q != '<' && *q != '&' && *q != '\r' && *q != '\0') ++q;
      if (!At(q, "</v></c>")) return false;
      vText = std::string_view(v, static_cast<size_t>(q - v));
      hasV = true;
      q += 8;
    }
  } else {
    return false;
  }
  if (q > end) return false;
  FWalk.SetAddress(col, row);
  FWalk.StorePlain(type, xf, hasV, vText);
  p = q;
  return true;
}

// The common row start, read in one pass: <row r="7" spans="1:5" ...> with
// double-quoted attributes and one space before each, then '>' or "/>". False,
// with nothing consumed, for anything else.
bool TSheetScan::CommonRow(const char*& p, const char* end) {
  if (Depth() + 1 > xlsxlimits::MaxXmlDepth) return false;  // the token states raise
  const char* q = p + 4;                                    // past "<row"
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
  FWalk.StartRow(hasR, r);
  if (!selfClosing) {
    SyncRow();  // a row inside a row: the outer one goes on the token stack
    FRowOpen = true;
  }
  p = q;
  return true;
}

// ---------------------------------------------------------------------------
// Shared strings
//
// Nearly every item is <si><t>text</t></si> (the `t` perhaps with
// xml:space="preserve") with nothing to decode: those are read straight from
// the window. Rich items (runs, phonetic runs) and texts with references go
// through the token states.

class TStringsScan {
 public:
  TStringsScan(TByteSource& source, TXc12DataSST& sst) : FXml(source), FSST(sst) {}

  void Run();
  int Warnings() const { return FXml.Warnings(); }

 private:
  enum class TState {
    Between,  // outside items
    Item,     // inside <si> (the texts of its `t`, phonetic runs left out)
  };

  void FastItems();
  bool PlainItem(const char*& p, const char* end);
  void Add(std::string_view text) {
    if (FSST.TextBytes() + text.size() > xlsxlimits::MaxStringBytes)
      throw Exception("The shared strings exceed the limit (MaxStringBytes = " +
                      IntToStr(xlsxlimits::MaxStringBytes) + " bytes)");
    FSST.Add(text);
  }

  TXmlTokens FXml;
  TXc12DataSST& FSST;
  TState FState = TState::Between;
  bool FDrained = false;
  TRichText FItem;
};

bool IsItemName(std::string_view name) {
  return Is(name, "si") || Is(name, "sstItem");  // sstItem: packages of Excel 2007's beta
}

void TStringsScan::Run() {
  FXml.Begin();
  for (;;) {
    if (FState == TState::Between && FXml.Depth() > 0) FastItems();
    const TToken t = FXml.Next();
    if (t == TToken::End_Of_Part) break;
    switch (FState) {
      case TState::Between:
        if (t != TToken::Start) break;
        if (Is(FXml.Name, "sst")) {
          std::string_view n;
          // The declared count only reserves what the part can plausibly hold.
          if (FindXmlAttribute(FXml.Attributes, "uniqueCount", n))
            FSST.Reserve(std::min<uint32_t>(ParseU32(n), 1u << 20));
        } else if (IsItemName(FXml.Name)) {
          if (FXml.SelfClosing) {
            Add({});
          } else {
            FState = TState::Item;
            FItem.Begin(FXml.Depth());
          }
        }
        break;
      case TState::Item:
        if (FItem.Token(FXml, t)) {
          Add(FItem.Text);
          FState = TState::Between;
        }
        break;
    }
  }
}

void TStringsScan::FastItems() {
  ReadFastItems(FXml.Window(), FDrained, [&](const char*& p, const char* stop, const char* end) {
    while (p < stop) {
      if (*p != '<') {
        if (!IsXmlSpace(*p)) return true;  // text between items: the token states look at it
        ++p;
        continue;
      }
      if (!PlainItem(p, end)) return true;
    }
    return false;
  });
}

// <si><t>text</t></si> or <si><t xml:space="preserve">text</t></si>, the text
// without references, CR or escapes. False, with nothing consumed, otherwise.
bool TStringsScan::PlainItem(const char*& p, const char* end) {
  if (FXml.Depth() + 2 > xlsxlimits::MaxXmlDepth) return false;  // the token states raise
  if (!At(p, "<si><t")) return false;
  const char* text = PlainTextStart(p + 6);
  const char* lt = text ? PlainTextEnd(text) : nullptr;
  if (!lt || !At(lt, "</t></si>") || lt + 9 > end) return false;
  const std::string_view s(text, static_cast<size_t>(lt - text));
  Add(s);
  p = lt + 9;
  return true;
}

}  // namespace

int ScanWorksheet(TByteSource& source, TXLSCellMMU& cells, uint64_t& cellCount, bool date1904) {
  TSheetScan scan(source, cells, cellCount, date1904);
  scan.Run();
  return scan.Warnings();
}

int ScanSharedStrings(TByteSource& source, TXc12DataSST& sst) {
  TStringsScan scan(source, sst);
  scan.Run();
  return scan.Warnings();
}

}  // namespace qm
