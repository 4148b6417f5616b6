/*
 * Builds the input files of the application tests, starts programs and hands back what they
 * printed, logged and returned. The workbook, text and log helpers work on paths and plain string
 * lists, so a test can write a session's input, run it and compare the log without time stamps.
 * Programs start through posix_spawn with no shell, in one of three ways: output left alone,
 * output sent to files, or output on a pseudo-terminal. The first two block until the child ends.
 * The terminal variant returns at once and keeps the child's pid, status and collected output,
 * which its reading and waiting methods update together.
 */
#include "AppFixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "db/access/TestDatabase.h"
#include "source/workbook/XlsxBuilder.cpp"

// Handed to each spawn, so a variable a test sets beforehand, as TConfigHome does with
// XDG_CONFIG_HOME, reaches the program.
extern char** environ;

namespace qm::test {

namespace {
// Escapes what element text needs; quotes stay as they are, so the result does not suit an
// attribute value.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// -?[0-9]+(\.[0-9]+)? without a regex: big generated sheets call it for every cell.
bool LooksNumeric(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  const size_t intStart = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // No digit after the optional sign: "", "-" and ".5" are text.
  if (i == intStart) return false;
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  const size_t fracStart = ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // At least one digit must follow the point and nothing may come after: "10.5" passes, while
  // "12." and "1.2x" are text.
  return i > fracStart && i == s.size();
}
}  // namespace

std::string WriteBook(const std::string& path, const std::vector<TStringList>& rows) {
  std::string data;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string rowNo = IntToStr(static_cast<int64_t>(r) + 1);
    data += "<row r=\"" + rowNo + "\">";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // Rows count from 1 and columns from A: r = 1, c = 2 gives "C2".
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + rowNo;
      const std::string& v = rows[r][c];
      if (LooksNumeric(v)) {
        data += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
      } else {
        // An inline string keeps its text in the cell itself, so no shared string index is needed.
        // Empty values take this branch too.
        data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + XmlEscaped(v) + "</t></is></c>";
      }
    }
    data += "</row>";
  }
  TXlsxSpec spec;
  spec.Sheets.push_back({"Data", data, "", false});
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // program is started on it.
  std::ofstream(path, std::ios::binary) << BuildXlsx(spec);
  return path;
}

std::string WriteLines(const std::string& path, const TStringList& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
  return path;
}

TStringList LogLines(const std::string& path) {
  TStringList lines;
  for (const std::string& line : SplitLines(ReadFileBytes(path))) {
    // Only a leading bracket of digits, colons, spaces and dashes goes: "[2024-01-05 10:00:00]
    // [info]" becomes "[info]". The level tag has letters and stays, as do continuation lines
    // without a stamp.
    lines.push_back(std::regex_replace(line, std::regex(R"(^\[[0-9: -]+\] )"), ""));
  }
  return lines;
}

bool HasLine(const TStringList& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line == text) return true;
  }
  return false;
}

int RunProgram(const std::string& program, const TStringList& args) {
  // The pointers borrow from program and args, which must outlive the spawn call; the closing null
  // marks the end of the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // Death by a signal is reported the way a shell does it: SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TRunResult RunCaptured(const std::string& program, const TStringList& args) {
  TTempDir dir(false);
  const std::string out = dir.File("out"), err = dir.File("err");
  // Files rather than pipes: the child can't block on a full pipe while the parent waits for its
  // exit before reading. Standard input is inherited.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  TRunResult result;
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // Status is still -1 here and both texts are empty, which tells a failed start from a program's
  // own exit status.
  if (spawned != 0) return result;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return result;
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Out = ReadFileBytes(out);
  result.Err = ReadFileBytes(err);
  return result;
}

TPtyProcess::TPtyProcess(const std::string& program, const TStringList& args) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling one. If the setup
  // fails, FPid stays -1 and Started() is false.
  FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return;
  const std::string slave = ::ptsname(FMaster);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // FPid is set only on success, since a failed spawn leaves pid unspecified.
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) FPid = pid;
  ::posix_spawn_file_actions_destroy(&actions);
}

TPtyProcess::~TPtyProcess() {
  // A negative FStatus means the child has not been reaped. Once Wait has reaped it, its pid may
  // belong to another process and must not be signalled.
  if (FPid > 0 && FStatus < 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  if (FMaster >= 0) ::close(FMaster);
}

// Does at most one read of up to 4096 bytes. After a hang-up poll returns immediately, so the
// pause on a failed read keeps the callers' loops from spinning.
void TPtyProcess::Drain(int timeoutMs) {
  pollfd p{FMaster, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
  if (n > 0)
    FOutput.append(buffer, static_cast<size_t>(n));
  else
    ::usleep(10000);  // EIO once the program has closed the terminal
}

// Tests the output already collected before reading more, so text that arrived during an earlier
// call counts. The last Drain may overrun the deadline by about 50 ms.
bool TPtyProcess::ReadUntil(const std::function<bool(const std::string&)>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred(FOutput) && std::chrono::steady_clock::now() < end) Drain(50);
  return pred(FOutput);
}

// Polls for the exit without blocking and reads in between, because a child writing to a full
// terminal buffer would otherwise never finish. Once the status is known, later calls skip the
// loop and return it again.
int TPtyProcess::Wait(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (FStatus < 0 && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      FSignalled = WIFSIGNALED(status);
      break;
    }
    Drain(20);
  }
  // Picks up output written between the last read and the exit, without waiting for more.
  if (FStatus >= 0) Drain(0);
  return FStatus;
}

// QUILLMET_PROGRAM has no effect here; it redirects only QuillmetPath.
std::string BuiltProgram(const std::string& name) {
  return std::string(QUILLMET_BINARY_DIR) + "/src/" + name;
}

std::string QuillmetPath() {
  // QUILLMET_PROGRAM runs the tests against another build of the program (an older one, say).
  if (const char* program = std::getenv("QUILLMET_PROGRAM"); program && *program) return program;
  return std::string(QUILLMET_BINARY_DIR) + "/src/quillmet";
}

TStringList TestDbLogonParams() {
  const TTestDbConfig c = TestDbConfig();
  return {"oracle_username=" + c.User, "oracle_password=" + c.Password, "oracle_database=" + c.Server};
}

// The first list is taken by value, so the caller's own list stays unchanged and can be reused for
// the next run.
TStringList With(TStringList a, const TStringList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace qm::test
