// TExcelMask: a number format text of the Excel number-format language compiled
// once into the plan every number is rendered from: up to four sections, each a
// list of tokens with its shape worked out (literal text, General, a plain fixed
// layout, the placeholder walk of scientific and mixed formats, a fraction, or
// date and time codes applied to serial dates), conditions, colours and locale
// blocks read, and the text section set apart. Rendering parses nothing and
// allocates nothing beyond the output text for the common shapes; texts come out
// with the locale profile's separators, month and day names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TLocaleProfile;

inline constexpr size_t ExcelMaskMaxLength = 255;

class TExcelMask {
 public:
  // Parses a format text. Raises "Format string more than 255 characthers" for
  // a text of 256 characters or more.
  explicit TExcelMask(std::string_view format);
  // A date/time mask from a locale pattern (the FormatDateTime language of
  // UDatePattern.h, tokenized by the same tokenizer).
  static TExcelMask FromLocalePattern(std::string_view pattern, const TLocaleProfile& profile);
  TExcelMask() = default;

  // The number rendered with the section that fits its sign.
  std::string Format(double value, bool date1904, const TLocaleProfile& profile) const;
  void FormatTo(std::string& out, double value, bool date1904, const TLocaleProfile& profile) const;

  // Room the short forms below need in their buffer.
  static constexpr size_t ShortTextMax = 512;
  // The short forms of the common cases written into buf (ShortTextMax bytes):
  // a plain fixed layout of a number exact at its decimals, a date of a whole
  // day. Returns the length, or -1 for the values FormatTo renders the long way.
  // FormatTo takes this form first, so both give one text.
  int WriteShort(double value, bool date1904, const TLocaleProfile& profile, char* buf) const;

  // Whether the section used for value v shows a date or a time.
  bool IsDateFor(double value) const;
  // Milliseconds the section used for v rounds a time to (1000 when no fraction of a second shows).
  int RoundMsFor(double value) const;

  enum class TTok : uint8_t {
    Literal,   // Text as is
    DateSep,   // the profile's date separator
    TimeSep,   // the profile's time separator
    Digit,     // Ch: '0', '#' or '?'
    Point,     // the decimal point
    Exponent,  // Ch: 'E' or 'e'; N: 1 when "+" (sign always shown)
    Percent,
    General,  // "@": the General text
    Slash,    // fraction bar
    Year2,
    Year4,
    Month,
    Month2,
    MonthShort,
    MonthLong,
    MonthLetter,
    Day,
    Day2,
    DayShort,
    DayLong,
    Hour,
    Hour2,
    Minute,
    Minute2,
    Second,
    Second2,
    SecFraction,  // N digits of the second's fraction (".0" to ".000")
    Millis,       // milliseconds, N = digits of padding (1 or 3)
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,  // N = minimum width
    AmPm,            // Text before noon, Text2 from noon
    AmPmLocale,      // the profile's AM and PM strings
    TimeIfSet,       // the next N tokens show only when the time of day is not midnight
  };
  struct TToken {
    TToken(TTok kind = TTok::Literal, char ch = 0, int n = 0, std::string text = {})
        : Kind(kind), Ch(ch), N(n), Text(std::move(text)) {}
    TTok Kind;
    char Ch = 0;
    int N = 0;
    std::string Text;
    std::string Text2;
  };
  // A short text (up to 16 bytes) kept for a copy of a fixed size.
  struct TShortBytes {
    char Bytes[16] = {};
    uint8_t Size = 0;
    bool Set(std::string_view text);
  };
  // One step of a date section's whole-day layout: a literal (Text), a
  // separator, or a year, month or day code (the time codes of midnight are
  // literals there).
  struct TDayOp {
    TTok Kind = TTok::Literal;
    TShortBytes Text;
  };
  // How a section renders, decided when it is compiled.
  enum class TShape : uint8_t {
    Text,      // literals only (with the minus of a negative number)
    Walk,      // digit placeholders walked one by one: scientific, "?" padding, General beside digits
    Plain,     // the plain fixed layout below
    Fraction,  // integer, numerator and denominator placeholders around a fraction bar
    Date,      // date and time codes
  };
  struct TSection {
    std::vector<TToken> Tokens;
    TShape Shape = TShape::Walk;
    // A condition ("[<=9999999]") that picks the section instead of the sign:
    // CondOp is 0 (none), '=', '<', '>', 'l' (<=), 'g' (>=) or 'n' (<>).
    char CondOp = 0;
    double CondValue = 0;
    bool IsDate = false;
    bool HasAmPm = false;
    bool Grouping = false;  // thousands separators in the integer part
    bool IsFraction = false;
    int Scale = 0;  // trailing commas: divide by 1000 each
    int Percent = 0;
    int FracDigits = 0;  // second fractions shown (date sections)
    bool HasGeneral = false;
    bool HasAt = false;  // "@" (the text placeholder), not the word General
    // Plain fixed layout: literals, then '#' and '0' integer placeholders ('0's
    // last), then optionally a point and '0' decimals, then literals. Rendered
    // without the general placeholder walk.
    bool Plain = false;
    int PlainZeros = 0;  // '0' integer placeholders: the minimum of integer digits
    int PlainDecimals = 0;
    bool PlainPoint = false;
    size_t PlainFirst = 0;                 // tokens before it are the leading literals
    size_t PlainAfter = 0;                 // tokens from it on are the trailing literals
    std::string PlainPrefix, PlainSuffix;  // the leading and trailing literals as one text each
    bool PlainShortTexts = false;          // both fit the fixed-size copies below
    TShortBytes PlainPrefixBytes, PlainSuffixBytes;
    // Dates of whole days (the usual date columns) are written from this layout
    // when the section has no fractions of a second, elapsed times or General.
    bool WholeDays = false;
    std::vector<TDayOp> DayOps;
    // The usual layout of three numbers between texts ("M/d/yyyy", "yyyy-mm-dd"),
    // written without walking the ops: the texts before, between and after them.
    bool Three = false;
    TTok ThreeParts[3] = {};
    TShortBytes ThreeTexts[4];
    bool ThreeSeps[2] = {};  // the texts between are the profile's date separator
  };
  // The parsed number sections (positive, negative, zero), for renderers that
  // compile them further. A last section that holds "@" is the text section and
  // is not among them, so "0.00;@" has one number section.
  const std::vector<TSection>& Sections() const { return FSections; }
  // Whether conditions rather than the sign pick the section.
  bool HasConditions() const { return FConditional; }

 private:
  const TSection& SectionFor(double value, double& shown, bool& negate) const;
  void ParseSection(std::string_view text, TSection& s);
  // Sets the date section's flags; with minutesByPlace "m" and "mm" after an hour
  // or before a seconds code become minutes (the number format rule; locale
  // patterns decide that in their tokenizer).
  static void FinishDateSection(TSection& s, bool minutesByPlace);
  static void SetShape(TSection& s);
  static void CompileWholeDays(TSection& s);
  static void FinishNumberSection(TSection& s);
  static void RenderNumber(std::string& out, const TSection& s, double v, bool negative,
                           const TLocaleProfile& p);
  static bool RenderPlain(std::string& out, const TSection& s, double v, bool negative,
                          const TLocaleProfile& p);
  static void ClassifyPlain(TSection& s);
  static void RenderFraction(std::string& out, const TSection& s, double v, bool negative,
                             const TLocaleProfile& p);
  // A whole day from the section's day layout into buf; -1 when the serial is not
  // a whole day from 1900-03-01 (the 1904 system: from its first day) to 9999-12-30.
  static int WriteWholeDay(const TSection& s, double v, bool date1904, const TLocaleProfile& p, char* buf);
  static bool RenderDate(std::string& out, const TSection& s, double v, bool date1904,
                         const TLocaleProfile& p);

  std::vector<TSection> FSections;
  bool FConditional = false;
};

}  // namespace qm
