// Oracle's catalog: schemas from sys.all_users, the current schema from
// SYS_CONTEXT, column types and table descriptions from ALL_TAB_COLUMNS,
// USER_INDEXES/USER_IND_COLUMNS and ALL_CONSTRAINTS/ALL_CONS_COLUMNS.
#pragma once

#include "db/UUniDBDictionary.h"

namespace qm {

class TOracleDBDictionary : public TUniDBDictionary {
 public:
  TStringList GetSchemas() override;
  // The trimmed current schema; empty on any error.
  std::string GetCurrentSchema() override;
  TNameValueStrings GetDBFieldTypes(const std::string& schema, const std::string& table) override;
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) override;

  // The column type text of a NUMBER column from ALL_TAB_COLUMNS' DATA_PRECISION and DATA_SCALE
  // (either may be empty for NULL): number, number(p), number(p,s) or number(*,s).
  static std::string NumberTypeText(const std::string& precision, const std::string& scale);

  // The catalog statements, for a schema (may be empty) and table.
  static std::string SchemasSql();
  static std::string CurrentSchemaSql();
  static std::string FieldTypesSql(const std::string& schema, const std::string& table);
  static std::string ColumnsSql(const std::string& schema, const std::string& table);
  static std::string IndexesSql(const std::string& schema, const std::string& table);
  static std::string PrimaryKeySql(const std::string& schema, const std::string& table);
  // The owner a catalog query names: the schema given, else the session's current schema.
  static std::string OwnerOf(const std::string& schema);
};

}  // namespace qm
