// The conversion type of a session ("ExcelToTable": an Excel source into a
// table) and the set type it implies: 1 To 1, N To 1 or N To N, decided by
// which of the source and destination type names carry "Set".
#pragma once

#include <string>

#include "engine/UDataConvertModel.h"

namespace qm {

inline constexpr const char* SetType1To1 = "SetType1To1";
inline constexpr const char* SetTypeNTo1 = "SetTypeNTo1";
inline constexpr const char* SetTypeNToN = "SetTypeNToN";

class TConvertTypeOptions : public TDataConvertModel {
 public:
  TConvertTypeOptions() = default;
  // SourceType is the text before "To", DestType the text after it.
  explicit TConvertTypeOptions(const std::string& convertType);

  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SourceStoreType;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // Fills an empty SourceType or DestType from ConvertType.
  void DeriveMissingTypes();
  // SetType1To1, SetTypeNTo1, SetTypeNToN, or empty when the types fit none.
  std::string SetType() const;
  // "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
  std::string FieldsText() const;
};

// The text before "Set" ("ExcelSet" gives "Excel"); the name itself when it has none.
std::string BaseTypeName(const std::string& setTypeName);

}  // namespace qm
