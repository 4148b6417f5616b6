/*
 * Hands one destination structure to both the writer and its SQL creator, so that field names and
 * statements describe the same table.
 */
#include "dbwrite/UDBWriter.h"

#include "db/UTableStruct.h"

namespace qm {

TDBWriter::TDBWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

void TDBWriter::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  FSqlCreator->SetTableStruct(tableStruct);
}

TStringList TDBWriter::DestFieldNames() const {
  return FTableStruct ? FTableStruct->MappedFields() : TStringList();
}

}  // namespace qm
