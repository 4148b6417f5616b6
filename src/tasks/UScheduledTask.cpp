#include "tasks/UScheduledTask.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/UException.h"
#include "common/UFolders.h"
#include "session/UBatchOptions.h"

extern char** environ;

namespace qm {

namespace {

const char* const WrapperMark = "# Quillmet scheduled task";

// Header values on one line: "\" as "\\", a line end as "\n".
std::string EscapeHeader(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string UnescapeHeader(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

bool IsEnvName(const std::string& n) {
  if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool StartsWith(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}

}  // namespace

std::string TaskIdOfName(const std::string& name) {
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isalnum(c) || c == '-' || (c == '.' && i > 0)) {
      id += static_cast<char>(c);
    } else {
      id += '_';
      id += hex[c >> 4];
      id += hex[c & 15];
    }
  }
  return id;
}

std::string TaskNameOfId(const std::string& id) {
  std::string name;
  for (size_t i = 0; i < id.size(); ++i) {
    if (id[i] == '_') {
      if (i + 2 >= id.size() || !std::isxdigit(static_cast<unsigned char>(id[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(id[i + 2])))
        throw Exception("Not a task id: \"" + id + "\"");
      name += static_cast<char>(std::stoi(id.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      name += id[i];
    }
  }
  return name;
}

std::string CronEscape(const std::string& command) {
  std::string out;
  for (char c : command) {
    if (c == '%') out += '\\';
    out += c;
  }
  return out;
}

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : parameters) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) throw Exception("A quote is not closed in the parameters: " + parameters);
  if (inWord) words.push_back(word);
  return words;
}

bool IsQuillmetProgram(const std::string& application, const std::string& ownExecutable) {
  return (!ownExecutable.empty() && application == ownExecutable) ||
         ExtractFileName(application) == "quillmet";
}

void CheckTask(const TScheduledTask& task, const std::string& ownExecutable) {
  if (task.Name.empty()) throw Exception("Type a name for this task");
  if (task.Application.empty()) throw Exception("Choose the program this task runs");
  if (task.StopAfterMinutes < 0) throw Exception("The stop time must not be negative");
  const std::vector<std::string> words = SplitParameters(task.Parameters);
  if (IsQuillmetProgram(task.Application, ownExecutable)) {
    bool names = false;
    for (const std::string& w : words)
      names = names || StartsWith(w, "session=") || StartsWith(w, "workspace=") || StartsWith(w, "sql=");
    if (!names)
      throw Exception(
          "Quillmet needs a session=, workspace= or sql= parameter to run unattended; without one it would "
          "do "
          "nothing");
  }
  CheckTrigger(task.Trigger);
}

std::vector<std::pair<std::string, std::string>> CaptureEnvironment() {
  static const char* const exact[] = {"TNS_ADMIN", "ORACLE_HOME", "LD_LIBRARY_PATH", "PATH",
                                      "HOME",      "LANG",        "LANGUAGE",        "TZ"};
  static const char* const prefixes[] = {"QUILLMET_", "XDG_", "LC_"};
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = entry.substr(0, eq);
    bool keep = false;
    for (const char* x : exact) keep = keep || name == x;
    for (const char* p : prefixes) keep = keep || StartsWith(name, p);
    // The test clock and the run-now switch belong to one run, not to the task.
    if (name == "QUILLMET_TASK_NOW" || name == "QUILLMET_TASK_FORCE") keep = false;
    const std::string value = entry.substr(eq + 1);
    if (keep && IsEnvName(name) && value.find('\n') == std::string::npos) out.emplace_back(name, value);
  }
  return out;
}

std::string WrapperScriptText(const TScheduledTask& task, const std::string& stateBase) {
  std::ostringstream s;
  s << "#!/bin/sh\n" << WrapperMark << " (written by Quillmet: change it in the task's properties)\n";
  s << "# Name: " << EscapeHeader(task.Name) << "\n";
  s << "# Application: " << EscapeHeader(task.Application) << "\n";
  s << "# Parameters: " << EscapeHeader(task.Parameters) << "\n";
  s << "# WorkDir: " << EscapeHeader(task.WorkDir) << "\n";
  s << "# Creator: " << EscapeHeader(task.Creator) << "\n";
  s << "# Comment: " << EscapeHeader(task.Comment) << "\n";
  s << "# Enabled: " << (task.Enabled ? 1 : 0) << "\n";
  s << "# StopAfter: " << task.StopAfterMinutes << "\n";
  s << "# Trigger: " << TriggerToText(task.Trigger) << "\n";
  const std::string guard = ShellGuard(task.Trigger);
  if (!guard.empty()) {
    // cron fires on a superset of the trigger's minutes; the others end here,
    // before anything is recorded. "Run" sets QUILLMET_TASK_FORCE.
    s << "if [ -z \"${QUILLMET_TASK_FORCE:-}\" ]; then\n" << guard << "fi\n";
  }
  for (const auto& [name, value] : task.Environment)
    if (IsEnvName(name)) s << name << "=" << ShellQuote(value) << "; export " << name << "\n";
  s << "state=" << ShellQuote(stateBase) << "\n";
  // One run at a time: a start while the task runs (cron's catch-up after a
  // clock change can start several at once) is logged and skipped.
  s << "if ! mkdir \"$state.lock\" 2>/dev/null; then\n"
       "  if kill -0 \"$(cat \"$state.pid\" 2>/dev/null)\" 2>/dev/null; then\n"
       "    echo \"$(date): still running; this start was skipped\" >> \"$state.log\"; exit 0\n"
       "  fi\n"
       "  rm -rf \"$state.lock\"; mkdir \"$state.lock\" 2>/dev/null || exit 0\n"
       "fi\n";
  s << "finish() { printf '%s %s\\n' \"$(date +%s)\" \"$1\" > \"$state.last\"; rm -f \"$state.pid\"; "
       "rmdir \"$state.lock\"; exit \"$1\"; }\n";
  s << "echo $$ > \"$state.pid\"\n";
  if (!task.WorkDir.empty())
    s << "cd " << ShellQuote(task.WorkDir) << " || { echo \"$(date): cannot change to the work folder\" >> "
      << "\"$state.log\"; finish 1; }\n";
  s << "echo \"$(date): start\" >> \"$state.log\"\n";
  if (task.StopAfterMinutes > 0) s << "timeout " << task.StopAfterMinutes << "m ";
  s << ShellQuote(task.Application);
  for (const std::string& w : SplitParameters(task.Parameters)) s << " " << ShellQuote(w);
  s << " >> \"$state.log\" 2>&1 < /dev/null\n";
  s << "finish $?\n";
  return s.str();
}

TScheduledTask ParseWrapperScript(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  if (!StartsWith(line, WrapperMark)) throw Exception("Not a Quillmet task script");
  TScheduledTask task;
  bool trigger = false;
  while (std::getline(in, line) && StartsWith(line, "# ")) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(2, colon - 2), value = UnescapeHeader(line.substr(colon + 2));
    if (key == "Name")
      task.Name = value;
    else if (key == "Application")
      task.Application = value;
    else if (key == "Parameters")
      task.Parameters = value;
    else if (key == "WorkDir")
      task.WorkDir = value;
    else if (key == "Creator")
      task.Creator = value;
    else if (key == "Comment")
      task.Comment = value;
    else if (key == "Enabled")
      task.Enabled = value == "1";
    else if (key == "StopAfter")
      task.StopAfterMinutes = std::atoi(value.c_str());
    else if (key == "Trigger") {
      task.Trigger = TriggerFromText(value);
      trigger = true;
    }
  }
  if (task.Name.empty() || !trigger) throw Exception("Not a Quillmet task script");
  // The exported variables follow the header as NAME='value'; export NAME.
  do {
    const size_t eq = line.find('=');
    const size_t exp = line.rfind("; export ");
    if (eq == std::string::npos || exp == std::string::npos || !IsEnvName(line.substr(0, eq))) continue;
    const std::string name = line.substr(0, eq);
    if (name == "state") continue;
    std::string quoted = line.substr(eq + 1, exp - eq - 1), value;
    // Undo ShellQuote: '...' pieces joined by \'.
    for (size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] == '\'') {
        size_t j = quoted.find('\'', i + 1);
        if (j == std::string::npos) break;
        value += quoted.substr(i + 1, j - i - 1);
        i = j;
      } else if (quoted[i] == '\\' && i + 1 < quoted.size()) {
        value += quoted[++i];
      }
    }
    task.Environment.emplace_back(name, value);
  } while (std::getline(in, line));
  return task;
}

std::string CrontabLine(const TScheduledTask& task, const std::string& wrapperPath) {
  // The job's own output goes to its log; nothing is left for cron to mail.
  const std::string line =
      CronFields(task.Trigger) + " " + CronEscape(ShellQuote(wrapperPath)) + " >/dev/null 2>&1";
  return task.Enabled ? line : "#" + line;
}

std::string CrontabTag(const std::string& id) {
  return "# Quillmet task: " + id;
}

}  // namespace qm
