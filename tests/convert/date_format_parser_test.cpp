/*
 * Checks how date formats and date values become text that an Oracle column can read. Tables of
 * cases take a format name through translation to a mask, a mask and field type through
 * GetDBExpression to SQL text, and a cell value through Normalise to the text which that SQL
 * reads, so the expected strings of these groups have to agree with one another. Some results also
 * depend on process-wide state, the locale profile and the TZ variable, which scoped guards set
 * for the cases that need them. Other cases cover parsing, year digits, layout reach and making
 * parsers by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <regex>
#include <set>

#include "common/UClassRegistry.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "convert/UConvertClasses.h"
#include "convert/UOracleDateFormatParser.h"

namespace qm {
namespace {

// Swaps the two separators and leaves the rest of the US profile alone, so month names and AM/PM
// words stay English. A case that fails under this profile but passes under the US one therefore
// points at number reading, not at names.
TLocaleProfile CommaProfile() {
  TLocaleProfile p = TLocaleProfile::EnglishUS();
  p.DecimalSeparator = ",";
  p.ThousandSeparator = ".";
  return p;
}

// Local month names (one of them non-ASCII) and local AM/PM words.
TLocaleProfile LocalNamesProfile() {
  TLocaleProfile p = CommaProfile();
  // Mar, May, Oct and Dec differ from the English names; the others are spelled the same and would
  // pass even without a replacement. In UTF-8 "Mär" takes four bytes for three letters, which
  // catches code that assumes three bytes for a short month name.
  p.ShortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  p.TimeAMString = "vorm.";
  p.TimePMString = "nachm.";
  return p;
}

// Prints down to the millisecond under a fixed profile, so the text does not change with the
// profile in force. In this format language mm is the month and nn the minute.
std::string Text(TDateTime v) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v, TLocaleProfile::EnglishUS());
}

TEST(OracleDateFormatParser, TranslatesFormatNamesToMasks) {
  struct Case {
    const char* name;
    const char* format;
    const char* mask;
  } cases[] = {
      {"quoted T and Z, fraction digits", "yyyy-mm-ddThh24:mi:ss.fffZ", R"(YYYY-MM-DD"T"HH24:MI:SS.FF3"Z")"},
      {"month name", "dd-mon-yy", "DD-MON-YY"},
      {"twelve-hour clock", "mm/dd/yyyy hh:mi:ss AM", "MM/DD/YYYY HH:MI:SS AM"},
      {"zone offset", "yyyy-mm-dd hh24:mi:ssTZR", "YYYY-MM-DD HH24:MI:SSTZH:TZM"},
      {"zone offset after T", "yyyy-mm-ddThh24:mi:ssTZR", R"(YYYY-MM-DD"T"HH24:MI:SSTZH:TZM)"},
      {"seven fraction digits", "yyyy-mm-dd hh24:mi:ss.fffffff", "YYYY-MM-DD HH24:MI:SS.FF7"},
      {"one fraction digit", "yyyy-mm-dd hh24:mi:ss.f", "YYYY-MM-DD HH24:MI:SS.FF1"},
      {"trailing Z without T", "yyyy-mm-dd hh24:mi:ssZ", R"(YYYY-MM-DD HH24:MI:SS"Z")"},
      {"compact", "yyyymmddhh24miss", "YYYYMMDDHH24MISS"},
      {"excel date time keeps its words", "Excel DateTime", "EXCEL DATETIME"},
      {"excel time keeps its words", "Excel Time", "EXCEL TIME"},
      {"detect words are not quoted", "Cannot Detect", "CANNOT DETECT"},
      {"auto detect", "Auto Detect", "AUTO DETECT"},
      {"iso date wrapper", "ISODate", "ISODATE"},
      {"utc is a quoted literal", "yyyy-mm-dd hh24:mi:ss UTC", R"(YYYY-MM-DD HH24:MI:SS "UTC")"},
      {"gmt is a quoted literal", "dy mon dd yyyy hh24:mi:ss GMTTZR",
       R"(DY MON DD YYYY HH24:MI:SS "GMT"TZH:TZM)"},
      {"meridian word takes a 12-hour clock", "hh24:mi:ss AM", "HH:MI:SS AM"},
      {"already a mask", R"(YYYY-MM-DD"T"HH24:MI:SS.FF3"Z")", R"(YYYY-MM-DD"T"HH24:MI:SS.FF3"Z")"},
  };
  // One parser serves all cases, so a translation must not leave anything behind that changes the
  // next one. The last case feeds in a finished mask and expects the same text back: letters
  // inside double quotes must not be quoted a second time.
  TOracleDateFormatParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parser.TranslateFormat(c.format), c.mask);
  }
  // The base parser returns a format name as it stands; turning it into a mask is the Oracle
  // parser's addition.
  TDateFormatParser generic;
  EXPECT_EQ(generic.TranslateFormat("yyyy-mm-ddThh24:mi:ss.fffZ"), "yyyy-mm-ddThh24:mi:ss.fffZ");
}

// Masks chosen on the field map are translated again when the expression is built, so a
// mask must translate to itself; and every mask must be made of Oracle format elements.
TEST(OracleDateFormatParser, EveryTableMaskIsStableAndMadeOfOracleElements) {
  TOracleDateFormatParser parser;
  // The first element that fits at a position is taken, so a longer one must stand before its own
  // beginning. With HH before HH24, the scan of "HH24:MI" would take HH and stop at "24", because
  // digits are accepted just behind FF.
  static const char* const elements[] = {"YYYY", "YY", "MON", "MM",  "DD",  "DY", "HH24",
                                         "HH",   "MI", "SS",  "TZH", "TZM", "AM", "FF"};
  for (const auto& e : parser.Detector().Entries()) {
    SCOPED_TRACE(e.Name);
    const std::string mask = parser.TranslateFormat(e.Name);
    // The Excel and ISODate words are no masks; the expression builder replaces them.
    if (mask.find("EXCEL") != std::string::npos || mask == "ISODATE") continue;
    EXPECT_EQ(parser.TranslateFormat(mask), mask);
    size_t i = 0;
    while (i < mask.size()) {
      char ch = mask[i];
      // A quoted literal is stepped over whole, whatever letters it holds. The search starts one
      // place further on, or it would find the opening quote again. A missing closing quote has to
      // end the test here: npos + 1 wraps to 0 and the scan would start over without end.
      if (ch == '"') {
        size_t end = mask.find('"', i + 1);
        ASSERT_NE(end, std::string::npos) << mask;
        i = end + 1;
      } else if (std::string_view("-/,.;:_ ").find(ch) != std::string_view::npos ||
                 (ch >= '0' && ch <= '9' && i > 0 && mask.compare(i - 2, 2, "FF") == 0)) {
        ++i;
      } else {
        bool known = false;
        for (const char* el : elements) {
          if (mask.compare(i, std::strlen(el), el) == 0) {
            i += std::strlen(el);
            known = true;
            break;
          }
        }
        // This must be an ASSERT, which leaves the test. When no element fits, i has not moved,
        // and an EXPECT would let the loop run on the same character forever.
        ASSERT_TRUE(known) << mask << " at " << i;
      }
    }
  }
}

// GetDBExpression translates the format first and then decides by mask and field type together.
// Where the mask alone can read the value into the field, the result is the bare mask; otherwise
// it is a whole SQL expression with ParamName standing for the value. The same FF3 mask thus comes
// back bare for a TIMESTAMP but wrapped for a DATE.
TEST(OracleDateFormatParser, BuildsExpressionsPerFieldTypeClass) {
  using enum TFieldType;
  // TO_DATE knows no FF element, so a value with a fraction is read as a timestamp, written out
  // without the fraction and read again as a date: 10:20:30.123 ends as 10:20:30.
  const std::string toDateFF3 =
      "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF3'),'YYYY-MM-DD HH24:MI:SS'),"
      "'YYYY-MM-DD HH24:MI:SS')";
  // A zoned field takes this mask as it is. The other types read the value with TO_TIMESTAMP_TZ
  // and write it out without the zone, which keeps the wall clock: 10:20:30+08:00 is stored as
  // 10:20:30 and not shifted to another zone.
  const std::string tzMask = "YYYY-MM-DD HH24:MI:SSTZH:TZM";
  // The SUBSTR lengths of the per-record cases follow from the text that Normalise writes, such as
  // "2020-01-31 10:20:30.123000 +00:00": 19 characters reach the end of the seconds and 26 the end
  // of the six fraction digits. Changing that text means changing these expressions too.
  struct Case {
    const char* name;
    const char* format;
    TFieldType type;
    // Holds its own string because some expectations are joined from tzMask at run time; a plain
    // pointer into such a temporary would dangle once the table is built.
    std::string expression;
  } cases[] = {
      {"fraction into DATE is cut", "YYYY-MM-DD HH24:MI:SS.FF3", ftDateTime, toDateFF3},
      {"fraction into TIMESTAMP stays a mask", "YYYY-MM-DD HH24:MI:SS.FF3", ftTimeStamp,
       "YYYY-MM-DD HH24:MI:SS.FF3"},
      {"fraction into TIMESTAMP WITH TIME ZONE keeps the fraction", "YYYY-MM-DD HH24:MI:SS.FF3",
       ftTimeStampOffset, "YYYY-MM-DD HH24:MI:SS.FF3"},
      {"format name is translated first", "yyyy-mm-dd hh24:mi:ss.fff", ftDate, toDateFF3},
      {"zone into TIMESTAMP WITH TIME ZONE", "yyyy-mm-dd hh24:mi:ssTZR", ftTimeStampOffset, tzMask},
      {"zone into TIMESTAMP", "yyyy-mm-dd hh24:mi:ssTZR", ftTimeStamp,
       "TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ(ParamName,'" + tzMask +
           "'),'YYYY-MM-DD HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')"},
      {"zone into DATE", "yyyy-mm-dd hh24:mi:ssTZR", ftDateTime,
       "TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName,'" + tzMask +
           "'),'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')"},
      {"plain date mask", "YYYY-MM-DD", ftDate, "YYYY-MM-DD"},
      {"excel date time", "EXCEL DATETIME", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"excel date", "EXCEL DATE", ftDate, "YYYY-MM-DD"},
      {"excel time", "EXCEL TIME", ftTime, "HH24:MI:SS"},
      {"excel name as stored by hand", "Excel Date", ftDate, "YYYY-MM-DD"},
      {"iso date wrapper", "ISODATE", ftDateTime,
       R"(TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD"T"HH24:MI:SS.FF3TZH:TZM'),'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS'))"},
      {"auto detect stays for the caller", "Auto Detect", ftDateTime, "AUTO DETECT"},
      // Per-record values carry microseconds and an offset: a zoned field reads both, the
      // others the wall clock as written.
      {"detect per record into DATE", "detect per record", ftDateTime,
       "TO_DATE(SUBSTR(ParamName,1,19),'YYYY-MM-DD HH24:MI:SS')"},
      {"detect per record into TIMESTAMP", "Detect Per Record", ftTimeStamp,
       "TO_TIMESTAMP(SUBSTR(ParamName,1,26),'YYYY-MM-DD HH24:MI:SS.FF6')"},
      {"detect per record into TIMESTAMP WITH TIME ZONE", "detect per record", ftTimeStampOffset,
       "TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM')"},
      {"utc into DATE", "yyyy-mm-dd hh24:mi:ss UTC", ftDateTime, R"(YYYY-MM-DD HH24:MI:SS "UTC")"},
      {"utc into TIMESTAMP WITH TIME ZONE", "yyyy-mm-dd hh24:mi:ss UTC", ftTimeStampOffset,
       R"(FROM_TZ(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS "UTC"'),'UTC'))"},
      {"single quote of a hand-edited format is doubled", "YYYY') FROM DUAL--", ftDate,
       "YYYY'') FROM DUAL--"},
  };
  TOracleDateFormatParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parser.GetDBExpression(c.format, c.type), c.expression);
  }
  // The base parser adds no SQL: even a fraction bound for a DATE field gives back the format it
  // was handed.
  TDateFormatParser generic;
  EXPECT_EQ(generic.GetDBExpression("YYYY-MM-DD HH24:MI:SS.FF3", ftDateTime), "YYYY-MM-DD HH24:MI:SS.FF3");
}

// Stands outside the tests because several of them pass such tables to CheckNormalise, each under
// another locale profile.
struct NormaliseCase {
  const char* name;
  const char* value;
  const char* format;
  const char* expected;
};

// The client's time zone for one test: values without a zone take its offset under
// "detect per record". A zone without summer time keeps the expected texts fixed.
class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* zone) {
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // no longer be good after the environment changes. The tzset call then makes the C library
    // take up the new zone.
    if (const char* old = std::getenv("TZ")) FOld = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Puts the old zone back even when a failed assertion or an exception leaves the scope early. A
  // variable that was not set before is removed again, because an empty TZ does not mean the same
  // as none. The environment belongs to the whole process, so tests using this class cannot run
  // side by side in threads.
  ~TScopedTimeZone() {
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at construction, which is how the destructor tells removing from
  // restoring.
  std::optional<std::string> FOld;
};

// Runs a table of values through one parser with the locale profile and the zone both fixed. The
// guards are declared before the parser, so it is made and used under them and is gone before they
// put the old state back.
void CheckNormalise(const TLocaleProfile& profile, const std::vector<NormaliseCase>& cases) {
  TScopedLocaleProfile scoped(profile);
  // This zone is 05:30 ahead of UTC, so a lost minute part of the offset would show in the
  // expected texts; a zone of whole hours would hide it.
  TScopedTimeZone zone("Asia/Kolkata");
  TOracleDateFormatParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parser.Normalise(c.value, c.format), c.expected) << c.value;
  }
}

// A serial counts days and its fraction is the part of the day: in 43861.5 the .5 is 12:00:00, and
// 0.7 is 16.8 hours, 16:48:00. A seventh fraction digit is cut, not rounded: .1234567 becomes
// .123456, not .123457. An ISODATE value without its wrapper gives an empty text, while an ISO
// value with a Z gets +00:00, which the TZH:TZM of the ISODATE expression reads.
TEST(OracleDateFormatParser, NormalisesUnderDotDecimalProfile) {
  CheckNormalise(TLocaleProfile::EnglishUS(),
                 {
                     {"empty stays empty", "", "EXCEL DATE", ""},
                     {"excel date time", "43861.5", "Excel DateTime", "2020-01-31 12:00:00"},
                     {"excel date time by mask", "43861.5", "EXCEL DATETIME", "2020-01-31 12:00:00"},
                     {"excel time", "0.75", "EXCEL TIME", "18:00:00"},
                     {"excel date", "43861", "EXCEL DATE", "2020-01-31"},
                     {"excel time rounds to the second", "0.7", "EXCEL TIME", "16:48:00"},
                     {"seven digit fraction loses one", "2020-01-31 10:20:30.1234567",
                      "YYYY-MM-DD HH24:MI:SS.FF7", "2020-01-31 10:20:30.123456"},
                     {"seven digit fraction with zone", "2020-01-31 10:20:30.1234567 +08:00",
                      "YYYY-MM-DD HH24:MI:SS.FF7 TZH:TZM", "2020-01-31 10:20:30.123456 +08:00"},
                     {"iso date unwrapped", "ISODate(\"2020-01-31T10:20:30.123Z\")", "ISODATE",
                      "2020-01-31T10:20:30.123+00:00"},
                     {"iso date without wrapper", "2020-01-31", "ISODATE", ""},
                     {"english month stays readable", "31-Jan-20", "DD-MON-YY", "31-jan-20"},
                     {"fixed mask passes unchanged", "31/01/2020", "DD/MM/YYYY", "31/01/2020"},
                     // Per record: microseconds and the value's offset, else the client's (+05:30 here).
                     {"detect per record, day first", "31/01/2020", "detect per record",
                      "2020-01-31 00:00:00.000000 +05:30"},
                     {"detect per record, twelve-hour", "1/31/2020 10:20:30 PM", "Detect Per Record",
                      "2020-01-31 22:20:30.000000 +05:30"},
                     {"detect per record, iso with millis", "2020-01-31T10:20:30.123Z", "detect per record",
                      "2020-01-31 10:20:30.123000 +00:00"},
                     {"detect per record, lower-case month", "31-jan-20", "detect per record",
                      "2020-01-31 00:00:00.000000 +05:30"},
                     {"detect per record, excel serial", "43861.5", "detect per record",
                      "2020-01-31 12:00:00.000000 +05:30"},
                     {"detect per record, iso wrapper", "ISODate(\"2020-01-31 10:20:30\")",
                      "detect per record", "2020-01-31 10:20:30.000000 +05:30"},
                     {"detect per record, microseconds and offset", "2026-01-05 10:00:00.123456+02:00",
                      "detect per record", "2026-01-05 10:00:00.123456 +02:00"},
                     {"detect per record, negative offset", "2026-01-05 10:00:00.123456-05:30",
                      "detect per record", "2026-01-05 10:00:00.123456 -05:30"},
                     {"detect per record, a fraction near the next second is not rounded",
                      "2026-01-05 23:59:59.999999", "detect per record", "2026-01-05 23:59:59.999999 +05:30"},
                     {"detect per record, seventh digit zero", "2020-01-31 10:20:30.1234560 +08:00",
                      "detect per record", "2020-01-31 10:20:30.123456 +08:00"},
                 });
}

// The full stop is the thousands separator of this profile, yet "43861.25" must still be read as a
// decimal, giving 06:00:00. Read as grouping it would become 4386125, a serial past year 9999.
TEST(OracleDateFormatParser, NormalisesUnderCommaDecimalProfile) {
  CheckNormalise(CommaProfile(),
                 {
                     {"serial keeps its time of day", "43861,5", "EXCEL DATETIME", "2020-01-31 12:00:00"},
                     {"time serial", "0,75", "EXCEL TIME", "18:00:00"},
                     {"date serial", "43861", "EXCEL DATE", "2020-01-31"},
                     {"full stop still read", "43861.25", "EXCEL DATETIME", "2020-01-31 06:00:00"},
                 });
}

// Local words are replaced by the English ones as far as the mask asks for them: "31-Dez-20" under
// DD-MON-YY becomes "31-dec-20", but "Dez" under DD/MM/YYYY is left alone. Per-record detection
// has no mask to go by and still has to know the local month, as "31 Okt 2020" shows.
TEST(OracleDateFormatParser, NormalisesLocalMonthAndMeridianNames) {
  CheckNormalise(
      LocalNamesProfile(),
      {
          {"local pm word", "1/31/2020 10:20:30 nachm.", "MM/DD/YYYY HH:MI:SS AM", "1/31/2020 10:20:30 PM"},
          {"local am word", "1/31/2020 10:20:30 vorm.", "mm/dd/yyyy hh:mi:ss AM", "1/31/2020 10:20:30 AM"},
          {"non-ascii month", "31-Mär-20", "DD-MON-YY", "31-mar-20"},
          {"december", "31-Dez-20", "DD-MON-YY", "31-dec-20"},
          {"no local word stays", "31-12-20", "DD-MON-YY", "31-12-20"},
          {"format without MON keeps the word", "Dez", "DD/MM/YYYY", "Dez"},
          {"detect per record with local month", "31 Okt 2020", "detect per record",
           "2020-10-31 00:00:00.000000 +05:30"},
      });
}

// Normalise has to raise here, where a lenient reading would store another date without notice.
// Serial 2958465 is 9999-12-31, so 3000000 lies beyond the calendar. "31 FOO 2020" is refused
// although Parse, given a format, counts an unknown month as January. A non-zero seventh fraction
// digit is refused per record, while a fixed FF7 mask cuts it and a seventh digit of zero passes.
TEST(OracleDateFormatParser, RejectsValuesThatWouldBeStoredWrong) {
  TOracleDateFormatParser parser;
  struct Case {
    const char* name;
    const char* value;
    const char* format;
  } cases[] = {
      {"text in an excel column", "abc", "EXCEL DATE"},
      {"serial beyond year 9999", "3000000", "EXCEL DATE"},
      {"hour 24 per record", "2020-01-31 24:00:00", "detect per record"},
      {"february 30 per record", "2020-02-30", "detect per record"},
      {"unknown layout per record", "soon", "detect per record"},
      {"unknown month per record", "31 FOO 2020", "detect per record"},
      {"a fraction finer than microseconds per record", "2020-01-31 10:20:30.1234567 +08:00",
       "detect per record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(parser.Normalise(c.value, c.format), Exception);
  }
}

// The current time differs on each run, so no fixed text can be expected. The result goes through
// Detect instead, and the layout found must be the one the column reads. Auto Detect gets the
// default layout, and an Excel date column a date without a time.
TEST(OracleDateFormatParser, SysdateBecomesTheCurrentTimeInTheColumnLayout) {
  TOracleDateFormatParser parser;
  struct Case {
    const char* name;
    const char* format;
    const char* layout;
  } cases[] = {
      {"default mask", "YYYY-MM-DD HH24:MI:SS", "yyyy-mm-dd hh24:mi:ss"},
      {"month name", "DD-MON-YY", "dd-mon-yy"},
      {"weekday and month name", "DY, DD MON YYYY", "dy, dd mon yyyy"},
      {"quoted T", R"(YYYY-MM-DD"T"HH24:MI:SS)", "yyyy-mm-ddThh24:mi:ss"},
      {"meridian indicator", "MM/DD/YYYY HH:MI:SS AM", "mm/dd/yyyy hh:mi:ss AM"},
      {"fraction", "YYYY-MM-DD HH24:MI:SS.FF3", "yyyy-mm-dd hh24:mi:ss.fff"},
      {"zone offset, given as a name", "yyyy-mm-dd hh24:mi:ssTZR", "yyyy-mm-dd hh24:mi:ssTZR"},
      {"auto detect", "Auto Detect", "yyyy-mm-dd hh24:mi:ss"},
      {"excel date column", "EXCEL DATE", "yyyy-mm-dd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string v = parser.Normalise("SysDate", c.format);
    EXPECT_EQ(parser.Detect(v), c.layout) << v;
  }
  // Checked by pattern, as this text must carry exactly six fraction digits, a blank and a signed
  // offset; the SUBSTR expressions for per-record fields count on these positions.
  EXPECT_TRUE(std::regex_match(parser.Normalise("SysDate", "detect per record"),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6} [+-]\d{2}:\d{2})")));
  const std::string v = parser.Normalise("sysdate", "YYYY-MM-DD HH24:MI:SS");
  // Date values count days, so 2.0 / 1440 is two minutes. The margin covers the seconds that pass
  // between the two readings of the clock and the fraction this mask drops.
  EXPECT_LT(std::abs(parser.Parse(v, "yyyy-mm-dd hh24:mi:ss") - Now()), 2.0 / 1440) << v;
}

TEST(OracleDateFormatParser, FixedFormatsCostNoPatternMatch) {
  TOracleDateFormatParser parser;
  // The counter is shared by all detectors and earlier tests have raised it, so differences are
  // compared and not absolute counts.
  const uint64_t before = TDateFormatDetector::MatchCount();
  // The value need not fit the format: under DD-MON-YY it passes through without being parsed.
  // Large imports depend on this, since a pattern match per cell would cost time for each row.
  for (const char* format : {"YYYY-MM-DD HH24:MI:SS", "DD-MON-YY", "yyyy-mm-dd", "Auto Detect"}) {
    parser.Normalise("2020-01-31 10:20:30", format);
  }
  parser.Normalise("31-Jan-20", "DD-MON-YY");
  parser.Normalise("43861.5", "EXCEL DATETIME");
  EXPECT_EQ(TDateFormatDetector::MatchCount(), before);
  // The counterpart that proves the counter works: without a rise here, the equality above would
  // also hold for a counter that stood still.
  parser.Normalise("2020-01-31", "detect per record");
  EXPECT_GT(TDateFormatDetector::MatchCount(), before);
}

// Parts that the text does not give come from 1900-01-01 00:00, so a time alone lands on that day,
// and so does a text that does not match at all. With a meridian word, 12:30 AM is 00:30 and 12:30
// PM stays 12:30. Fraction digits are read by place: .12 is 120 milliseconds, and .1234567 is cut
// to 123.
TEST(DateFormatParser, ParsesValuesByFormatName) {
  struct Case {
    const char* name;
    const char* value;
    const char* format;
    const char* expected;
  } cases[] = {
      {"century group", "19850131", "yyyymmdd", "1985-01-31 00:00:00.000"},
      {"month name, two-digit year", "31-JAN-20", "dd-mon-yy", "2020-01-31 00:00:00.000"},
      {"noon pm", "12:30:00 PM", "hh24:mi:ss AM", "1900-01-01 12:30:00.000"},
      {"midnight am", "12:30:00 AM", "hh24:mi:ss AM", "1900-01-01 00:30:00.000"},
      {"afternoon", "1/31/2020 10:20:30 PM", "mm/dd/yyyy hh:mi:ss AM", "2020-01-31 22:20:30.000"},
      {"seven digit fraction keeps milliseconds", "2020-01-31 10:20:30.1234567",
       "yyyy-mm-dd hh24:mi:ss.fffffff", "2020-01-31 10:20:30.123"},
      {"two digit fraction", "2020-01-31 10:20:30.12", "yyyy-mm-dd hh24:mi:ss.ff", "2020-01-31 10:20:30.120"},
      {"zone hour is not the hour", "2020-01-31 10:20:30+08:00", "yyyy-mm-dd hh24:mi:ssTZR",
       "2020-01-31 10:20:30.000"},
      {"no match", "nope", "yyyy-mm-dd", "1900-01-01 00:00:00.000"},
      {"unknown month counts as january", "31 FOO 2020", "dd mon yyyy", "2020-01-31 00:00:00.000"},
  };
  TDateFormatParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(parser.Parse(c.value, c.format)), c.expected);
  }
  // A text that fits the layout but names an impossible day raises, unlike one that does not fit,
  // which quietly gives the base date. Callers cannot rely on an exception for each bad text.
  EXPECT_THROW(parser.Parse("2020-02-30", "yyyy-mm-dd"), Exception);
  EXPECT_THROW(parser.Parse("0024-12-15", "yyyy-mm-dd"), Exception);  // a year before 1000
}

TEST(OracleDateFormatParser, OffersAutoDetectAndEachMaskOnce) {
  TOracleDateFormatParser parser;
  const TStringList& list = parser.FormatList();
  // Stops the test on an empty list, on which front() would be undefined.
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), "Auto Detect");
  // A set drops repeats, so equal sizes mean that no mask is offered twice.
  EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
  EXPECT_NE(std::find(list.begin(), list.end(), "DD/MM/YYYY"), list.end());
  EXPECT_EQ(parser.DefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(parser.DetectDBFormat("31/01/2020"), "DD/MM/YYYY");
  // An unknown text falls back to the default mask and does not raise, so the result alone does
  // not tell whether anything was detected.
  EXPECT_EQ(parser.DetectDBFormat("whenever"), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(parser.FormatNameOf("DD-MON-YY").value_or(""), "dd-mon-yy");
}

TEST(ConvertClasses, ParsersAreMadeByName) {
  // Has to run before CreateAs, which finds a class by its registered "unit.class" name.
  // KindUnitName builds the same kind of name from the database kind.
  RegisterConvertClasses();
  auto oracle =
      TClassRegistry::CreateAs<TDateFormatParser>("UOracleDateFormatParser.TOracleDateFormatParser");
  EXPECT_EQ(oracle->ClassName(), "TOracleDateFormatParser");
  // Called through the base type, so the upper-case mask shows that the Oracle translation runs
  // and not the base one, which would return "dd-mon-yy".
  EXPECT_EQ(oracle->TranslateFormat("dd-mon-yy"), "DD-MON-YY");
  auto generic = TClassRegistry::CreateAs<TDateFormatParser>("UDateFormatParser.TDateFormatParser");
  EXPECT_EQ(generic->ClassName(), "TDateFormatParser");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Mask elements are found in any letter case before the letters left over are quoted, so
// a hand-written MONTH stays one element; and a text whose four-digit year element would
// be read from fewer digits (the year 0024) is refused.
TEST(OracleDateFormatParser, MaskElementsInAnyCaseAndFourDigitYears) {
  // "DD-MONTH-YYYYTHH24:MI" holds two letters T with different fates: the one in MONTH belongs to
  // an element, the one after YYYY is a literal and gets quotes. Quoting before looking for
  // elements would tear MONTH apart.
  struct MaskCase {
    const char* name;
    const char* format;
    const char* mask;
  } masks[] = {
      {"upper-case month name", "DD MONTH YYYY", "DD MONTH YYYY"},
      {"lower-case month name", "dd month yyyy", "DD MONTH YYYY"},
      {"capitalised month name first", "Month DD, YYYY", "MONTH DD, YYYY"},
      {"literal T between date and time", "yyyy-mm-ddThh24:mi:ss", R"(YYYY-MM-DD"T"HH24:MI:SS)"},
      {"month name and literal T", "DD-MONTH-YYYYTHH24:MI", R"(DD-MONTH-YYYY"T"HH24:MI)"},
      {"already quoted T", R"(YYYY-MM-DD"T"HH24:MI)", R"(YYYY-MM-DD"T"HH24:MI)"},
  };
  TOracleDateFormatParser parser;
  for (const auto& c : masks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parser.TranslateFormat(c.format), c.mask);
  }
  // The rule concerns a four-digit year element met by fewer digits: "15 Dec 24" under YYYY would
  // be the year 24. Under YY the same digits are right, and detection per record or an Excel
  // serial involves no such element, so these pass.
  struct YearCase {
    const char* name;
    const char* value;
    const char* format;
    bool accepted;
  } years[] = {
      {"two-digit year under YYYY", "15 Dec 24", "DD MON YYYY", false},
      {"two-digit year under a month name", "15 December 24", "DD MONTH YYYY", false},
      {"four-digit year", "15 Dec 2024", "DD MON YYYY", true},
      {"compact date", "20241215", "YYYYMMDD", true},
      {"two-digit year element", "15/12/24", "DD/MM/YY", true},
      {"detected per record", "15/12/24", "detect per record", true},
      {"excel serial", "45356", "Excel Date", true},
  };
  for (const auto& c : years) {
    SCOPED_TRACE(c.name);
    // CheckYearDigits reports by raising alone, so an accepted value is shown by the absence of an
    // exception.
    if (c.accepted)
      EXPECT_NO_THROW(parser.CheckYearDigits(c.value, c.format));
    else
      EXPECT_THROW(parser.CheckYearDigits(c.value, c.format), Exception);
  }
}

// A date cell's parts are written in the layout that the column's expression reads, and
// the layout says what of a date and time it can hold.
TEST(OracleDateFormatParser, WritesDateTimesInTheLayoutOfTheColumn) {
  TDateParts p;
  // The parts are chosen to expose mix-ups: day and month differ, single digits need a leading
  // zero, hour 14 must become 02 PM on a twelve-hour clock, and 45 milliseconds must be written
  // .045, not .45.
  p.Year = 2024, p.Month = 3, p.Day = 5, p.Hour = 14, p.Minute = 7, p.Second = 9, p.MilliSecond = 45;
  p.DayOfWeek = 2;
  struct Case {
    const char* name;
    const char* format;
    const char* text;
    // What the layout can hold: DD/MM/YYYY loses the time of day, and dd-mon-yy keeps the year as
    // 24 only, so the century is lost.
    bool time, fraction, twoDigitYear;
  } cases[] = {
      {"day first", "DD/MM/YYYY", "05/03/2024", false, false, false},
      {"full stamp", "YYYY-MM-DD HH24:MI:SS.FF3", "2024-03-05 14:07:09.045", true, true, false},
      {"twelve-hour clock", "mm/dd/yyyy hh:mi:ss AM", "03/05/2024 02:07:09 PM", true, false, false},
      {"month name", "dd-mon-yy", "05-MAR-24", false, false, true},
      {"quoted T", "yyyy-mm-ddThh24:mi:ss", "2024-03-05T14:07:09", true, false, false},
      {"excel date", "Excel Date", "2024-03-05", false, false, false},
      {"auto detect reads the default layout", "Auto Detect", "2024-03-05 14:07:09", true, false, false},
      {"per record: the client's offset", "detect per record", "2024-03-05 14:07:09.045000 +05:30", true,
       true, false},
  };
  // Needed for the per-record case, which writes the client's offset because the parts carry none.
  TScopedTimeZone zone("Asia/Kolkata");
  TOracleDateFormatParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The month comes out in upper case here, while Normalise writes it in lower case; Oracle
    // reads month names in either.
    EXPECT_EQ(parser.DateTimeValueText(p, c.format), c.text);
    const TDateFormatParser::TLayoutReach r = parser.LayoutReach(c.format);
    EXPECT_TRUE(r.Date);
    EXPECT_EQ(r.Time, c.time);
    EXPECT_EQ(r.Fraction, c.fraction);
    EXPECT_EQ(r.TwoDigitYear, c.twoDigitYear);
  }
}

}  // namespace
}  // namespace qm
