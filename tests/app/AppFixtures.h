// Helpers of the application tests: small workbooks, session files, log-file
// lines without their time stamps, and running the built program as a user would.
#pragma once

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
// The built quillmet executable.
std::string QuillmetPath();

}  // namespace qm::test
