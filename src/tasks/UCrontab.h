// The user's crontab as the task store: read with "crontab -l", replaced with
// "crontab FILE". Lines that are not Quillmet's are kept byte for byte; a
// Quillmet task is a tag line and the line after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm {

// The crontab command: $QUILLMET_CRONTAB, else [Tasks] Crontab of config.ini,
// else "crontab".
std::string DefaultCrontabCommand();

class TCrontab {
 public:
  // backupPath receives the previous table before every write.
  TCrontab(std::string command, std::string backupPath);
  // The table's text; an empty text when the user has none. Any other
  // failure raises: a table that could not be read is never taken as empty.
  std::string Read() const;
  // Replaces the table; raises with the command's own message when refused.
  void Write(const std::string& text) const;
  const std::string& Command() const { return Command_; }

 private:
  std::string Command_;
  std::string BackupPath_;
};

// A crontab text split into lines, each with its own line end, so that joining
// them gives the text back unchanged.
class TCrontabTable {
 public:
  explicit TCrontabTable(const std::string& text);
  std::string Text() const;
  // The ids of the tagged tasks in table order.
  std::vector<std::string> TaskIds() const;
  // The line under a task's tag (without its line end), if the task is there.
  std::optional<std::string> TaskLine(const std::string& id) const;
  // Replaces the task's line, or appends tag and line at the end.
  void SetTask(const std::string& id, const std::string& line);
  // Removes tag and line; false when the task is not there.
  bool RemoveTask(const std::string& id);

 private:
  int TagIndex(const std::string& id) const;
  std::vector<std::string> Lines_;
};

}  // namespace qm
