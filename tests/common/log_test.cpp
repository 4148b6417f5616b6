/*
 * Checks how messages pass from a logger to its appenders by level, and what the memory and file
 * appenders make of them. Named loggers, collected errors and the set of described names are
 * shared by the whole process, so the tests that count on the last two first bring them to a known
 * state. Some tests run two threads against one file or one set, to show that lines stay whole and
 * names are not reported twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "TestTempDir.h"
#include "common/UFileLineWriter.h"
#include "common/ULog.h"

namespace qm {
namespace {

class TRecordingAppender : public TLogAppender {
 public:
  void Append(const std::string& text) override { Lines.push_back(text); }
  TStringList Lines;
};

TEST(TLogger, PassesMessagesAtOrAboveEachThresholdWithTheirPrefix) {
  TLogger logger("test");
  TRecordingAppender all, errors;
  errors.SetErrorThreshold();
  logger.AddAppender(&all);
  logger.AddAppender(&errors);
  logger.Debug("d");
  logger.Info("i");
  logger.Warn("w");
  logger.Error("e");
  logger.Fatal("f");
  EXPECT_EQ(all.Lines, (TStringList{"[debug]\td", "[info]\ti", "[warn]\tw", "[error]\te", "[fatal]\tf"}));
  EXPECT_EQ(errors.Lines, (TStringList{"[error]\te", "[fatal]\tf"}));
}

TEST(TLog, HandsOutOneLoggerPerName) {
  EXPECT_EQ(&TLog::GetLogger(), &TLog::GetLogger("Global"));
  EXPECT_EQ(&TLog::GetLogger("cmdline"), &TLog::GetLogger("cmdline"));
  EXPECT_NE(&TLog::GetLogger("cmdline"), &TLog::Global());
}

// Exposes the untimed line entry so that the whole text is known exactly.
class TPlainMemoryLog : public TMemoryLogAppender {
 public:
  using TMemoryLogAppender::AddLine;
  using TMemoryLogAppender::TMemoryLogAppender;
};

TEST(TMemoryLogAppender, TrimsOnEvery1001stLineToTheCap) {
  TPlainMemoryLog trace(TDebugHelper::TraceCap);
  std::string full;
  for (int i = 0; i < 1001; ++i) {
    std::string line(600, static_cast<char>('a' + i % 26));
    // The number written over the start makes the lines differ, so a tail cut at the wrong place
    // cannot pass for the right one.
    line.replace(0, std::to_string(i).size(), std::to_string(i));
    if (i == 1000) {
      EXPECT_GT(trace.Text().size(), TDebugHelper::TraceCap);  // grows past the cap between checks
      // Built before the add, since that call cuts the text. Lines are joined by CR LF, with none
      // after the last.
      full = trace.Text() + "\r\n" + line;
    }
    trace.AddLine(line);
  }
  // The six dots count towards the cap, so the kept tail is six characters shorter and the result
  // is exactly TraceCap long.
  EXPECT_EQ(trace.Text(), "......" + full.substr(full.size() - (TDebugHelper::TraceCap - 6)));
  // The next check comes 1,001 lines later, not on the next line.
  trace.AddLine(std::string(600, 'z'));
  EXPECT_GT(trace.Text().size(), TDebugHelper::TraceCap);
}

TEST(TMemoryLogAppender, NoCapNeverTrims) {
  TMemoryLogAppender trace(0);
  for (int i = 0; i < 2001; ++i) trace.Append(std::string(600, 'y'));
  EXPECT_EQ(trace.Lines().size(), 2001u);
}

TEST(FileLineWriter, LineFormatAndEmptyPath) {
  test::TTempDir dir(false);
  std::string path = dir.File("run.log");
  TLogger logger("file-format");
  TFileLogAppender appender(path);
  appender.SetInfoThreshold();
  logger.AddAppender(&appender);
  logger.Debug("dropped");
  logger.Info("start execute sql.");
  WriteLineToFile(path, "Start Convert\r\nsecond line");
  // With an empty path nothing may reach run.log. The match below covers the whole text, so an
  // extra line from here or from the dropped debug message would fail it.
  WriteLineToFile("", "nothing");
  std::string text = test::ReadFileBytes(path);
  // The logger's line carries a level, the direct one does not. A text with a line break gets one
  // time stamp, before its first line.
  std::regex expected(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[info\]\tstart execute sql\.\r\n)"
                      R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] Start Convert\r\nsecond line\r\n)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(FileLineWriter, TwoLoggersOnOneFileWriteWholeLines) {
  test::TTempDir dir(false);
  std::string path = dir.File("shared.log");
  TLogger a("writer-a"), b("writer-b");
  TFileLogAppender fa(path), fb(path);
  a.AddAppender(&fa);
  b.AddAppender(&fb);
  // Long lines give a torn write more chance to show: what follows the first tab must be wholly a
  // or wholly b.
  const std::string lineA(2000, 'a'), lineB(2000, 'b');
  std::thread ta([&] {
    for (int i = 0; i < 200; ++i) a.Info(lineA);
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) b.Info(lineB);
  });
  ta.join();
  tb.join();
  TStringList lines = SplitLines(test::ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    std::string body = line.substr(tab + 1);
    EXPECT_TRUE(body == lineA || body == lineB) << line.substr(0, 80);
  }
}

TEST(TExceptionStat, CollectsErrorsOnlyWhileStarted) {
  TExceptionStat::Start();
  TLog::Global().Info("not collected");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TLog::Global().Error("collected");
  EXPECT_TRUE(TExceptionStat::HasErrors());
  std::string reported;
  // A static pointer can be used in the lambda without a capture. It points at a local, so the
  // hook has to be removed before the test returns.
  static std::string* sink = &reported;
  SetErrorReportHook([](const std::string& text) { *sink = text; });
  ReportCollectedErrors("Convert Has Exception.");
  EXPECT_EQ(reported, "Convert Has Exception.");
  // Reporting also empties the collection.
  EXPECT_FALSE(TExceptionStat::HasErrors());
  SetErrorReportHook(nullptr);
  TExceptionStat::Stop();
  TLog::Global().Error("after stop");
  EXPECT_FALSE(TExceptionStat::HasErrors());
}

// A load on the desktop's worker marks file names while the GUI thread may clear
// the set: each name is reported new exactly once per clear, from any thread.
TEST(TDebugHelper, MarkDescribedIsSafeFromTwoThreads) {
  TDebugHelper::Clear();
  const int names = 20000;
  std::atomic<int> fresh{0};
  auto mark = [&] {
    for (int i = 0; i < names; ++i)
      if (TDebugHelper::MarkDescribed("book" + std::to_string(i) + ".xlsx")) ++fresh;
  };
  std::thread a(mark), b(mark);
  a.join();
  b.join();
  // Both threads mark the same 20,000 names, so 40,000 calls must yield 20,000 new ones.
  EXPECT_EQ(fresh.load(), names);
  std::thread clearer([] {
    for (int i = 0; i < 200; ++i) TDebugHelper::Clear();
  });
  // The count is not checked this time, since a clear in between can make a name new again.
  mark();
  clearer.join();
  TDebugHelper::Clear();
  EXPECT_TRUE(TDebugHelper::MarkDescribed("book0.xlsx"));
}

}  // namespace
}  // namespace qm
