/*
 * Keeps the per-column settings of a destination: field names in column order, with formats and
 * NULLIF texts stored beside them by field name, not by position. Session text becomes items
 * through ParseDestFields, AddItem files an item into the lists, and the column look-ups go from
 * index to name to value. Items added without ClearFields first join the old ones.
 */
#include "session/UDestOptions.h"

#include <algorithm>

namespace qm {

namespace {
bool SameList(const TNameValueList& a, const TNameValueList& b) {
  if (a.Count() != b.Count()) return false;
  for (size_t i = 0; i < a.Count(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

std::vector<TDestItemInfo> ParseDestFields(const std::string& value) {
  std::vector<TDestItemInfo> items;
  if (value.empty()) return items;
  // One separator serves the whole value: a comma anywhere wins, otherwise whichever of # and *
  // comes first. An absent one is npos, the largest size_t, so it loses: A#DATE##x gives #.
  char sep = ',';
  if (value.find(',') == std::string::npos) {
    size_t hash = value.find('#');
    size_t star = value.find('*');
    if (hash != std::string::npos || star != std::string::npos) sep = hash < star ? '#' : '*';
  }
  for (const std::string& entry : SplitString(value, '|')) {
    if (entry.empty()) continue;
    TStringList parts = SplitString(entry, sep);
    if (parts.size() < 3) throw Exception("TTableDestOptions.LoadFromFile, Parse Fields Error.");
    TDestItemInfo item;
    item.Name = parts[0];
    if (parts.size() == 3) {
      item.NullIf = parts[2];
    } else {
      // A format that itself holds the separator ("MON DD, YYYY") spans the
      // middle parts; the NULLIF text is always the last one.
      TStringList format(parts.begin() + 2, parts.end() - 1);
      // HIRED,DATE,MON DD, YYYY,n/a splits into five parts: the third and fourth are rejoined as
      // the format, n/a is the NULLIF text, and the type in second place is not kept.
      item.Format = JoinStrings(format, std::string(1, sep));
      item.NullIf = parts.back();
    }
    items.push_back(item);
  }
  return items;
}

std::string FormatDestFields(const std::vector<std::pair<TDestItemInfo, std::string>>& fields) {
  TStringList entries;
  for (const auto& [item, type] : fields)
    entries.push_back(item.Name + "," + type + "," + item.Format + "," + item.NullIf);
  return JoinStrings(entries, "|");
}

TDestOptions::~TDestOptions() = default;

bool TDestOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TDestOptions*>(&other);
  return o && DestFieldNames == o->DestFieldNames && SameList(Formats, o->Formats) && SameList(NullIfs, o->NullIfs);
}

void TDestOptions::PrepareConvert() {
  AfterLoad();
  CreateWriter();
}

// AddItem writes no entry for an empty NULLIF text, so one left over here would apply to a later
// field of the same name.
void TDestOptions::ClearFields() {
  DestFieldNames.clear();
  Formats.Clear();
  NullIfs.Clear();
  FlaggedNames.clear();
}

void TDestOptions::AddItem(const TDestItemInfo& item, bool keepAnyFormat) {
  DestFieldNames.push_back(item.Name);
  // An item from a file keeps a format that is not empty; one from the field map gets an entry
  // only for a date field, even with an empty format.
  if (keepAnyFormat ? !item.Format.empty() : (!item.Name.empty() && IsDateField(item.Name)))
    Formats.SetValue(item.Name, item.Format);
  if (!item.NullIf.empty()) NullIfs.SetValue(item.Name, item.NullIf);
  if (item.Flag) FlaggedNames.push_back(item.Name);
}

void TDestOptions::AddItemFromFieldMap(const TDestItemInfo& item) { AddItem(item, false); }
void TDestOptions::AddItemFromFile(const TDestItemInfo& item) { AddItem(item, true); }

std::string TDestOptions::NameAt(int column) const {
  if (column < 0 || column >= static_cast<int>(DestFieldNames.size())) return "";
  return DestFieldNames[static_cast<size_t>(column)];
}

std::string TDestOptions::FormatOf(int column) const { return Formats.Value(NameAt(column)); }
std::string TDestOptions::NullIfOf(int column) const { return NullIfs.Value(NameAt(column)); }

// Flags go by name, so columns sharing a name share the flag.
bool TDestOptions::FlagOf(int column) const {
  std::string name = NameAt(column);
  return std::any_of(FlaggedNames.begin(), FlaggedNames.end(), [&](const std::string& n) { return SameText(n, name); });
}

}  // namespace qm
