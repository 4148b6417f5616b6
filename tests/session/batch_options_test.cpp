// Batch files: the check messages and their order, the script's exact bytes
// and its quoting as the shell sees it, the logon written into the session
// file, the masked parameter text and the default paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestTempDir.h"
#include "common/UMyIniFile.h"
#include "db/UOracleDBLogonOption.h"
#include "session/UBatchOptions.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Builds small session folders, hands logons and paths to the options object or the batch file
// creator, and compares the returned messages, texts and file bytes with literals. The creator and
// the options work on raw logon pointers, so each test owns its logons and keeps them alive until
// the last call. One test also runs the written script, so the quoting is judged by a real shell
// as well as by its bytes. The current folder and the dialog factory are state shared by the whole
// process, and the tests that change them put them back before an assertion can return early.
enum class TLogon { None, Complete, NoUser, NoPassword, NoDatabase };

// The caller owns the result and must keep it alive while a raw pointer to it is in use. None
// gives null, meaning no logon at all; the other kinds blank at most one field, so NoUser yields
// "", "tiger", "ORCL" and a message can be traced to that field alone.
std::unique_ptr<TOracleDBLogonOption> MakeLogon(TLogon kind) {
  if (kind == TLogon::None) return nullptr;
  auto o = std::make_unique<TOracleDBLogonOption>();
  o->Username = kind == TLogon::NoUser ? "" : "scott";
  o->Password = kind == TLogon::NoPassword ? "" : "tiger";
  o->Database = kind == TLogon::NoDatabase ? "" : "ORCL";
  return o;
}

// The mask drops the file type bits that stat puts into st_mode: a regular file reported as
// 0100755 compares equal to 0755.
mode_t FileMode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs an executable file without a shell in between and returns its standard output.
std::string RunCapture(const std::string& path, int& status) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  // The child makes the pipe its standard output and closes both original descriptors. If execv
  // fails, _exit ends the child at once; returning instead would run the remaining tests a second
  // time in the copied process.
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now; left open, read would never report the end and
  // the loop would hang. Output is drained before waitpid, so a child that fills the pipe cannot
  // block while the parent waits for it.
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &status, 0);
  return out;
}

TEST(BatchOptions, CheckMessagesInOrder) {
  test::TTempDir dir;
  const std::string s = dir.Write("s.xlf", "[Load]\n");
  // Another spelling of the session path: the strings differ, yet both lead to the same file once
  // "sub" exists. Comparing the texts alone would let the script overwrite the session.
  const std::string sameAsSession = dir.Path() + "/sub/../s.xlf";
  fs::create_directory(dir.File("sub"));
  // Neither file is created, so the "script over the log" row needs the clash to be found between
  // paths that do not exist yet.
  const std::string l = dir.File("s.log"), b = dir.File("s.sh");
  struct Case {
    const char* name;
    TLogon source, dest;
    std::string session, log, batch;
    const char* message;  // empty: the check passes
  };
  // The rows fix the order: source logon, destination logon, session, log, batch file, then
  // clashes between paths. With a user missing and all paths empty the message is about Username;
  // with a source lacking its password and a destination lacking its user it is about Password. A
  // null logon is skipped, not reported.
  const Case cases[] = {
      {"all present", TLogon::None, TLogon::Complete, s, l, b, ""},
      {"no session file", TLogon::None, TLogon::Complete, "", l, b, "Please enter session file name."},
      {"no log file", TLogon::None, TLogon::Complete, s, "", b, "Please enter log file name."},
      {"no batch file", TLogon::None, TLogon::Complete, s, l, "", "Please enter batch file name."},
      {"no paths, no logon", TLogon::None, TLogon::None, "", "", "", "Please enter session file name."},
      {"dest user before any path", TLogon::None, TLogon::NoUser, "", "", "", "Please enter Username."},
      {"dest password", TLogon::None, TLogon::NoPassword, s, l, b, "Please enter Password."},
      {"dest database", TLogon::None, TLogon::NoDatabase, s, l, b, "Please enter Database."},
      {"source before dest", TLogon::NoPassword, TLogon::NoUser, s, l, b, "Please enter Password."},
      {"script over the session", TLogon::None, TLogon::Complete, s, l, sameAsSession,
       "The batch file can not be the session file."},
      {"log over the session", TLogon::None, TLogon::Complete, s, s, b,
       "The log file can not be the session file."},
      {"script over the log", TLogon::None, TLogon::Complete, s, l, l,
       "The batch file can not be the log file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the options object, so both logons are destroyed after it and its raw
    // pointers stay valid throughout.
    auto source = MakeLogon(c.source);
    auto dest = MakeLogon(c.dest);
    TLogonBatchOptions o;
    o.SourceLogonOption = source.get();
    o.DestLogonOption = dest.get();
    o.SessionFile = c.session;
    o.LogFile = c.log;
    o.BatchFile = c.batch;
    // A leftover text shows that a passing check clears the message: the first row expects it to
    // be empty.
    o.CheckMessage = "stale";
    EXPECT_EQ(o.CheckBatchOptions(), std::string(c.message).empty());
    EXPECT_EQ(o.CheckMessage, c.message);
  }
}

TEST(BatchOptions, FailedCheckLeavesEveryFileUntouched) {
  struct Case {
    const char* name;
    TLogon dest;
    bool withLog;
    const char* message;
  };
  // One row fails on a path and one on the logon, so both kinds of check have to come before the
  // first write.
  const Case cases[] = {
      {"empty log path", TLogon::Complete, false, "Please enter log file name."},
      {"dest without user", TLogon::NoUser, true, "Please enter Username."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const std::string sessionText = "[Load]\nDestTable=T1\n";
    const std::string session = dir.Write("s.xlf", sessionText);
    const std::string batch = dir.Write("s.sh", "old script\n");
    const std::string log = dir.File("s.log");
    auto dest = MakeLogon(c.dest);
    TLogonBatchFileCreator creator;
    creator.SetDestLogon(dest.get());
    creator.SetExecutablePath("/usr/bin/quillmet");
    std::string message;
    EXPECT_FALSE(creator.CreateBatchFile(session, c.withLog ? log : "", batch, message));
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(test::ReadFileBytes(session), sessionText);
    EXPECT_EQ(test::ReadFileBytes(batch), "old script\n");
    EXPECT_FALSE(fs::exists(log));
    // The session and the old script make two entries, the temporary folder's own subfolders the
    // other two. A forgotten temporary file would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
              4);  // + config, docs
  }
}

// A folder name with a blank, "$", a backquote, a single quote and a
// backslash: none of them may change what the shell runs.
TEST(BatchOptions, ScriptBytesModeAndQuotingThroughTheShell) {
  test::TTempDir dir;
  const std::string folder = dir.File("it's $HOME `id` a\\b");
  fs::create_directory(folder);
  const std::string exe = folder + "/show args";
  {
    // The stream is a temporary that closes at the end of this statement, so the program is
    // complete before it is run. It prints each argument in brackets on its own line; an argument
    // split at a blank would show up as an extra line.
    std::ofstream(exe, std::ios::binary) << "#!/bin/sh\nprintf '[%s]\\n' \"$@\"\n";
    fs::permissions(exe, fs::perms(0755));
  }
  // "$1" would expand to nothing if the shell saw it unquoted or in double quotes, and the program
  // would receive a different path.
  const std::string session = folder + "/load $1.xlf";
  std::ofstream(session, std::ios::binary) << "[Load]\n";
  const std::string log = folder + "/load $1.log";
  const std::string batch = folder + "/load $1.sh";
  // An old script with mode 0600 stands in the way: the new one must replace its text and must not
  // inherit its mode, since it could not be executed then.
  std::ofstream(batch, std::ios::binary) << "old";
  fs::permissions(batch, fs::perms(0600));

  auto dest = MakeLogon(TLogon::Complete);
  TLogonBatchFileCreator creator;
  creator.SetDestLogon(dest.get());
  creator.SetExecutablePath(exe);
  std::string message = "stale";
  ASSERT_TRUE(creator.CreateBatchFile(session, log, batch, message));
  EXPECT_EQ(message, "");

  // Each "'" of the folder name closes the quote, adds a quoted quote and reopens it.
  const std::string q = dir.Path() + "/it'\\''s $HOME `id` a\\b";
  // Inside single quotes the shell takes "$", backquotes and backslashes literally, so q differs
  // from the folder name only at the apostrophe. Because of exec the program replaces the shell,
  // and its exit status is the script's.
  const std::string expected = "#!/bin/sh\nexec '" + q + "/show args'  session='" + q +
                               "/load $1.xlf' logfile='" + q + "/load $1.log'\n";
  EXPECT_EQ(test::ReadFileBytes(batch), expected);
  EXPECT_EQ(FileMode(batch), 0755u);
  // The rename leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);

  // -1 does not decode as a normal exit, so a failed pipe, which returns before waitpid sets the
  // status, cannot pass for exit code 0.
  int status = -1;
  std::string out = RunCapture(batch, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(out, "[session=" + session + "]\n[logfile=" + log + "]\n");
}

TEST(BatchOptions, KindWordAndRelativePaths) {
  test::TTempDir dir;
  dir.Write("s.xlf", "[Load]\n");
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  // The kind is given in capitals and must appear as "task=" in the script. No logon is set, which
  // the creator accepts.
  TLogonBatchFileCreator creator("TASK");
  creator.SetExecutablePath("/opt/q/quillmet");
  std::string message;
  bool made = creator.CreateBatchFile("s.xlf", "s.log", "s.sh", message);
  // Restored before the assertion, which returns on failure and would leave later tests running in
  // a deleted folder.
  fs::current_path(before);
  ASSERT_TRUE(made) << message;
  // A script started by a scheduler runs from another folder: the paths are absolute.
  const std::string abs = fs::canonical(dir.Path()).string();
  // The expected folder is canonical because the current folder is reported without symbolic
  // links, while the temporary path may contain some.
  EXPECT_EQ(test::ReadFileBytes(dir.File("s.sh")),
            "#!/bin/sh\nexec '/opt/q/quillmet'  task='" + abs + "/s.xlf' logfile='" + abs + "/s.log'\n");
}

TEST(BatchOptions, TargetDBSectionHoldsTheEncipheredLogon) {
  test::TTempDir dir;
  const std::string session = dir.Write("s.xlf", "[Load]\nDestTable=T1\n");
  TOracleDBLogonOption dest;
  dest.Username = "scott";
  dest.Password = "tiger";
  dest.Protocol = ProtocolTCP;
  dest.Server = "dbhost";
  dest.Port = "1521";
  dest.Database = "ORCL";
  dest.ConnectBy = ConnectBySid;
  TLogonBatchFileCreator creator;
  creator.SetDestLogon(&dest);
  creator.SetExecutablePath("/usr/bin/quillmet");
  std::string message;
  ASSERT_TRUE(creator.CreateBatchFile(session, dir.File("s.log"), dir.File("s.sh"), message)) << message;

  TMyIniFile ini(session);
  // Writing the logon must keep the sections that were already in the session file.
  EXPECT_EQ(ini.ReadString("Load", "DestTable", ""), "T1");
  EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", ""), "1");
  const std::string stored = ini.ReadString("TargetDB", "Password", "");
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("tiger"), std::string::npos);
  // No source logon was set, so no section for one may appear.
  EXPECT_FALSE(ini.SectionExists("SourceDB"));
  EXPECT_EQ(test::ReadFileBytes(dir.File("s.sh")).find("tiger"), std::string::npos);

  TOracleDBLogonOption back;
  back.LoadFromIni(session, "TargetDB");
  EXPECT_EQ(back.Password, "tiger");
  EXPECT_EQ(back.Username, "scott");
  EXPECT_EQ(back.ServerText(), "dbhost:1521:ORCL");

  // Re-creating the script rewrites the section with the current logon.
  dest.Password = "lion";
  // The creator still holds the pointer set earlier, so the changed password is picked up without
  // another SetDestLogon.
  ASSERT_TRUE(creator.CreateBatchFile(session, dir.File("s.log"), dir.File("s.sh"), message)) << message;
  back.LoadFromIni(session, "TargetDB");
  EXPECT_EQ(back.Password, "lion");
}

TEST(BatchOptions, MaskedParams) {
  struct Case {
    const char* name;
    std::string text, masked;
  };
  // The mask is six asterisks whatever the length, so "tiger" and an empty password look alike. A
  // value with no closing quote is masked to the end of the text and gets one.
  const Case cases[] = {
      {"logon text", R"( oracle_username="scott" oracle_password="tiger" oracle_database="ORCL")",
       R"( oracle_username="scott" oracle_password="******" oracle_database="ORCL")"},
      {"empty password", R"( oracle_password="" oracle_mode="")",
       R"( oracle_password="******" oracle_mode="")"},
      {"first occurrence only", R"(password="a" password="b")", R"(password="******" password="b")"},
      {"no closing quote", R"( oracle_password="tig)", R"( oracle_password="******")"},
      {"no password", R"( oracle_username="scott")", R"( oracle_username="scott")"},
      {"no equals and quote", R"(password: tiger)", R"(password: tiger)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskedParams(c.text), c.masked);
  }
}

TEST(BatchOptions, DisplayTextsNeverShowThePassword) {
  TOracleDBLogonOption dest;
  dest.Username = "scott";
  // Masking the finished text up to the next quote would stop inside this password and leave
  // oracle_x="ger" showing.
  dest.Password = "ti\" oracle_x=\"ger";  // a quote inside the password
  dest.Database = "ORCL";
  dest.Mode = "normal";
  TLogonBatchOptions o;
  o.DestLogonOption = &dest;
  EXPECT_EQ(o.DestDBTypeText(), "Oracle (Target DB)");
  EXPECT_EQ(
      o.DestDBOptionText(),
      R"( oracle_username="scott" oracle_password="******" oracle_database="ORCL" oracle_mode="normal" oracle_unicode="False")");
  EXPECT_EQ(o.SourceDBTypeText(), "");
  EXPECT_EQ(o.SourceDBOptionText(), "");
}

TEST(BatchOptions, DefaultPathsReplaceOnlyTheFileExtension) {
  struct Case {
    const char* name;
    const char* session;
    const char* log;
    const char* script;
  };
  // Only a dot after the last slash counts, and there only the last one: "/data/x.xlf.d/load"
  // gains an extension and "a.b.xln" becomes "a.b.log".
  const Case cases[] = {
      {"folder named like a session", "/data/x.xlf.d/load.xlf", "/data/x.xlf.d/load.log",
       "/data/x.xlf.d/load.sh"},
      {"file without extension", "/data/x.xlf.d/load", "/data/x.xlf.d/load.log", "/data/x.xlf.d/load.sh"},
      {"two dots in the name", "/data/a.b.xln", "/data/a.b.log", "/data/a.b.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultBatchLogFile(c.session), c.log);
    EXPECT_EQ(DefaultBatchFile(c.session), c.script);
  }
}

TEST(BatchOptions, WindowsBatchLine) {
  EXPECT_EQ(
      WindowsBatchText(R"(C:\Tools\Quillmet.exe)", "session", R"(D:\jobs\load.xlf)", R"(D:\jobs\load.log)"),
      "\"C:\\Tools\\Quillmet.exe\"  session=\"D:\\jobs\\load.xlf\" logfile=\"D:\\jobs\\load.log\"\r\n");
  // In a Windows batch file a percent sign starts a variable even inside double quotes, so each is
  // doubled: "50%off" is written as "50%%off".
  EXPECT_EQ(WindowsBatchText(R"(C:\q.exe)", "session", R"(D:\50%off\a.xlf)", R"(D:\%TEMP%\a.log)"),
            "\"C:\\q.exe\"  session=\"D:\\50%%off\\a.xlf\" logfile=\"D:\\%%TEMP%%\\a.log\"\r\n");
}

// Records the kind word apart from the options, so the test can tell that CreateDialog passes it
// both ways: through SetKindWord and as ParamName in the options it fills by reference.
class TFakeBatchDialog : public TLogonBatchFileDialog {
 public:
  TLogonBatchOptions Options;
  std::string Kind;
  TLogonBatchOptions& BatchOptions() override { return Options; }
  void SetKindWord(const std::string& kind) override { Kind = kind; }
  void SetSessionFile(const std::string& sessionFile) override { Options.SessionFile = sessionFile; }
  bool Execute() override { return false; }
};

TEST(BatchOptions, CreateDialogHandsOverTheLogonsAndTheKind) {
  TOracleDBLogonOption dest;
  TLogonBatchFileCreator creator("task");
  creator.SetDestLogon(&dest);
  EXPECT_EQ(creator.CreateDialog(), nullptr);  // no desktop interface installed

  TLogonBatchFileCreator::SetDialogFactory([] { return std::make_unique<TFakeBatchDialog>(); });
  auto dialog = creator.CreateDialog();
  // The factory is static and serves all creators. Left installed, it would break the null
  // expectation above when the test is repeated in one process.
  TLogonBatchFileCreator::SetDialogFactory(nullptr);
  ASSERT_NE(dialog, nullptr);
  auto& fake = static_cast<TFakeBatchDialog&>(*dialog);
  EXPECT_EQ(fake.Kind, "task");
  EXPECT_EQ(fake.Options.ParamName, "task");
  // The same address is expected: the dialog works on the caller's logon, not on a copy.
  EXPECT_EQ(fake.Options.DestLogonOption, &dest);
  EXPECT_EQ(fake.Options.SourceLogonOption, nullptr);
}

}  // namespace
}  // namespace qm
