// Column types proposed for a new table from the field types that sampling
// found in the source: one map per database kind, keyed by the field type's
// name lower-cased without "ft" (ftString -> "string"). Only the Oracle map is
// filled; the program writes into Oracle.
#pragma once

#include <map>
#include <string>

#include "common/UFieldType.h"

namespace qm {

class TFieldTypeColumnMap {
 public:
  TFieldTypeColumnMap();

  // "ftTimeStamp" -> "timestamp": the enumeration name lower-cased with every "ft" removed.
  static std::string FieldTypeKey(TFieldType type);
  static std::string FieldTypeKey(const std::string& fieldTypeName);

  // The column type of a field type for a kind ("Oracle", "Postgres"...: matched on the
  // short name lower-cased). A key the kind's map lacks gives its "unknown" entry; a kind
  // without a map, or a map without "unknown", gives an empty text.
  std::string ColumnType(const std::string& kindName, TFieldType type) const;
  std::string ColumnTypeOfKey(const std::string& kindName, const std::string& key) const;

 private:
  using TTypeMap = std::map<std::string, std::string>;
  const TTypeMap* MapOf(const std::string& kindName) const;
  std::map<std::string, TTypeMap> FMaps;  // lower-cased kind short name -> key -> column type
};

// The Oracle column type of text fields when the setting DefaultFieldType is empty.
inline constexpr const char* OracleStringColumnType = "varchar2(255)";

}  // namespace qm
