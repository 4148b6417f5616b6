// A tasks folder with a fake crontab command that keeps the table in a file,
// and switches that make reading or writing the table fail.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestTempDir.h"
#include "tasks/UTaskScheduler.h"

namespace qm::test {

class TFakeCrontab {
 public:
  TFakeCrontab() {
    std::filesystem::create_directories(Dir.Path() + "/cron");
    std::filesystem::create_directories(Dir.Path() + "/tasks");
    Command = Dir.Path() + "/cron/crontab";
    WriteFile(Command,
              "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "if [ \"$1\" = \"-l\" ]; then\n"
              "  [ -f \"$dir/fail-read\" ] && { echo 'crontab: cannot open the spool' >&2; exit 1; }\n"
              "  [ -f \"$dir/table\" ] || { echo 'no crontab for tester' >&2; exit 1; }\n"
              "  cat \"$dir/table\"; exit 0\n"
              "fi\n"
              "[ -f \"$dir/fail-write\" ] && { echo 'crontab: tester is not allowed' >&2; exit 1; }\n"
              "cp \"$1\" \"$dir/table\"\n");
    chmod(Command.c_str(), 0755);
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Table() const { return ReadFile(Dir.Path() + "/cron/table"); }
  void SetTable(const std::string& text) const { WriteFile(Dir.Path() + "/cron/table", text); }
  void FailRead(bool on) const { Switch("fail-read", on); }
  void FailWrite(bool on) const { Switch("fail-write", on); }
  TTaskScheduler Scheduler() const {
    return TTaskScheduler(Dir.Path() + "/tasks", TCrontab(Command, Dir.Path() + "/tasks/crontab.bak"));
  }

  TTempDir Dir;
  std::string Command;

 private:
  void Switch(const char* name, bool on) const {
    const std::string p = Dir.Path() + "/cron/" + name;
    if (on)
      WriteFile(p, "");
    else
      std::filesystem::remove(p);
  }
};

// A task that runs /bin/sh with the given parameters, daily at 06:15.
inline TScheduledTask ShellTask(const std::string& name, const std::string& parameters) {
  TScheduledTask t;
  t.Name = name;
  t.Application = "/bin/sh";
  t.Parameters = parameters;
  t.Trigger.Type = TTriggerType::Daily;
  t.Trigger.BeginYear = 2027;
  t.Trigger.StartHour = 6;
  t.Trigger.StartMinute = 15;
  return t;
}

}  // namespace qm::test
