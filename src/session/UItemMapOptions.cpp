/*
 * Turns an item number of a run into a selection in the source set. Both sets must be assigned
 * before SelectItem is called; only the base ItemCount copes with a missing source set.
 */
#include "session/UItemMapOptions.h"

#include "session/UDestSetOptions.h"
#include "session/USourceSetOptions.h"

namespace qm {

int TItemMapOptions::ItemCount() const {
  return FSourceSet ? FSourceSet->ItemCount() : 0;
}

void TNTo1ItemMapOptions::SelectItem(int i) {
  SourceSet()->SelectItem(i);
  TDestOptions& dest = DestSet()->DestOptions();
  dest.MultiItem = true;
  // With three items, 0 is the first and 2 the last; a single item is both.
  dest.FirstItem = i == 0;
  dest.LastItem = i + 1 == ItemCount();
}

bool TNToNItemMapOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TNToNItemMapOptions*>(&other);
  if (!o || o->Items.size() != Items.size()) return false;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Included != o->Items[i].Included || Items[i].SourceName != o->Items[i].SourceName ||
        Items[i].DestName != o->Items[i].DestName)
      return false;
  return true;
}

int TNToNItemMapOptions::ItemCount() const {
  int n = 0;
  for (const auto& item : Items) n += item.Included ? 1 : 0;
  return n;
}

void TNToNItemMapOptions::SelectItem(int i) {
  int seen = 0;
  for (size_t k = 0; k < Items.size(); ++k) {
    if (!Items[k].Included) continue;
    // Here i counts included items only: with the second of three excluded, i = 1 selects source
    // item 2.
    if (seen++ == i) {
      SourceSet()->SelectItem(static_cast<int>(k));
      return;
    }
  }
}

}  // namespace qm
