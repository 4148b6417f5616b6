// Base of every option object of a session. Each object saves its own keys
// into one section of an INI file and loads them back, compares itself with
// another object of its class and describes itself for the debug log.
// The INI helpers here open the file for one operation each.
#pragma once

#include <string>

#include "common/UClassRegistry.h"
#include "common/UMyIniFile.h"
#include "common/UTextUtils.h"

namespace qm {

class TDataConvertModel : public TObject {
 public:
  ~TDataConvertModel() override = default;

  virtual void SaveToIni(const std::string& fileName, const std::string& section) = 0;
  virtual void LoadFromIni(const std::string& fileName, const std::string& section) = 0;
  // Compares with an object of the same class; an object of another class differs.
  virtual bool Equals(const TDataConvertModel& other) const = 0;
  virtual void AfterLoad() {}
  // "DataConvertModel class " + class name.
  virtual std::string Description() const;
};

// Booleans written the way the run-time library writes a boolean as a number.
inline const char* BoolToNumText(bool v) {
  return v ? "-1" : "0";
}

// "a|b|c" (empty text gives an empty list).
TStringList SplitBar(const std::string& text);

}  // namespace qm
