// Helpers of the application tests: small workbooks, session files, log-file
// lines without their time stamps, and running the built program as a user would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TestTempDir.h"
#include "common/UTextUtils.h"

namespace qm::test {

// Writes an .xlsx with one sheet "Data"; cells that read as numbers are numeric.
std::string WriteBook(const std::string& path, const std::vector<TStringList>& rows);
// Writes a text file with CR LF line ends and returns its path.
std::string WriteLines(const std::string& path, const TStringList& lines);
// The lines of a log file with the "[time stamp] " prefixes removed.
TStringList LogLines(const std::string& path);
// Whether some line of the list equals text.
bool HasLine(const TStringList& lines, const std::string& text);
// Runs a program with the arguments (no shell in between) and returns its exit status.
int RunProgram(const std::string& program, const TStringList& args);
// Runs a program (no shell) with standard output and error captured; returns its exit status.
struct TRunResult {
  int Status = -1;
  std::string Out, Err;
};
TRunResult RunCaptured(const std::string& program, const TStringList& args);
// A program started with its standard output and error on a pseudo-terminal,
// so that it sees a terminal as a user's shell gives it one.
class TPtyProcess {
 public:
  TPtyProcess(const std::string& program, const TStringList& args);
  ~TPtyProcess();
  TPtyProcess(const TPtyProcess&) = delete;
  TPtyProcess& operator=(const TPtyProcess&) = delete;
  bool Started() const { return FPid > 0; }
  int Pid() const { return FPid; }
  // Reads the terminal until pred(output so far) holds or the time is up; returns pred's last answer.
  bool ReadUntil(const std::function<bool(const std::string&)>& pred, int timeoutMs);
  // Waits for the exit (reading the terminal meanwhile); the exit status as a shell reports
  // it, or -1 when the time is up.
  int Wait(int timeoutMs);
  const std::string& Output() const { return FOutput; }
  // Whether the program was ended by a signal (rather than exiting).
  bool Signalled() const { return FSignalled; }

 private:
  void Drain(int timeoutMs);
  int FPid = -1;
  int FMaster = -1;
  int FStatus = -1;
  bool FSignalled = false;
  std::string FOutput;
};

// The logon parameters of the test database (oracle_username=..., oracle_password=..., oracle_database=...).
TStringList TestDbLogonParams();
// The list a followed by the list b.
TStringList With(TStringList a, const TStringList& b);

// The built quillmet executable, and the other programs built next to it.
std::string QuillmetPath();
std::string BuiltProgram(const std::string& name);

}  // namespace qm::test
