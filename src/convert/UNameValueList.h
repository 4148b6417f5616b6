// An ordered list of name=value pairs with hashed lookup by name, compared
// without regard to ASCII letter case. Setting the value of a name that is
// already present replaces its value in place; the order is insertion order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/UTextUtils.h"

namespace qm {

class TNameValueList {
 public:
  using TPair = std::pair<std::string, std::string>;

  void Clear() {
    FItems.clear();
    FIndex.clear();
  }
  bool Empty() const { return FItems.empty(); }
  size_t Count() const { return FItems.size(); }
  const TPair& operator[](size_t i) const { return FItems[i]; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  void SetValue(std::string_view name, std::string_view value) {
    auto key = UpperCase(name);
    auto it = FIndex.find(key);
    if (it != FIndex.end()) {
      FItems[it->second].second = std::string(value);
      return;
    }
    FIndex.emplace(std::move(key), FItems.size());
    FItems.emplace_back(std::string(name), std::string(value));
  }
  // The value of a name, or nullopt when the name is not in the list.
  std::optional<std::string> Find(std::string_view name) const {
    auto it = FIndex.find(UpperCase(name));
    if (it == FIndex.end()) return std::nullopt;
    return FItems[it->second].second;
  }
  // The value of a name, empty when the name is not in the list.
  std::string Value(std::string_view name) const { return Find(name).value_or(std::string()); }
  bool Contains(std::string_view name) const { return FIndex.count(UpperCase(name)) > 0; }
  std::optional<size_t> IndexOf(std::string_view name) const {
    auto it = FIndex.find(UpperCase(name));
    if (it == FIndex.end()) return std::nullopt;
    return it->second;
  }
  TStringList Names() const {
    TStringList out;
    out.reserve(FItems.size());
    for (const auto& p : FItems) out.push_back(p.first);
    return out;
  }

 private:
  std::vector<TPair> FItems;
  std::unordered_map<std::string, size_t> FIndex;
};

}  // namespace qm
