#include "AppFixtures.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>

#include "source/workbook/XlsxBuilder.cpp"

extern char** environ;

namespace qm::test {

namespace {
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += ch;
    }
  }
  return out;
}

bool LooksNumeric(const std::string& s) { return std::regex_match(s, std::regex(R"(-?[0-9]+(\.[0-9]+)?)")); }
}  // namespace

std::string WriteBook(const std::string& path, const std::vector<TStringList>& rows) {
  std::string data;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string rowNo = IntToStr(static_cast<int64_t>(r) + 1);
    data += "<row r=\"" + rowNo + "\">";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + rowNo;
      const std::string& v = rows[r][c];
      if (LooksNumeric(v)) {
        data += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
      } else {
        data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + XmlEscaped(v) + "</t></is></c>";
      }
    }
    data += "</row>";
  }
  TXlsxSpec spec;
  spec.Sheets.push_back({"Data", data, "", false});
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
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string QuillmetPath() { return std::string(QUILLMET_BINARY_DIR) + "/src/quillmet"; }

}  // namespace qm::test
