/*
 * Exercises a file-backed store of keys, subkeys and values addressed by backslash paths, and the
 * RegReadString and RegWriteString helpers on top of it. Data written by one TKeyValueStore is
 * checked through another on the same file. The later tests cover sharing: stale copies, several
 * processes and threads incrementing one counter through Transaction, and a transaction that
 * throws half way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "TestTempDir.h"
#include "common/UKeyValueStore.h"

namespace qm {
namespace {

TEST(TKeyValueStore, ListsSubkeysAndValuesAndSurvivesReload) {
  test::TTempDir dir;
  std::string path = dir.File("store.dat");
  {
    TKeyValueStore store(path);
    store.WriteString("Software\\Vornhale\\OracleList\\scott@ORCL", "Password", "AB12");
    store.WriteInteger("Software\\Vornhale\\OracleList\\scott@ORCL", "Port", 1521);
    store.CreateKey("Software\\Vornhale\\OracleList\\hr@XE");
    // The newline, tab and backslash must come back unchanged, so the file format may not confuse
    // them with its own separators.
    store.WriteString("Software\\Vornhale\\Quillmet", "NotShowLaunch", "line1\nline2\ttab\\");
  }
  TKeyValueStore store(path);
  // Lookup ignores case, but the names come back as they were written and in sorted order: hr@XE
  // is listed first although it was created later.
  EXPECT_EQ(store.GetKeyNames("software\\vornhale\\ORACLELIST"), (TStringList{"hr@XE", "scott@ORCL"}));
  EXPECT_EQ(store.GetValueNames("Software\\Vornhale\\OracleList\\scott@ORCL"),
            (TStringList{"Password", "Port"}));
  EXPECT_EQ(store.ReadInteger("Software\\Vornhale\\OracleList\\SCOTT@ORCL", "port"), 1521);
  // An integer can also be read as text.
  EXPECT_EQ(store.ReadString("Software\\Vornhale\\OracleList\\scott@ORCL", "Port"), "1521");
  EXPECT_EQ(store.ReadString("Software\\Vornhale\\Quillmet", "NotShowLaunch"), "line1\nline2\ttab\\");
  // No value at all is different from an empty string, hence the optional result.
  EXPECT_FALSE(store.ReadString("Software\\Vornhale\\Quillmet", "Missing").has_value());

  store.DeleteKey("Software\\Vornhale\\OracleList\\scott@ORCL");
  // A second store sees the deletion while the first is still open, so the change is on disk at
  // once.
  EXPECT_EQ(TKeyValueStore(path).GetKeyNames("Software\\Vornhale\\OracleList"), (TStringList{"hr@XE"}));

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file can hold passwords, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryHelpers, ReadingAMissingValueLeavesItEmptyBehind) {
  test::TTempDir dir;
  EXPECT_EQ(RegReadString("Software\\Vornhale\\quillmet-test", "AccessPath"), "");
  // This store is made after the helper's read, so it loads whatever that read left in the file.
  TKeyValueStore store;
  EXPECT_TRUE(store.ValueExists("Software\\Vornhale\\quillmet-test", "AccessPath"));
  RegWriteString("Software\\Vornhale\\quillmet-test", "ExcelPath", "/usr/bin/x");
  EXPECT_EQ(RegReadString("Software\\Vornhale\\quillmet-test", "ExcelPath"), "/usr/bin/x");
}

// Two writers that loaded the store before either wrote keep both updates:
// every change re-reads the file under the lock before writing it back.
TEST(TKeyValueStore, WritersWithStaleCopiesLoseNoUpdate) {
  test::TTempDir dir(false);
  std::string path = dir.File("store.dat");
  TKeyValueStore first(path);
  TKeyValueStore second(path);
  first.WriteString("Software\\Vornhale\\Quillmet", "A", "1");
  second.WriteString("Software\\Vornhale\\Quillmet", "B", "2");
  // Deleting a name that does not exist must not disturb the values either writer has stored.
  second.DeleteValue("Software\\Vornhale\\Quillmet", "Missing");
  TKeyValueStore fresh(path);
  EXPECT_EQ(fresh.ReadString("Software\\Vornhale\\Quillmet", "A"), "1");
  EXPECT_EQ(fresh.ReadString("Software\\Vornhale\\Quillmet", "B"), "2");
}

// Processes and threads incrementing one counter through Transaction: every
// increment survives, which a load-once-write-later store would not give.
TEST(TKeyValueStore, TransactionsOfSeveralProcessesAndThreadsAreSerialised) {
  test::TTempDir dir(false);
  const std::string path = dir.File("store.dat");
  constexpr int Rounds = 40;
  auto increment = [&] {
    for (int i = 0; i < Rounds; ++i) {
      TKeyValueStore store(path);
      store.Transaction([](TKeyValueStore& s) {
        // The counter is read through s inside the transaction, so no other writer can come
        // between read and write. The first round finds nothing and starts from 0.
        int64_t n = s.ReadInteger("Counter", "N").value_or(0);
        s.WriteInteger("Counter", "N", n + 1);
      });
    }
  };
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    // The forks come before the thread is started: a child made while another thread runs could
    // inherit a lock that nobody in the child will release.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child leaves through _exit, so it never returns from the test body, destroys its copy
      // of dir or reports test results of its own.
      increment();
      ::_exit(0);
    }
    children.push_back(pid);
  }
  std::thread thread(increment);
  increment();
  thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Two children, one thread and the main thread make four workers of 40 rounds, so 160 is
  // expected. The workers have all been waited for by now.
  EXPECT_EQ(TKeyValueStore(path).ReadInteger("Counter", "N"), 4 * Rounds);
}

TEST(TKeyValueStore, FailingTransactionWritesNothing) {
  test::TTempDir dir(false);
  const std::string path = dir.File("store.dat");
  TKeyValueStore store(path);
  store.WriteString("K", "Kept", "yes");
  // The write before the throw must be undone both in the file and in the memory of this store,
  // and the exception still has to reach the caller.
  EXPECT_THROW(store.Transaction([](TKeyValueStore& s) {
    s.WriteString("K", "Half", "made");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  TKeyValueStore fresh(path);
  EXPECT_EQ(fresh.ReadString("K", "Kept"), "yes");
  EXPECT_FALSE(fresh.ValueExists("K", "Half"));
  EXPECT_FALSE(store.ValueExists("K", "Half"));
}

}  // namespace
}  // namespace qm
