/*
 * Keeps a session's error limit, log file, cell rules and check flag in one INI section.
 * LoadFromIni gives absent keys their defaults and refuses unknown words for NumberDigits and
 * ErrorCells. SaveToIni leaves default cell rules out of a file that lacks them, so loading and
 * saving such a session adds no keys for them. CheckRows belongs to a single run and takes no part
 * in saving, loading or comparing.
 */
#include "engine/UConvertMiscOptions.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "common/UException.h"
#include "common/UFolders.h"

namespace qm {

// The words returned must stay among those LoadFromIni accepts, or a saved session could not be
// loaded again. Text leaves the switch and shares the final return.
std::string ErrorCellPolicyName(TErrorCellPolicy policy) {
  switch (policy) {
    case TErrorCellPolicy::Null:
      return "null";
    case TErrorCellPolicy::Reject:
      return "reject";
    case TErrorCellPolicy::Text:
      break;
  }
  return "text";
}

void TConvertMiscOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
  // The cell rules are written only when they differ from the defaults or the file
  // has them already: a session saved with defaults reads as it did before.
  if (KeepEmptyRows || ini.ValueExists(section, "KeepEmptyRows"))
    ini.WriteBool(section, "KeepEmptyRows", KeepEmptyRows);
  // A key already in the file is rewritten even with the default; otherwise a stored 17 would
  // survive a change back to 15.
  if (NumberDigits != DisplayNumberDigits || ini.ValueExists(section, "NumberDigits"))
    ini.WriteInteger(section, "NumberDigits", NumberDigits);
  if (ErrorCells != TErrorCellPolicy::Text || ini.ValueExists(section, "ErrorCells"))
    ini.WriteString(section, "ErrorCells", ErrorCellPolicyName(ErrorCells));
  // Written only when it matters, so that saving a load leaves no key that older readers do not know.
  if (CheckOnly || ini.ValueExists(section, "CheckOnly")) ini.WriteBool(section, "CheckOnly", CheckOnly);
}

void TConvertMiscOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  int64_t v = ini.ReadInteger(section, "ErrorsToAllow", DefaultErrorsToAllow);
  // The range is tested in 64 bits before narrowing, so 3000000000 gives the default 50 instead of
  // a wrapped number.
  ErrorsToAllow = v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()
                      ? DefaultErrorsToAllow
                      : static_cast<int>(v);
  LogFile = ini.ReadString(section, "LogFile", "");
  KeepEmptyRows = ini.ReadBool(section, "KeepEmptyRows", false);

  const std::string digits = Trim(ini.ReadString(section, "NumberDigits", ""));
  // Compared as text after trimming: a blank value counts as absent, while "015" raises.
  if (digits.empty() || digits == "15")
    NumberDigits = DisplayNumberDigits;
  else if (digits == "17")
    NumberDigits = ExactNumberDigits;
  else
    throw Exception("Session file " + fileName + ": NumberDigits=" + digits +
                    " is not valid; valid values: 15 (as the spreadsheet shows numbers), 17 (the stored "
                    "value exactly)");

  const std::string policy = Trim(ini.ReadString(section, "ErrorCells", ""));
  if (policy.empty() || SameText(policy, "text"))
    ErrorCells = TErrorCellPolicy::Text;
  else if (SameText(policy, "null"))
    ErrorCells = TErrorCellPolicy::Null;
  else if (SameText(policy, "reject"))
    ErrorCells = TErrorCellPolicy::Reject;
  else
    throw Exception("Session file " + fileName + ": ErrorCells=" + policy +
                    " is not valid; valid values: text, null, reject");
  CheckOnly = ini.ReadBool(section, "CheckOnly", false);
}

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
  // The cast gives null for an object of another class, which ends the comparison before any field
  // is read.
  auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
  return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile &&
         KeepEmptyRows == o->KeepEmptyRows && NumberDigits == o->NumberDigits &&
         ErrorCells == o->ErrorCells && CheckOnly == o->CheckOnly;
}

std::string TConvertMiscOptions::DefaultLogFile() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[40];
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and day 5 print as "20240305".
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return IncludeTrailingPathDelimiter(GetUserFolder()) + day + ".log";
}

}  // namespace qm
