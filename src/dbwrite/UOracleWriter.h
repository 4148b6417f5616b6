// The database writer for Oracle destinations, made by name for the kind
// ("UOracleWriter.TOracleWriter"): array batches for Append and Replace unless
// a binary LOB field is mapped, and no BFILE columns.
#pragma once

#include "dbwrite/UUniDBWriter.h"

namespace qm {

class TOracleWriter : public TUniDBWriter {
 protected:
  // "one_by_one" with a binary LOB field or a load type other than Append and Replace.
  std::string ChooseStrategy() override;
  // Raises "BFILE is not supported now." when a column's database type is BFILE.
  void CheckBeforeEmpty() override;
};

// Registers the classes of the database-writing subsystem made by name.
void RegisterDbWriteClasses();

}  // namespace qm
