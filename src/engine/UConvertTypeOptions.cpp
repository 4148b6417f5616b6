/*
 * Splits a conversion type into its source and destination names and derives the set type from
 * them. The four texts are saved and loaded as they stand, without splitting. A session that
 * stores only ConvertType therefore needs DeriveMissingTypes before SetType, which takes two empty
 * names for 1 To 1.
 */
#include "engine/UConvertTypeOptions.h"

namespace qm {

namespace {
void SplitAroundTo(const std::string& convertType, std::string& source, std::string& dest) {
  // The first "To" splits, in this exact case: "ExcelSetToTable" has it at 8 and gives "ExcelSet"
  // and "Table". A later "To" stays in the destination.
  size_t p = convertType.find("To");
  if (p == std::string::npos) {
    source = convertType;
    dest.clear();
    return;
  }
  source = convertType.substr(0, p);
  dest = convertType.substr(p + 2);
}
}  // namespace

TConvertTypeOptions::TConvertTypeOptions(const std::string& convertType) : ConvertType(convertType) {
  SplitAroundTo(convertType, SourceType, DestType);
}

void TConvertTypeOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TConvertTypeOptions*>(&other);
  return o && ConvertType == o->ConvertType && SourceType == o->SourceType && DestType == o->DestType &&
         SourceStoreType == o->SourceStoreType;
}

void TConvertTypeOptions::DeriveMissingTypes() {
  // Names already set win over ConvertType; the split fills only the empty side, which stays empty
  // if ConvertType has no "To".
  if (!SourceType.empty() && !DestType.empty()) return;
  std::string source, dest;
  SplitAroundTo(ConvertType, source, dest);
  if (SourceType.empty()) SourceType = source;
  if (DestType.empty()) DestType = dest;
}

std::string TConvertTypeOptions::SetType() const {
  bool sourceSet = SourceType.find("Set") != std::string::npos;
  bool destSet = DestType.find("Set") != std::string::npos;
  if (!sourceSet && !destSet) return SetType1To1;
  if (sourceSet && !destSet) return SetTypeNTo1;
  if (sourceSet && destSet) return SetTypeNToN;
  // Reached only by a single source with a "Set" destination.
  return "";
}

std::string TConvertTypeOptions::FieldsText() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

std::string BaseTypeName(const std::string& setTypeName) {
  // Everything from the first "Set" on is dropped, so a name that begins with it gives an empty
  // text.
  size_t p = setTypeName.find("Set");
  return p == std::string::npos ? setTypeName : setTypeName.substr(0, p);
}

}  // namespace qm
