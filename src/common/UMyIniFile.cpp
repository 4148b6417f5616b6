/*
 * Holds an INI file in memory as leading lines and sections of entries, and rewrites the whole
 * file after a change. Reload parses the text, the read methods search the parsed entries, and the
 * write methods change or add one entry and then call Save. Comments, blank lines and other lines
 * without "=" are entries with an empty key, which lookups skip and Save writes back in place.
 */
#include "common/UMyIniFile.h"

#include <fstream>
#include <sstream>

#include "common/UException.h"
#include "common/UFolders.h"

namespace qm {

namespace {

std::string ReadWholeFile(const std::string& path, bool& exists) {
  // Binary mode leaves CR LF untouched, so that Reload can detect it.
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A value as it must stand in the file so that reading gives it back unchanged:
// values with outer blanks or enclosing quotes are wrapped in one more pair of
// double quotes; line breaks, which would end the entry, become blanks.
std::string EncodeValue(const std::string& value) {
  std::string v = value;
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // The unsigned cast matters: where char is signed, bytes of non-ASCII letters would be negative
  // and count as blanks.
  bool outerBlank = !v.empty() && (static_cast<unsigned char>(v.front()) <= ' ' ||
                                   static_cast<unsigned char>(v.back()) <= ' ');
  bool enclosed = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
  // A value "abc" that includes its quotes is written as ""abc"", and ReadString takes off just
  // the outer pair. An empty value stays unquoted.
  return outerBlank || enclosed ? "\"" + v + "\"" : v;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  Reload();
}

void TIniFile::Reload() {
  FSections.clear();
  FLeadingLines.clear();
  bool exists = false;
  std::string bytes = ReadWholeFile(FFileName, exists);
  // One CR LF anywhere selects that ending for the whole file on saving. A missing or empty file
  // gets LF.
  FCrLf = bytes.find("\r\n") != std::string::npos;
  std::string text = DecodeTextFile(bytes);
  TSection* current = nullptr;
  for (const std::string& rawLine : SplitLines(text)) {
    std::string line = Trim(rawLine);
    if (!line.empty() && line.front() == '[') {
      size_t close = line.find(']');
      // For "[DBRead]" the bracket is at 7, so 6 characters are taken. Without a closing bracket
      // the rest of the line is the name.
      std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      FSections.push_back(TSection{name, {}});
      // Adding a section may move the vector's elements, so the pointer is taken again after each
      // push_back.
      current = &FSections.back();
      continue;
    }
    if (!current) {
      FLeadingLines.push_back(rawLine);
      continue;
    }
    size_t eq = line.find('=');
    if (line.empty() || line.front() == ';' || eq == std::string::npos) {
      current->Entries.push_back(TEntry{"", rawLine});  // kept as it is
      continue;
    }
    // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c".
    current->Entries.push_back(TEntry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
  }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
  // When a section name occurs twice, the first one wins for reading and writing; the later one is
  // still kept and saved.
  for (const auto& s : FSections) {
    if (SameText(s.Name, name)) return &s;
  }
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

std::string TIniFile::RawValue(const std::string& section, const std::string& key, bool& found) const {
  found = false;
  const TSection* s = FindSection(section);
  if (!s) return "";
  for (const auto& e : s->Entries) {
    if (!e.Key.empty() && SameText(e.Key, key)) {
      found = true;
      return e.Value;
    }
  }
  return "";
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  bool found = false;
  std::string raw = RawValue(section, key, found);
  // The default applies only to a missing key; a key present with an empty value returns an empty
  // string.
  if (!found) return def;
  std::string value = DequotedOnce(raw);
  // The byte size is never below the number of code points, so this cheap test skips the cut for
  // short values.
  if (value.size() > MaxValueLength()) value = CodePointLeft(value, MaxValueLength());
  return value;
}

int64_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int64_t def) const {
  auto v = TryStrToInt64(ReadString(section, key, ""));
  return v ? *v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // The default travels as 1 or 0, so a missing or non-integer value comes back as the caller's
  // default.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::string encoded = EncodeValue(value);
  TSection* s = FindSection(section);
  if (!s) {
    FSections.push_back(TSection{section, {}});
    s = &FSections.back();
  }
  bool updated = false;
  for (auto& e : s->Entries) {
    // Changes the first matching key, the same one RawValue finds, so a later duplicate does not
    // hide the new value.
    if (!e.Key.empty() && SameText(e.Key, key)) {
      e.Value = encoded;
      updated = true;
      break;
    }
  }
  if (!updated) {
    // After the last entry or text line of the section, before trailing blank lines.
    size_t at = s->Entries.size();
    while (at > 0 && s->Entries[at - 1].Key.empty() && Trim(s->Entries[at - 1].Value).empty()) --at;
    // With entries "a=1", blank, blank, the index goes from 3 down to 1, and the new key lands
    // right below "a=1".
    s->Entries.insert(s->Entries.begin() + static_cast<std::ptrdiff_t>(at), TEntry{key, encoded});
  }
  Save();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  bool found = false;
  RawValue(section, key, found);
  return found;
}

TStringList TIniFile::ReadSections() const {
  TStringList out;
  for (const auto& s : FSections) out.push_back(s.Name);
  return out;
}

TStringList TIniFile::ReadSection(const std::string& section) const {
  TStringList out;
  if (const TSection* s = FindSection(section)) {
    for (const auto& e : s->Entries) {
      if (!e.Key.empty()) out.push_back(e.Key);
    }
  }
  return out;
}

// Writes the leading lines first, then the sections in their stored order. Opening the file
// empties it, so the full text is built beforehand.
void TIniFile::Save() const {
  const char* eol = FCrLf ? "\r\n" : "\n";
  std::string text;
  for (const auto& line : FLeadingLines) text += line + eol;
  for (const auto& s : FSections) {
    text += "[" + s.Name + "]" + eol;
    for (const auto& e : s.Entries) {
      text += e.Key.empty() ? e.Value : e.Key + "=" + e.Value;
      text += eol;
    }
  }
  std::ofstream out(FFileName, std::ios::binary | std::ios::trunc);
  if (!out) throw Exception("Cannot write file \"" + FFileName + "\"");
  out << text;
  // Closing flushes the buffered bytes, so a failure that shows only then, such as a full disk, is
  // caught by the check below.
  out.close();
  if (!out) throw Exception("Cannot write file \"" + FFileName + "\"");
}

}  // namespace qm
