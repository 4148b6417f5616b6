// The names and words a check uses in place of a load's.
#include <gtest/gtest.h>

#include "engine/UCheckRun.h"
#include "engine/UGridDataConverter.h"

namespace qm {
namespace {

TEST(CheckRun, FileNameHasCheckBeforeTheExtension) {
  struct Case {
    const char* name;
    const char* bad;
    const char* check;
  };
  // The last case guards the search for the extension: the dot in "v1.2" belongs to a folder, so
  // ".check" goes at the very end.
  const Case cases[] = {
      {"csv", "/in/orders_bad.csv", "/in/orders_bad.check.csv"},
      {"txt", "/in/orders_bad.txt", "/in/orders_bad.check.txt"},
      {"dot in a folder, none in the name", "/in/v1.2/orders_bad", "/in/v1.2/orders_bad.check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckFileName(c.bad), c.check);
  }
}

TEST(CheckRun, AccountLineNamesWhatWouldHappen) {
  struct Case {
    const char* name;
    TItemAccount account;
    const char* line;
  };
  // Fills the three counts that each line shows; the optional parts stay at their defaults and are
  // set below where a case needs them.
  auto account = [](int64_t read, int64_t written, int64_t bad) {
    TItemAccount a;
    a.Counted = a.Checked = true;
    a.Read = read;
    a.Written = written;
    a.InBadFile = bad;
    return a;
  };
  // The counts add up: 10 read are 1 refused, 6 not reached and 3 rolled back, which leaves 0
  // written.
  TItemAccount stopped = account(10, 0, 1);
  stopped.NotReached = 6;
  stopped.RolledBack = 3;
  // Here 5 read are 3 written and 2 without a matching key.
  TItemAccount update = account(5, 3, 0);
  update.Unmatched = 2;
  TItemAccount upsert = account(5, 5, 0);
  // Only the inserted count is set; the line's "updated: 3" follows from 5 written less 2
  // inserted.
  upsert.Inserted = 2;
  // Optional parts are left out when they are zero, but "would be refused: 0" is still printed.
  const Case cases[] = {
      {"every row fits", account(4, 4, 0), "Rows read: 4; would be written: 4; would be refused: 0"},
      {"some refused", account(7, 2, 5), "Rows read: 7; would be written: 2; would be refused: 5"},
      {"stopped", stopped,
       "Rows read: 10; would be written: 0; would be refused: 1; not reached: 6; rolled back: 3"},
      {"update", update,
       "Rows read: 5; would be written: 3; would be refused: 0; no row with their key (not updated): 2"},
      {"upsert", upsert, "Rows read: 5; would be written: 5 (inserted: 2, updated: 3); would be refused: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckAccountLine(c.account), c.line);
  }
}

}  // namespace
}  // namespace qm
