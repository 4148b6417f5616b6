// The catalog reader of one database connection: schemas, tables, views,
// columns, keys and indexes. TDBDictionary holds the connection (not owned),
// its own helper of the connection's kind and the current schema and table
// texts that the object tree sets; TTableInfo describes one existing table.
#pragma once

#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "db/UDBHelper.h"
#include "db/access/UUniConnection.h"

namespace qm {

// Ordered name=value texts (names compared without regard to case).
using TNameValueStrings = TSpecificOptions;

struct TTableInfo {
  std::string Schema;
  std::string TableName;
  TStringList FieldNames;         // in column order
  TNameValueStrings FieldTypes;   // column = type text ("varchar2(50)", "number(10,2)", "date")
  TNameValueStrings NotNulls;     // column = "-1" (NOT NULL) or "0"
  TNameValueStrings PrimaryKeys;  // column = "-1" for each primary-key column
  TNameValueStrings AutoIncs;     // set by the create-table dialog only
  TNameValueStrings Defaults;     // column = default expression text
  TNameValueStrings Indexes;      // index = its columns joined by ","
  TNameValueStrings Kinds;        // column = "No"; index = "UNIQUE" or "NON_UNIQUE"
};

class TDBDictionary : public TObject {
 public:
  TDBDictionary();
  ~TDBDictionary() override;

  // Gives the dictionary its connection (not owned) and makes the helper of the connection's kind.
  void SetConnection(TUniConnection* connection);
  TUniConnection* Connection() const { return FConnection; }
  TDBHelper& Helper();

  // Set and read by the object tree and the create-table dialog; no catalog operation reads them.
  std::string CurrentSchema;
  std::string CurrentTable;

  virtual void LoadColumns(TTableInfo& info) {}
  virtual void LoadIndexes(TTableInfo& info) {}
  virtual void LoadPrimaryKey(TTableInfo& info) {}
  virtual std::string NormalizeName(const std::string& name) const { return name; }
  virtual std::string ConnectionName() const;
  virtual TStringList GetSchemas() { return {}; }
  virtual std::string GetCurrentSchema() { return ""; }
  virtual TStringList GetTables(const std::string& schema) { return GetTablesByType(schema, "TABLE"); }
  virtual TStringList GetViews(const std::string& schema) { return GetTablesByType(schema, "VIEW"); }
  // Column name = raw DATA_TYPE, in column order.
  virtual TNameValueStrings GetDBFieldTypes(const std::string& schema, const std::string& table) {
    return {};
  }
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table);
  // Columns of the unique indexes that have one column.
  virtual TStringList GetUniqueIndexColumns(const std::string& schema, const std::string& table);
  virtual std::string DropTableText(const std::string& schema, const std::string& table);
  virtual TStringList GetTablesByType(const std::string& schema, const std::string& tableType) { return {}; }

  std::string QualifiedName(const std::string& schema, const std::string& table);
  std::string SelectAllText(const std::string& schema, const std::string& table);
  std::string RowCountText(const std::string& schema, const std::string& table);
  // The column names of the table, from an empty result; empty on any error.
  TStringList GetFieldNames(const std::string& schema, const std::string& table);
  bool CanCount(const std::string& text);
  // False for file databases ("access", "sqlite", "dbf"), true for servers (Oracle).
  bool IsServerDatabase() const;

  // A schema or table name as it goes into catalog SQL: trimmed, one level of
  // double quotes removed ("" inside becomes ").
  static std::string CatalogName(const std::string& name);

 private:
  TUniConnection* FConnection = nullptr;
  std::unique_ptr<TDBHelper> FHelper;
};

}  // namespace qm
