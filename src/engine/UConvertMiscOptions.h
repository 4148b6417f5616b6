// How many rejected rows a run tolerates (0: no limit), where its log goes, and
// how cells that hold no data become rows: rows whose selected cells are all
// empty, number cells carrying binary noise, and cells holding an error (#N/A); and
// whether the run only checks the rows (CheckOnly: every item is rolled back,
// nothing is moved; CheckRows > 0 checks only that many rows of each item).
#pragma once

#include "engine/UDataConvertModel.h"

namespace qm {

// What a cell holding an error (#N/A, #DIV/0!, ...) becomes.
enum class TErrorCellPolicy {
  Text,    // the error's text, as the workbook shows it (number and date fields refuse it)
  Null,    // NULL in every field
  Reject,  // the row is rejected
};

class TConvertMiscOptions : public TDataConvertModel {
 public:
  static constexpr int DefaultErrorsToAllow = 50;
  // Significant digits a number cell keeps on its way to a number field: 15 is
  // what the spreadsheet shows and compares; 17 keeps the stored double exactly.
  static constexpr int DisplayNumberDigits = 15;
  static constexpr int ExactNumberDigits = 17;

  int ErrorsToAllow = DefaultErrorsToAllow;
  std::string LogFile;

  // The log file a new session proposes: the per-user folder + today as "yyyymmdd" + ".log".
  static std::string DefaultLogFile();
  bool KeepEmptyRows = false;  // rows whose selected cells are all empty are loaded (as NULLs)
  int NumberDigits = DisplayNumberDigits;
  TErrorCellPolicy ErrorCells = TErrorCellPolicy::Text;
  bool CheckOnly = false;
  // Not stored in the session: the command line sets it for one run.
  int CheckRows = 0;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // Raises, naming the key and its valid values, for a NumberDigits or ErrorCells it does not know.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

// "text", "null", "reject" (the session file's words).
std::string ErrorCellPolicyName(TErrorCellPolicy policy);

}  // namespace qm
