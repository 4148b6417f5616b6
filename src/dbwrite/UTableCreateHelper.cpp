/*
 * Maps the field types sampled from a query source to column types of the destination kind and
 * logs the list before and after. The result replaces the earlier list, so calling it again does
 * not accumulate entries.
 */
#include "dbwrite/UTableCreateHelper.h"

#include "common/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "dbwrite/UFieldTypeColumnMap.h"

namespace qm {

void TTableCreateHelper::SetSourceFieldTypes(const TStringList& fieldTypeNames, const std::string& kindName) {
  TLogger& log = TLog::Global();
  log.Debug("Source DB Type: Query");
  log.Debug(JoinStrings(fieldTypeNames, CRLF));
  log.Debug("Dest DB Type: " + kindName);
  TFieldTypeColumnMap map;
  FFieldTypeList.clear();
  for (const auto& line : fieldTypeNames) {
    // The line is cut at the first "="; a line without one is a field name with an empty type
    // name, which still goes through the map.
    size_t eq = line.find('=');
    std::string field = eq == std::string::npos ? line : line.substr(0, eq);
    std::string typeName = eq == std::string::npos ? "" : line.substr(eq + 1);
    FFieldTypeList.push_back(field + "=" +
                             map.ColumnTypeOfKey(kindName, TFieldTypeColumnMap::FieldTypeKey(typeName)));
  }
  log.Debug(JoinStrings(FFieldTypeList, CRLF));
  // The kind's hook after the mapping (Oracle does nothing).
  if (!kindName.empty() && TClassRegistry::IsRegistered(DBRoleClassName(kindName, "DBHelper")))
    CreateDBHelper(kindName)->TableCreated(nullptr, "", TableName);
}

}  // namespace qm
