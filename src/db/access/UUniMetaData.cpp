/*
 * Reads catalog lists by building a query over Oracle's ALL_ views and handing it to an inner
 * TUniQuery. A static table gives the select, the sort order and the columns that may be narrowed
 * for each kind; Open joins these with the restrictions that have a value and binds them as
 * parameters. Reading then passes straight through to the query. Changing the connection or the
 * kind closes the list, while changed restrictions count only from the next Open.
 */
#include "db/access/UUniMetaData.h"

namespace qm {

namespace {

// Restriction is both the name looked up in FRestrictions and the name of the bind marker, so it
// must be a valid parameter name.
struct TRestrictionColumn {
  const char* Restriction;
  const char* Column;  // the catalog view's column the restriction narrows
};

// Open puts the where clause between Select and OrderBy, so Select must not end in a where of its
// own, and OrderBy must start with a blank. A union has to be wrapped in a subselect, as Tables
// does, or the where would narrow its second half only.
struct TKindQuery {
  const char* Kind;
  const char* Select;  // up to the where clause
  const char* OrderBy;
  std::vector<TRestrictionColumn> Columns;
};

// Oracle's catalog views; the compatibility layer of the test database provides the same.
const std::vector<TKindQuery>& KindQueries() {
  static const std::vector<TKindQuery> kinds = {
      {"Tables",
       "select * from (select null as \"TABLE_CATALOG\", owner as \"TABLE_SCHEMA\", table_name as "
       "\"TABLE_NAME\", "
       "'TABLE' as \"TABLE_TYPE\" from all_tables union all select null, owner, view_name, 'VIEW' from "
       "all_views) t",
       " order by 2, 3",
       {{"TABLE_SCHEMA", "t.\"TABLE_SCHEMA\""},
        {"TABLE_NAME", "t.\"TABLE_NAME\""},
        {"TABLE_TYPE", "t.\"TABLE_TYPE\""}}},
      {"Columns",
       "select null as \"TABLE_CATALOG\", owner as \"TABLE_SCHEMA\", table_name as \"TABLE_NAME\", "
       "column_name as \"COLUMN_NAME\", column_id as \"POSITION\", data_type as \"DATA_TYPE\", "
       "data_length as \"DATA_LENGTH\", data_precision as \"DATA_PRECISION\", data_scale as \"DATA_SCALE\", "
       "case nullable when 'N' then 0 else 1 end as \"NULLABLE\", data_default as \"DEFAULT_VALUE\" "
       "from all_tab_columns",
       " order by owner, table_name, column_id",
       {{"TABLE_SCHEMA", "owner"}, {"TABLE_NAME", "table_name"}, {"COLUMN_NAME", "column_name"}}},
      {"Indexes",
       "select null as \"TABLE_CATALOG\", table_owner as \"TABLE_SCHEMA\", table_name as \"TABLE_NAME\", "
       "null as \"INDEX_CATALOG\", owner as \"INDEX_SCHEMA\", index_name as \"INDEX_NAME\", "
       "case uniqueness when 'UNIQUE' then 'True' else 'False' end as \"UNIQUE\" from all_indexes",
       " order by table_owner, table_name, index_name",
       {{"TABLE_SCHEMA", "table_owner"}, {"TABLE_NAME", "table_name"}, {"INDEX_NAME", "index_name"}}},
      {"IndexColumns",
       "select null as \"TABLE_CATALOG\", table_owner as \"TABLE_SCHEMA\", table_name as \"TABLE_NAME\", "
       "null as \"INDEX_CATALOG\", index_owner as \"INDEX_SCHEMA\", index_name as \"INDEX_NAME\", "
       "column_name as \"COLUMN_NAME\", column_position as \"COLUMN_POSITION\", descend as \"SORT_ORDER\" "
       "from all_ind_columns",
       " order by table_owner, table_name, index_name, column_position",
       {{"TABLE_SCHEMA", "table_owner"}, {"TABLE_NAME", "table_name"}, {"INDEX_NAME", "index_name"}}},
  };
  // The table is static, so the pointer Open takes to one of its entries stays valid.
  return kinds;
}

}  // namespace

TUniMetaData::TUniMetaData() = default;
TUniMetaData::TUniMetaData(TUniConnection* connection) : FConnection(connection) {}
TUniMetaData::~TUniMetaData() = default;

void TUniMetaData::SetConnection(TUniConnection* connection) {
  Close();
  FConnection = connection;
}

void TUniMetaData::SetMetaDataKind(const std::string& kind) {
  Close();
  FKind = kind;
}

void TUniMetaData::Open() {
  Close();
  const TKindQuery* kind = nullptr;
  for (const TKindQuery& k : KindQueries())
    if (SameText(k.Kind, FKind)) kind = &k;
  if (!kind) throw Exception("Unknown MetaDataKind: " + FKind);

  // Only restrictions with a value narrow the list; each becomes a bound parameter.
  std::string where;
  std::vector<std::pair<std::string, std::string>> binds;
  // Walks the kind's columns, not the restrictions, so a restriction the kind does not know, such
  // as TABLE_TYPE for Columns, has no effect. With TABLE_SCHEMA HR and TABLE_NAME EMP, Columns
  // gets " where owner = :TABLE_SCHEMA and table_name = :TABLE_NAME".
  for (const TRestrictionColumn& rc : kind->Columns) {
    std::string value = FRestrictions.Values(rc.Restriction);
    if (value.empty()) continue;
    where += where.empty() ? " where " : " and ";
    where += std::string(rc.Column) + " = :" + rc.Restriction;
    binds.emplace_back(rc.Restriction, value);
  }
  auto query = std::make_unique<TUniQuery>(FConnection);
  // SetSQL must come before ParamByName, because it creates the parameters from the markers in the
  // text.
  query->SetSQL(std::string(kind->Select) + where + kind->OrderBy);
  for (const auto& [name, value] : binds) query->ParamByName(name).SetAsString(value);
  query->SetFetchRows(200);
  query->Open();
  // Kept only after a successful Open: if the query raises, the list stays closed.
  FQuery = std::move(query);
}

void TUniMetaData::Close() {
  FQuery.reset();
}
bool TUniMetaData::Active() const {
  return FQuery && FQuery->Active();
}
bool TUniMetaData::Eof() const {
  // A list that is not open counts as at its end, so a read loop over it simply does not run; the
  // field accessors raise instead.
  return !FQuery || FQuery->Eof();
}
void TUniMetaData::Next() {
  if (FQuery) FQuery->Next();
}
int64_t TUniMetaData::RecordCount() const {
  return FQuery ? FQuery->RecordCount() : 0;
}
int TUniMetaData::FieldCount() const {
  return FQuery ? FQuery->FieldCount() : 0;
}

TUniField TUniMetaData::Fields(int i) const {
  if (!FQuery) throw Exception("The catalog list is not open");
  return FQuery->Fields(i);
}

TUniField TUniMetaData::FieldByName(const std::string& name) const {
  if (!FQuery) throw Exception("The catalog list is not open");
  return FQuery->FieldByName(name);
}

}  // namespace qm
