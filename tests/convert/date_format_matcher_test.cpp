/*
 * Tests the matchers that suggest a date mask for a field from sample rows. The base matcher never
 * suggests anything, and the file matcher passes on what the parser detects if it is a full
 * calendar layout.
 */
#include <gtest/gtest.h>

#include "convert/UDateFormatMatcher.h"
#include "convert/UOracleDateFormatParser.h"

namespace qm {
namespace {

TEST(DateFormatMatcher, BaseMatcherIsDisabled) {
  TDateFormatMatcher bare;
  EXPECT_EQ(bare.Match("D", 0, {{"2020-01-31"}}), "");
  EXPECT_TRUE(bare.GetFormatList().empty());
  TDateFormatMatcher withParser(std::make_unique<TOracleDateFormatParser>());
  // Owning a parser fills the format list but does not switch matching on.
  EXPECT_EQ(withParser.Match("D", 0, {{"2020-01-31"}}), "");
  EXPECT_EQ(withParser.GetFormatList().front(), "Auto Detect");
}

TEST(DateFormatMatcher, FileMatcherSuggestsCalendarLayoutsOnly) {
  TOracleDateFormatParser parser;
  // The matcher gets a plain pointer here, so parser is declared first and outlives it.
  TFileDateFormatMatcher matcher(&parser);
  struct Case {
    const char* name;
    TSampleRows rows;
    const char* format;
  } cases[] = {
      {"date column", {{"2020-01-31"}}, "YYYY-MM-DD"},
      {"any field takes dates", {{"31-jan-20"}}, "DD-MON-YY"},
      {"undetectable", {{"soon"}}, ""},
      {"all empty", {{""}}, ""},
      {"excel serials", {{"43861.5"}}, ""},
      {"year and month", {{"202001"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matcher.Match("ANY", 0, c.rows), c.format);
  }
  TFileDateFormatMatcher none(nullptr);
  // Without a parser even a clear date gives no suggestion.
  EXPECT_EQ(none.Match("ANY", 0, {{"2020-01-31"}}), "");
}

}  // namespace
}  // namespace qm
