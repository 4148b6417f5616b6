/*
 * Fills a destination structure from the live database in two passes: the dictionary gives each
 * column's database type text, then an empty query on the same table gives the names and field
 * types. SetFactory must come before FillStruct, because both passes go through the factory's
 * dictionary.
 */
#include "dbwrite/UDBTableStruct.h"

#include "common/UException.h"
#include "common/ULog.h"
#include "common/ULogger.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/access/UUniQuery.h"

namespace qm {

void TDBTableStruct::SetFactory(TDBObjectFactory* factory) {
  FFactory = factory;
  if (factory) SetKindName(factory->KindName());
}

void TDBTableStruct::FillStruct() {
  if (!FFactory) throw Exception("Cannot read the table's columns: no database is connected");
  TLogger& log = TLog::Global();
  log.Info("Reading the destination table's columns; database kind: " + FFactory->KindName());
  TDBDictionary& dictionary = FFactory->Dictionary();

  ColumnTypes().Clear();
  const TNameValueStrings types = dictionary.GetDBFieldTypes(Schema(), Table());
  // Only the first "=" splits the line, so a type text may itself contain one. A line without "="
  // becomes a column name with an empty type.
  for (const std::string& line : types.Text()) {
    const size_t eq = line.find('=');
    ColumnTypes().SetValue(line.substr(0, eq), eq == std::string::npos ? std::string() : line.substr(eq + 1));
  }
  log.Info("Column types read for " + Schema() + "." + Table());

  // The condition is never true, so the result describes the columns without carrying rows,
  // whatever the table's size.
  const std::string text = dictionary.SelectAllText(Schema(), Table()) + " where 1=0";
  TUniQuery query(dictionary.Connection());
  query.Options().QueryRecCount = false;
  query.SetUniDirectional(true);
  query.SetFetchRows(1);
  query.SetSQL(text);
  query.Open();
  TStringList names;
  ClearFieldTypes();
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TUniField field = query.Fields(i);
    names.push_back(field.Name());
    SetFieldType(field.Name(), field.DataType());
  }
  query.Close();
  SetFieldNames(names);
  SetMappedFields(names);
  log.Info("Column names and types read with: " + text);
}

}  // namespace qm
