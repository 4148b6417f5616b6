// A server that stops answering in the middle of a load: its backend process is
// frozen with SIGSTOP while the built program writes a 200,000-row workbook. The
// call deadline (CallTimeout) or the first stop signal must end the run in time, by
// the transaction rules; the backend is always resumed at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "common/UException.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using TClock = std::chrono::steady_clock;

const std::string& Schema() {
  static const std::string schema = test::TestDbConfig().Schema;
  return schema;
}

std::string Qualified(const std::string& table) {
  return "\"" + Schema() + "\".\"" + table + "\"";
}

// Sends SIGCONT to a frozen backend when it goes out of scope, whatever the test did.
struct TResumeBackend {
  int Pid = 0;
  ~TResumeBackend() {
    if (Pid > 0) ::kill(Pid, SIGCONT);
  }
};

// The test folder is the program's per-user folder: its config.ini sets the deadline.
void WriteCallTimeout(const test::TTempDir& dir, int seconds) {
  std::filesystem::create_directories(dir.File("config/Quillmet"));
  test::WriteLines(dir.File("config/Quillmet/config.ini"),
                   {"[Database]", "CallTimeout=" + IntToStr(seconds)});
}

// One workbook for the tests of the run, in a folder that lives as long as the process.
const std::string& BigBook() {
  static const test::TTempDir dir(false);
  static const std::string path = [] {
    std::vector<TStringList> rows = {{"ID", "NAME", "AMOUNT"}};
    for (int i = 1; i <= 200000; ++i)
      rows.push_back({IntToStr(i), "n" + IntToStr(i % 977), IntToStr(i % 1000)});
    return test::WriteBook(dir.File("big.xlsx"), rows);
  }();
  return path;
}

struct TFrozenRun {
  test::TTempDir Dir;
  std::string Table;
  std::string Log;
  std::unique_ptr<test::TPtyProcess> Run;
  TResumeBackend Backend;
};

// Starts the load into a fresh table, with the given CallTimeout, and freezes the
// server's backend as soon as it writes. Returns false (with a failure recorded) when
// the load never got to writing.
bool StartAndFreeze(TUniConnection& c, TFrozenRun& r, const std::string& table, int callTimeout) {
  r.Table = table;
  WriteCallTimeout(r.Dir, callTimeout);
  test::Exec(c, "drop table if exists " + Qualified(r.Table));
  test::Exec(c, "create table " + Qualified(r.Table) +
                    " (\"ID\" number(9), \"NAME\" varchar2(20), \"AMOUNT\" number)");
  const std::string session = r.Dir.Write(
      "big.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                     BigBook() + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + r.Table +
                     "\r\nDestFields=ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,\r\n");
  r.Log = r.Dir.File("big.log");
  const test::TTestDbConfig cfg = test::TestDbConfig();
  r.Run = std::make_unique<test::TPtyProcess>(
      test::QuillmetPath(),
      TStringList{"session=" + session, "logfile=" + r.Log, "progress=no", "oracle_username=" + cfg.User,
                  "oracle_password=" + cfg.Password, "oracle_database=" + cfg.Server});
  if (!r.Run->Started()) {
    ADD_FAILURE() << "quillmet did not start";
    return false;
  }
  const std::string writer =
      "select coalesce(max(a.pid), 0) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
      "where a.application_name = 'Quillmet' and l.mode = 'RowExclusiveLock' and l.relation = '" +
      Qualified(r.Table) + "'::regclass";
  // Up to three minutes: under a sanitizer, opening the workbook alone takes a while.
  for (int i = 0; i < 18000; ++i) {
    const int pid = std::atoi(test::Scalar(c, writer).c_str());
    if (pid > 0) {
      if (::kill(pid, SIGSTOP) != 0) break;
      r.Backend.Pid = pid;
      return true;
    }
    if (::waitpid(r.Run->Pid(), nullptr, WNOHANG) == r.Run->Pid()) {
      ADD_FAILURE() << "the load ended before its backend could be stopped";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the load never began to write";
  return false;
}

// Waits for the run's end: its exit status, and the milliseconds from `since`.
int WaitTimed(TFrozenRun& r, int timeoutMs, TClock::time_point since, int64_t& took) {
  const int status = r.Run->Wait(timeoutMs);
  took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - since).count();
  return status;
}

// Resumes the backend and counts the rows the run left committed in its table.
std::string ResumeAndCount(TUniConnection& c, TFrozenRun& r) {
  ::kill(r.Backend.Pid, SIGCONT);
  r.Backend.Pid = 0;
  return test::Scalar(c, "select count(1) from " + Qualified(r.Table));
}

// CallTimeout=5: the run ends by the deadline with the call-timeout message and status 4,
// and nothing of the item is in the table.
TEST(FrozenServer, CallTimeoutEndsTheLoad) {
  QM_REQUIRE_TEST_DB(c);
  TFrozenRun r;
  ASSERT_TRUE(StartAndFreeze(*c, r, "FROZEN_TIMEOUT", 5));
  int64_t took = 0;
  const int status = WaitTimed(r, 20000, TClock::now(), took);
  EXPECT_EQ(status, ExitItemFailed) << r.Run->Output();
  EXPECT_LT(took, 15000);
  EXPECT_GE(took, 4000) << "ended before the deadline: the backend was not frozen in a call";
  const TStringList lines = test::LogLines(r.Log);
  EXPECT_TRUE(test::HasLine(lines, ECallTimeout::CallTimeoutMessage(5))) << JoinStrings(lines, "\n");

  EXPECT_EQ(ResumeAndCount(*c, r), "0");
}

// No deadline: the first SIGINT cancels the call that the frozen server never answers,
// and the run ends within 2 s as stopped, nothing committed.
TEST(FrozenServer, FirstSignalCancelsTheCall) {
  QM_REQUIRE_TEST_DB(c);
  TFrozenRun r;
  ASSERT_TRUE(StartAndFreeze(*c, r, "FROZEN_SIGNAL", 0));
  // The program is waiting on the frozen server by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(::waitpid(r.Run->Pid(), nullptr, WNOHANG), 0) << "the run ended although its server was frozen";
  const auto signalled = TClock::now();
  ASSERT_EQ(::kill(r.Run->Pid(), SIGINT), 0);
  int64_t took = 0;
  const int status = WaitTimed(r, 10000, signalled, took);
  EXPECT_EQ(status, ExitStoppedBase + SIGINT) << r.Run->Output();
  EXPECT_FALSE(r.Run->Signalled()) << "a second signal was needed";
  EXPECT_LT(took, 2000);
  EXPECT_NE(r.Run->Output().find("Stopped by signal SIGINT after "), std::string::npos) << r.Run->Output();

  EXPECT_EQ(ResumeAndCount(*c, r), "0");
}

}  // namespace
}  // namespace qm
