// Text helpers shared by every subsystem. Text is UTF-8 in std::string;
// where a rule counts or cuts characters it counts Unicode code points and
// never splits a sequence. Conversions to and from UTF-16LE and Windows-1252
// serve files written for or by Windows programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using TStringList = std::vector<std::string>;

inline constexpr const char* CRLF = "\r\n";

// --- code points ----------------------------------------------------------
bool IsValidUtf8(std::string_view s);
// Number of code points (an invalid byte counts as one).
size_t CodePointCount(std::string_view s);
// The first n code points of s.
std::string CodePointLeft(std::string_view s, size_t n);
// Code points [start, start + n) of s, counted from 0.
std::string CodePointMid(std::string_view s, size_t start, size_t n);
// Byte offset of code point index i (s.size() when past the end).
size_t CodePointOffset(std::string_view s, size_t i);
// Appends the UTF-8 form of one code point (invalid ones become U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the code point at s[pos] and advances pos; invalid bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& pos);

// --- encodings ------------------------------------------------------------
std::string Utf16LEToUtf8(std::string_view bytes);  // bytes: little-endian UTF-16 units
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf8ToUtf16LE(std::string_view s);  // little-endian bytes, no BOM
std::string Cp1252ToUtf8(std::string_view s);
// Characters that Windows-1252 cannot hold become '?'.
std::string Utf8ToCp1252(std::string_view s);
// The text with every invalid UTF-8 byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s);
// Text of a file read whole (always valid UTF-8): a UTF-8 BOM is dropped, a UTF-16LE or UTF-16BE BOM decodes
// UTF-16, text that is not valid UTF-8 is decoded as Windows-1252; after a UTF-8 BOM
// invalid bytes become U+FFFD.
std::string DecodeTextFile(std::string_view bytes);

// --- case and comparison (ASCII letters; other characters compare exactly) --
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
// Position of the first case-insensitive occurrence of needle, or npos.
size_t PosText(std::string_view needle, std::string_view haystack);

// --- trimming and splitting -----------------------------------------------
// Trim removes leading and trailing characters up to and including blank (<= ' ').
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
TStringList SplitString(std::string_view s, char sep);
std::string JoinStrings(const TStringList& list, std::string_view sep);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// Splits on CR LF, LF or CR.
TStringList SplitLines(std::string_view s);
// The string with one pair of enclosing quote characters (either ' or ") removed.
std::string DequotedOnce(std::string_view s);

// --- numbers without the process locale -----------------------------------
std::string IntToStr(int64_t v);
std::optional<int64_t> TryStrToInt64(std::string_view s);  // optional sign, decimal digits, trimmed
int StrToIntDef(std::string_view s, int def);
// Shortest text that reads back as the same double, "." as separator, no exponent for
// ordinary magnitudes.
std::string FloatToStrDot(double v);
std::optional<double> TryStrToFloatDot(std::string_view s);  // "." separator, optional exponent

}  // namespace qm
