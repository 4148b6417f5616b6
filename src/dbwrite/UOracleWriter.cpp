/*
 * Chooses how rows reach an Oracle table, refuses BFILE columns and registers the writer class so
 * that it can be made by name.
 */
#include "dbwrite/UOracleWriter.h"

#include "common/UException.h"
#include "db/UTableStruct.h"

namespace qm {

std::string TOracleWriter::ChooseStrategy() {
  const std::string loadType = LowerCase(TableStruct()->LoadType());
  // The load type is compared in lower case; an empty one also goes row by row.
  if (SqlCreator().HasBinaryLobField() || (loadType != "append" && loadType != "replace"))
    return "one_by_one";
  return "batch_operate";
}

void TOracleWriter::CheckBeforeEmpty() {
  if (SqlCreator().HasDBColumnType("BFILE")) throw Exception("BFILE is not supported now.");
}

void RegisterDbWriteClasses() {
  RegisterClass<TOracleWriter>();
}

}  // namespace qm
