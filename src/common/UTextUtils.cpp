/*
 * Converts, compares, cuts and parses text held as UTF-8 bytes. Utf8SequenceLength is the one
 * place that decides whether a sequence is valid; validating, counting, cutting and converting to
 * UTF-16 or Windows-1252 rest on it, and AppendUtf8 is the matching encoder. An invalid byte
 * advances the position by one, so malformed input still ends the loops. Case rules touch ASCII
 * letters alone, and number conversion goes through to_chars and from_chars, which ignore the
 * process locale. The functions share no mutable state.
 */
#include "common/UTextUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qm {

// ---------------------------------------------------------------- code points

namespace {

// Length of the valid UTF-8 sequence at s[pos], or 0 when it is invalid.
size_t Utf8SequenceLength(std::string_view s, size_t pos, char32_t* out) {
  // Reads s[pos] without a bounds check, so callers keep pos below s.size(). The cast matters
  // because a signed char would make bytes from 0x80 up compare as negative.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    if (out) *out = b0;
    return 1;
  }
  size_t len;
  char32_t cp;
  // The smallest code point that needs this length. It rejects overlong forms: C0 80 decodes to 0,
  // which is below 0x80.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; the check also keeps the loop below
  // inside the view.
  if (pos + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. E2 82 AC runs 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogates are not characters in UTF-8, and Unicode ends at 0x10FFFF. The caller's out is
  // written after this test, so it stays untouched on failure.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (out) *out = cp;
  return len;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    size_t len = Utf8SequenceLength(s, pos, nullptr);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

// Requires pos < s.size(). An invalid lead byte costs one byte, not a whole sequence, so decoding
// resumes at the next byte and valid characters after it survive.
char32_t NextCodePoint(std::string_view s, size_t& pos) {
  char32_t cp = 0;
  size_t len = Utf8SequenceLength(s, pos, &cp);
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) {
    size_t len = Utf8SequenceLength(s, pos, nullptr);
    pos += len ? len : 1;
  }
  return n;
}

// Walks from the start, so the cost grows with i. It steps over invalid bytes just as
// CodePointCount does, which keeps offsets and counts in agreement.
size_t CodePointOffset(std::string_view s, size_t i) {
  size_t pos = 0;
  for (size_t n = 0; n < i && pos < s.size(); ++n) {
    size_t len = Utf8SequenceLength(s, pos, nullptr);
    pos += len ? len : 1;
  }
  return std::min(pos, s.size());
}

std::string CodePointLeft(std::string_view s, size_t n) {
  return std::string(s.substr(0, CodePointOffset(s, n)));
}

std::string CodePointMid(std::string_view s, size_t start, size_t n) {
  size_t from = CodePointOffset(s, start);
  // The second offset is measured within rest, not s. For "aéb" with start 1 and n 1, from is 1,
  // rest is "éb" and the cut falls after its 2 bytes, giving "é".
  std::string_view rest = s.substr(from);
  return std::string(rest.substr(0, CodePointOffset(rest, n)));
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Replacing bad values first means the branches below can only write valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ------------------------------------------------------------------ encodings

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate is combined only when a low one follows; the i + 1 test guards a high
    // surrogate at the very end.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half supplies ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

std::string Utf16LEToUtf8(std::string_view bytes) {
  // The division drops an odd trailing byte.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // Building units from single bytes gives the same result on hosts of either byte order and
    // needs no alignment. The unsigned casts prevent sign extension into the high byte.
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    char32_t cp = NextCodePoint(s, pos);
    if (cp >= 0x10000) {
      // Reverses the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, split into D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf8ToUtf16LE(std::string_view s) {
  std::u16string units = Utf8ToUtf16(s);
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

namespace {
// Code points of bytes 0x80..0x9F in Windows-1252 (0 = undefined, kept as the C1 control).
constexpr char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      char16_t mapped = Cp1252High[b - 0x80];
      // The five zero slots, such as byte 0x81, fall back to the byte's own value so that
      // Utf8ToCp1252 can restore them.
      AppendUtf8(out, mapped ? mapped : b);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    char32_t cp = NextCodePoint(s, pos);
    // In these ranges the Windows-1252 byte equals the code point. 0x80 to 0x9F is left out
    // because the table decides there.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char result = '?';
    for (int k = 0; k < 32; ++k) {
      // U+20AC is found at k = 0 and becomes 0x80; U+0081 matches the zero slot at k = 1 and
      // becomes 0x81. U+0080 matches nothing and ends as '?', as does the U+FFFD of an invalid
      // byte.
      if (Cp1252High[k] == cp || (Cp1252High[k] == 0 && cp == static_cast<char32_t>(0x80 + k))) {
        result = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += result;
  }
  return out;
}

std::string SanitizeUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) AppendUtf8(out, NextCodePoint(s, pos));
  return out;
}

std::string DecodeTextFile(std::string_view bytes) {
  // Byte order marks are tested before the content: FF and FE are never valid in UTF-8, so UTF-16
  // text would otherwise land in the Windows-1252 fallback.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return SanitizeUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return Utf16LEToUtf8(bytes.substr(2));
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    // Big-endian UTF-16 (the "Unicode Big Endian" files the program writes): swap each unit.
    std::string le(bytes.substr(2));
    // An odd last byte stays unswapped and is then dropped by Utf16LEToUtf8.
    for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
    return Utf16LEToUtf8(le);
  }
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

// ------------------------------------------------------------ case and compare

namespace {
// Bytes of multi-byte sequences lie outside a to z, so folding a string byte by byte keeps its
// UTF-8 intact.
inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
}  // namespace

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Folds to upper case, which fixes where punctuation sorts: '_' (0x5F) comes after every letter.
// Bytes compare unsigned, so non-ASCII text sorts after ASCII, and a prefix sorts before the
// longer string.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// Returns a byte offset, not a code point index. An empty needle is found at 0 even in an empty
// haystack.
size_t PosText(std::string_view needle, std::string_view haystack) {
  if (needle.empty()) return 0;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (SameText(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// ---------------------------------------------------------- trimming, splitting

std::string TrimLeft(std::string_view s) {
  // The unsigned comparison in the trim functions keeps bytes from 0x80 up, which a signed char
  // would count as below blank.
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Gives one item more than there are separators: "a,,b" yields "a", "", "b", and empty text yields
// one empty item.
TStringList SplitString(std::string_view s, char sep) {
  TStringList out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string JoinStrings(const TStringList& list, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += sep;
    out += list[i];
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search string would match at every position without moving start, so the loop would
  // never end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(from, start);
    if (p == std::string_view::npos) break;
    out.append(s.substr(start, p - start));
    out.append(to);
    // The search continues behind the match, and inserted text is not searched again: replacing
    // "aa" by "a" in "aaa" gives "aa".
    start = p + from.size();
  }
  out.append(s.substr(start));
  return out;
}

TStringList SplitLines(std::string_view s) {
  TStringList out;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      out.emplace_back(s.substr(start, i - start));
      // Taking CR LF as one break avoids an empty line between them. "a\r\n\r\nb" gives "a", "",
      // "b".
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // A break at the very end adds no empty last line, and empty text gives an empty list, unlike
  // SplitString.
  if (start < s.size()) out.emplace_back(s.substr(start));
  return out;
}

std::string DequotedOnce(std::string_view s) {
  // The length test keeps a lone quote character from counting as both ends of a pair.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return std::string(s.substr(1, s.size() - 2));
  }
  return std::string(s);
}

// -------------------------------------------------------------------- numbers

std::string IntToStr(int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
  // hence the length from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> TryStrToInt64(std::string_view s) {
  std::string t = Trim(s);
  std::string_view v = t;
  // from_chars accepts a minus sign but no plus sign.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  int64_t out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole text must be used up, so "12a" is refused; a value beyond 64 bits reports an error
  // and is refused too.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

int StrToIntDef(std::string_view s, int def) {
  auto v = TryStrToInt64(s);
  // The range is checked before narrowing: "3000000000" returns def instead of a wrapped number.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return def;
  return static_cast<int>(*v);
}

std::string FloatToStrDot(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // Without a precision, to_chars writes the shortest form that reads back as the same double.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string out(buf, r.ptr);
  // Negative zero loses its sign here, the one finite value whose sign bit does not survive.
  if (out == "-0") out = "0";
  return out;
}

std::optional<double> TryStrToFloatDot(std::string_view s) {
  std::string t = Trim(s);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  double out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  // As with integers, trailing characters fail, and so does a magnitude outside double's range
  // such as "1e999".
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

}  // namespace qm
