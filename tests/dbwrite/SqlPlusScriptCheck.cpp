/*
 * Splits a script into lines and carries two flags from one line to the next, whether a statement
 * is open and whether a quoted literal is open, to judge what a line means where it stands.
 * Problems are collected instead of stopping at the first, so one run can report several.
 */
#include "SqlPlusScriptCheck.h"

#include "common/UTextUtils.h"

namespace qm::test {

std::vector<std::string> SqlPlusScriptProblems(const std::string& script) {
  std::vector<std::string> problems;
  if (!IsValidUtf8(script)) problems.push_back("the script is not UTF-8");
  if (script.rfind("\xEF\xBB\xBF", 0) == 0)
    problems.push_back(
        "the script starts with a byte-order mark, which SQL*Plus reads as part of the first line");
  const size_t defineOff = script.find("SET DEFINE OFF");
  const size_t amp = script.find('&');
  if (amp != std::string::npos && (defineOff == std::string::npos || defineOff > amp))
    problems.push_back("an & comes before SET DEFINE OFF");

  bool inStatement = false, quoted = false;
  std::string lastStatementLine;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < script.size()) {
    size_t nl = script.find('\n', pos);
    std::string line = script.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? script.size() : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string at = "line " + std::to_string(lineNo) + ": ";
    if (CodePointCount(line) > 2499) problems.push_back(at + "longer than 2,499 characters");
    const std::string trimmed = Trim(line);
    if (!inStatement) {
      // Outside a statement these lines are skipped before the quote count, so the apostrophe in
      // PROMPT It's done does not open a literal.
      if (trimmed.empty() || trimmed.rfind("SET ", 0) == 0 || trimmed.rfind("PROMPT", 0) == 0 ||
          trimmed.rfind("--", 0) == 0)
        continue;
      inStatement = true;
    } else {
      if (trimmed.empty()) problems.push_back(at + "a blank line inside a statement");
      if (trimmed == "/" || trimmed == ".")
        problems.push_back(at + "a lone \"" + trimmed + "\" inside a statement");
      if (!line.empty() && line[0] == '#')
        problems.push_back(at + "a line starting with # inside a statement");
    }
    // A doubled quote flips the flag twice and so leaves it as it was: 'O''Brien' has four quotes
    // and ends closed.
    for (char c : line)
      if (c == '\'') quoted = !quoted;
    if (!trimmed.empty() && trimmed.back() == ';') {
      // Within an open literal the ; is text to SQL but ends the statement for SQL*Plus, so it is
      // reported and the statement stays open.
      if (quoted) {
        problems.push_back(at + "a line ending in ; inside a statement");
      } else {
        inStatement = false;
        lastStatementLine = trimmed;
      }
    }
  }
  if (inStatement) problems.push_back("the last statement has no ;");
  if (lastStatementLine != "COMMIT;") problems.push_back("the script does not end with COMMIT;");
  return problems;
}

}  // namespace qm::test
