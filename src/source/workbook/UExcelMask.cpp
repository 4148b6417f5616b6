#include "source/workbook/UExcelMask.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/UDatePattern.h"
#include "common/UExcelDate.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"
#include "source/workbook/UCellRender.h"

namespace qm {

namespace {

using TTok = TExcelMask::TTok;
using TToken = TExcelMask::TToken;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Length in bytes of the UTF-8 sequence that starts at s[i] (at least 1, clipped to s).
size_t SeqLen(std::string_view s, size_t i) {
  size_t p = i;
  NextCodePoint(s, p);
  return p > i ? p - i : 1;
}

void AddLiteral(std::vector<TToken>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().Kind == TTok::Literal && tokens.back().Ch == 0) {
    tokens.back().Text.append(text);
    return;
  }
  TToken t(TTok::Literal);
  t.Text = std::string(text);
  tokens.push_back(std::move(t));
}

void Add(std::vector<TToken>& tokens, TTok kind, int n = 0, char ch = 0) {
  TToken t(kind);
  t.N = n;
  t.Ch = ch;
  tokens.push_back(std::move(t));
}

size_t RunOf(std::string_view s, size_t i, char lower) {
  size_t n = 0;
  while (i + n < s.size() && Lower(s[i + n]) == lower) ++n;
  return n;
}

bool IsDateCode(TTok k) {
  switch (k) {
    case TTok::Year2:
    case TTok::Year4:
    case TTok::Month:
    case TTok::Month2:
    case TTok::MonthShort:
    case TTok::MonthLong:
    case TTok::MonthLetter:
    case TTok::Day:
    case TTok::Day2:
    case TTok::DayShort:
    case TTok::DayLong:
    case TTok::Hour:
    case TTok::Hour2:
    case TTok::Minute:
    case TTok::Minute2:
    case TTok::Second:
    case TTok::Second2:
    case TTok::SecFraction:
    case TTok::Millis:
    case TTok::ElapsedHours:
    case TTok::ElapsedMinutes:
    case TTok::ElapsedSeconds:
    case TTok::AmPm:
    case TTok::AmPmLocale:
      return true;
    default:
      return false;
  }
}

bool IsHourCode(TTok k) {
  return k == TTok::Hour || k == TTok::Hour2 || k == TTok::ElapsedHours;
}
bool IsSecondCode(TTok k) {
  return k == TTok::Second || k == TTok::Second2 || k == TTok::ElapsedSeconds;
}

constexpr double Pow10Table[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr uint64_t Pow10U[17] = {1,
                                 10,
                                 100,
                                 1000,
                                 10000,
                                 100000,
                                 1000000,
                                 10000000,
                                 100000000,
                                 1000000000,
                                 10000000000,
                                 100000000000,
                                 1000000000000,
                                 10000000000000,
                                 100000000000000,
                                 1000000000000000,
                                 10000000000000000};

// Digits are put together in words whose lowest byte comes first in memory.
static_assert(std::endian::native == std::endian::little);

constexpr char TwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The renderers below write whole blocks (digits, texts) with copies of a fixed
// size and then move on by the bytes that count, so their output buffer keeps
// this much room past the longest text they produce.
constexpr size_t Slack = 32;

void Put2(char* p, uint32_t v) {
  std::memcpy(p, TwoDigits + 2 * v, 2);
}
void Put4(char* p, uint32_t v) {
  Put2(p, v / 100);
  Put2(p + 2, v % 100);
}
void Put8(char* p, uint32_t v) {
  Put4(p, v / 10000);
  Put4(p + 4, v % 10000);
}
// m (below 10^16) as 16 digits with leading zeros, in two independent halves
// (the upper one plain zeros for the usual numbers below 10^8).
void Put16(char* p, uint64_t m) {
  if (m < 100000000) {
    std::memset(p, '0', 8);
    Put8(p + 8, static_cast<uint32_t>(m));
    return;
  }
  Put8(p, static_cast<uint32_t>(m / 100000000));
  Put8(p + 8, static_cast<uint32_t>(m % 100000000));
}
// v (below 10^8) as 8 digit characters with leading zeros in one word, the
// first digit in its lowest byte: the digits come out of a few multiplications
// on all lanes at once and are stored with one write, so a text built from
// them is read back without waiting for many small writes.
uint64_t DigitWord(uint32_t v) {
  // Two groups of 4 digits in the 32-bit lanes, the leading group in the low lane.
  const uint64_t groups = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
  // Each group (below 10^4) into pairs in 16-bit lanes: x * 10486 >> 20 is x / 100 there.
  const uint64_t hundreds = ((groups * 10486) >> 20) & 0x0000007F0000007FULL;
  const uint64_t pairs = ((groups - hundreds * 100) << 16) | hundreds;
  // Each pair (below 100) into digits in bytes: y * 103 >> 10 is y / 10 there.
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  const uint64_t digits = ((pairs - tens * 10) << 8) | tens;
  return digits | 0x3030303030303030ULL;
}
// Writes the last `len` (1 to 8) digits of a digit word with one 8-byte write.
char* PutDigits(char* p, uint64_t word, int len) {
  word >>= 8 * (8 - len);
  std::memcpy(p, &word, 8);
  return p + len;
}

// Decimal digits of m (below 10^16); 0 for 0.
int DigitCount(uint64_t m) {
  const int bits = 64 - __builtin_clzll(m | 1);
  const int t = (bits * 1233) >> 12;  // about bits * log10(2): the count or one less
  return t + (m >= Pow10U[t] ? 1 : 0);
}
char* Put(char* p, std::string_view text) {
  if (text.size() == 1) {
    *p = text[0];
    return p + 1;
  }
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}
char* Put(char* p, const TExcelMask::TShortBytes& t) {
  std::memcpy(p, t.Bytes, sizeof t.Bytes);
  return p + t.Size;
}
// v (0..99) with two digits, or with one when it is below 10 and two are not asked for.
char* PutSmall(char* p, uint32_t v, bool two) {
  const bool wide = two || v >= 10;
  std::memcpy(p, TwoDigits + 2 * v + (wide ? 0 : 1), 2);
  return p + (wide ? 2 : 1);
}

void AppendPadded(std::string& out, int64_t v, int width) {
  if (v >= 0 && v < 10000 && width <= 4) {  // days, months, years, hours: no conversion call
    char b[4] = {'0', '0', '0', '0'};
    const int len = std::max(width, v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4);
    for (int i = len - 1; i >= 0 && v > 0; --i, v /= 10) b[i] = static_cast<char>('0' + v % 10);
    out.append(b, static_cast<size_t>(len));
    return;
  }
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
  size_t len = static_cast<size_t>(r.ptr - buf);
  if (v < 0) out += '-';
  for (size_t i = len; i < static_cast<size_t>(width); ++i) out += '0';
  out.append(buf, len);
}

// The 15 significant digits of x >= 0 and the decimal exponent of the first one.
// The shortest text that reads back as a normal double x, when it has at most 15
// digits, is the 15-digit rounding of x (x is closer to it than half a unit of
// the 15th digit, its 53 bits being finer than that), so the costlier
// fixed-precision conversion is needed only beyond that and for subnormals.
void SignificantDigits(double x, char digits[15], int& exp10) {
  if (x == 0 || !std::isfinite(x)) {
    std::memset(digits, '0', 15);
    exp10 = 0;
    return;
  }
  char buf[40];
  std::to_chars_result r{buf, std::errc()};
  const char* ePos = nullptr;
  int n = 16;
  if (x >= std::numeric_limits<double>::min()) {
    r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    ePos = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(r.ptr - buf)));
    n = ePos - buf > 1 ? static_cast<int>(ePos - buf) - 1 : 1;  // digits of "d.ddd" or "d"
  }
  if (n > 15) {
    r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    ePos = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(r.ptr - buf)));
    n = 15;
  }
  digits[0] = buf[0];
  if (n > 1) std::memcpy(digits + 1, buf + 2, static_cast<size_t>(n - 1));
  if (n < 15) std::memset(digits + n, '0', static_cast<size_t>(15 - n));
  const char* q = ePos + 1;
  bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  int e = 0;
  for (; q < r.ptr; ++q) e = e * 10 + (*q - '0');
  exp10 = negative ? -e : e;
}

// round(x * 10^(decimals - shift)) split into integer digits (no leading zeros,
// empty for 0) and exactly `decimals` fraction digits; x is first cut to 15
// significant digits and then rounded half away from zero, as spreadsheets do.
void DecimalDigits(double x, int decimals, int shift, std::string& ip, std::string& fp) {
  char d[15];
  int exp10;
  SignificantDigits(x, d, exp10);
  long cut = static_cast<long>(exp10) + 1 - shift + decimals;  // digits kept from the start
  std::string kept;
  if (cut > 0) {
    if (cut > 100000) cut = 100000;  // beyond any double's range
    kept.assign(d, static_cast<size_t>(std::min<long>(cut, 15)));
    if (cut > 15) kept.append(static_cast<size_t>(cut - 15), '0');
  }
  bool roundUp = cut >= 0 && cut < 15 && d[cut] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0)
      ++kept[i];
    else
      kept.insert(kept.begin(), '1');
  }
  if (kept.size() < static_cast<size_t>(decimals)) kept.insert(0, decimals - kept.size(), '0');
  fp = kept.substr(kept.size() - decimals);
  ip = kept.substr(0, kept.size() - decimals);
  size_t nz = ip.find_first_not_of('0');
  ip.erase(0, nz == std::string::npos ? ip.size() : nz);
}

// DecimalDigits into a caller's buffer of 64 bytes: the integer digits (ipLen
// of them, no leading zeros) followed by exactly `decimals` fraction digits.
// False when they would not fit; the caller then takes DecimalDigits.
bool FixedDigits(double x, int decimals, char* out, int& ipLen) {
  const double raw = decimals <= 15 && x >= 0 ? x * Pow10Table[decimals] + 0.5 : 1e300;
  if (raw < 1e15) {
    // When m / 10^decimals reads back as x for a whole m of at most 15 digits,
    // that decimal is x's 15-digit rounding and needs no rounding of its own:
    // its digits are the answer (the common case of amounts and whole numbers).
    const double scaled = static_cast<double>(static_cast<int64_t>(raw));
    if ((decimals == 0 ? scaled : scaled / Pow10Table[decimals]) == x) {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(scaled));
      int len = static_cast<int>(r.ptr - buf);
      const int n = std::max(len, decimals);
      std::memset(out, '0', static_cast<size_t>(n - len));
      std::memcpy(out + (n - len), buf, static_cast<size_t>(len));
      int lead = 0;
      while (lead < n - decimals && out[lead] == '0') ++lead;
      if (lead) std::memmove(out, out + lead, static_cast<size_t>(n - lead));
      ipLen = n - decimals - lead;
      return true;
    }
  }
  char d[15];
  int exp10;
  SignificantDigits(x, d, exp10);
  const long cut = static_cast<long>(exp10) + 1 + decimals;  // digits kept from the start
  if (cut > 60 || decimals > 30) return false;
  char kept[64];
  char* k = kept + 1;  // room for a carry digit in front
  int n = 0;
  if (cut > 0) {
    n = static_cast<int>(std::min<long>(cut, 15));
    std::memcpy(k, d, static_cast<size_t>(n));
    while (n < cut) k[n++] = '0';
  }
  if (cut >= 0 && cut < 15 && d[cut] >= '5') {
    int i = n - 1;
    while (i >= 0 && k[i] == '9') k[i--] = '0';
    if (i >= 0) {
      ++k[i];
    } else {
      *--k = '1';
      ++n;
    }
  }
  if (n < decimals) {
    std::memmove(k + (decimals - n), k, static_cast<size_t>(n));
    std::memset(k, '0', static_cast<size_t>(decimals - n));
    n = decimals;
  }
  int lead = 0;
  while (lead < n - decimals && k[lead] == '0') ++lead;
  ipLen = n - decimals - lead;
  std::memcpy(out, k + lead, static_cast<size_t>(n - lead));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// General text

int FastGeneral(double value, const TLocaleProfile& profile, char* buf) {
  if (value == 0) {  // -0 too
    buf[0] = '0';
    return 1;
  }
  const double a = std::fabs(value);
  if (!(a < 1e15) || profile.DecimalSeparator.size() > 8) return -1;  // NaN, infinities, 16 digits and more
  char* p = buf;
  *p = '-';
  p += value < 0 ? 1 : 0;
  char digits[40];
  if (a == std::trunc(a)) {  // whole numbers of up to 15 digits are their own digits
    const uint64_t m = static_cast<uint64_t>(a);
    const int len = DigitCount(m);
    if (len <= 8) {
      p = PutDigits(p, DigitWord(static_cast<uint32_t>(m)), len);
    } else {
      p = PutDigits(p, DigitWord(static_cast<uint32_t>(m / 100000000)), len - 8);
      p = PutDigits(p, DigitWord(static_cast<uint32_t>(m % 100000000)), 8);
    }
    return static_cast<int>(p - buf);
  }
  // With k decimals the number has room for 15 digits. When m / 10^k reads back
  // as the value for a whole m below 10^15, that decimal is the value's shortest
  // form and its 15-digit rounding alike (no other decimal of 15 digits lies as
  // close), so its digits are the General text.
  int intDigits = 0;
  while (intDigits < 15 && a >= Pow10Table[intDigits]) ++intDigits;
  const int k = 15 - intDigits;
  const double raw = a * Pow10Table[k] + 0.5;
  if (!(raw < 1e15)) return -1;
  const uint64_t m = static_cast<uint64_t>(raw);
  if (static_cast<double>(m) / Pow10Table[k] != a) return -1;
  Put16(digits, m);
  const char* const end = digits + 16;
  const int len = DigitCount(m);
  const char* d = end - len;
  int n = len;  // without the trailing zeros; a fraction digit that is not 0 remains
  while (n > 0 && d[n - 1] == '0') --n;
  if (len > k) {
    const int ip = len - k;
    if (n <= ip) return -1;
    std::memcpy(p, d, 16);
    p = Put(p + ip, profile.DecimalSeparator);
    std::memcpy(p, d + ip, 16);
    p += n - ip;
  } else {
    const int leading = k - len;           // zeros between the point and the first digit
    if (leading > 4 || n == 0) return -1;  // below 0.00001: scientific
    *p++ = '0';
    p = Put(p, profile.DecimalSeparator);
    std::memcpy(p, "0000", 4);
    p += leading;
    std::memcpy(p, d, 16);
    p += n;
  }
  return static_cast<int>(p - buf);
}

void AppendGeneral(std::string& out, double value, const TLocaleProfile& profile) {
  {
    char buf[TExcelMask::ShortTextMax];
    const int n = FastGeneral(value, profile, buf);
    if (n >= 0) {
      out.append(buf, static_cast<size_t>(n));
      return;
    }
  }
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  if (value < 0) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude < 1e15 && magnitude == std::trunc(magnitude)) {
    // Whole numbers of up to 15 digits are their own digits.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(magnitude));
    out.append(buf, r.ptr);
    return;
  }
  char d[15];
  int e;
  SignificantDigits(magnitude, d, e);
  int n = 15;
  while (n > 1 && d[n - 1] == '0') --n;
  if (e >= -5 && e <= 14) {
    if (e >= 0) {
      for (int i = 0; i <= e; ++i) out += i < n ? d[i] : '0';
      if (n > e + 1) {
        out += profile.DecimalSeparator;
        out.append(d + e + 1, n - e - 1);
      }
    } else {
      out += '0';
      out += profile.DecimalSeparator;
      out.append(static_cast<size_t>(-e - 1), '0');
      out.append(d, n);
    }
    return;
  }
  out += d[0];
  if (n > 1) {
    out += profile.DecimalSeparator;
    out.append(d + 1, n - 1);
  }
  out += e < 0 ? "E-" : "E+";
  AppendPadded(out, e < 0 ? -e : e, 2);
}

std::string FormatGeneral(double value, const TLocaleProfile& profile) {
  std::string s;
  AppendGeneral(s, value, profile);
  return s;
}

// ---------------------------------------------------------------------------
// Parsing a format text

namespace {
// "<=9999999" (the text between the brackets) into the section's condition; a
// condition whose number does not parse is ignored, as a colour would be.
void ParseCondition(std::string_view inner, TExcelMask::TSection& sec) {
  char op = inner[0];
  size_t i = 1;
  if (op == '<' && i < inner.size() && inner[i] == '=')
    op = 'l', ++i;
  else if (op == '<' && i < inner.size() && inner[i] == '>')
    op = 'n', ++i;
  else if (op == '>' && i < inner.size() && inner[i] == '=')
    op = 'g', ++i;
  while (i < inner.size() && inner[i] == ' ') ++i;
  double v = 0;
  const char* first = inner.data() + i;
  const char* last = inner.data() + inner.size();
  auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return;
  sec.CondOp = op;
  sec.CondValue = v;
}

bool MeetsCondition(const TExcelMask::TSection& s, double v) {
  switch (s.CondOp) {
    case '=':
      return v == s.CondValue;
    case '<':
      return v < s.CondValue;
    case '>':
      return v > s.CondValue;
    case 'l':
      return v <= s.CondValue;
    case 'g':
      return v >= s.CondValue;
    case 'n':
      return v != s.CondValue;
    default:
      return false;
  }
}
}  // namespace

TExcelMask::TExcelMask(std::string_view format) {
  if (CodePointCount(format) > ExcelMaskMaxLength) throw Exception("Format string more than 255 characthers");
  const std::string_view text = format;
  // Sections, split at ";" outside quotes, escapes and brackets. Brackets
  // (colours, conditions, currency and locale blocks, elapsed times) are read
  // by the section parser.
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= text.size() && FSections.size() < 4; ++i) {
    if (i < text.size()) {
      char c = text[i];
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '\\' || c == '_' || c == '*') {
        i += SeqLen(text, i + 1 < text.size() ? i + 1 : i);
        continue;
      }
      if (c == '[') {
        const size_t close = text.find(']', i + 1);
        if (close != std::string_view::npos) i = close;
        continue;
      }
      if (c != ';') continue;
    }
    FSections.emplace_back();
    ParseSection(text.substr(start, std::min(i, text.size()) - start), FSections.back());
    start = i + 1;
  }
  // A last section holding "@" is the text section: numbers never use it, so
  // with "0.00;@" a negative number takes the first section and its minus.
  if (FSections.size() < 4 && !FSections.empty() && FSections.back().HasAt && !FSections.back().IsDate) {
    bool digits = false;
    for (const auto& k : FSections.back().Tokens) digits = digits || k.Kind == TTok::Digit;
    if (!digits) {
      FSections.pop_back();
      // A format that is only a text section shows numbers as General.
      if (FSections.empty()) {
        FSections.emplace_back();
        FSections.back().Tokens.emplace_back(TTok::General);
        FSections.back().HasGeneral = true;
        SetShape(FSections.back());
      }
    }
  }
  FConditional = (!FSections.empty() && FSections[0].CondOp) || (FSections.size() > 1 && FSections[1].CondOp);
}

void TExcelMask::ParseSection(std::string_view s, TSection& sec) {
  auto& t = sec.Tokens;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    char l = Lower(c);
    switch (l) {
      case '"': {
        size_t end = s.find('"', i + 1);
        if (end == std::string_view::npos) end = s.size();
        AddLiteral(t, s.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case '\\':
        if (i + 1 < s.size()) AddLiteral(t, s.substr(i + 1, SeqLen(s, i + 1)));
        i += 1 + (i + 1 < s.size() ? SeqLen(s, i + 1) : 0);
        continue;
      case '_':  // a space as wide as the next character
        AddLiteral(t, " ");
        i += 1 + (i + 1 < s.size() ? SeqLen(s, i + 1) : 0);
        continue;
      case '*':  // fill character: nothing in a text without a column width
        i += 1 + (i + 1 < s.size() ? SeqLen(s, i + 1) : 0);
        continue;
      case '[': {
        size_t end = s.find(']', i + 1);
        if (end == std::string_view::npos) {
          AddLiteral(t, s.substr(i));
          i = s.size();
          continue;
        }
        std::string_view inner = s.substr(i + 1, end - i - 1);
        char first = inner.empty() ? 0 : Lower(inner[0]);
        bool same = !inner.empty() && RunOf(inner, 0, first) == inner.size();
        if (same && first == 'h')
          Add(t, TTok::ElapsedHours, static_cast<int>(inner.size()));
        else if (same && first == 'm')
          Add(t, TTok::ElapsedMinutes, static_cast<int>(inner.size()));
        else if (same && first == 's')
          Add(t, TTok::ElapsedSeconds, static_cast<int>(inner.size()));
        else if (first == '$')  // [$symbol-locale]: the symbol shows
          AddLiteral(t, inner.substr(1, inner.find('-') == std::string_view::npos ? std::string_view::npos
                                                                                  : inner.find('-') - 1));
        else if (first == '<' || first == '>' || first == '=')
          ParseCondition(inner, sec);
        // colours and other blocks print nothing
        i = end + 1;
        continue;
      }
      case '@':
        Add(t, TTok::General);
        sec.HasGeneral = sec.HasAt = true;
        ++i;
        continue;
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        // A number right after a fraction bar is a fixed denominator ("# ?/10"),
        // its zeros included; elsewhere a digit 1-9 is literal text.
        if (!t.empty() && t.back().Kind == TTok::Slash) {
          size_t n = 0;
          while (i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '9') ++n;
          TToken tok(TTok::Literal, 'D', 0, std::string(s.substr(i, n)));
          t.push_back(std::move(tok));
          i += n;
          continue;
        }
        break;
      case '0':
      case '#':
      case '?':
        Add(t, TTok::Digit, 0, c);
        ++i;
        continue;
      case '.': {
        bool afterSeconds = false;
        for (size_t k = t.size(); k-- > 0;) {
          if (t[k].Kind == TTok::Literal || t[k].Kind == TTok::DateSep || t[k].Kind == TTok::TimeSep)
            continue;
          afterSeconds = IsSecondCode(t[k].Kind);
          break;
        }
        size_t zeros = RunOf(s, i + 1, '0');
        if (afterSeconds && zeros > 0) {
          Add(t, TTok::SecFraction, static_cast<int>(std::min<size_t>(zeros, 3)));
          i += 1 + zeros;
        } else {
          Add(t, TTok::Point);
          ++i;
        }
        continue;
      }
      case ',': {
        TToken tok(TTok::Literal);
        tok.Ch = ',';
        tok.Text = ",";
        t.push_back(std::move(tok));
        ++i;
        continue;
      }
      case '%':
        Add(t, TTok::Percent);
        ++i;
        continue;
      case '/':
        Add(t, TTok::Slash);
        ++i;
        continue;
      case ':':
        Add(t, TTok::TimeSep);
        ++i;
        continue;
      case 'e':
        if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
          Add(t, TTok::Exponent, s[i + 1] == '+' ? 1 : 0, c);
          i += 2;
        } else {  // era year
          Add(t, TTok::Year4);
          i += RunOf(s, i, 'e');
        }
        continue;
      case 'g':
        if (StartsText("general", s.substr(i))) {
          Add(t, TTok::General);
          sec.HasGeneral = true;
          i += 7;
          continue;
        }
        break;
      case 'a': {
        std::string_view rest = s.substr(i);
        const char* forms[4][3] = {
            {"AM/PM", "AM", "PM"}, {"am/pm", "am", "pm"}, {"A/P", "A", "P"}, {"a/p", "a", "p"}};
        bool matched = false;
        for (auto& f : forms) {
          if (rest.substr(0, std::strlen(f[0])) == f[0]) {
            TToken tok(TTok::AmPm);
            tok.Text = f[1];
            tok.Text2 = f[2];
            t.push_back(std::move(tok));
            i += std::strlen(f[0]);
            matched = true;
            break;
          }
        }
        if (matched) continue;
        break;
      }
      case 'y': {
        size_t n = RunOf(s, i, 'y');
        Add(t, n <= 2 ? TTok::Year2 : TTok::Year4);
        i += n;
        continue;
      }
      case 'm': {
        size_t n = RunOf(s, i, 'm');
        Add(t, n == 1   ? TTok::Month
               : n == 2 ? TTok::Month2
               : n == 3 ? TTok::MonthShort
               : n == 4 ? TTok::MonthLong
                        : TTok::MonthLetter);
        i += n;
        continue;
      }
      case 'd': {
        size_t n = RunOf(s, i, 'd');
        Add(t, n == 1 ? TTok::Day : n == 2 ? TTok::Day2 : n == 3 ? TTok::DayShort : TTok::DayLong);
        i += n;
        continue;
      }
      case 'h': {
        size_t n = RunOf(s, i, 'h');
        Add(t, n == 1 ? TTok::Hour : TTok::Hour2);
        i += n;
        continue;
      }
      case 's': {
        size_t n = RunOf(s, i, 's');
        Add(t, n == 1 ? TTok::Second : TTok::Second2);
        i += n;
        continue;
      }
      default:
        break;
    }
    size_t len = SeqLen(s, i);
    AddLiteral(t, s.substr(i, len));
    i += len;
  }
  sec.IsDate = false;
  for (const auto& tok : t)
    if (IsDateCode(tok.Kind)) sec.IsDate = true;
  if (sec.IsDate)
    FinishDateSection(sec, true);
  else
    FinishNumberSection(sec);
  SetShape(sec);
}

bool TExcelMask::TShortBytes::Set(std::string_view text) {
  if (text.size() > sizeof Bytes) return false;
  std::memcpy(Bytes, text.data(), text.size());
  Size = static_cast<uint8_t>(text.size());
  return true;
}

void TExcelMask::CompileWholeDays(TSection& s) {
  s.WholeDays = false;
  s.DayOps.clear();
  std::string pending;  // literal text not yet closed into an op
  bool fits = true;
  auto op = [&](TTok kind) {
    if (!pending.empty()) {
      s.DayOps.emplace_back();
      fits = fits && s.DayOps.back().Text.Set(pending);
      pending.clear();
    }
    if (kind == TTok::Literal) return;
    s.DayOps.emplace_back();
    s.DayOps.back().Kind = kind;
  };
  for (const auto& k : s.Tokens) {
    switch (k.Kind) {
      case TTok::Literal:
        pending += k.Text;
        break;
      case TTok::DateSep:
      case TTok::TimeSep:
      case TTok::Year2:
      case TTok::Year4:
      case TTok::Month:
      case TTok::Month2:
      case TTok::MonthShort:
      case TTok::MonthLong:
      case TTok::Day:
      case TTok::Day2:
      case TTok::DayShort:
      case TTok::DayLong:
      case TTok::AmPmLocale:
        op(k.Kind);
        break;
      // Midnight: hour 0 (12 on a 12-hour clock), minute and second 0, before noon.
      case TTok::Hour:
        pending += s.HasAmPm ? "12" : "0";
        break;
      case TTok::Hour2:
        pending += s.HasAmPm ? "12" : "00";
        break;
      case TTok::Minute:
      case TTok::Second:
        pending += "0";
        break;
      case TTok::Minute2:
      case TTok::Second2:
        pending += "00";
        break;
      case TTok::AmPm:
        pending += k.Text;
        break;
      default:
        return;  // month letters, fractions of a second, elapsed times, General, optional times
    }
  }
  op(TTok::Literal);
  // Each op writes at most 32 bytes (names and separators longer than that are left
  // to the general way), so the layout fits the writer's buffer.
  s.WholeDays = fits && s.DayOps.size() <= 12;
  // Three numbers with literals between them, and maybe literals around them.
  auto isNumber = [](const TDayOp& o) {
    return o.Kind == TTok::Year2 || o.Kind == TTok::Year4 || o.Kind == TTok::Month ||
           o.Kind == TTok::Month2 || o.Kind == TTok::Day || o.Kind == TTok::Day2;
  };
  auto isText = [](const TDayOp& o) { return o.Kind == TTok::Literal; };
  auto isGap = [](const TDayOp& o) { return o.Kind == TTok::Literal || o.Kind == TTok::DateSep; };
  const auto& o = s.DayOps;
  const size_t lead = !o.empty() && isText(o.front()) ? 1 : 0;
  const size_t trail = o.size() > lead && isText(o.back()) ? 1 : 0;
  s.Three = s.WholeDays && o.size() == lead + 5 + trail && isNumber(o[lead]) && isGap(o[lead + 1]) &&
            isNumber(o[lead + 2]) && isGap(o[lead + 3]) && isNumber(o[lead + 4]);
  if (s.Three) {
    if (lead) s.ThreeTexts[0] = o.front().Text;
    if (trail) s.ThreeTexts[3] = o.back().Text;
    s.ThreeTexts[1] = o[lead + 1].Text;
    s.ThreeTexts[2] = o[lead + 3].Text;
    s.ThreeSeps[0] = o[lead + 1].Kind == TTok::DateSep;
    s.ThreeSeps[1] = o[lead + 3].Kind == TTok::DateSep;
    for (size_t i = 0; i < 3; ++i) s.ThreeParts[i] = o[lead + 2 * i].Kind;
  }
}

void TExcelMask::SetShape(TSection& s) {
  bool digits = false;
  for (const auto& k : s.Tokens) digits = digits || k.Kind == TTok::Digit;
  s.Shape = s.IsDate                   ? TShape::Date
            : s.IsFraction             ? TShape::Fraction
            : s.Plain                  ? TShape::Plain
            : !digits && !s.HasGeneral ? TShape::Text
                                       : TShape::Walk;
  if (s.Shape == TShape::Date) CompileWholeDays(s);
  if (s.Shape == TShape::Plain)
    s.PlainShortTexts = s.PlainPrefixBytes.Set(s.PlainPrefix) && s.PlainSuffixBytes.Set(s.PlainSuffix);
}

void TExcelMask::FinishDateSection(TSection& s, bool minutesByPlace) {
  auto& t = s.Tokens;
  for (size_t i = 0; i < t.size(); ++i) {
    TToken& k = t[i];
    switch (k.Kind) {
      case TTok::Month:
      case TTok::Month2: {
        if (!minutesByPlace) break;
        // "m" and "mm" right after an hour code or before a seconds code mean minutes.
        bool minute = false;
        for (size_t j = i; j-- > 0;)
          if (IsDateCode(t[j].Kind)) {
            minute = IsHourCode(t[j].Kind);
            break;
          }
        if (!minute)
          for (size_t j = i + 1; j < t.size(); ++j)
            if (IsDateCode(t[j].Kind)) {
              minute = IsSecondCode(t[j].Kind);
              break;
            }
        if (minute) k.Kind = k.Kind == TTok::Month ? TTok::Minute : TTok::Minute2;
        break;
      }
      case TTok::Slash:
        k.Kind = TTok::DateSep;
        break;
      case TTok::Digit:
        k = TToken(TTok::Literal, 0, 0, std::string(1, k.Ch));
        break;
      case TTok::Point:
        k = TToken(TTok::Literal, 0, 0, ".");
        break;
      case TTok::Percent:
        k = TToken(TTok::Literal, 0, 0, "%");
        break;
      case TTok::Exponent:
        k = TToken(TTok::Literal, 0, 0, std::string(1, k.Ch) + (k.N ? "+" : "-"));
        break;
      case TTok::AmPm:
      case TTok::AmPmLocale:
        s.HasAmPm = true;
        break;
      case TTok::SecFraction:
        s.FracDigits = std::max(s.FracDigits, k.N);
        break;
      case TTok::Millis:
        s.FracDigits = 3;
        break;
      default:
        break;
    }
  }
}

void TExcelMask::FinishNumberSection(TSection& s) {
  auto& t = s.Tokens;
  for (auto& k : t) {
    if (k.Kind == TTok::TimeSep) k = TToken(TTok::Literal, 0, 0, ":");
    if (k.Kind == TTok::Percent) ++s.Percent;
  }
  // Fractions: a slash with a digit placeholder right before it.
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i].Kind == TTok::Slash && t[i - 1].Kind == TTok::Digit) s.IsFraction = true;
  if (!s.IsFraction)
    for (auto& k : t)
      if (k.Kind == TTok::Slash) k = TToken(TTok::Literal, 0, 0, "/");

  // Commas: between integer digits they group, right after the last digit they scale.
  size_t intEnd = t.size(), numEnd = t.size();
  for (size_t i = 0; i < t.size(); ++i) {
    if ((t[i].Kind == TTok::Point || t[i].Kind == TTok::Exponent) && intEnd == t.size()) intEnd = i;
    if (t[i].Kind == TTok::Exponent && numEnd == t.size()) numEnd = i;
  }
  long firstIntDigit = -1, lastIntDigit = -1, lastDigit = -1;
  for (size_t i = 0; i < numEnd; ++i)
    if (t[i].Kind == TTok::Digit) {
      if (i < intEnd) {
        if (firstIntDigit < 0) firstIntDigit = static_cast<long>(i);
        lastIntDigit = static_cast<long>(i);
      }
      lastDigit = static_cast<long>(i);
    }
  std::vector<TToken> out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    const TToken& k = t[i];
    if (k.Kind == TTok::Literal && k.Ch == ',' && !s.IsFraction) {
      long li = static_cast<long>(i);
      if (li > firstIntDigit && li < lastIntDigit && firstIntDigit >= 0) {
        s.Grouping = true;
        continue;
      }
      bool onlyCommas = lastDigit >= 0 && li > lastDigit;
      for (long j = lastDigit + 1; onlyCommas && j < li; ++j)
        if (!(t[j].Kind == TTok::Literal && t[j].Ch == ',')) onlyCommas = false;
      if (onlyCommas) {
        ++s.Scale;
        continue;
      }
    }
    out.push_back(k);
  }
  t = std::move(out);
  // A point without integer placeholders still shows the integer digits before it.
  bool hasInt = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].Kind == TTok::Point || t[i].Kind == TTok::Exponent) break;
    if (t[i].Kind == TTok::Digit) hasInt = true;
  }
  if (!hasInt && !s.IsFraction)
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i].Kind == TTok::Point) {
        t.insert(t.begin() + static_cast<long>(i), TToken(TTok::Digit, '#'));
        break;
      }
  ClassifyPlain(s);
}

void TExcelMask::ClassifyPlain(TSection& s) {
  const auto& t = s.Tokens;
  if (s.IsFraction || s.HasGeneral || s.IsDate) return;
  auto isText = [&](size_t i) { return t[i].Kind == TTok::Literal || t[i].Kind == TTok::Percent; };
  auto isDigit = [&](size_t i, char ch) { return t[i].Kind == TTok::Digit && t[i].Ch == ch; };
  size_t i = 0;
  while (i < t.size() && isText(i)) ++i;
  const size_t first = i;
  int hashes = 0, zeros = 0, decimals = 0;
  for (; i < t.size() && isDigit(i, '#'); ++i) ++hashes;
  for (; i < t.size() && isDigit(i, '0'); ++i) ++zeros;
  if (hashes + zeros == 0) return;
  bool point = i < t.size() && t[i].Kind == TTok::Point;
  if (point)
    for (++i; i < t.size() && isDigit(i, '0'); ++i) ++decimals;
  const size_t after = i;
  while (i < t.size() && isText(i)) ++i;
  if (i != t.size() || decimals > 30) return;
  s.Plain = true;
  s.PlainZeros = zeros;
  s.PlainDecimals = decimals;
  s.PlainPoint = point;
  s.PlainFirst = first;
  s.PlainAfter = after;
  auto text = [&](size_t from, size_t till) {
    std::string out;
    for (size_t k = from; k < till; ++k) out += t[k].Kind == TTok::Percent ? std::string("%") : t[k].Text;
    return out;
  };
  s.PlainPrefix = text(0, first);
  s.PlainSuffix = text(after, t.size());
}

// ---------------------------------------------------------------------------
// Locale patterns (the FormatDateTime language) as date sections

namespace {
TToken FromDateToken(const TDateToken& d) {
  switch (d.Code) {
    case TDateCode::Literal:
      return TToken(TTok::Literal, 0, 0, d.Text);
    case TDateCode::DateSep:
      return TToken(TTok::DateSep);
    case TDateCode::TimeSep:
      return TToken(TTok::TimeSep);
    case TDateCode::Year2:
      return TToken(TTok::Year2);
    case TDateCode::Year4:
      return TToken(TTok::Year4);
    case TDateCode::Month:
      return TToken(TTok::Month);
    case TDateCode::Month2:
      return TToken(TTok::Month2);
    case TDateCode::MonthShort:
      return TToken(TTok::MonthShort);
    case TDateCode::MonthLong:
      return TToken(TTok::MonthLong);
    case TDateCode::Day:
      return TToken(TTok::Day);
    case TDateCode::Day2:
      return TToken(TTok::Day2);
    case TDateCode::DayShort:
      return TToken(TTok::DayShort);
    case TDateCode::DayLong:
      return TToken(TTok::DayLong);
    case TDateCode::Hour:
      return TToken(d.N == 1 ? TTok::Hour : TTok::Hour2);
    case TDateCode::Minute:
      return TToken(TTok::Minute);
    case TDateCode::Minute2:
      return TToken(TTok::Minute2);
    case TDateCode::Second:
      return TToken(TTok::Second);
    case TDateCode::Second2:
      return TToken(TTok::Second2);
    case TDateCode::Millis:
      return TToken(TTok::Millis, 0, d.N);
    case TDateCode::AmPm: {
      TToken t(TTok::AmPm, 0, 0, d.Text);
      t.Text2 = d.Text2;
      return t;
    }
    case TDateCode::AmPmLocale:
      return TToken(TTok::AmPmLocale);
    case TDateCode::TimeIfSet:
      return TToken(TTok::TimeIfSet, 0, d.N);
  }
  return TToken();
}
}  // namespace

TExcelMask TExcelMask::FromLocalePattern(std::string_view pattern, const TLocaleProfile& profile) {
  TExcelMask m;
  m.FSections.emplace_back();
  TSection& s = m.FSections.back();
  for (const TDateToken& d : TokenizeDatePattern(pattern, profile)) s.Tokens.push_back(FromDateToken(d));
  s.IsDate = true;
  FinishDateSection(s, false);
  SetShape(s);
  return m;
}

// ---------------------------------------------------------------------------
// Rendering

const TExcelMask::TSection& TExcelMask::SectionFor(double value, double& shown, bool& negate) const {
  static const TSection empty;
  shown = value;
  negate = false;
  const size_t n = FSections.size();
  if (n == 0) return empty;
  if (FConditional) {
    // Conditions pick the section: the first whose condition holds; otherwise
    // the third when the first two both have one, else the second (the first
    // when it is the only one).
    const bool both = FSections[0].CondOp && n > 1 && FSections[1].CondOp;
    const TSection* s = MeetsCondition(FSections[0], value)            ? &FSections[0]
                        : n > 1 && MeetsCondition(FSections[1], value) ? &FSections[1]
                        : both  ? (n > 2 ? &FSections[2] : &FSections[0])
                        : n > 1 ? &FSections[1]
                                : &FSections[0];
    // A negative number keeps its minus, unless its section is the one for
    // negative numbers: a condition "<0" or "<=0", or the second section when
    // the first takes the numbers from 0 up (">=0", ">0").
    if (value < 0) {
      shown = -value;
      const bool belowZero = (s->CondOp == '<' || s->CondOp == 'l') && s->CondValue == 0;
      const bool restOfZeroUp = s == &FSections[1] && !s->CondOp &&
                                (FSections[0].CondOp == 'g' || FSections[0].CondOp == '>') &&
                                FSections[0].CondValue == 0;
      negate = !belowZero && !restOfZeroUp;
    }
    return *s;
  }
  if (value < 0 && n >= 2) {
    shown = -value;
    return FSections[1];
  }
  if (value == 0 && n >= 3) return FSections[2];
  if (value < 0) {
    shown = -value;
    negate = true;
  }
  return FSections[0];
}

bool TExcelMask::IsDateFor(double value) const {
  double shown;
  bool negate;
  return SectionFor(value, shown, negate).IsDate;
}

int TExcelMask::RoundMsFor(double value) const {
  double shown;
  bool negate;
  const TSection& s = SectionFor(value, shown, negate);
  return s.FracDigits >= 3 ? 1 : s.FracDigits == 2 ? 10 : s.FracDigits == 1 ? 100 : 1000;
}

std::string TExcelMask::Format(double value, bool date1904, const TLocaleProfile& profile) const {
  std::string out;
  FormatTo(out, value, date1904, profile);
  return out;
}

namespace {
// The plain layout of a number that is exact at the section's decimals (amounts,
// whole numbers: m / 10^decimals reads back as x for a whole m below 10^15, so
// no rounding is involved), written into buf of PlainBufSize bytes from whole
// digit words. Returns the length, or -1 when the number needs rounding or the
// text might not fit; the caller then takes the digit-by-digit way.

int WriteExactPlain(const TExcelMask::TSection& s, double x, bool negative, const TLocaleProfile& p,
                    char* buf) {
  const int dec = s.PlainDecimals;
  if (!s.PlainShortTexts || dec > 15 || s.PlainZeros + dec > 32) return -1;
  const std::string_view tsep = p.ThousandSeparator, dsep = p.DecimalSeparator;
  const size_t longest = 1 + s.PlainPrefix.size() + s.PlainSuffix.size() +
                         size_t(std::max(15, s.PlainZeros)) * (1 + tsep.size()) + dsep.size() + size_t(dec);
  if (longest + Slack > TExcelMask::ShortTextMax) return -1;
  const double raw = x * Pow10Table[dec] + 0.5;
  if (!(raw < 1e15)) return -1;  // infinities and NaN too
  const int64_t mi = static_cast<int64_t>(raw);
  const double scaled = static_cast<double>(mi);
  if ((dec == 0 ? scaled : scaled / Pow10Table[dec]) != x) return -1;

  const uint64_t m = static_cast<uint64_t>(mi);
  const int ipLen = std::max(DigitCount(m) - dec, 0);
  const int shown =
      std::max(ipLen, s.PlainZeros);  // integer digits, padded with zeros to the '0' placeholders
  char* o = buf;
  *o = '-';
  o += negative && m != 0 ? 1 : 0;  // a number shown as 0 loses its minus
  o = Put(o, s.PlainPrefixBytes);
  if (shown + dec <= 8) {
    // The usual amounts: every digit shown is in one word of m's last 8 digits.
    const uint64_t word = DigitWord(static_cast<uint32_t>(m));
    if (shown > 0) {
      uint64_t digits = word >> (8 * (8 - dec - shown));  // the integer digits first
      if (!s.Grouping) {
        std::memcpy(o, &digits, 8);
        o += shown;
      } else {  // grouped by threes
        const int first = (shown - 1) % 3 + 1;
        std::memcpy(o, &digits, 8);
        o += first;
        digits >>= 8 * first;
        for (int left = shown - first; left > 0; left -= 3, digits >>= 24) {
          o = Put(o, tsep);
          std::memcpy(o, &digits, 8);
          o += 3;
        }
      }
    }
    if (s.PlainPoint) {
      o = Put(o, dsep);
      const uint64_t decimals = dec > 0 ? word >> (8 * (8 - dec)) : 0;
      std::memcpy(o, &decimals, 8);
      o += dec;
    }
    o = Put(o, s.PlainSuffixBytes);
    return static_cast<int>(o - buf);
  }
  // m as 32 digits with leading zeros: the integer placeholders and the decimals are its last ones.
  char digits[80];
  std::memset(digits, '0', 16);
  Put16(digits + 16, m);
  const char* const end = digits + 32;
  const char* src = end - dec - shown;
  if (!s.Grouping) {
    std::memcpy(o, src, 32);
    o += shown;
  } else if (shown > 0) {  // grouped by threes
    const char* const intEnd = end - dec;
    const int first = (shown - 1) % 3 + 1;
    std::memcpy(o, src, 4);
    o += first;
    for (src += first; src < intEnd; src += 3) {
      o = Put(o, tsep);
      std::memcpy(o, src, 4);
      o += 3;
    }
  }
  if (s.PlainPoint) {
    o = Put(o, dsep);
    std::memcpy(o, end - dec, 16);
    o += dec;
  }
  o = Put(o, s.PlainSuffixBytes);
  return static_cast<int>(o - buf);
}
}  // namespace

int TExcelMask::WriteShort(double value, bool date1904, const TLocaleProfile& profile, char* buf) const {
  // Positive numbers take the first section unless conditions decide.
  double shown = value;
  bool negate = false;
  const TSection& s =
      value > 0 && !FConditional && !FSections.empty() ? FSections.front() : SectionFor(value, shown, negate);
  switch (s.Shape) {
    case TShape::Plain: {
      for (int i = 0; i < s.Percent; ++i) shown *= 100;
      for (int i = 0; i < s.Scale; ++i) shown /= 1000;
      return WriteExactPlain(s, shown, negate, profile, buf);  // NaN and infinities fail its test
    }
    case TShape::Date:
      return s.WholeDays && !negate ? WriteWholeDay(s, shown, date1904, profile, buf) : -1;
    default:
      return -1;
  }
}

void TExcelMask::FormatTo(std::string& out, double value, bool date1904,
                          const TLocaleProfile& profile) const {
  if (!std::isfinite(value)) {
    AppendGeneral(out, value, profile);
    return;
  }
  {
    char buf[ShortTextMax];
    const int n = WriteShort(value, date1904, profile, buf);
    if (n >= 0) {
      out.append(buf, static_cast<size_t>(n));
      return;
    }
  }
  double shown;
  bool negate;
  const TSection& s = SectionFor(value, shown, negate);
  switch (s.Shape) {
    case TShape::Date: {
      const size_t mark = out.size();
      if (negate || !RenderDate(out, s, shown, date1904, profile)) {
        // No date before the epoch or after 9999: the number itself is shown.
        out.resize(mark);
        AppendGeneral(out, value, profile);
      }
      return;
    }
    case TShape::Fraction:
      RenderFraction(out, s, shown, negate, profile);
      return;
    case TShape::Plain: {
      double scaled = shown;
      for (int i = 0; i < s.Percent; ++i) scaled *= 100;
      for (int i = 0; i < s.Scale; ++i) scaled /= 1000;
      if (std::isfinite(scaled) && RenderPlain(out, s, scaled, negate, profile)) return;
      break;  // beyond the plain layout's digits: the placeholder walk
    }
    case TShape::Text:
    case TShape::Walk:
      break;
  }
  RenderNumber(out, s, shown, negate, profile);
}

void TExcelMask::RenderNumber(std::string& out, const TSection& s, double v, bool negative,
                              const TLocaleProfile& p) {
  const auto& t = s.Tokens;
  int intCount = 0, decCount = 0, expZeros = 0;
  bool hasExp = false, engineering = false;
  {
    int region = 0;  // 0 integer, 1 decimals, 2 exponent
    for (const auto& k : t) {
      if (k.Kind == TTok::Point && region == 0)
        region = 1;
      else if (k.Kind == TTok::Exponent && region < 2)
        region = 2, hasExp = true;
      else if (k.Kind == TTok::Digit) {
        if (region == 0)
          ++intCount, engineering |= k.Ch == '#';
        else if (region == 1)
          ++decCount;
        else if (k.Ch == '0')
          ++expZeros;
      }
    }
  }
  bool anyDigit = intCount + decCount > 0;
  if (!anyDigit && !s.HasGeneral) {  // text only: the literals
    if (negative) out += '-';
    for (const auto& k : t)
      if (k.Kind == TTok::Literal)
        out += k.Text;
      else if (k.Kind == TTok::Percent)
        out += '%';
    return;
  }
  for (int i = 0; i < s.Percent; ++i) v *= 100;
  for (int i = 0; i < s.Scale; ++i) v /= 1000;
  if (!std::isfinite(v)) {  // a percent of a huge number: beyond what a double holds
    if (negative) out += '-';
    AppendGeneral(out, v, p);
    return;
  }

  std::string ip, fp;
  int e = 0;
  if (hasExp) {
    int k = std::max(intCount, 1);
    engineering = engineering && k > 1;
    char d[15];
    int exp10;
    SignificantDigits(v, d, exp10);
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    e = v == 0 ? 0 : engineering ? floorDiv(exp10, k) * k : exp10 - (k - 1);
    DecimalDigits(v, decCount, e, ip, fp);
    if (static_cast<int>(ip.size()) > k) {  // rounding carried into one more digit
      e += engineering ? k : 1;
      DecimalDigits(v, decCount, e, ip, fp);
    }
  } else {
    DecimalDigits(v, decCount, 0, ip, fp);
  }
  // A number shown as 0 loses its minus. Without digit placeholders a General
  // code shows the number's own digits, so only 0 itself is shown as 0 there.
  const bool shownAsZero =
      anyDigit ? ip.empty() && fp.find_first_not_of('0') == std::string::npos && (!hasExp || v == 0) : v == 0;
  if (shownAsZero) negative = false;
  if (negative) out += '-';

  // Integer placeholders take digits from the right; the first takes any surplus.
  // Placeholder q shows digit ip[size - intCount + q] or, left of the number, its padding.
  const int ipLen = static_cast<int>(ip.size());
  int totalDigits = 0;
  {
    int q = 0;
    for (const auto& k : t) {
      if (k.Kind == TTok::Point || k.Kind == TTok::Exponent) break;
      if (k.Kind != TTok::Digit) continue;
      int pos = ipLen - intCount + q;
      if (pos >= 0)
        totalDigits += q == 0 ? pos + 1 : 1;
      else if (k.Ch == '0')
        ++totalDigits;
      ++q;
    }
  }
  int lastNonZero = static_cast<int>(fp.find_last_not_of('0'));
  if (fp.find_last_not_of('0') == std::string::npos) lastNonZero = -1;

  int region = 0, intIndex = 0, decIndex = 0, emittedDigits = 0;
  bool expWritten = false;
  for (const auto& k : t) {
    switch (k.Kind) {
      case TTok::Literal:
        out += k.Text;
        break;
      case TTok::Percent:
        out += '%';
        break;
      case TTok::General:
        AppendGeneral(out, v, p);
        break;
      case TTok::Point:
        if (region == 0) {
          region = 1;
          out += p.DecimalSeparator;
        } else {
          out += '.';
        }
        break;
      case TTok::Exponent:
        region = 2;
        out += k.Ch;
        if (e < 0)
          out += '-';
        else if (k.N)
          out += '+';
        break;
      case TTok::Digit:
        if (region == 0) {
          int pos = ipLen - intCount + intIndex;
          auto emitDigit = [&](char c) {
            out += c;
            ++emittedDigits;
            int remaining = totalDigits - emittedDigits;
            if (s.Grouping && remaining > 0 && remaining % 3 == 0) out += p.ThousandSeparator;
          };
          if (pos >= 0) {
            for (int j = intIndex == 0 ? 0 : pos; j <= pos; ++j) emitDigit(ip[j]);
          } else if (k.Ch == '0') {
            emitDigit('0');
          } else if (k.Ch == '?') {
            out += ' ';
          }
          ++intIndex;
        } else if (region == 1) {
          if (decIndex <= lastNonZero)
            out += fp[decIndex];
          else if (k.Ch == '0')
            out += '0';
          else if (k.Ch == '?')
            out += ' ';
          ++decIndex;
        } else if (!expWritten) {
          AppendPadded(out, e < 0 ? -e : e, expZeros);
          expWritten = true;
        }
        break;
      default:  // date codes do not occur in number sections
        break;
    }
  }
}

int TExcelMask::WriteWholeDay(const TSection& s, double v, bool date1904, const TLocaleProfile& p,
                              char* buf) {
  // Serials 0 to 60 of the 1900 system carry its quirks and fractions of a day
  // their time: both are left to RenderDate, with the last day and the range checks.
  const double first = date1904 ? 0 : 61;
  const double last = ExcelMaxSerial - (date1904 ? ExcelDate1904Offset : 0) - 1;
  if (!(v >= first && v < last)) return -1;
  const int64_t serial = static_cast<int64_t>(v);
  if (static_cast<double>(serial) != v) return -1;
  const int64_t days = date1904 ? serial + ExcelDate1904Offset : serial;  // since 1899-12-30
  int y, m, d;
  CivilFromDateTimeDays(days, y, m, d);
  char* o = buf;  // 12 ops of at most 32 bytes fit, with the slack of the fixed-size copies
  if (s.Three && p.DateSeparator.size() <= 32) {
    auto number = [&](TTok part) {
      if (part == TTok::Year4) {
        Put4(o, static_cast<uint32_t>(y));
        o += 4;
      } else if (part == TTok::Year2) {
        Put2(o, static_cast<uint32_t>(y % 100));
        o += 2;
      } else {
        const bool month = part == TTok::Month || part == TTok::Month2;
        o = PutSmall(o, static_cast<uint32_t>(month ? m : d), part == TTok::Month2 || part == TTok::Day2);
      }
    };
    o = Put(o, s.ThreeTexts[0]);
    number(s.ThreeParts[0]);
    o = s.ThreeSeps[0] ? Put(o, p.DateSeparator) : Put(o, s.ThreeTexts[1]);
    number(s.ThreeParts[1]);
    o = s.ThreeSeps[1] ? Put(o, p.DateSeparator) : Put(o, s.ThreeTexts[2]);
    number(s.ThreeParts[2]);
    o = Put(o, s.ThreeTexts[3]);
    return static_cast<int>(o - buf);
  }
  auto text = [&](const std::string& t) {
    if (t.size() > 32) return false;
    o = Put(o, t);
    return true;
  };
  for (const TDayOp& op : s.DayOps) {
    bool ok = true;
    switch (op.Kind) {
      case TTok::Literal:
        o = Put(o, op.Text);
        break;
      case TTok::DateSep:
        ok = text(p.DateSeparator);
        break;
      case TTok::TimeSep:
        ok = text(p.TimeSeparator);
        break;
      case TTok::Year2:
        Put2(o, static_cast<uint32_t>(y % 100));
        o += 2;
        break;
      case TTok::Year4:
        Put4(o, static_cast<uint32_t>(y));
        o += 4;
        break;
      case TTok::Month:
      case TTok::Month2:
        o = PutSmall(o, static_cast<uint32_t>(m), op.Kind == TTok::Month2);
        break;
      case TTok::Day:
      case TTok::Day2:
        o = PutSmall(o, static_cast<uint32_t>(d), op.Kind == TTok::Day2);
        break;
      case TTok::MonthShort:
        ok = text(p.ShortMonthNames[m - 1]);
        break;
      case TTok::MonthLong:
        ok = text(p.LongMonthNames[m - 1]);
        break;
      case TTok::DayShort:
        ok = text(p.ShortDayNames[DayOfWeekOfDateTimeDays(days)]);
        break;
      case TTok::DayLong:
        ok = text(p.LongDayNames[DayOfWeekOfDateTimeDays(days)]);
        break;
      case TTok::AmPmLocale:
        ok = text(p.TimeAMString);
        break;
      default:
        ok = false;
        break;
    }
    if (!ok) return -1;
  }
  return static_cast<int>(o - buf);
}

bool TExcelMask::RenderPlain(std::string& out, const TSection& s, double v, bool negative,
                             const TLocaleProfile& p) {
  char digits[64];
  int ipLen;
  if (!FixedDigits(v, s.PlainDecimals, digits, ipLen)) return false;
  const char* fp = digits + ipLen;
  bool zero = ipLen == 0;
  for (int i = 0; zero && i < s.PlainDecimals; ++i) zero = fp[i] == '0';
  if (negative && !zero) out += '-';
  out += s.PlainPrefix;
  // The integer digits, padded with zeros to the '0' placeholders, grouped by threes.
  const int shown = std::max(ipLen, s.PlainZeros), pad = shown - ipLen;
  const std::string& sep = p.ThousandSeparator;
  for (int i = 0; i < shown; ++i) {
    out += i < pad ? '0' : digits[i - pad];
    const int remaining = shown - 1 - i;
    if (s.Grouping && remaining > 0 && remaining % 3 == 0) out += sep;
  }
  if (s.PlainPoint) {
    out += p.DecimalSeparator;
    out.append(fp, static_cast<size_t>(s.PlainDecimals));
  }
  out += s.PlainSuffix;
  return true;
}

void TExcelMask::RenderFraction(std::string& out, const TSection& s, double v, bool negative,
                                const TLocaleProfile& p) {
  const auto& t = s.Tokens;
  size_t slash = 0;
  while (slash < t.size() && t[slash].Kind != TTok::Slash) ++slash;
  // Numerator: the run of digit placeholders right before the slash.
  size_t numStart = slash;
  while (numStart > 0 && t[numStart - 1].Kind == TTok::Digit) --numStart;
  bool hasInt = false;
  for (size_t i = 0; i < numStart; ++i)
    if (t[i].Kind == TTok::Digit) hasInt = true;
  // Denominator: digit placeholders, or a fixed number written after the slash.
  int denDigits = 0;
  int64_t fixedDen = 0;
  size_t denEnd = slash + 1;
  while (denEnd < t.size() && t[denEnd].Kind == TTok::Digit) ++denEnd, ++denDigits;
  if (denDigits == 0 && denEnd < t.size() && t[denEnd].Kind == TTok::Literal) {
    const std::string& lit = t[denEnd].Text;
    size_t n = 0;
    while (n < lit.size() && n < 9 && lit[n] >= '0' && lit[n] <= '9')
      fixedDen = fixedDen * 10 + (lit[n++] - '0');
  }
  for (int i = 0; i < s.Percent; ++i) v *= 100;
  double whole = hasInt ? std::floor(v) : 0;
  double frac = v - whole;
  int64_t num = 0, den = 1;
  if (fixedDen > 0) {
    den = fixedDen;
    num = std::llround(frac * static_cast<double>(den));
  } else {
    int64_t maxDen = 1;
    for (int i = 0; i < std::min(denDigits, 7); ++i) maxDen *= 10;
    maxDen = std::max<int64_t>(maxDen - 1, 1);
    // Best approximation with a bounded denominator (continued fractions).
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = frac;
    for (int iter = 0; iter < 64; ++iter) {
      double a = std::floor(x);
      if (a > 1e15) break;
      int64_t ai = static_cast<int64_t>(a);
      int64_t k2 = ai * k1 + k0;
      if (k2 > maxDen) {
        // The best semiconvergent within the bound.
        int64_t m = (maxDen - k0) / std::max<int64_t>(k1, 1);
        int64_t hs = m * h1 + h0, ks = m * k1 + k0;
        if (ks > 0 &&
            std::fabs(frac - double(hs) / ks) < std::fabs(frac - double(h1) / std::max<int64_t>(k1, 1)))
          h1 = hs, k1 = ks;
        break;
      }
      int64_t h2 = ai * h1 + h0;
      h0 = h1, h1 = h2, k0 = k1, k1 = k2;
      double rest = x - a;
      if (rest < 1e-12) break;
      x = 1 / rest;
    }
    num = h1;
    den = std::max<int64_t>(k1, 1);
  }
  if (hasInt && num >= den) {
    whole += 1;
    num -= den;
  }
  if (negative && (whole != 0 || num != 0)) out += '-';
  bool showFraction = num != 0 || !hasInt;
  // A whole number keeps the width of a "?" fraction as spaces, so that the
  // numbers of a column line up: "# ?/?" shows 1 as "1    ".
  const bool blankFraction = !showFraction && numStart < slash && t[numStart].Ch == '?';
  for (size_t i = 0; i < t.size(); ++i) {
    const TToken& k = t[i];
    if (i < numStart) {
      if (k.Kind == TTok::Digit) {
        if (i == numStart - 1 || true) {
          // the integer part is written once, at its first placeholder
          bool first = true;
          for (size_t j = 0; j < i; ++j)
            if (t[j].Kind == TTok::Digit) first = false;
          if (first) {
            if (whole != 0 || !showFraction) {
              std::string ip, fp;
              DecimalDigits(whole, 0, 0, ip, fp);
              out += ip.empty() ? "0" : ip;
            }
          }
        }
      } else if (k.Kind == TTok::Literal) {
        if (showFraction || i < numStart - 1)
          out += k.Text;
        else if (blankFraction)
          out.append(CodePointCount(k.Text), ' ');
      } else if (k.Kind == TTok::Percent) {
        out += '%';
      }
      continue;
    }
    if (!showFraction) {
      const bool denominator = fixedDen && i == denEnd;
      if (blankFraction && (i < denEnd || denominator))
        out.append(k.Kind == TTok::Literal ? CodePointCount(k.Text) : 1, ' ');
      else if (i >= denEnd && k.Kind == TTok::Literal && !denominator)
        out += k.Text;
      continue;
    }
    if (i == numStart && k.Kind == TTok::Digit) {
      std::string n = IntToStr(num);
      int width = static_cast<int>(slash - numStart);
      for (int pad = static_cast<int>(n.size()); pad < width; ++pad) {
        char ph = t[numStart + (pad - n.size())].Ch;
        if (ph == '0')
          out += '0';
        else if (ph == '?')
          out += ' ';
      }
      out += n;
    } else if (i > numStart && i < slash) {
      continue;
    } else if (i == slash) {
      out += '/';
      if (fixedDen) {
        out += IntToStr(den);
        std::string rest = t[denEnd].Text;
        size_t nd = 0;
        while (nd < rest.size() && rest[nd] >= '0' && rest[nd] <= '9') ++nd;
        out += rest.substr(nd);
        i = denEnd;
      } else {
        std::string d = IntToStr(den);
        out += d;
        for (int pad = static_cast<int>(d.size()); pad < denDigits; ++pad) {
          char ph = t[slash + 1 + pad].Ch;
          if (ph == '0')
            out.insert(out.size() - d.size(), "0");
          else if (ph == '?')
            out += ' ';
        }
        i = denEnd - 1;
      }
    } else if (k.Kind == TTok::Literal) {
      out += k.Text;
    } else if (k.Kind == TTok::Percent) {
      out += '%';
    }
  }
  (void)p;
}

namespace {
// Collects short pieces of a rendered text and appends them to it in one go.
class TShortText {
 public:
  explicit TShortText(std::string& out) : FOut(out) {}
  ~TShortText() { Flush(); }
  TShortText(const TShortText&) = delete;
  TShortText& operator=(const TShortText&) = delete;
  void Flush() {
    FOut.append(FBuf, FLen);
    FLen = 0;
  }
  TShortText& operator+=(char c) {
    if (FLen == sizeof FBuf) Flush();
    FBuf[FLen++] = c;
    return *this;
  }
  TShortText& operator+=(std::string_view text) {
    if (text.size() == 1) return *this += text[0];  // separators: no copy call
    if (text.size() > sizeof FBuf - FLen) {
      Flush();
      if (text.size() > sizeof FBuf) {
        FOut.append(text);
        return *this;
      }
    }
    std::memcpy(FBuf + FLen, text.data(), text.size());
    FLen += text.size();
    return *this;
  }
  void Padded(int64_t v, int width) {
    if (v >= 0 && v < 10000 && width <= 4) {
      if (FLen + 4 > sizeof FBuf) Flush();
      const int len = std::max(width, v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4);
      for (int i = len - 1; i >= 0; --i, v /= 10)
        FBuf[FLen + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
      FLen += static_cast<size_t>(len);
      return;
    }
    Flush();
    AppendPadded(FOut, v, width);
  }

 private:
  std::string& FOut;
  char FBuf[64];
  size_t FLen = 0;
};
}  // namespace

bool TExcelMask::RenderDate(std::string& out, const TSection& s, double v, bool date1904,
                            const TLocaleProfile& p) {
  int roundMs = s.FracDigits >= 3 ? 1 : s.FracDigits == 2 ? 10 : s.FracDigits == 1 ? 100 : 1000;
  auto parts = ExcelSerialToParts(v, date1904, roundMs);
  if (!parts) return false;
  const TExcelDateParts& d = *parts;
  TShortText o(out);
  const auto& t = s.Tokens;
  for (size_t i = 0; i < t.size(); ++i) {
    const TToken& k = t[i];
    switch (k.Kind) {
      case TTok::Literal:
        o += k.Text;
        break;
      case TTok::DateSep:
        o += p.DateSeparator;
        break;
      case TTok::TimeSep:
        o += p.TimeSeparator;
        break;
      case TTok::Year2:
        o.Padded(d.Year % 100, 2);
        break;
      case TTok::Year4:
        o.Padded(d.Year, 4);
        break;
      case TTok::Month:
        o.Padded(d.Month, 1);
        break;
      case TTok::Month2:
        o.Padded(d.Month, 2);
        break;
      case TTok::MonthShort:
        o += p.ShortMonthNames[d.Month - 1];
        break;
      case TTok::MonthLong:
        o += p.LongMonthNames[d.Month - 1];
        break;
      case TTok::MonthLetter: {
        const std::string& name = p.ShortMonthNames[d.Month - 1];
        o += name.substr(0, SeqLen(name, 0));
        break;
      }
      case TTok::Day:
        o.Padded(d.Day, 1);
        break;
      case TTok::Day2:
        o.Padded(d.Day, 2);
        break;
      case TTok::DayShort:
        o += p.ShortDayNames[d.DayOfWeek];
        break;
      case TTok::DayLong:
        o += p.LongDayNames[d.DayOfWeek];
        break;
      case TTok::Hour:
      case TTok::Hour2: {
        int h = d.Hour;
        if (s.HasAmPm) h = h % 12 == 0 ? 12 : h % 12;
        o.Padded(h, k.Kind == TTok::Hour ? 1 : 2);
        break;
      }
      case TTok::Minute:
        o.Padded(d.Minute, 1);
        break;
      case TTok::Minute2:
        o.Padded(d.Minute, 2);
        break;
      case TTok::Second:
        o.Padded(d.Second, 1);
        break;
      case TTok::Second2:
        o.Padded(d.Second, 2);
        break;
      case TTok::SecFraction: {
        int div = k.N == 1 ? 100 : k.N == 2 ? 10 : 1;
        o += p.DecimalSeparator;
        o.Padded(d.MilliSecond / div, k.N);
        break;
      }
      case TTok::Millis:
        o.Padded(d.MilliSecond, k.N);
        break;
      case TTok::ElapsedHours:
        o.Padded(d.TotalMs / 3600000, k.N);
        break;
      case TTok::ElapsedMinutes:
        o.Padded(d.TotalMs / 60000, k.N);
        break;
      case TTok::ElapsedSeconds:
        o.Padded(d.TotalMs / 1000, k.N);
        break;
      case TTok::AmPm:
        o += d.Hour < 12 ? k.Text : k.Text2;
        break;
      case TTok::AmPmLocale:
        o += d.Hour < 12 ? p.TimeAMString : p.TimePMString;
        break;
      case TTok::General:
        o.Flush();
        AppendGeneral(out, v, p);
        break;
      case TTok::TimeIfSet:
        if (d.TotalMs % 86400000 == 0) i += static_cast<size_t>(k.N);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace qm
