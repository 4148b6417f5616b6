/*
 * Fills table descriptions from the data-access component's metadata lists. Each method names a
 * list, sets its restrictions, opens it and copies the rows into the TTableInfo or a name list.
 * Column and index loading write into the same Kinds map, keyed by column name and by index name.
 */
#include "db/UUniDBDictionary.h"

#include "db/access/UUniMetaData.h"

namespace qm {

void TUniDBDictionary::LoadColumns(TTableInfo& info) {
  TUniMetaData md(Connection());
  md.SetMetaDataKind("Columns");
  md.Restrictions().SetValues("TABLE_SCHEMA", CatalogName(info.Schema));
  md.Restrictions().SetValues("TABLE_NAME", CatalogName(info.TableName));
  md.Open();
  for (; !md.Eof(); md.Next()) {
    std::string name = md.FieldByName("COLUMN_NAME").AsString();
    info.FieldNames.push_back(name);
    info.FieldTypes.SetValues(name, md.FieldByName("DATA_TYPE").AsString());
    // The flag is turned round: NULLABLE "0" is stored as not-null "-1", and any other text as
    // "0".
    info.NotNulls.SetValues(name, md.FieldByName("NULLABLE").RawText() == "0" ? "-1" : "0");
    info.Defaults.SetValues(name, md.FieldByName("DEFAULT_VALUE").AsString());
    info.Kinds.SetValues(name, "No");
  }
}

void TUniDBDictionary::LoadIndexes(TTableInfo& info) {
  TUniMetaData md(Connection());
  md.SetMetaDataKind("Indexes");
  md.Restrictions().SetValues("TABLE_SCHEMA", CatalogName(info.Schema));
  md.Restrictions().SetValues("TABLE_NAME", CatalogName(info.TableName));
  md.Open();
  TStringList indexes;
  for (; !md.Eof(); md.Next()) {
    std::string index = md.FieldByName("INDEX_NAME").AsString();
    std::string unique = Trim(md.FieldByName("UNIQUE").RawText());
    bool isUnique = SameText(unique, "True") || unique == "1" || unique == "-1";
    info.Kinds.SetValues(index, isUnique ? "UNIQUE" : "NON_UNIQUE");
    indexes.push_back(index);
  }
  // The second list is opened on the same object, with the schema and table restrictions set
  // above.
  md.SetMetaDataKind("IndexColumns");
  md.Open();
  for (; !md.Eof(); md.Next()) {
    std::string index = md.FieldByName("INDEX_NAME").AsString();
    std::string column = md.FieldByName("COLUMN_NAME").AsString();
    // Rows of one index are joined in the order they arrive: "A", then "B", gives "A,B".
    std::string cols = info.Indexes.Values(index);
    info.Indexes.SetValues(index, cols.empty() ? column : cols + "," + column);
  }
}

TStringList TUniDBDictionary::GetTablesByType(const std::string& schema, const std::string& tableType) {
  TStringList names;
  try {
    TUniMetaData md(Connection());
    md.SetMetaDataKind("Tables");
    md.Restrictions().SetValues("TABLE_CATALOG", Connection() ? Connection()->Database() : "");
    md.Restrictions().SetValues("TABLE_SCHEMA", CatalogName(schema));
    md.Restrictions().SetValues("TABLE_TYPE", tableType);
    md.Open();
    for (; !md.Eof(); md.Next()) names.push_back(md.FieldByName("TABLE_NAME").AsString());
  } catch (const std::exception& e) {
    // Only the message is carried over, so callers see one exception type whatever was thrown
    // below.
    throw Exception(e.what());
  }
  return names;
}

}  // namespace qm
