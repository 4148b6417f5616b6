// The catalog reader of the data-access component: one kind of catalog list
// ("Tables", "Columns", "Indexes", "IndexColumns") narrowed by restrictions
// (TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE "TABLE"/"VIEW",
// INDEX_NAME), read like a query: Open, then Next until Eof, fields by name.
#pragma once

#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"

namespace qm {

// Result columns by kind (texts; NULLABLE "0" = NOT NULL, "1" otherwise; UNIQUE "True"/"False"):
//   Tables:       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE
//   Columns:      TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, POSITION, DATA_TYPE,
//                 DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, DEFAULT_VALUE
//   Indexes:      TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME, UNIQUE
//   IndexColumns: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG, INDEX_SCHEMA, INDEX_NAME,
//                 COLUMN_NAME, COLUMN_POSITION, SORT_ORDER
// Rows come ordered by schema, table, then column position, index name or index column position.
class TUniMetaData : public TObject {
 public:
  TUniMetaData();
  explicit TUniMetaData(TUniConnection* connection);
  ~TUniMetaData() override;

  TUniConnection* Connection() const { return FConnection; }
  void SetConnection(TUniConnection* connection);  // not owned
  const std::string& MetaDataKind() const { return FKind; }
  void SetMetaDataKind(const std::string& kind);
  // Restriction values by name; an empty value does not restrict. Values are
  // bound as parameters and compared exactly (names are stored in their catalog case).
  TSpecificOptions& Restrictions() { return FRestrictions; }

  // Raises "Unknown MetaDataKind: <kind>" for a kind not listed above, and the server's message.
  void Open();
  void Close();
  bool Active() const;
  bool Eof() const;
  void Next();
  int64_t RecordCount() const;
  int FieldCount() const;
  TUniField Fields(int i) const;
  TUniField FieldByName(const std::string& name) const;

 private:
  TUniConnection* FConnection = nullptr;
  std::string FKind;
  TSpecificOptions FRestrictions;
  std::unique_ptr<TUniQuery> FQuery;
};

}  // namespace qm
