// The pieces of the command-line tools that need no database: mapping sheet
// columns to table fields, and the progress line's text.
#include <gtest/gtest.h>

#include "app/UCmdLineProgress.h"
#include "app/USessionMaker.h"

namespace qm {
namespace {

// "Column->FIELD" for each pair, in field order.
TStringList PairTexts(const TColumnMapping& m, const TStringList& columns, const TStringList& fields) {
  // Column and Field index straight into the two lists, so these must be the same lists, in the
  // same order, that the mapping was made from.
  TStringList out;
  for (const TColumnFieldPair& p : m.Pairs) out.push_back(columns[p.Column] + "->" + fields[p.Field]);
  return out;
}

// Overrides go first, then names; position is the last resort and needs equal counts, no match by
// name and no override that took hold. Columns A, B and fields X, Y give A->X and B->Y, but once B
// is put on X by hand, A and Y stay unmapped although both are free.
TEST(SessionMaker, MapColumnsToFields) {
  struct Case {
    const char* name;
    TStringList columns, fields;
    // Column first, field second. Case does not matter: customer finds the column Customer, and
    // customer_code the field CUSTOMER_CODE.
    std::vector<std::pair<std::string, std::string>> overrides;
    TStringList pairs, unmappedColumns, unmappedFields;
    bool byPosition;
    // An override that names a missing column or field is skipped and counts as one problem.
    // Nope->X and A->NOPE make 2, and A still reaches X by position.
    size_t problems;
  };
  const Case cases[] = {
      {"names without regard to case, blanks and - as _",
       {"Order ID", "status", "Ship-Date", "Extra"},
       {"ORDER_ID", "SHIP_DATE", "STATUS"},
       {},
       {"Order ID->ORDER_ID", "Ship-Date->SHIP_DATE", "status->STATUS"},
       {"Extra"},
       {},
       false,
       0},
      {". : \\ / as _ too, and such a match rules out position",
       {"Order.Date", "Ship/Date", "Time:Zone", "Dept\\Code"},
       {"DEPT_CODE", "ORDER_DATE", "SHIP_DATE", "TIME_ZONE"},
       {},
       {"Dept\\Code->DEPT_CODE", "Order.Date->ORDER_DATE", "Ship/Date->SHIP_DATE", "Time:Zone->TIME_ZONE"},
       {},
       {},
       false,
       0},
      {"no name matches, equal counts: by position",
       {"A", "B"},
       {"X", "Y"},
       {},
       {"A->X", "B->Y"},
       {},
       {},
       true,
       0},
      {"no name matches, counts differ: nothing", {"A", "B"}, {"X"}, {}, {}, {"A", "B"}, {"X"}, false, 0},
      {"one name matches: no position for the rest",
       {"ID", "B"},
       {"ID", "Y"},
       {},
       {"ID->ID"},
       {"B"},
       {"Y"},
       false,
       0},
      {"a field is taken once", {"Id", "ID"}, {"ID"}, {}, {"Id->ID"}, {"ID"}, {}, false, 0},
      {"override maps a column by hand",
       {"Order ID", "Customer"},
       {"ORDER_ID", "CUSTOMER_CODE"},
       {{"customer", "customer_code"}},
       {"Order ID->ORDER_ID", "Customer->CUSTOMER_CODE"},
       {},
       {},
       false,
       0},
      {"override wins over the name",
       {"Code", "Name"},
       {"CODE", "NAME"},
       {{"Name", "CODE"}},
       {"Name->CODE"},
       {"Code"},
       {"NAME"},
       false,
       0},
      {"position only onto free fields",
       {"A", "B"},
       {"X", "Y"},
       {{"B", "X"}},
       {"B->X"},
       {"A"},
       {"Y"},
       false,
       0},
      {"override naming nothing", {"A"}, {"X"}, {{"Nope", "X"}, {"A", "NOPE"}}, {"A->X"}, {}, {}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TColumnMapping m = MapColumnsToFields(c.columns, c.fields, c.overrides);
    EXPECT_EQ(PairTexts(m, c.columns, c.fields), c.pairs);
    EXPECT_EQ(m.UnmappedColumns, c.unmappedColumns);
    EXPECT_EQ(m.UnmappedFields, c.unmappedFields);
    EXPECT_EQ(m.ByPosition, c.byPosition);
    EXPECT_EQ(m.Problems.size(), c.problems);
  }
}

// The rate drops its fraction: 1,234,567 rows in 61 s are 20,238.8 a second, shown as 20,238. The
// estimate is the remaining rows at that rate: 149,000 at 12,750 a second take 11.7 s, shown as
// 12.
TEST(CmdLineProgress, LineText) {
  struct Case {
    const char* name;
    // A total of -1 means unknown, which leaves out both the "of" part and the estimate.
    int64_t done, total;
    // Shown to the nearest second: 800 ms become 00:00:01, 100 ms become 00:00:00.
    uint64_t elapsedMs;
    const char* text;
  };
  const Case cases[] = {
      {"rate and estimate", 51000, 200000, 4000,
       "orders.xlsx [Orders]: 51,000 of 200,000 rows, 12,750 rows/s, 00:00:04 elapsed, about 00:00:12 left"},
      {"too early for a rate", 10, 200000, 100, "orders.xlsx [Orders]: 10 of 200,000 rows, 00:00:00 elapsed"},
      {"total unknown", 1234567, -1, 61000,
       "orders.xlsx [Orders]: 1,234,567 rows, 20,238 rows/s, 00:01:01 elapsed"},
      {"done", 40, 40, 800,
       "orders.xlsx [Orders]: 40 of 40 rows, 50 rows/s, 00:00:01 elapsed, about 00:00:00 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCmdLineProgress::LineText("orders.xlsx [Orders]", c.done, c.total, c.elapsedMs), c.text);
  }
  EXPECT_EQ(ProgressItemLabel("From File: /data/in/orders 2026.xlsx Sheet Orders"),
            "orders 2026.xlsx [Orders]");
  EXPECT_EQ(ProgressItemLabel("From File: /data/in/list.csv"), "list.csv");
}

}  // namespace
}  // namespace qm
