#include "session/UConvertMiscOptions.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "common/UFolders.h"

namespace qm {

void TConvertMiscOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  // Read as 64 bits so that a number outside int, such as 3000000000, is noticed and replaced by
  // 50.
  int64_t v = ini.ReadInteger(section, "ErrorsToAllow", DefaultErrorsToAllow);
  ErrorsToAllow = v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()
                      ? DefaultErrorsToAllow
                      : static_cast<int>(v);
  LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
  // A model of another type gives null and so counts as different.
  auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
  return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile;
}

std::string TConvertMiscOptions::DefaultLogFile() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[40];
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return IncludeTrailingPathDelimiter(GetUserFolder()) + day + ".log";
}

}  // namespace qm
