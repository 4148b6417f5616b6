#include "db/UOracleDBDictionary.h"

#include "common/ULog.h"
#include "db/access/UUniQuery.h"

namespace qm {

namespace {

// A catalog name between single quotes: quotes inside are doubled, so that a
// name can never end the literal early.
std::string Literal(const std::string& name) {
  return "'" + ReplaceAll(TDBDictionary::CatalogName(name), "'", "''") + "'";
}

// Runs the statement on its own query object, which lives only for this call, so a callback must
// copy what it needs and not keep the query. An empty result means the callback is never called.
template <class F>
void ForEachRow(TUniConnection* connection, const std::string& sql, F&& f) {
  TUniQuery q(connection);
  q.SetSQL(sql);
  q.SetFetchRows(200);
  q.Open();
  for (; !q.Eof(); q.Next()) f(q);
}

}  // namespace

// PUBLIC owns public synonyms but is not a user, so all_users does not list it and it is added by
// hand. "order by 1" sorts the combined rows, PUBLIC included.
std::string TOracleDBDictionary::SchemasSql() {
  return "select username from sys.all_users  union all  select 'PUBLIC' username from dual  order by 1";
}

std::string TOracleDBDictionary::CurrentSchemaSql() {
  return "select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual";
}

std::string TOracleDBDictionary::FieldTypesSql(const std::string& schema, const std::string& table) {
  std::string sql =
      "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=" + Literal(table) + " ";
  sql += " and OWNER=" + OwnerOf(schema) + " ";
  return sql + " order by COLUMN_ID";
}

std::string TOracleDBDictionary::ColumnsSql(const std::string& schema, const std::string& table) {
  std::string sql =
      "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, "
      "DATA_DEFAULT "
      "FROM ALL_TAB_COLUMNS "
      "WHERE TABLE_NAME=" +
      Literal(table) + " ";
  // Without a schema, the logged-on user's table: never the columns of another schema's table
  // of the same name.
  sql += " and OWNER=" + OwnerOf(schema) + " ";
  return sql + " order by COLUMN_ID";
}

// The ALL_ views, so that a table of another schema shows its indexes (the USER_ views
// hold only the indexes the user owns); without a schema, the current schema's table.
// The owner a catalog query names: the schema given, else the session's current schema.
std::string TOracleDBDictionary::OwnerOf(const std::string& schema) {
  return CatalogName(schema).empty() ? std::string("SYS_CONTEXT('USERENV','CURRENT_SCHEMA')")
                                     : Literal(schema);
}

std::string TOracleDBDictionary::IndexesSql(const std::string& schema, const std::string& table) {
  std::string sql =
      "SELECT c.column_name, i.index_name, i.uniqueness FROM all_ind_columns c, all_indexes i where "
      "c.index_owner=i.owner and c.index_name=i.index_name and c.table_owner=i.table_owner and "
      "c.table_name=i.table_name and i.TABLE_NAME=" +
      Literal(table) + " ";
  sql += " and i.TABLE_OWNER=" + OwnerOf(schema) + " ";
  return sql + "order by i.index_name, c.column_position";
}

std::string TOracleDBDictionary::PrimaryKeySql(const std::string& schema, const std::string& table) {
  std::string sql =
      "SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols WHERE cons.constraint_type = "
      "'P' "
      "AND cons.constraint_name = cols.constraint_name AND cons.table_name = cols.table_name AND cons.owner "
      "= "
      "cols.owner AND cons.table_name=" +
      Literal(table) + " ";
  sql += "AND cons.owner=" + OwnerOf(schema) + " ";
  return sql;
}

// ALL_TAB_COLUMNS leaves DATA_PRECISION NULL for a NUMBER declared without one (plain NUMBER, and
// INTEGER, which is NUMBER(*,0)); the text written back must be a type Oracle accepts.
std::string TOracleDBDictionary::NumberTypeText(const std::string& precision, const std::string& scale) {
  // Examples: precision "10" and scale "2" give number(10,2); "10" and "0" give number(10); empty
  // and "0" give number(*,0); both empty give number. A scale of 0 can be dropped only when there
  // is a precision, because number alone would also accept fractions.
  const std::string p = Trim(precision);
  const std::string s = Trim(scale);
  if (p.empty()) return s.empty() ? "number" : "number(*," + s + ")";
  if (s.empty() || s == "0") return "number(" + p + ")";
  return "number(" + p + "," + s + ")";
}

TStringList TOracleDBDictionary::GetSchemas() {
  TStringList schemas;
  ForEachRow(Connection(), SchemasSql(), [&](TUniQuery& q) { schemas.push_back(q.Fields(0).AsString()); });
  return schemas;
}

// Any standard exception from the query becomes an empty text, so callers must treat empty as
// "unknown" and not as a schema name.
std::string TOracleDBDictionary::GetCurrentSchema() {
  try {
    std::string schema;
    ForEachRow(Connection(), CurrentSchemaSql(), [&](TUniQuery& q) {
      if (schema.empty()) schema = Trim(q.Fields(0).AsString());
    });
    return schema;
  } catch (const std::exception&) {
    return "";
  }
}

TNameValueStrings TOracleDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TNameValueStrings types;
  ForEachRow(Connection(), FieldTypesSql(schema, table), [&](TUniQuery& q) {
    types.SetValues(q.FieldByName("COLUMN_NAME").AsString(), q.FieldByName("DATA_TYPE").AsString());
  });
  return types;
}

std::unique_ptr<TTableInfo> TOracleDBDictionary::GetTableInfo(const std::string& schema,
                                                              const std::string& table) {
  TLog::Global().Info("Reading the structure of the table " + schema + "." + table);
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->TableName = table;

  ForEachRow(Connection(), ColumnsSql(schema, table), [&](TUniQuery& q) {
    std::string name = q.FieldByName("COLUMN_NAME").AsString();
    std::string t = LowerCase(q.FieldByName("DATA_TYPE").AsString());
    std::string type;
    if (t == "number")
      type = NumberTypeText(q.FieldByName("DATA_PRECISION").RawText(), q.FieldByName("DATA_SCALE").RawText());
    else if (t.find("char") != std::string::npos)
      type = t + "(" + q.FieldByName("CHAR_LENGTH").RawText() + ")";
    else if (t == "raw")  // RAW needs its length
      type = "raw(" + q.FieldByName("DATA_LENGTH").RawText() + ")";
    else
      type = t;
    info->FieldNames.push_back(name);
    info->FieldTypes.SetValues(name, type);
    info->NotNulls.SetValues(name, q.FieldByName("NULLABLE").AsString() == "N" ? "-1" : "0");
    info->Defaults.SetValues(name, q.FieldByName("DATA_DEFAULT").AsString());
    info->Kinds.SetValues(name, "No");
  });

  ForEachRow(Connection(), IndexesSql(schema, table), [&](TUniQuery& q) {
    std::string index = q.FieldByName("INDEX_NAME").AsString();
    std::string column = q.FieldByName("COLUMN_NAME").AsString();
    std::string cols = info->Indexes.Values(index);
    info->Indexes.SetValues(index, cols.empty() ? column : cols + "," + column);
    info->Kinds.SetValues(index,
                          q.FieldByName("UNIQUENESS").AsString() == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
  });

  ForEachRow(Connection(), PrimaryKeySql(schema, table),
             [&](TUniQuery& q) { info->PrimaryKeys.SetValues(q.Fields(0).AsString(), "-1"); });
  return info;
}

}  // namespace qm
