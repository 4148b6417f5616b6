/*
 * Reads what the catalog can tell about tables and builds the simple statements on them, for one
 * database connection that the caller owns. SetConnection must come first: it picks the helper
 * whose quoting rules the statement texts go through, and without it those texts raise. The
 * catalog loaders are empty here and meant for a subclass per database kind, so the table
 * description and the unique-index lookup only run them and reshape what they filled in.
 */
#include "db/UDBDictionary.h"

#include "common/ULog.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "db/access/UUniQuery.h"

namespace qm {

TDBDictionary::TDBDictionary() = default;
TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TUniConnection* connection) {
  FConnection = connection;
  // The old helper goes before the new one is made, so a failure in between can not leave the
  // quoting rules of another database kind in use. A null connection ends with no helper, and
  // Helper() then raises.
  FHelper.reset();
  if (connection) FHelper = CreateDBHelper(DBKindName(connection->ProviderName()));
}

TDBHelper& TDBDictionary::Helper() {
  if (!FHelper) throw Exception("The database catalog cannot be read: not connected");
  return *FHelper;
}

std::string TDBDictionary::ConnectionName() const {
  if (!FConnection) return "";
  std::string kind = DBKindName(FConnection->ProviderName());
  // The option object is made just for its naming rule and dropped again; the parts of the name
  // come from the connection's own properties.
  std::unique_ptr<TDBLogonOption> option =
      TClassRegistry::CreateAs<TDBLogonOption>(DBRoleClassName(kind, "DBLogonOption"));
  return option->ConnectionName(*FConnection);
}

std::string TDBDictionary::CatalogName(const std::string& name) {
  std::string s = Trim(name);
  // A lone quote is too short to count as quoted and stays. "a""b" with its outer quotes has 6
  // characters, so end is 5 and the 4 characters after the first quote become a"b. A missing
  // closing quote is tolerated: end is then the full length.
  if (s.size() >= 2 && s.front() == '"') {
    size_t end = s.size() - (s.back() == '"' ? 1 : 0);
    s = ReplaceAll(s.substr(1, end - 1), "\"\"", "\"");
  }
  return s;
}

std::string TDBDictionary::QualifiedName(const std::string& schema, const std::string& table) {
  return Helper().QualifiedName(schema, table);
}

std::string TDBDictionary::SelectAllText(const std::string& schema, const std::string& table) {
  return "select * from " + QualifiedName(schema, table);
}

std::string TDBDictionary::RowCountText(const std::string& schema, const std::string& table) {
  return "select count(1) from " + QualifiedName(schema, table);
}

std::string TDBDictionary::DropTableText(const std::string& schema, const std::string& table) {
  return "drop table " + QualifiedName(schema, table);
}

TStringList TDBDictionary::GetFieldNames(const std::string& schema, const std::string& table) {
  TStringList names;
  try {
    // The condition is false for every row, so the server sends no data but still describes the
    // columns. The text is built inside the try, so a dictionary without a connection also gives
    // an empty list.
    std::string text = SelectAllText(schema, table) + " where 1=0";
    TLog::Global().Info("Reading the field names with: " + text);
    TUniQuery q(FConnection);
    q.Options().QueryRecCount = false;
    q.SetUniDirectional(true);
    q.SetFetchRows(1);
    q.SetSQL(text);
    q.Open();
    for (int i = 0; i < q.FieldCount(); ++i) names.push_back(q.Fields(i).Name());
  } catch (const std::exception&) {
    names.clear();  // a table that cannot be read has no field names
  }
  return names;
}

bool TDBDictionary::CanCount(const std::string& text) {
  return Helper().CanCountQuery(text);
}

bool TDBDictionary::IsServerDatabase() const {
  if (!FConnection) return true;
  std::string p = LowerCase(FConnection->ProviderName());
  return p != "access" && p != "sqlite" && p != "dbf";
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  auto info = std::make_unique<TTableInfo>();
  info->Schema = schema;
  info->TableName = table;
  // The loaders get nothing but the info object, so its schema and table name must be set before
  // they run.
  LoadColumns(*info);
  LoadIndexes(*info);
  LoadPrimaryKey(*info);
  return info;
}

TStringList TDBDictionary::GetUniqueIndexColumns(const std::string& schema, const std::string& table) {
  TTableInfo info;
  info.Schema = schema;
  info.TableName = table;
  LoadIndexes(info);
  TStringList columns;
  for (const std::string& line : info.Indexes.Text()) {
    size_t eq = line.find('=');
    std::string index = line.substr(0, eq), cols = line.substr(eq + 1);
    // An index over "A,B" is unique only as a pair, so a comma in the column list rules it out.
    if (info.Kinds.Values(index) == "UNIQUE" && cols.find(',') == std::string::npos) columns.push_back(cols);
  }
  return columns;
}

}  // namespace qm
