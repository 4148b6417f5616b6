// The conversion loop over a reader of known rows and a memory writer that
// fails on chosen values: row, error and stop arithmetic, error texts, part
// rows, the error limit and the bad file.
#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "common/UEngineHooks.h"
#include "common/USettings.h"
#include "engine/EngineTestSupport.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UGridDataConverter.h"

namespace qm {
namespace {

using test::TMemTable;

// One item over a text file source "ID,AMOUNT" with the given amounts.
struct TLoopFixture {
  // Members are destroyed in reverse order, so this folder, which holds the source file and the
  // bad file, outlives the converter, the item and the options that refer to it. Keep it first.
  test::TTempDir Dir;
  test::TMemSourceOptions Source;
  test::TMemTableDestOptions Dest;
  TConvertTypeOptions Type{"MemToMemTable"};
  TConvertRowsSelectOptions Rows;
  TConvertMiscOptions Misc;
  TConvertItem Item;
  TGridDataConverter Converter;

  explicit TLoopFixture(const TStringList& amounts, int columns = 2) {
    // The memory table is one shared instance, so building a fixture wipes what an earlier one
    // left. Set its failure switches after the fixture is built, and check an earlier run before
    // building the next.
    TMemTable::Reset();
    // Any count other than 2 gives the five-column layout.
    std::string text = columns == 2 ? "ID,AMOUNT\r\n" : "ID,AMOUNT,C,D,E\r\n";
    // IDs start at 1 under a header line, so ID 1 is on sheet row 2 and ID 2 is the "row 3" of the
    // error texts.
    for (size_t i = 0; i < amounts.size(); ++i)
      text +=
          IntToStr(static_cast<int64_t>(i) + 1) + "," + amounts[i] + (columns == 2 ? "" : ",c,d,e") + "\r\n";
    Source.SetDataFile(Dir.Write("data.xlsx", text));
    Dest.DestFieldNames = {"ID", "AMOUNT"};
    // The item keeps raw pointers to this fixture's own members, and the converter one to the
    // item. A copied fixture would still point into the original. It also lets a test change an
    // option after construction and have Execute see it.
    Item.ConvertTypeOptions = &Type;
    Item.SourceOptions = &Source;
    Item.DestOptions = &Dest;
    Item.RowsSelectOptions = &Rows;
    Item.MiscOptions = &Misc;
    // Zero means no limit, not "stop at the first error": the "no limit" case rejects all ten rows
    // and still reads to the end.
    Misc.ErrorsToAllow = 0;
    Converter.SetItem(&Item);
  }
  std::string BadFile() const { return Dir.File("data_bad.csv"); }
};

TStringList Repeat(const std::string& v, int n) {
  return TStringList(static_cast<size_t>(n), v);
}

TEST(GridDataConverter, RowsErrorsAndLimits) {
  struct Case {
    const char* name;
    TStringList amounts;
    int errorsToAllow;
    int64_t written, errors, total;
    const char* statusMessage;
  };
  // BAD stands at rows 2, 4 and 7. With limit 3 the three errors only reach the limit, so all 7
  // good rows go in. With limit 2 the third error passes it at row 7: rows 1, 3, 5 and 6 are
  // written, rows 8 to 10 are not reached, and the total stays 10.
  TStringList mixed = {"1", "BAD", "3", "BAD", "5", "6", "BAD", "8", "9", "10"};
  const Case cases[] = {
      {"clean", Repeat("7", 10), 0, 10, 0, 10, ""},
      {"no limit", Repeat("BAD", 10), 0, 0, 10, 10, ""},
      {"limit 3 stops after the fourth rejected row", Repeat("BAD", 10), 3, 0, 4, 10,
       "Maximum error count (3) exceeded. "},
      {"limit not reached", mixed, 3, 7, 3, 10, ""},
      {"limit 2 exceeded", mixed, 2, 4, 3, 10, "Maximum error count (2) exceeded. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopFixture f(c.amounts);
    f.Misc.ErrorsToAllow = c.errorsToAllow;
    EXPECT_TRUE(f.Converter.Execute());
    TConvertStatus& s = f.Converter.Status();
    EXPECT_EQ(static_cast<int64_t>(TMemTable::Instance().Rows.size()), c.written);
    EXPECT_EQ(s.ErrorRows, c.errors);
    EXPECT_EQ(s.SucceededRows, c.written);
    EXPECT_EQ(s.TotalRows, c.total);
    EXPECT_EQ(s.StatusMessage, c.statusMessage);
    // The writer is started and finished once even when the error limit ends the loop early.
    EXPECT_EQ(TMemTable::Instance().BeforeWork, 1);
    EXPECT_EQ(TMemTable::Instance().AfterWork, 1);
    // Nothing lost: every row read is either written or in the bad file.
    int badLines = 0;
    // The bad file exists only once a row was rejected, so a missing file counts as zero lines.
    if (FileExists(f.BadFile())) {
      badLines =
          static_cast<int>(SplitLines(test::ReadFileBytes(f.BadFile())).size()) - 1;  // less the header
    }
    EXPECT_EQ(badLines, c.errors);
    EXPECT_EQ(FileExists(f.BadFile()), c.errors > 0);
  }
}

TEST(GridDataConverter, ErrorTexts) {
  {
    SCOPED_TRACE("set value");
    TLoopFixture f({"1", "BAD"});
    f.Converter.Execute();
    // The last ErrorText is the bad-file notice; the row's text came before it.
    EXPECT_EQ(f.Converter.Status().ErrorText, "Please see the Bad File: " + f.BadFile() + ".");
  }
  struct Case {
    const char* name;
    TStringList amounts;
    // Value 2 fails the second data row, reported as sheet row 3; the cases without a read failure
    // pass -1.
    int failReadRow;
    std::string expected;
  };
  const Case cases[] = {
      {"set value",
       {"1", "BAD"},
       -1,
       "Set Value Error, at row 3, column B \"AMOUNT\", value: BAD\r\ninvalid number: BAD"},
      {"write",
       {"1", "WFAIL"},
       -1,
       "Write Data Error, at row 3\r\ncolumn A \"ID\"  Value: 2  Length: 1\r\ncolumn B \"AMOUNT\"  Value: "
       "WFAIL  "
       "Length: 5\r\n"
       "\r\nORA-01400: cannot insert NULL"},
      {"read", {"1", "2"}, 2, "Read Data Error, at row 3\r\ncannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopFixture f(c.amounts);
    f.Source.MemReader().FailReadRow = c.failReadRow;
    std::vector<std::string> texts;
    // Each text is copied as it is raised, because the later bad-file notice replaces ErrorText in
    // the status.
    f.Converter.Status().OnError = [&](TConvertStatus& s) { texts.push_back(s.ErrorText); };
    f.Converter.Execute();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], c.expected);
    EXPECT_EQ(f.Converter.Status().ErrorRows, 1);
    EXPECT_EQ(TMemTable::Instance().Rows.size(), 1u);
  }
}

TEST(GridDataConverter, BatchFailureCountsTheWholeBatch) {
  TLoopFixture f({"1", "2", "3", "4", "WFAIL", "6", "7"});
  // The seven rows fall into batches 1-3, 4-6 and a remainder of 7. WFAIL is row 5, so rows 4 and
  // 6 are rejected with it although their own values are good: 3 errors, 4 written.
  f.Dest.BatchSize = 3;
  f.Converter.Execute();
  TConvertStatus& s = f.Converter.Status();
  EXPECT_EQ(s.ErrorRows, 3);
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 4u);  // rows 1-3 and 7 (flushed after the loop)
  EXPECT_EQ(TMemTable::Instance().Flushes, 1);
  EXPECT_EQ(s.SucceededRows, 4);
  // The rejected batch's rows are read again from the source: their source values, quoted.
  EXPECT_EQ(test::ReadFileBytes(f.BadFile()),
            "\xEF\xBB\xBF\"ID\",\"AMOUNT\"\r\n\"4\",\"4\"\r\n\"5\",\"WFAIL\"\r\n\"6\",\"6\"\r\n");
}

TEST(GridDataConverter, PartRows) {
  TLoopFixture f(Repeat("7", 10));
  f.Rows.LoadRowsType = "part";
  f.Rows.SkipRows = 5;
  // Skipping 5 and loading 2 gives IDs 6 and 7. RecNo counts the loaded rows from 1, not sheet
  // positions, and the total becomes 2 instead of 10.
  f.Rows.LoadRows = 2;
  std::vector<int> recNos;
  f.Converter.Status().OnProgress = [&](TConvertStatus&) { recNos.push_back(f.Converter.RecNo()); };
  f.Converter.Execute();
  ASSERT_EQ(TMemTable::Instance().Rows.size(), 2u);
  EXPECT_EQ(TMemTable::Instance().Rows[0][0], "6");
  EXPECT_EQ(TMemTable::Instance().Rows[1][0], "7");
  EXPECT_EQ(recNos, (std::vector<int>{1, 2}));
  EXPECT_EQ(f.Converter.Status().TotalRows, 2);

  TLoopFixture all(Repeat("7", 10));
  all.Rows.LoadRowsType = "Part";
  // Skipping exactly as many rows as there are is already refused, since nothing would be left to
  // load.
  all.Rows.SkipRows = 10;
  try {
    all.Converter.Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error: Skip rows (10) >= Total rows (10)");
  }
  EXPECT_EQ(TMemTable::Instance().BeforeWork, 0);
  // The exception path must still close each reader it opened.
  EXPECT_EQ(all.Source.MemReader().CloseCount, all.Source.MemReader().OpenCount);
}

TEST(GridDataConverter, StopKeepsTotalAndStillFinishesTheWriter) {
  TLoopFixture f(Repeat("7", 1000));
  int rows = 0;
  // The hook is global and captures locals by reference, so it has to be cleared before this test
  // returns. Stop comes on the 100th call, and the row in progress is still written, giving 100
  // rows.
  SetProcessEventsHook([&] {
    if (++rows == 100) f.Converter.Stop();
  });
  f.Converter.Execute();
  SetProcessEventsHook(nullptr);
  EXPECT_TRUE(f.Converter.Stopped());
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 100u);
  EXPECT_EQ(f.Converter.Status().TotalRows, 1000);
  EXPECT_EQ(TMemTable::Instance().AfterWork, 1);
}

TEST(GridDataConverter, StopBeforeTheLoopStartsIsKept) {
  // A Stop that arrives while the item is being prepared must not be cleared by the loop's start.
  TLoopFixture f(Repeat("7", 10));
  // The stop request stays set through Execute, which then writes nothing; only ClearStop lets the
  // same converter run again.
  f.Converter.Stop();
  f.Converter.Execute();
  EXPECT_TRUE(TMemTable::Instance().Rows.empty());
  f.Converter.ClearStop();
  f.Converter.Execute();
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 10u);
}

TEST(GridDataConverter, FixTotalWhenTheCountWasWrong) {
  TLoopFixture f(Repeat("7", 5));
  f.Source.MemReader().ForwardOnly = true;
  f.Converter.Execute();
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 5u);
  // Whatever count the reader gave beforehand in this mode, the total must end as the five rows
  // really read.
  EXPECT_EQ(f.Converter.Status().TotalRows, 5);
}

TEST(GridDataConverter, EmptySourceWithNotCreateEmptyExportFileTouchesNoWriter) {
  TLoopFixture f({});
  // This setting is shared by the whole process, so it is put back right after Execute, before the
  // checks.
  TDBExportSettings::Instance().NotCreateEmptyExportFile = true;
  bool started = false;
  f.Converter.Status().OnStart = [&](TConvertStatus&) { started = true; };
  // Starting from 5 makes the later check for 0 meaningful: the early exit for an empty source
  // must reset the counter too.
  f.Converter.Status().SucceededRows = 5;  // as a previous item of the run left it
  f.Converter.Execute();
  TDBExportSettings::Instance().NotCreateEmptyExportFile = false;
  EXPECT_EQ(f.Converter.Status().SucceededRows, 0);
  EXPECT_FALSE(started);
  EXPECT_EQ(TMemTable::Instance().BeforeWork, 0);
  EXPECT_EQ(TMemTable::Instance().AfterWork, 0);
}

TEST(GridDataConverter, TooFewDestinationFields) {
  TLoopFixture f({"1"}, 5);
  // Four names against five selected columns must be refused before the writer starts, hence the
  // BeforeWork check of 0 at the end.
  f.Dest.DestFieldNames = {"A", "B", "C", "D"};
  try {
    f.Converter.Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "The session loads 5 columns but maps only 4 fields of the table (the sheet has 5 columns, 5 "
              "selected); map a field to every selected column (DestFields)");
  }
  EXPECT_EQ(TMemTable::Instance().BeforeWork, 0);
}

TEST(GridDataConverter, FailedFinishIsReported) {
  TLoopFixture f({"1", "2"});
  // This has to follow the fixture, whose constructor resets the table.
  TMemTable::Instance().FailAfterWork = true;
  bool ended = false;
  f.Converter.Status().OnEnd = [&](TConvertStatus&) { ended = true; };
  f.Converter.Execute();
  EXPECT_TRUE(f.Converter.FinishFailed());
  // A failed finish suppresses OnEnd, so a caller learns of it from FinishFailed and ErrorText,
  // even though both rows passed through the loop.
  EXPECT_FALSE(ended);
  EXPECT_EQ(f.Converter.Status().ErrorText, "commit failed");
}

}  // namespace
}  // namespace qm
