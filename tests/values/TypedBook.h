// Workbooks of typed cells written by the tests, as .xlsx or .xls: each cell a
// number with its number format, a text, a boolean, an error or nothing; one
// sheet "Data" whose first row holds the column names. Rows and columns count
// from 0 here.
#pragma once

#include <string>
#include <vector>

#include "TestTempDir.h"
#include "common/UTextUtils.h"
#include "db/access/TestDatabase.h"

namespace qm::test {

struct TCellSpec {
  enum class TKind { Empty, Number, Text, Boolean, Error } Kind = TKind::Empty;
  double Number = 0;
  std::string Text;    // Text: the text; Error: the error text (#DIV/0!)
  std::string Format;  // Number: the format text ("" is General, "id:14" the built-in short date)
  bool Boolean = false;
};

TCellSpec Num(double v, std::string format = "");
TCellSpec Txt(std::string text);
TCellSpec Bool(bool v);
TCellSpec Err(std::string text);
inline TCellSpec None() {
  return {};
}

struct TBookSpec {
  TStringList Header;
  std::vector<std::vector<TCellSpec>> Rows;
  bool Date1904 = false;
};

std::string XlsxBytes(const TBookSpec& book);
std::string XlsBytes(const TBookSpec& book);

// A session file of one sheet "Data" into `table` with the DestFields line given.
std::string TypedSession(const TTempDir& dir, const std::string& name, const std::string& book,
                         const std::string& table, const std::string& destFields);

// Runs the program on a session with the test database's logon, with the per-user folder
// `configHome` (config.ini there may hold a [Locale] section). Returns the exit status.
int RunSession(const std::string& session, const std::string& logFile, const std::string& configHome);

// Rows of the bad file (lines without the header and blank lines).
int BadFileRows(const std::string& path);

}  // namespace qm::test
