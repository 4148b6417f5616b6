// A most-recently-used list of file paths kept in the per-user key/value
// store under one key (values "Item0", "Item1", ... most recent first).
// Engine and GUI share it: sessions add their file on save and load.
#pragma once

#include <string>

#include "common/UTextUtils.h"

namespace qm {

class TKeyValueStore;

class TRecentFileList {
 public:
  static constexpr int DefaultCapacity = 10;

  // key: the list's key below the product key ("SessionList").
  explicit TRecentFileList(std::string listKey = "", int capacity = DefaultCapacity);

  void SetListKey(const std::string& listKey) { FListKey = listKey; }
  const std::string& ListKey() const { return FListKey; }
  // The full key ("Software\Vornhale\Quillmet\SessionList").
  std::string StoreKey() const;

  // Moves (or inserts) the path to the top; failures of the store are ignored.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  TStringList Items() const;

 private:
  TStringList ReadItems(const TKeyValueStore& store) const;
  void Save(TKeyValueStore& store, const TStringList& items) const;

  std::string FListKey;
  int FCapacity;
};

}  // namespace qm
