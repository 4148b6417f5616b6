/*
 * Checks how number texts from cells are classified and rewritten, either as an SQL literal or in
 * the form for the database with the machine's decimal separator. Classify picks a format from one
 * text, and Convert applies a format to a text, which may be the column's format and not the
 * text's own. The tables run both steps together for a dot and a comma machine, then Convert alone
 * with a format given beforehand. Further tests cover helpers for null words, field types, date
 * and duration texts, file name templates, parameter names and rounding to significant digits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/UException.h"
#include "convert/UNumberFormatParser.h"

namespace qm {
namespace {

using enum TNumberFormat;

struct NumberCase {
  const char* name;
  const char* text;
  TNumberFormat format;  // what Classify gives
  const char* sql;       // nullptr: the SQL form raises
  // Set in each case, unlike sql: the DB form hands back a text that is no number, as "abc" stays
  // "abc", where the SQL form raises.
  const char* db;
};

void CheckNumbers(const char* separator, const std::vector<NumberCase>& cases) {
  // The braces matter: with round brackets this line would declare a function named parser and not
  // an object.
  TNumberFormatParser parser{std::string(separator)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TNumberFormat format = parser.Classify(c.text);
    // Compared by name so that a failure prints a readable word and not a bare enum value.
    EXPECT_EQ(NumberFormatName(format), NumberFormatName(c.format)) << c.text;
    if (c.sql) {
      EXPECT_EQ(parser.Convert(c.text, format, "SQL"), c.sql) << c.text;
    } else {
      EXPECT_THROW(parser.Convert(c.text, format, "SQL"), Exception) << c.text;
    }
    EXPECT_EQ(parser.Convert(c.text, format, "DB"), c.db) << c.text;
  }
}

// A comma before exactly three digits groups thousands, so "1,234" is 1234, but a leading zero
// ("0,123") or another digit count ("12,5") makes it a decimal comma. Hexadecimal needs upper
// case, and "1E5" stays scientific although its characters are all hex digits. Sixteen hex digits
// are read as a signed 64-bit value, which turns FFFFFFFFFFFFFFFF into -1.
TEST(NumberFormatParser, ClassifiesAndConvertsOnDotDecimalMachine) {
  CheckNumbers(
      ".",
      {
          {"thousands comma", "1,234", nfNormal, "1234", "1234"},
          {"leading zero makes a decimal comma", "0,123", nfNethedland, "0.123", "0.123"},
          {"short decimal comma", "12,5", nfNethedland, "12.5", "12.5"},
          {"two thousands commas", "1,234,567", nfNormal, "1234567", "1234567"},
          {"thousands comma and decimal point", "1,234.56", nfNormal, "1234.56", "1234.56"},
          {"grouped decimal comma", "1.234,56", nfNethedland, "1234.56", "1234.56"},
          {"trailing minus", "250-", nfNethedland, "-250", "-250"},
          {"grouped trailing minus", "1.234,56-", nfNethedland, "-1234.56", "-1234.56"},
          {"plain decimal", "1234.5", nfNormal, "1234.5", "1234.5"},
          {"exponent", "1.5e3", nfNormal, "1.5e3", "1.5e3"},
          {"boolean yes", "yes", nfBoolean, "1", "1"},
          {"boolean chinese no", "否", nfBoolean, "0", "0"},
          {"boolean true padded", " TRUE ", nfBoolean, "1", "1"},
          {"upper-case hex", "CAFE", nfHex, "51966", "51966"},
          {"hex with top bit set", "FFFFFFFFFFFFFFFF", nfHex, "-1", "-1"},
          {"hex beyond 15 digits", "7FFFFFFFFFFFFFFF", nfHex, "9.22337203685478E18", "9.22337203685478E18"},
          {"lower-case hex is no number", "cafe", nfNormal, nullptr, "cafe"},
          {"scientific notation is no hex", "1E5", nfNormal, "1E5", "1E5"},
          {"dollar amount", "US$1,000", nfDollar, "1000", "1000"},
          {"dollar with cents", "$12.50", nfDollar, "12.50", "12.50"},
          {"number int", "NumberInt(42)", nfNumberInt, "42", "42"},
          {"number long", "NumberLong(-7)", nfNumberLong, "-7", "-7"},
          {"quoted number", "'12.5'", nfNormal, "12.5", "12.5"},
          {"double-quoted thousands", "\"1,234\"", nfNormal, "1234", "1234"},
          {"words are no literal", "abc", nfNormal, nullptr, "abc"},
          {"sql in a cell is no literal", "0),(1", nfNethedland, nullptr, "0).(1"},
          {"subquery in a cell", "1+(select 1 from dual)", nfNormal, nullptr, "1+(select 1 from dual)"},
          {"number int around sql", "NumberInt(1);drop table t)", nfNumberInt, nullptr, "1);drop table t"},
      });
}

// Here the comma is the decimal separator even before three digits, so "1,234" is 1.234. The SQL
// form uses a point on either machine, while the DB form uses the comma: "1234.5" becomes
// "1234,5". Dollar amounts keep their own rule, with the comma grouping and the point as decimal.
TEST(NumberFormatParser, ClassifiesAndConvertsOnCommaDecimalMachine) {
  CheckNumbers(
      ",", {
               {"three digits after the comma are decimals", "1,234", nfNethedland, "1.234", "1,234"},
               {"decimal point value", "1234.5", nfNormal, "1234.5", "1234,5"},
               {"grouped decimal comma", "1.234,56", nfNethedland, "1234.56", "1.234,56"},
               {"trailing minus", "250-", nfNethedland, "-250", "-250"},
               {"hex uses the local separator when bound", "7FFFFFFFFFFFFFFF", nfHex, "9.22337203685478E18",
                "9,22337203685478E18"},
               {"dollar amount", "US$1,000.5", nfDollar, "1000.5", "1000,5"},
               {"boolean", "no", nfBoolean, "0", "0"},
           });
}

// The column's format comes from its first value; later values of another layout must not
// be misread by it.
TEST(NumberFormatParser, ValuesOfAnotherLayoutThanTheColumnAreNotMisread) {
  // The format is given and not classified, as for a later row of a column. It is a preference and
  // not a command: in a hex column "12" is 1 * 16 + 2 = 18, but "12.5" cannot be hex and stays
  // decimal.
  struct Case {
    const char* name;
    TNumberFormat column;
    const char* text;
    const char* sql;
  } cases[] = {
      {"decimal comma column keeps its rule", nfNethedland, "1.234,5", "1234.5"},
      {"decimal comma column, plain integer", nfNethedland, "1000", "1000"},
      {"decimal comma column, grouped point value", nfNethedland, "1,234.56", "1234.56"},
      {"decimal comma column, point decimal", nfNethedland, "1.5", "1.5"},
      {"thousands column, decimal comma", nfNormal, "0,5", "0.5"},
      {"boolean column, other word is false", nfBoolean, "maybe", "0"},
      {"boolean column, digit", nfBoolean, "1", "1"},
      {"hex column, digits are hex", nfHex, "12", "18"},
      {"hex column, decimal value", nfHex, "12.5", "12.5"},
      {"dollar column, plain value", nfDollar, "12", "12"},
      {"number int column, plain value", nfNumberInt, "5", "5"},
      {"unclassified column", nfUndefined, "12,5", "12.5"},
  };
  TNumberFormatParser parser{"."};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parser.Convert(c.text, c.column, "SQL"), c.sql);
  }
  // Seventeen hex digits do not fit in 64 bits, so this raises and is not cut to the lower
  // sixteen.
  EXPECT_THROW(parser.Convert("123456789ABCDEF01", nfHex, "SQL"), Exception);
}

TEST(NumberFormatParser, ValueAndTypeHelpers) {
  EXPECT_TRUE(IsNullWord("null"));
  EXPECT_TRUE(IsNullWord("(null)"));
  // The case of the letters counts: "NULL" is kept as ordinary text, while "n/a" is an empty
  // marker in both spellings listed.
  EXPECT_FALSE(IsNullWord("NULL"));
  for (const char* t : {"", "-", "--", "n/a", "N/A"}) EXPECT_TRUE(IsEmptyMarker(t)) << t;
  EXPECT_FALSE(IsEmptyMarker("0"));

  using enum TFieldType;
  EXPECT_TRUE(IsBinaryLobType(ftOraBlob));
  EXPECT_TRUE(IsCharacterLobType(ftWideMemo));
  EXPECT_TRUE(IsLobType(ftGraphic));
  EXPECT_FALSE(IsLobType(ftString));
  EXPECT_TRUE(IsDateType(ftTimeStampOffset));
  EXPECT_FALSE(IsDateType(ftOraTimeStamp));
  EXPECT_TRUE(IsNumericType(ftLargeint));
  EXPECT_FALSE(IsNumericType(ftBoolean));
  // Matches the lower-case spelling alone, so a type name has to be lower-cased before it is
  // passed in.
  EXPECT_TRUE(IsSizedVarchar("varchar2(30)"));
  EXPECT_FALSE(IsSizedVarchar("VARCHAR2(30)"));
}

TEST(NumberFormatParser, DateTextsAndTemplates) {
  const TDateTime when = EncodeDateTime({2020, 1, 31, 9, 5, 7, 4, 0});
  EXPECT_EQ(DateText(when), "2020-01-31");
  EXPECT_EQ(TimeText(when), "09:05:07");
  EXPECT_EQ(DateTimeText(when), "2020-01-31 09:05:07");
  EXPECT_EQ(TimestampText(2020, 1, 31, 9, 5, 7, 4), "2020-01-31 09:05:07.004");
  EXPECT_EQ(TimestampOffsetText(2020, 1, 31, 9, 5, 7, 40, -5, -30), "2020-01-31 09:05:07.040 -05:30");
  // 3723004 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 4 ms. Without the milliseconds the
  // value is rounded and the carry goes through: 59600 ms becomes 60 s and so 00:01:00.
  EXPECT_EQ(DurationText(3723004, true), "01:02:03.004");
  EXPECT_EQ(DurationText(59600, false), "00:01:00");
  // Placeholders stand between # signs in any letter case and may repeat; mm is the month and mi
  // the minute. Text outside them is copied.
  EXPECT_EQ(DateTemplate("out_#YYYY##mm##Dd#_#hh#.#mi#.#SS#_#yyyy#.sql", when),
            "out_20200131_09.05.07_2020.sql");
  EXPECT_EQ(DateTemplate("plain.sql", when), "plain.sql");
}

TEST(NumberFormatParser, KindAndParameterNames) {
  EXPECT_EQ(DBDisplayName("Postgres"), "PostgreSQL");
  EXPECT_EQ(DBDisplayName("Oracle"), "Oracle");
  EXPECT_EQ(DBKindFromProviderName("Microsoft SQL Server"), "MsSql");
  EXPECT_EQ(DBKindFromProviderName("PostgreSQL Unicode"), "Postgres");
  EXPECT_EQ(DBKindFromProviderName("Oracle"), "Oracle");
  EXPECT_EQ(KindUnitName("Oracle", "DateFormatParser"), "UOracleDateFormatParser.TOracleDateFormatParser");

  // A name is built as "p_" + column text + "_0", with the text cut at a slash, line breaks
  // removed and each listed character replaced by one underscore. At most 26 characters of the
  // text remain, which makes 30 in all. They are counted as characters and not bytes, so a cut
  // cannot split a letter such as "Ä".
  struct Case {
    const char* name;
    const char* column;
    const char* param;
  } cases[] = {
      {"cut at slash", "Order Date/Time (UTC)", "p_Order_Date_0"},
      {"listed characters", "a.b-c:d\"e\\f?g|h`i~j!k@l#m$n", "p_a_b_c_d_e_f_g_h_i_j_k_l_m__0"},
      {"more characters", "%^&*()[]<>'x", "p____________x_0"},
      {"line breaks removed", "ab\r\ncd", "p_abcd_0"},
      {"forty characters", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ", "p_ABCDEFGHIJABCDEFGHIJABCDEF_0"},
      {"non-ascii counted by character", "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖ", "p_ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäö_0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParamName(c.column), c.param);
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Amounts in parentheses are negative; grouping separators are accepted only where they
// group thousands; the message quotes the text as it was given.
TEST(NumberFormatParser, AccountingNegativesAndGroupingPositions) {
  // Parentheses act as the minus sign, so "(-5)" with a second sign is refused. After the first
  // group each group must have three digits: "12,345,678.9" passes, "12,34,567" does not. The
  // digits are kept as typed, so "(1,234.50)" gives "-1234.50" with its last zero.
  struct Case {
    const char* name;
    const char* separator;
    const char* text;
    const char* plain;  // the plain form; nullptr: it raises
  } cases[] = {
      {"accounting integer", ".", "(100)", "-100"},
      {"accounting grouped decimal", ".", "(1,234.50)", "-1234.50"},
      {"accounting decimal comma", ".", "(1.234,50)", "-1234.50"},
      {"accounting dollars", ".", "($1,000)", "-1000"},
      {"grouped thousands", ".", "12,345,678.9", "12345678.9"},
      {"commas between single digits", ".", "1,2,3", nullptr},
      {"lakh grouping", ".", "12,34,567", nullptr},
      {"dollar grouping out of place", ".", "$1,00", nullptr},
      {"points out of place in a decimal comma number", ".", "1.23,4", nullptr},
      {"sign inside parentheses", ".", "(-5)", nullptr},
      {"empty parentheses", ".", "()", nullptr},
      {"accounting on a comma machine", ",", "(1.234,5)", "-1234.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNumberFormatParser parser{std::string(c.separator)};
    const TNumberFormat format = parser.Classify(c.text);
    if (c.plain) {
      EXPECT_EQ(parser.Convert(c.text, format, "SQL"), c.plain);
      continue;
    }
    // Caught by hand, not with EXPECT_THROW, because the message is checked as well. It must quote
    // the whole cell, "(-5)" with its parentheses, and not the text left after stripping them.
    try {
      parser.Convert(c.text, format, "SQL");
      // Reached when Convert returns normally; without it an accepted bad text would pass
      // unnoticed.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid number");
    }
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Rounding to the digits a spreadsheet shows: binary noise goes, every value that
// can be typed stays, and 17 digits keep the stored double.
TEST(NumberDigits, RoundsNoiseAndKeepsTypedValues) {
  // 0.1 + 0.2 is 0.30000000000000004: 15 digits give 0.3, 17 keep the noise. The value near 1e-300
  // rules out plain scaling by a power of ten, as moving its 15 digits before the point would take
  // 10^314, more than a double can hold.
  struct Case {
    const char* name;
    double value;
    int digits;
    double expected;
  } cases[] = {
      {"sum with noise", 0.1 + 0.2, 15, 0.3},
      {"difference with noise", 1.1 - 1.0, 15, 0.1},
      {"product with noise", 1.15 * 100, 15, 115},
      {"negative noise", -(0.1 + 0.7), 15, -0.8},
      {"fifteen-digit integer", 123456789012345.0, 15, 123456789012345.0},
      {"sixteen-digit integer is rounded as shown", 1234567890123456.0, 15, 1234567890123460.0},
      {"typed decimal", 19.99, 15, 19.99},
      {"tiny value keeps its digits", 1.23456789012345e-300, 15, 1.23456789012345e-300},
      {"zero", 0.0, 15, 0.0},
      {"seventeen digits keep the noise", 0.1 + 0.2, 17, 0.30000000000000004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact equality on purpose: EXPECT_DOUBLE_EQ allows a few steps between neighbouring doubles
    // and would take the noisy sum for 0.3.
    EXPECT_EQ(RoundToSignificantDigits(c.value, c.digits), c.expected);
  }
  // Infinity and NaN have no digits to round and must come through as they are. NaN is not equal
  // to itself, so it needs isnan and cannot sit in the table.
  EXPECT_TRUE(std::isinf(RoundToSignificantDigits(HUGE_VAL, 15)));
  EXPECT_TRUE(std::isnan(RoundToSignificantDigits(NAN, 15)));
}

}  // namespace
}  // namespace qm
