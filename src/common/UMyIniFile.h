// INI files with the profile-string semantics that session files and
// config.ini rely on: section and key lookup ignore case; a value loses one
// pair of enclosing quotes on reading; writing updates a key in place or
// appends it at the end of its section (a new section at the end of the
// file); nothing is ever deleted. Every write goes to disk at once.
// Files written on Windows (CR LF, Windows-1252) read correctly; the file
// keeps the line ending it had.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/UTextUtils.h"

namespace qm {

class TIniFile {
 public:
  explicit TIniFile(std::string fileName);
  virtual ~TIniFile() = default;

  const std::string& FileName() const { return FFileName; }

  // The value, cut to MaxValueLength code points, or def when the key is missing.
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const;
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t def) const;
  // "0" is false, any other integer true; a value that is not an integer gives def.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  // Raises Exception when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  TStringList ReadSections() const;
  TStringList ReadSection(const std::string& section) const;  // key names in file order

  // Re-reads the file from disk.
  void Reload();

 protected:
  // How many code points of a value ReadString returns (the profile functions' buffer).
  virtual size_t MaxValueLength() const { return 2047; }
  std::string RawValue(const std::string& section, const std::string& key, bool& found) const;

 private:
  struct TEntry {
    std::string Key;
    std::string Value;  // as written in the file, trimmed
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(const std::string& name) const;
  TSection* FindSection(const std::string& name);
  void Save() const;

  std::string FFileName;
  std::vector<TSection> FSections;
  std::vector<std::string> FLeadingLines;  // comments before the first section, kept on save
  bool FCrLf = false;
};

// The INI reader of session files: values up to 307,200 characters are read whole.
class TMyIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;
  static constexpr size_t MaxSessionValueLength = 307200;

 protected:
  size_t MaxValueLength() const override { return MaxSessionValueLength; }
};

}  // namespace qm
