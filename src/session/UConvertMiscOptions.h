// How many rejected rows a run tolerates (0: no limit) and where its log goes.
#pragma once

#include "session/UDataConvertModel.h"

namespace qm {

class TConvertMiscOptions : public TDataConvertModel {
 public:
  static constexpr int DefaultErrorsToAllow = 50;
  int ErrorsToAllow = DefaultErrorsToAllow;
  std::string LogFile;

  // The log file a new session proposes: the per-user folder + today as "yyyymmdd" + ".log".
  static std::string DefaultLogFile();

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

}  // namespace qm
