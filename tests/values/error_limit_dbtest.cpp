// ErrorsToAllow run by the program into the test database: an item whose rejected
// rows pass the limit leaves nothing in the table, whichever row passes it (the
// last one included); within the limit, or with no limit, the other rows are committed.
#include <gtest/gtest.h>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using namespace test;

TEST(ErrorLimit, PassingTheLimitRollsTheItemBackWhereverItIsPassed) {
  QM_REQUIRE_TEST_DB(c);
  const std::string table = "\"" + TestDbConfig().Schema + "\".\"EL_ROWS\"";
  struct Case {
    const char* name;
    std::vector<const char*> values;  // N of the rows 1, 2, ...; "bad" is refused by the NUMBER field
    int allow;
    TStringList ids;  // the table's IDs after the load
  } cases[] = {
      {"passed by the last row", {"1", "2", "bad", "bad"}, 1, {}},
      {"passed mid-sheet", {"1", "2", "bad", "4", "bad", "6", "7"}, 1, {}},
      {"within the limit", {"1", "2", "bad", "4"}, 1, {"1", "2", "4"}},
      {"no limit", {"1", "2", "bad", "bad"}, 0, {"1", "2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TTempDir dir;
    Exec(*c, "drop table if exists " + table);
    Exec(*c, "create table " + table + " (\"ID\" number(9), \"N\" number)");
    TBookSpec spec;
    spec.Header = {"ID", "N"};
    for (size_t i = 0; i < k.values.size(); ++i) {
      const std::string v = k.values[i];
      spec.Rows.push_back({Num(static_cast<double>(i + 1)), v == "bad" ? Txt(v) : Num(std::stod(v))});
    }
    const std::string book = dir.Write("book.xlsx", XlsxBytes(spec));
    const std::string typed =
        ReadFileBytes(TypedSession(dir, "load.xlf", book, "EL_ROWS", "ID,NUMBER,,|N,NUMBER,,"));
    const std::string session = dir.Write(
        "load.xlf", ReplaceAll(typed, "ErrorsToAllow=0", "ErrorsToAllow=" + std::to_string(k.allow)));
    const std::string log = dir.File("load.log");
    EXPECT_EQ(RunSession(session, log, dir.File("home")), ExitItemFailed) << ReadFileBytes(log);
    EXPECT_EQ(QueryRows(*c, "select \"ID\" from " + table + " order by 1"), k.ids) << ReadFileBytes(log);
  }
  Exec(*c, "drop table if exists " + table);
}

}  // namespace
}  // namespace qm
