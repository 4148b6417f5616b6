#include "engine/UDestOptions.h"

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

namespace {

constexpr char FieldQuote = '"';

// One part of the field list starting at `pos`. A part that opens with a quote and
// whose closing quote (inner quotes doubled) is followed by the separator, "|" or the
// end is a quoted text; any other part runs up to the next separator or "|", as in
// files written before texts were quoted.
std::string ReadFieldPart(const std::string& value, size_t& pos, char sep) {
  if (pos < value.size() && value[pos] == FieldQuote) {
    std::string text;
    for (size_t k = pos + 1; k < value.size(); ++k) {
      if (value[k] != FieldQuote) {
        text += value[k];
        continue;
      }
      if (k + 1 < value.size() && value[k + 1] == FieldQuote) {
        text += FieldQuote;
        ++k;
        continue;
      }
      if (k + 1 == value.size() || value[k + 1] == sep || value[k + 1] == '|') {
        pos = k + 1;
        return text;
      }
      break;  // a quote inside an unquoted text
    }
  }
  const size_t end = value.find_first_of(std::string{sep, '|'}, pos);
  std::string text = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  pos = end == std::string::npos ? value.size() : end;
  return text;
}

// A text as one part of the field list: quoted (inner quotes doubled) only when it
// holds "," or "|", or opens with a quote. A format may keep its commas unquoted, as
// files have always stored it: the parts between the type and the last one are the
// format, so only a "|" or a piece opening with a quote makes it need the quotes.
std::string FieldPart(const std::string& text, bool commasAllowed = false) {
  const bool needsQuotes =
      text.find('|') != std::string::npos || (!text.empty() && text[0] == FieldQuote) ||
      (commasAllowed ? text.find(",\"") != std::string::npos : text.find(',') != std::string::npos);
  if (!needsQuotes) return text;
  std::string out(1, FieldQuote);
  for (char c : text) {
    if (c == FieldQuote) out += FieldQuote;
    out += c;
  }
  return out + FieldQuote;
}

}  // namespace

std::vector<TDestItemInfo> ParseDestFields(const std::string& value) {
  std::vector<TDestItemInfo> items;
  if (value.empty()) return items;
  char sep = ',';
  if (value.find(',') == std::string::npos) {
    size_t hash = value.find('#');
    size_t star = value.find('*');
    if (hash != std::string::npos || star != std::string::npos) sep = hash < star ? '#' : '*';
  }
  size_t pos = 0;
  while (pos < value.size()) {
    TStringList parts;
    const size_t entryStart = pos;
    for (;;) {
      parts.push_back(ReadFieldPart(value, pos, sep));
      if (pos >= value.size() || value[pos] == '|') break;
      ++pos;  // the separator
    }
    const bool emptyEntry = pos == entryStart;
    const size_t entryEnd = pos;
    if (pos < value.size()) ++pos;  // the "|"
    if (emptyEntry) continue;
    if (parts.size() < 3)
      throw Exception("DestFields: the entry \"" + value.substr(entryStart, entryEnd - entryStart) +
                      "\" has fewer than three parts (name,type,format,nullif)");
    TDestItemInfo item;
    item.Name = parts[0];
    if (parts.size() == 3) {
      item.NullIf = parts[2];
    } else {
      // A format that itself holds the separator ("MON DD, YYYY") spans the
      // middle parts; the NULLIF text is always the last one.
      TStringList format(parts.begin() + 2, parts.end() - 1);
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
    entries.push_back(FieldPart(item.Name) + "," + FieldPart(type) + "," + FieldPart(item.Format, true) +
                      "," + FieldPart(item.NullIf));
  return JoinStrings(entries, "|");
}

TDestOptions::~TDestOptions() = default;

bool TDestOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TDestOptions*>(&other);
  return o && DestFieldNames == o->DestFieldNames && SameList(Formats, o->Formats) &&
         SameList(NullIfs, o->NullIfs);
}

void TDestOptions::PrepareConvert() {
  AfterLoad();
  CreateWriter();
}

void TDestOptions::ClearFields() {
  DestFieldNames.clear();
  Formats.Clear();
  NullIfs.Clear();
  FlaggedNames.clear();
}

void TDestOptions::AddItem(const TDestItemInfo& item, bool keepAnyFormat) {
  DestFieldNames.push_back(item.Name);
  if (keepAnyFormat ? !item.Format.empty() : (!item.Name.empty() && IsDateField(item.Name)))
    Formats.SetValue(item.Name, item.Format);
  if (!item.NullIf.empty()) NullIfs.SetValue(item.Name, item.NullIf);
  if (item.Flag) FlaggedNames.push_back(item.Name);
}

void TDestOptions::AddItemFromFieldMap(const TDestItemInfo& item) {
  AddItem(item, false);
}
void TDestOptions::AddItemFromFile(const TDestItemInfo& item) {
  AddItem(item, true);
}

std::string TDestOptions::NameAt(int column) const {
  if (column < 0 || column >= static_cast<int>(DestFieldNames.size())) return "";
  return DestFieldNames[static_cast<size_t>(column)];
}

std::string TDestOptions::FormatOf(int column) const {
  return Formats.Value(NameAt(column));
}
std::string TDestOptions::NullIfOf(int column) const {
  return NullIfs.Value(NameAt(column));
}

bool TDestOptions::FlagOf(int column) const {
  std::string name = NameAt(column);
  return std::any_of(FlaggedNames.begin(), FlaggedNames.end(),
                     [&](const std::string& n) { return SameText(n, name); });
}

const TDateFormatMatcher& TDestOptions::DateFormatMatcher() const {
  static const TDateFormatMatcher disabled;
  return disabled;
}

}  // namespace qm
