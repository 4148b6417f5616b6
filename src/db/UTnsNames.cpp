/*
 * Finds the Oracle client's tnsnames.ora through the environment and collects the alias names in
 * it without interpreting the connect descriptors. A scanner cuts the text into tokens and counts
 * parentheses: a name in front of an "=" at depth 0 is an alias, and what stands inside
 * parentheses is passed over. An IFILE entry starts a nested scanner that shares the result list
 * and the set of visited files with the outer one, so names come out in file order and a file
 * already seen is skipped.
 */
#include "db/UTnsNames.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/UFolders.h"

namespace qm {

std::string OracleHome() {
  const char* v = std::getenv("ORACLE_HOME");
  return v ? std::string(v) : std::string();
}

std::string TnsAdminFolder() {
  const char* v = std::getenv("TNS_ADMIN");
  return v ? std::string(v) : std::string();
}

std::string TnsNamesFile() {
  const std::string name = "tnsnames.ora";
  std::string admin = TnsAdminFolder();
  if (!admin.empty() && FileExists(IncludeTrailingPathDelimiter(admin) + name)) {
    return IncludeTrailingPathDelimiter(admin) + name;
  }
  std::string home = OracleHome();
  if (home.empty()) return "";
  for (const char* sub : {"network/admin/", "net80/admin/"}) {
    std::string path = IncludeTrailingPathDelimiter(home) + sub + name;
    if (FileExists(path)) return path;
  }
  return "";
}

namespace {

enum class TTokenKind { Identifier, Number, String, Symbol, End };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || IsDigit(c) || c == '$' || c == '#';
}

class TTnsScanner {
 public:
  TTnsScanner(TStringList& out, std::set<std::string>& visited) : FOut(out), FVisited(visited) {}

  void ScanFile(const std::string& path, int depth) {
    // The first file has depth 0, so with a limit of 8 a chain of includes can be nine files long.
    if (depth > TnsMaxIncludeDepth) return;
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    // The canonical path gives "x/../b.ora" and "b.ora" one key; when it can't be formed, the path
    // as given is the key.
    std::string key = ec ? path : canonical.string();
    if (!FVisited.insert(key).second) return;  // an include cycle
    // A missing file makes file_size set ec, so it ends here and simply adds no names.
    if (std::filesystem::file_size(path, ec) > TnsMaxFileBytes || ec) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ScanText(DecodeTextFile(bytes), ExtractFileDir(path), depth);
  }

  void ScanText(const std::string& raw, const std::string& baseFolder, int depth) {
    // Comment lines go first; the rest is one token stream, kept with its line
    // breaks so that an IFILE value can be taken up to the end of its line.
    FText.clear();
    for (const auto& line : SplitLines(raw)) {
      if (StartsText("#", Trim(line))) continue;
      FText += line;
      FText += '\n';
    }
    FPos = 0;
    int nesting = 0;
    std::string alias;
    bool afterDot = false;
    for (TToken t = Next(); t.Kind != TTokenKind::End; t = Next()) {
      // Checked per token, so a nested scan that fills the list also stops the outer one at its
      // next token.
      if (FOut.size() >= TnsMaxAliases) return;
      if (t.Kind == TTokenKind::Symbol && t.Text == "(") {
        ++nesting;
      } else if (t.Kind == TTokenKind::Symbol && t.Text == ")") {
        --nesting;
      } else if (nesting == 0 && t.Kind == TTokenKind::Symbol && t.Text == "=") {
        // IFILE's value is a bare path. Taking the rest of the line moves FPos past it; otherwise
        // its words would be joined to the front of the next alias.
        if (SameText(alias, "IFILE")) {
          Include(RestOfLine(), baseFolder, depth);
        } else if (!alias.empty()) {
          FOut.push_back(alias);
        }
        alias.clear();
      } else if (nesting == 0 && (t.Kind == TTokenKind::Identifier || t.Kind == TTokenKind::Number ||
                                  (t.Kind == TTokenKind::Symbol && t.Text == "-"))) {
        // A name arrives in parts and is joined here: "my-db.sales =" gives "my-db.sales". A WORLD
        // part after a dot is dropped, so "ORCL.WORLD =" gives "ORCL".
        if (afterDot) {
          if (!SameText(t.Text, "WORLD")) alias += "." + t.Text;
        } else {
          alias += t.Text;
        }
      }
      afterDot = t.Kind == TTokenKind::Symbol && t.Text == ".";
    }
  }

 private:
  void Include(std::string value, const std::string& baseFolder, int depth) {
    value = DequotedOnce(Trim(value));
    if (value.empty()) return;
    std::filesystem::path p(value);
    if (p.is_relative() && !baseFolder.empty()) p = std::filesystem::path(baseFolder) / p;
    // The included file is scanned by a scanner of its own, then this one goes on.
    TTnsScanner nested(FOut, FVisited);
    nested.ScanFile(p.string(), depth + 1);
  }

  std::string RestOfLine() {
    size_t end = FText.find('\n', FPos);
    if (end == std::string::npos) end = FText.size();
    std::string rest = FText.substr(FPos, end - FPos);
    FPos = end;
    return rest;
  }

  TToken Next() {
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ') ++FPos;
    if (FPos >= FText.size()) return {};
    char c = FText[FPos];
    size_t start = FPos;
    if (IsIdentStart(c)) {
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
      return {TTokenKind::Identifier, FText.substr(start, FPos - start)};
    }
    if (IsDigit(c)) {
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      return {TTokenKind::Number, FText.substr(start, FPos - start)};
    }
    if (c == '\'' || c == '"') {
      // A quoted text is one token, so parentheses inside it don't change the nesting count.
      // Without a closing quote the token runs to the end of the text.
      size_t end = FText.find(c, FPos + 1);
      FPos = end == std::string::npos ? FText.size() : end + 1;
      return {TTokenKind::String, FText.substr(start, FPos - start)};
    }
    ++FPos;
    return {TTokenKind::Symbol, std::string(1, c)};
  }

  TStringList& FOut;
  std::set<std::string>& FVisited;
  std::string FText;
  size_t FPos = 0;
};

}  // namespace

TStringList TnsAliasesOfText(const std::string& text, const std::string& baseFolder) {
  TStringList out;
  std::set<std::string> visited;
  try {
    // The text itself has no path and is not in the visited set; its includes start at depth 1.
    TTnsScanner(out, visited).ScanText(text, baseFolder, 0);
  } catch (const std::exception&) {
    // A broken file gives what was found before the fault.
  }
  return out;
}

TStringList TnsAliasesOfFile(const std::string& path) {
  TStringList out;
  std::set<std::string> visited;
  try {
    // The list is filled by reference, so an exception half-way keeps the names already found.
    TTnsScanner(out, visited).ScanFile(path, 0);
  } catch (const std::exception&) {
  }
  return out;
}

TStringList TnsAliases() {
  std::string path = TnsNamesFile();
  return path.empty() ? TStringList{} : TnsAliasesOfFile(path);
}

}  // namespace qm
