#include "session/UColumnMapping.h"

#include <algorithm>

namespace qm {

std::string MappingKey(const std::string& name) {
  std::string key = UpperCase(Trim(name));
  for (char& c : key) {
    if (c == ' ' || c == '\t' || c == '-' || c == '.' || c == ':' || c == '\\' || c == '/') c = '_';
  }
  return key;
}

TColumnMapping MapColumnsToFields(const TStringList& columns, const TStringList& fields,
                                  const std::vector<std::pair<std::string, std::string>>& overrides) {
  TColumnMapping m;
  std::vector<int> fieldOfColumn(columns.size(), -1);
  std::vector<bool> fieldTaken(fields.size(), false);
  auto indexOf = [](const TStringList& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (MappingKey(names[i]) == MappingKey(name)) return static_cast<int>(i);
    }
    return -1;
  };

  for (const auto& [column, field] : overrides) {
    const int c = indexOf(columns, column), f = indexOf(fields, field);
    if (c < 0)
      m.Problems.push_back("map=" + column + ":" + field + ": the sheet has no column " + column);
    else if (f < 0)
      m.Problems.push_back("map=" + column + ":" + field + ": the table has no field " + field);
    else if (fieldTaken[f])
      m.Problems.push_back("map=" + column + ":" + field + ": the field " + field + " is mapped twice");
    else {
      // An override replaces what the column had.
      if (fieldOfColumn[c] >= 0) fieldTaken[fieldOfColumn[c]] = false;
      fieldOfColumn[c] = f;
      fieldTaken[f] = true;
    }
  }

  bool anyByName = false;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (fieldOfColumn[c] >= 0) continue;
    const int f = indexOf(fields, columns[c]);
    if (f >= 0 && !fieldTaken[f]) {
      fieldOfColumn[c] = f;
      fieldTaken[f] = true;
      anyByName = true;
    }
  }
  // Sheets without usable names (no header row, or other names altogether).
  if (!anyByName && columns.size() == fields.size()) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (fieldOfColumn[c] < 0 && !fieldTaken[c]) {
        fieldOfColumn[c] = static_cast<int>(c);
        fieldTaken[c] = true;
        m.ByPosition = true;
      }
    }
  }

  for (size_t f = 0; f < fields.size(); ++f) {
    auto it = std::find(fieldOfColumn.begin(), fieldOfColumn.end(), static_cast<int>(f));
    if (it == fieldOfColumn.end())
      m.UnmappedFields.push_back(fields[f]);
    else
      m.Pairs.push_back({static_cast<int>(it - fieldOfColumn.begin()), static_cast<int>(f)});
  }
  for (size_t c = 0; c < columns.size(); ++c) {
    if (fieldOfColumn[c] >= 0) continue;
    m.UnmappedColumns.push_back(columns[c]);
    m.UnmappedColumnIndexes.push_back(static_cast<int>(c));
  }
  return m;
}

}  // namespace qm
