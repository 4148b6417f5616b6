#include "session/URecentFileList.h"

#include <algorithm>

#include "common/UKeyValueStore.h"
#include "common/ULog.h"

namespace qm {

TRecentFileList::TRecentFileList(std::string listKey, int capacity)
    : FListKey(std::move(listKey)), FCapacity(capacity) {}

std::string TRecentFileList::StoreKey() const { return std::string(ProductRegistryKey) + "\\" + FListKey; }

TStringList TRecentFileList::Items() const {
  TStringList items;
  if (FListKey.empty()) return items;
  try {
    TKeyValueStore store;
    for (int i = 0; i < FCapacity; ++i) {
      auto v = store.ReadString(StoreKey(), "Item" + IntToStr(i));
      if (!v) break;
      if (!v->empty()) items.push_back(*v);
    }
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Recent list not read: ") + e.what());
  }
  return items;
}

void TRecentFileList::Save(const TStringList& items) const {
  TKeyValueStore store;
  for (int i = 0; i < FCapacity; ++i) {
    std::string name = "Item" + IntToStr(i);
    if (i < static_cast<int>(items.size()))
      store.WriteString(StoreKey(), name, items[static_cast<size_t>(i)]);
    else if (store.ValueExists(StoreKey(), name))
      store.DeleteValue(StoreKey(), name);
  }
}

void TRecentFileList::Add(const std::string& path) {
  if (FListKey.empty() || path.empty()) return;
  try {
    TStringList items = Items();
    items.erase(std::remove(items.begin(), items.end(), path), items.end());
    items.insert(items.begin(), path);
    if (static_cast<int>(items.size()) > FCapacity) items.resize(static_cast<size_t>(FCapacity));
    Save(items);
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Recent list not written: ") + e.what());
  }
}

void TRecentFileList::Remove(const std::string& path) {
  if (FListKey.empty()) return;
  try {
    TStringList items = Items();
    items.erase(std::remove(items.begin(), items.end(), path), items.end());
    Save(items);
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Recent list not written: ") + e.what());
  }
}

}  // namespace qm
