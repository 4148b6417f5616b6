#include "engine/UConvertMiscOptions.h"

#include <limits>

namespace qm {

void TConvertMiscOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
  // Written only when it matters, so that saving a load leaves no key that older readers do not know.
  if (CheckOnly || ini.ValueExists(section, "CheckOnly")) ini.WriteBool(section, "CheckOnly", CheckOnly);
}

void TConvertMiscOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  int64_t v = ini.ReadInteger(section, "ErrorsToAllow", DefaultErrorsToAllow);
  ErrorsToAllow = v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()
                      ? DefaultErrorsToAllow
                      : static_cast<int>(v);
  LogFile = ini.ReadString(section, "LogFile", "");
  CheckOnly = ini.ReadBool(section, "CheckOnly", false);
}

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
  return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile && CheckOnly == o->CheckOnly;
}

}  // namespace qm
