#include <gtest/gtest.h>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "convert/UFieldNumberParser.h"

namespace qm {
namespace {

// Each field keeps the layout its first value gave: "12" is hexadecimal in a
// column that began with CAFE and decimal in one that began with 7; Reset
// forgets the layouts, so the same "12" then starts a decimal column, in
// which CAFE is no number.
TEST(FieldNumberParser, EachFieldKeepsTheLayoutOfItsFirstValue) {
  TStringList names = {"CODE", "AMOUNT"};
  TFieldNumberParser numbers(names);
  numbers.Reset(names.size());
  EXPECT_EQ(numbers.ParseNumber(0, "CAFE", "SQL"), "51966");
  EXPECT_EQ(numbers.ParseNumber(1, "7", "SQL"), "7");
  EXPECT_EQ(numbers.ParseNumber(0, "12", "SQL"), "18");
  EXPECT_EQ(numbers.ParseNumber(1, "12", "SQL"), "12");

  numbers.Reset(names.size());
  EXPECT_EQ(numbers.ParseNumber(0, "12", "SQL"), "12");
  EXPECT_THROW(numbers.ParseNumber(0, "CAFE", "SQL"), Exception);
}

// A field beyond the named ones gets its own layout; a text that is no number raises.
TEST(FieldNumberParser, UnnamedFieldsAndBadTexts) {
  TStringList names;
  TFieldNumberParser numbers(names);
  EXPECT_EQ(numbers.ParseNumber(3, "yes", "SQL"), "1");
  EXPECT_EQ(numbers.ParseNumber(3, "maybe", "SQL"), "0");
  EXPECT_THROW(numbers.ParseNumber(2, "12abc", "SQL"), Exception);
}

}  // namespace
}  // namespace qm
