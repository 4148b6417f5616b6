// How many rejected rows a run tolerates (0: no limit), where its log goes, and
// whether the run only checks the rows (CheckOnly: every item is rolled back,
// nothing is moved; CheckRows > 0 checks only that many rows of each item).
#pragma once

#include "engine/UDataConvertModel.h"

namespace qm {

class TConvertMiscOptions : public TDataConvertModel {
 public:
  static constexpr int DefaultErrorsToAllow = 50;
  int ErrorsToAllow = DefaultErrorsToAllow;
  std::string LogFile;
  bool CheckOnly = false;
  // Not stored in the session: the command line sets it for one run.
  int CheckRows = 0;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

}  // namespace qm
