// How the items of a session map onto its destination. 1 To 1 has nothing to
// map; N To 1 marks the one destination as shared by several items and tells
// it whether the current item (from 0) is the first or the last.
#pragma once

#include <string>
#include <vector>

#include "engine/UDataConvertModel.h"

namespace qm {

class TSourceSetOptions;
class TDestSetOptions;

class TItemMapOptions : public TDataConvertModel {
 public:
  void SaveToIni(const std::string&, const std::string&) override {}
  void LoadFromIni(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel& other) const override { return other.ClassName() == ClassName(); }

  virtual void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
  virtual void SetDestSet(TDestSetOptions* destSet) { FDestSet = destSet; }
  virtual int ItemCount() const;
  virtual void SelectItem(int i) = 0;
  virtual void AfterConvertOne(int) {}

  TSourceSetOptions* SourceSet() const { return FSourceSet; }
  TDestSetOptions* DestSet() const { return FDestSet; }

 private:
  TSourceSetOptions* FSourceSet = nullptr;
  TDestSetOptions* FDestSet = nullptr;
};

class T1To1ItemMapOptions : public TItemMapOptions {
 public:
  void SelectItem(int) override {}
};

class TNTo1ItemMapOptions : public TItemMapOptions {
 public:
  // Selects source item i and sets the destination's MultiItem, FirstItem, LastItem.
  void SelectItem(int i) override;
};

struct TItemMapItem {
  bool Included = true;
  std::string SourceName;
  std::string DestName;
};

class TNToNItemMapOptions : public TItemMapOptions {
 public:
  std::vector<TItemMapItem> Items;
  bool Equals(const TDataConvertModel& other) const override;
  int ItemCount() const override;
  // Selects the i-th included item.
  void SelectItem(int i) override;
};

}  // namespace qm
