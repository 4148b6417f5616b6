/*
 * Keeps a short list of paths in the key/value store, one value per entry. Add and Remove read the
 * list, change it in memory and write it back within one transaction, while Items only reads. An
 * empty list key switches all three off, and store errors end up in the debug log.
 */
#include "session/URecentFileList.h"

#include <algorithm>

#include "common/UKeyValueStore.h"
#include "common/ULog.h"

namespace qm {

TRecentFileList::TRecentFileList(std::string listKey, int capacity)
    : FListKey(std::move(listKey)), FCapacity(capacity) {}

std::string TRecentFileList::StoreKey() const {
  return std::string(ProductRegistryKey) + "\\" + FListKey;
}

TStringList TRecentFileList::ReadItems(const TKeyValueStore& store) const {
  TStringList items;
  for (int i = 0; i < FCapacity; ++i) {
    auto v = store.ReadString(StoreKey(), "Item" + IntToStr(i));
    // The first missing number ends the list, so a gap would hide what follows it; Save therefore
    // writes without gaps.
    if (!v) break;
    if (!v->empty()) items.push_back(*v);
  }
  return items;
}

TStringList TRecentFileList::Items() const {
  TStringList items;
  if (FListKey.empty()) return items;
  try {
    TKeyValueStore store;
    items = ReadItems(store);
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Recent list not read: ") + e.what());
  }
  return items;
}

void TRecentFileList::Save(TKeyValueStore& store, const TStringList& items) const {
  // Goes over all slots, not just the items, so that a shortened list leaves no old entries: after
  // a, b, c loses b, Item1 becomes c and Item2 is deleted.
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
    // One locked read-modify-write, so that another process adding to the list at the same time loses
    // nothing.
    TKeyValueStore store;
    store.Transaction([&](TKeyValueStore& s) {
      TStringList items = ReadItems(s);
      // Erasing first keeps a path from appearing twice. With a capacity of 3, adding c to a, b, c
      // gives c, a, b, and adding d then gives d, c, a.
      items.erase(std::remove(items.begin(), items.end(), path), items.end());
      items.insert(items.begin(), path);
      if (static_cast<int>(items.size()) > FCapacity) items.resize(static_cast<size_t>(FCapacity));
      Save(s, items);
    });
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Recent list not written: ") + e.what());
  }
}

void TRecentFileList::Remove(const std::string& path) {
  if (FListKey.empty()) return;
  try {
    TKeyValueStore store;
    store.Transaction([&](TKeyValueStore& s) {
      TStringList items = ReadItems(s);
      items.erase(std::remove(items.begin(), items.end(), path), items.end());
      Save(s, items);
    });
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Recent list not written: ") + e.what());
  }
}

}  // namespace qm
