// How many rejected rows a run tolerates (0: no limit) and where its log goes.
#pragma once

#include "engine/UDataConvertModel.h"

namespace qm {

class TConvertMiscOptions : public TDataConvertModel {
 public:
  static constexpr int DefaultErrorsToAllow = 50;
  int ErrorsToAllow = DefaultErrorsToAllow;
  std::string LogFile;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

}  // namespace qm
