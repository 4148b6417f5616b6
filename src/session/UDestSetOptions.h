// The destination set of a session: one destination options object (owned)
// to which saving, loading and comparing delegate. Both conversion types of
// this program write into one table, so they use the 1-item set.
#pragma once

#include <memory>
#include <string>

#include "engine/UDestOptions.h"

namespace qm {

class TDestSetOptions : public TDataConvertModel {
 public:
  TDestSetOptions(std::string destType, std::unique_ptr<TDestOptions> dest);
  ~TDestSetOptions() override;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // The destination options' keys, then their AfterLoad.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  virtual std::string DestDescription() const { return FDest->DestDescription(); }

  const std::string& DestType() const { return FDestType; }
  TDestOptions& DestOptions() const { return *FDest; }

 private:
  std::string FDestType;
  std::unique_ptr<TDestOptions> FDest;
};

class T1ItemDestSetOptions : public TDestSetOptions {
 public:
  using TDestSetOptions::TDestSetOptions;
};

// N To N destinations (no conversion type of this program creates them).
class TNItemDestSetOptions : public TDestSetOptions {
 public:
  using TDestSetOptions::TDestSetOptions;
};

}  // namespace qm
