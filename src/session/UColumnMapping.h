// Matching a sheet's columns to a table's fields, shared by the session maker
// and the wizard's field map: by name first (trimmed, case ignored, blanks and
// - . : \ / as "_"), by position only when no column matched by name and the counts
// are equal, and only to fields not yet taken. Columns and fields count from 0.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/UTextUtils.h"

namespace qm {

// One column-to-field pair of a mapping: column index into the source names,
// field index into the table's fields.
struct TColumnFieldPair {
  int Column;
  int Field;
};

struct TColumnMapping {
  std::vector<TColumnFieldPair> Pairs;     // in field order
  TStringList UnmappedColumns;             // source column names no field took
  std::vector<int> UnmappedColumnIndexes;  // their positions (repeated names told apart)
  TStringList UnmappedFields;              // table fields no column feeds
  bool ByPosition = false;                 // no name matched: mapped by position
  TStringList Problems;                    // overrides that name no column or no field
};

// The form names are compared in: trimmed, upper case, blanks and - . : \ / as "_".
std::string MappingKey(const std::string& name);

// Maps columns to fields. First the overrides (column name = field name,
// both compared as MappingKey); then each remaining column to the field with
// the same key; when no column matched by name (overrides aside) and the
// counts are equal, column i to field i wherever that field is still free.
TColumnMapping MapColumnsToFields(const TStringList& columns, const TStringList& fields,
                                  const std::vector<std::pair<std::string, std::string>>& overrides);

}  // namespace qm
