// Which rows of the source an item converts: all, or ("part") a window of
// LoadRows rows after the first SkipRows rows.
#pragma once

#include "engine/UDataConvertModel.h"

namespace qm {

class TConvertRowsSelectOptions : public TDataConvertModel {
 public:
  std::string LoadRowsType;  // "All" or "part"; only "part" (any case) narrows the rows
  int LoadRows = 0;
  int SkipRows = 0;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  bool IsPart() const { return LowerCase(LoadRowsType) == "part"; }
};

}  // namespace qm
