// The dictionary that reads the catalog through the data-access component's
// catalog lists ("Tables", "Columns", "Indexes", "IndexColumns").
#pragma once

#include "db/UDBDictionary.h"

namespace qm {

class TUniDBDictionary : public TDBDictionary {
 public:
  void LoadColumns(TTableInfo& info) override;
  void LoadIndexes(TTableInfo& info) override;
  // TABLE_NAME of the "Tables" list for the schema and type; an error is raised again with its message only.
  TStringList GetTablesByType(const std::string& schema, const std::string& tableType) override;
};

}  // namespace qm
