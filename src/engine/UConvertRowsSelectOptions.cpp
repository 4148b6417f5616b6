/*
 * Stores the choice of rows in an INI section and reads it back, keeping the type's text as
 * written and the two counts within int.
 */
#include "engine/UConvertRowsSelectOptions.h"

#include <limits>

namespace qm {

namespace {
int ReadInt(const TIniFile& ini, const std::string& section, const char* key, int def) {
  int64_t v = ini.ReadInteger(section, key, def);
  // A value outside int counts as absent: 3000000000 for LoadRows gives 0, not a wrapped number.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
  return static_cast<int>(v);
}
}  // namespace

void TConvertRowsSelectOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  // An absent key leaves the text empty, so IsPart is false and LoadRows has no effect, while
  // TConvertItem::Prepare still applies SkipRows.
  LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  LoadRows = ReadInt(ini, section, "LoadRows", 0);
  SkipRows = ReadInt(ini, section, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
  return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

}  // namespace qm
