/*
 * Translates a field type into a column type text for a database kind, using one map per kind.
 * ColumnType reduces the type to a key and ColumnTypeOfKey looks it up, with a setting able to
 * replace Oracle's text type. Kinds other than Oracle have empty maps and so yield an empty
 * string.
 */
#include "dbwrite/UFieldTypeColumnMap.h"

#include "common/USettings.h"
#include "common/UTextUtils.h"
#include "db/UDBObjectFactory.h"

namespace qm {

TFieldTypeColumnMap::TFieldTypeColumnMap() {
  // Every kind the catalog knows has a map; only Oracle's is filled.
  for (const char* kind : {"access", "mssql", "oracle", "mysql", "db2", "postgres", "sqlite", "dbf"})
    FMaps[kind] = {};
  // Keys must be lower case and without "ft", the form FieldTypeKey produces, or lookups miss
  // them.
  FMaps["oracle"] = {
      {"integer", "number"},
      {"largeint", "number"},
      {"bytes", "blob"},
      {"boolean", "number(1)"},
      {"string", OracleStringColumnType},
      {"datetime", "date"},
      {"date", "date"},
      {"time", "date"},
      {"float", "number"},
      {"blob", "blob"},
      {"widestring", "nvarchar2(255)"},
      {"memo", "clob"},
      {"timestamp", "timestamp"},
      {"unknown", "varchar2(255)"},
  };
}

std::string TFieldTypeColumnMap::FieldTypeKey(const std::string& fieldTypeName) {
  // "ftString" becomes "string". Every "ft" is removed, not just a leading one.
  return ReplaceAll(LowerCase(fieldTypeName), "ft", "");
}

std::string TFieldTypeColumnMap::FieldTypeKey(TFieldType type) {
  return FieldTypeKey(FieldTypeName(type));
}

const TFieldTypeColumnMap::TTypeMap* TFieldTypeColumnMap::MapOf(const std::string& kindName) const {
  // Using find keeps an unknown kind from being added to the maps; it gives a null pointer
  // instead.
  auto it = FMaps.find(LowerCase(DBKindName(kindName)));
  return it == FMaps.end() ? nullptr : &it->second;
}

std::string TFieldTypeColumnMap::ColumnTypeOfKey(const std::string& kindName, const std::string& key) const {
  const TTypeMap* map = MapOf(kindName);
  if (!map) return "";
  std::string k = LowerCase(key);
  // Text columns follow the setting when it is given (Oracle's map only: the setting holds an Oracle type).
  if (k == "string" && LowerCase(DBKindName(kindName)) == "oracle" &&
      !Trim(TDBImportSettings::Instance().DefaultFieldType).empty())
    return Trim(TDBImportSettings::Instance().DefaultFieldType);
  auto it = map->find(k);
  if (it != map->end()) return it->second;
  // A key with no entry takes the map's "unknown" type: "smallint" on Oracle gives
  // "varchar2(255)".
  it = map->find("unknown");
  return it == map->end() ? "" : it->second;
}

std::string TFieldTypeColumnMap::ColumnType(const std::string& kindName, TFieldType type) const {
  return ColumnTypeOfKey(kindName, FieldTypeKey(type));
}

}  // namespace qm
