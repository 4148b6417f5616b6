// The session executor over sessions of memory-typed sources and a memory
// destination: item words, summary lines in the log file, stop, failures,
// the shared writer of N To 1 runs and the files handed on for moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "TestTempDir.h"
#include "common/UEngineHooks.h"
#include "engine/EngineTestSupport.h"
#include "engine/UGridDataConverter.h"
#include "engine/UOutputer.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"

namespace qm {
namespace {

using test::TMemTable;

// Keeps every kind of call in one list, so a test can check the order between items, status words,
// row counts and destinations. SetNotify is the exception and leaves no entry.
class TRecordingBatchOutputer : public TBatchOutputer {
 public:
  std::vector<std::string> Events;
  void SetItem(const std::string& name) override { Events.push_back("item " + name); }
  void SetStatus(const std::string& word) override { Events.push_back(word); }
  void SetRows(int64_t n) override { Events.push_back("rows " + IntToStr(n)); }
  void SetDest(const std::string& text) override { Events.push_back("dest " + text); }
  void Start() override { Events.push_back("start"); }
  void SetItemCount(int n) override { Events.push_back("count " + IntToStr(n)); }
  void Finish(int64_t total) override { Events.push_back("finish " + IntToStr(total)); }
  void SetNotify(const std::string&) override {}
};

// The log file's lines without time stamps, elapsed times written as T.
TStringList LogLines(const std::string& path) {
  TStringList lines;
  // Matches a stamp such as "[2025-02-03 10:20:30:123] ", with a colon before the milliseconds;
  // the elapsed time below has a dot there.
  std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] )");
  std::regex elapsed(R"(Elapsed: \d\d:\d\d:\d\d\.\d{3})");
  for (const std::string& line : SplitLines(test::ReadFileBytes(path)))
    lines.push_back(std::regex_replace(std::regex_replace(line, stamp, ""), elapsed, "Elapsed: T"));
  return lines;
}

// The executor is given plain pointers to Outputer and Batch, which are declared before it and so
// outlive it. The fixture owns the session, and a second Load replaces it.
struct TRunFixture {
  test::TTempDir Dir;
  test::TMemSessionObjectFactory Factory;
  TLogConvertOutputer Outputer;
  TRecordingBatchOutputer Batch;
  TConvertSessionExecutor Executor;
  std::unique_ptr<TConvertSession> Session;
  std::string Log;

  TRunFixture() {
    test::RegisterMemTypes();
    // The table is shared by the whole process, so rows and counts of an earlier test would
    // otherwise add to this one's.
    TMemTable::Reset();
    Log = Dir.File("run.log");
    Outputer.SetLogFile(Log);
  }
  // Numbers the IDs from 1 under a header line: {"BAD", "5"} becomes "ID,AMOUNT", "1,BAD" and
  // "2,5". The first data row is therefore row 2 of the file, which is how the log counts.
  std::string Data(const std::string& name, const TStringList& amounts) {
    std::string text = "ID,AMOUNT\r\n";
    for (size_t i = 0; i < amounts.size(); ++i)
      text += IntToStr(static_cast<int64_t>(i) + 1) + "," + amounts[i] + "\r\n";
    return Dir.Write(name, text);
  }
  void Load(const std::string& sessionName, const std::string& keys) {
    // The extension of sessionName picks the conversion type: ".mlf" for one source, ".mln" for a
    // set of files. The keys are appended last, so they land in the "Load" section. With
    // ErrorsToAllow=0 a run still goes on past rejected rows, as the partly loaded item below
    // shows.
    Session = Factory.CreateSession(Dir.Write(sessionName,
                                              "[Load]\r\nDestTable=T\r\nDestFields=ID,N,,|AMOUNT,N,,\r\n"
                                              "ErrorsToAllow=0\r\n" +
                                                  keys));
    Executor.SetSession(Session.get());
    Executor.SetOutputer(&Outputer);
    Executor.SetBatchOutputer(&Batch);
  }
  // Valid only after loading a ".mln" session: the casts are unchecked and need a source set with
  // a file list as its choice.
  const TStringList& Moved() {
    return static_cast<test::TMemFileListOptions&>(
               static_cast<TNItemSourceSetOptions&>(Session->SourceSet()).Choice())
        .Moved;
  }
};

TEST(ConvertSessionExecutor, NTo1WithOnePartlyItem) {
  TRunFixture f;
  std::string a = f.Data("a.xlsx", {"1", "2", "3"});
  // Rows 1 and 3 are rejected and only ID 2 is written, so the item ends as "Partly" and the total
  // is 3 + 1 + 1 = 5.
  std::string b = f.Data("b.xlsx", {"BAD", "5", "BAD"});
  std::string c = f.Data("c.xlsx", {"7"});
  f.Load("n.mln", "MemFiles=" + a + "|" + b + "|" + c + "\r\n");
  // The result is true although one item loads only partly; rejected items show in FailedItems
  // instead.
  ASSERT_TRUE(f.Executor.Execute());

  // An item's errors come before its "From File" line, since the summary is written when the item
  // ends. The partly loaded file counts as converted but not as succeeded: 3 converted, 2
  // succeeded, 1 partly.
  const TStringList expected = {"Start Convert",
                                "From File: " + a,
                                "To Memory",
                                "3 records    Elapsed: T",
                                "Rows read: 3; written: 3; in the bad file: 0; not reached: 0",
                                "Set Value Error, at row 2, column B \"AMOUNT\", value: BAD",
                                "invalid number: BAD",
                                "Set Value Error, at row 4, column B \"AMOUNT\", value: BAD",
                                "invalid number: BAD",
                                "Please see the Bad File: " + f.Dir.File("b_bad.csv") + ".",
                                "From File: " + b,
                                "To Memory",
                                "1 records    Elapsed: T.  2 rows can not convert.",
                                "Rows read: 3; written: 1; in the bad file: 2; not reached: 0",
                                "From File: " + c,
                                "To Memory",
                                "1 records    Elapsed: T",
                                "Rows read: 1; written: 1; in the bad file: 0; not reached: 0",
                                "Total Convert Records: 5",
                                "End Convert",
                                "Total 3 files",
                                "Converted 3 files",
                                "Succeeded 2 files",
                                "Failed (partly) 1 files",
                                "Failed (partly) files:",
                                b};
  EXPECT_EQ(LogLines(f.Log), expected);
  // The batch view gets bare file names, while the log shows full paths.
  EXPECT_EQ(f.Batch.Events,
            (std::vector<std::string>{"start", "count 3", "item a.xlsx", "Success", "rows 3", "dest T",
                                      "item b.xlsx", "Partly", "rows 1", "dest T", "item c.xlsx", "Success",
                                      "rows 1", "dest T", "finish 5"}));
  // One start and one finish for three items show that they share a single writer.
  EXPECT_EQ(TMemTable::Instance().BeforeWork, 1);
  EXPECT_EQ(TMemTable::Instance().AfterWork, 1);
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 5u);
  // The partly loaded file is not handed on for moving, since some of its rows are not in the
  // table.
  EXPECT_EQ(f.Moved(), (TStringList{a, c}));
  EXPECT_FALSE(FileExists(f.Dir.File("a_bad.csv")));
  // Holds only the rejected rows, IDs 1 and 3, in source order below the header; the good row
  // between them is absent.
  EXPECT_EQ(test::ReadFileBytes(f.Dir.File("b_bad.csv")),
            "\xEF\xBB\xBF\"ID\",\"AMOUNT\"\r\n\"1\",\"BAD\"\r\n\"3\",\"BAD\"\r\n");
  EXPECT_EQ(f.Executor.FailedItems(), 1);
}

TEST(ConvertSessionExecutor, StopDuringTheSecondItem) {
  TRunFixture f;
  TStringList many(50, "1");
  std::string a = f.Data("a.xlsx", many), b = f.Data("b.xlsx", many), c = f.Data("c.xlsx", many);
  f.Load("n.mln", "MemFiles=" + a + "|" + b + "|" + c + "\r\n");
  int rows = 0;
  // The hook is global and captures locals by reference, so it must be removed below before they
  // go out of scope.
  SetProcessEventsHook([&] {
    // The hook runs once per row here: 50 calls for the first file and 10 for the second make 60.
    // The row being handled at that moment is still written, hence 60 rows.
    if (++rows == 60) f.Executor.Stop();
  });
  f.Executor.Execute();
  SetProcessEventsHook(nullptr);
  TStringList lines = LogLines(f.Log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped"), lines.end());
  // The stopped second file counts as converted but not as succeeded; the third one was not begun
  // and counts as neither.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Converted 2 files"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Succeeded 1 files"), lines.end());
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 60u);
  // The shared writer is finished although its last item never ran.
  EXPECT_EQ(TMemTable::Instance().AfterWork, 1);
  // Ten rows of the second file are in the table, yet it isn't handed on, because it did not
  // finish.
  EXPECT_EQ(f.Moved(), TStringList{a});
}

// A Stop that comes before the run starts (pressed while the item prepares) is kept: the
// run writes no row and says "Stopped"; the flags are cleared at its end, so the next run
// loads every row.
TEST(ConvertSessionExecutor, StopBeforeExecuteWritesNoRowAndDoesNotReachTheNextRun) {
  TRunFixture f;
  std::string a = f.Data("a.xlsx", {"1", "2", "3"});
  f.Load("one.mln", "MemFiles=" + a + "\r\n");
  f.Executor.Stop();
  f.Executor.Execute();
  TStringList lines = LogLines(f.Log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped"), lines.end()) << JoinStrings(lines, "\n");
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 0u);
  // The flag is already clear when Execute returns, not only when the next run begins.
  EXPECT_FALSE(f.Executor.Converter().Stopped());

  // Same executor and session, with no new Load. The table isn't reset either, so 3 rows also
  // confirm that the stopped run left none.
  f.Executor.Execute();
  EXPECT_EQ(TMemTable::Instance().Rows.size(), 3u);
}

TEST(ConvertSessionExecutor, FailedItemsAreReportedAndTheRunGoesOn) {
  {
    SCOPED_TRACE("1 To 1 whose source vanished");
    TRunFixture f;
    std::string a = f.Data("a.xlsx", {"1"});
    f.Load("one.mlf", "SourceFile=" + a + "\r\n");
    // Removed after Load, so creating the session still finds the file and the failure comes from
    // opening it during the run.
    std::remove(a.c_str());
    // True means that the run got to its end, not that its item loaded; FailedItems holds the
    // failure.
    EXPECT_TRUE(f.Executor.Execute());
    EXPECT_EQ(LogLines(f.Log),
              (TStringList{"Start Convert", "Convert Failed", a + " failed while loading",
                           "Can not find file: " + a, "Total Convert Records: 0", "End Convert"}));
    EXPECT_EQ(f.Executor.FailedItems(), 1);
  }
  {
    SCOPED_TRACE("a workbook held open by another program");
    TRunFixture f;
    std::string a = f.Data("a.xlsx", {"1"});
    f.Load("one.mlf", "SourceFile=" + a + "\r\n");
    // The reader raises "I/O error 32" for content that starts with this word, and the log must
    // add the advice to close the file.
    test::WriteFile(a, "LOCKED");
    f.Executor.Execute();
    EXPECT_EQ(LogLines(f.Log),
              (TStringList{"Start Convert", "Convert Failed", a + " failed while loading", "I/O error 32",
                           "Please close data file if it is opened in other application.",
                           "Total Convert Records: 0", "End Convert"}));
  }
  {
    SCOPED_TRACE("N To 1 whose first item fails before it prepared the writer");
    TRunFixture f;
    std::string a = f.Data("a.xlsx", {"1"}), b = f.Data("b.xlsx", {"2"}), c = f.Data("c.xlsx", {"3"});
    f.Load("n.mln", "MemFiles=" + a + "|" + b + "|" + c + "\r\n");
    // The first item would normally prepare the shared writer. With it gone, the second must do
    // so, and the counts below check that this happens exactly once.
    std::remove(a.c_str());
    f.Executor.Execute();
    EXPECT_EQ(TMemTable::Instance().Rows.size(), 2u);
    EXPECT_EQ(TMemTable::Instance().BeforeWork, 1);
    EXPECT_EQ(TMemTable::Instance().AfterWork, 1);
    EXPECT_EQ(f.Moved(), (TStringList{b, c}));
    // Entries 0 and 1 are "start" and "count 3". A failed item gets no "rows" entry, so its
    // destination follows the status directly.
    EXPECT_EQ(f.Batch.Events[2], "item a.xlsx");
    EXPECT_EQ(f.Batch.Events[3], "Failed");
    EXPECT_EQ(f.Batch.Events[4], "dest T");
    // The failed item is named by its file, and only the files that loaded count as converted.
    const TStringList lines = LogLines(f.Log);
    // Looks for each line on its own, so neither the order nor the other lines of the log are
    // checked here.
    for (const std::string& line :
         {"Item 1 of 3: " + a + " could not be prepared", std::string("Total 3 files"),
          std::string("Converted 2 files"), std::string("Failed (partly) 1 files")})
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << JoinStrings(lines, "\n");
    // A second run prepares and starts a writer of its own.
    f.Executor.Execute();
    // The table isn't reset between the runs: 2 rows from each give 4, and the start and finish
    // counts go from 1 to 2.
    EXPECT_EQ(TMemTable::Instance().Rows.size(), 4u);
    EXPECT_EQ(TMemTable::Instance().BeforeWork, 2);
    EXPECT_EQ(TMemTable::Instance().AfterWork, 2);
  }
  {
    SCOPED_TRACE("a failed final commit moves no file");
    TRunFixture f;
    std::string a = f.Data("a.xlsx", {"1"}), b = f.Data("b.xlsx", {"2"});
    f.Load("n.mln", "MemFiles=" + a + "|" + b + "\r\n");
    // Must follow the fixture's constructor, whose reset would clear the flag. The next fixture
    // switches it off again.
    TMemTable::Instance().FailAfterWork = true;
    f.Executor.Execute();
    // Both files were read without error, but their rows count as loaded only once the shared
    // writer has finished, so neither may be handed on.
    EXPECT_TRUE(f.Moved().empty());
    EXPECT_EQ(f.Executor.FailedItems(), 1);
  }
}

TEST(ConvertSessionExecutor, RunSessionFileWritesTheLogFile) {
  TRunFixture f;
  std::string a = f.Data("a.xlsx", {"1", "BAD"});
  std::string session = f.Dir.Write(
      "cmd.mlf", "[Load]\r\nSourceFile=" + a + "\r\nDestTable=T\r\nDestFields=ID,N,,|AMOUNT,N,,\r\n");
  // Unlike Execute, which returned true for a partly loaded item, this function returns false as
  // soon as a row is rejected. It opens the session file itself, so the fixture's Load is not
  // used.
  EXPECT_FALSE(RunSessionFile(f.Factory, session, f.Log));  // one row rejected
  TStringList lines = LogLines(f.Log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Start Convert");
  // The last line but one carries the total: of the two rows only the one with amount 1 was
  // written.
  EXPECT_EQ(lines[lines.size() - 2], "Total Convert Records: 1");
  EXPECT_EQ(lines.back(), "End Convert");
  // A missing session file gives false and a line in the log instead of an exception that reaches
  // the caller.
  EXPECT_FALSE(RunSessionFile(f.Factory, f.Dir.File("missing.mlf"), f.Log));
  EXPECT_EQ(LogLines(f.Log).back(), "Can not find file: " + f.Dir.File("missing.mlf"));
}

TEST(Outputer, ProgressStepAndDurations) {
  struct StepCase {
    int64_t n;
    int step;
  };
  // The values lie on both sides of each change of step: 99 gives 1, 100 to 999 give 10, and 1000
  // gives 100. 50000 gives 500, a hundredth of the rows, but 5000000 is held at 1000. The -1 is
  // what a forward-only reader reports as its row count.
  const StepCase steps[] = {{99, 1},     {100, 10},    {250, 10},    {999, 10},       {1000, 100},
                            {9999, 100}, {10000, 100}, {50000, 500}, {5000000, 1000}, {-1, 1}};
  for (const auto& c : steps) EXPECT_EQ(ProgressStep(c.n), c.step) << c.n;
  struct DurCase {
    uint64_t ms;
    bool withMs;
    const char* text;
  };
  // Without milliseconds, halves round to the even second: 1500 and 2500 both give 2. Rounding
  // carries over, so 59500 becomes a full minute, and hours run past 99 without wrapping into
  // days. 3723004 is 1 h, 2 min, 3 s and 4 ms.
  const DurCase durations[] = {{0, false, "00:00:00"},          {1500, false, "00:00:02"},
                               {2500, false, "00:00:02"},       {59500, false, "00:01:00"},
                               {3723004, true, "01:02:03.004"}, {360000000, false, "100:00:00"}};
  for (const auto& c : durations) EXPECT_EQ(FormatDuration(c.ms, c.withMs), c.text) << c.ms;
}

}  // namespace
}  // namespace qm
