// The database writer base: holds the item's destination structure (not
// owned) and owns the SQL creator that turns it into statement texts.
// Fields from 0 in mapping order.
#pragma once

#include <memory>

#include "db/USqlCreator.h"
#include "dbwrite/UDataWriter.h"

namespace qm {

class TTableStruct;

class TDBWriter : public TDataWriter {
 public:
  TDBWriter();
  ~TDBWriter() override;

  // Keeps the structure (a TDBTableStruct for a table destination) and gives it to the SQL creator.
  virtual void SetTableStruct(TTableStruct* tableStruct);
  TTableStruct* TableStruct() const { return FTableStruct; }
  TSqlCreator& SqlCreator() { return *FSqlCreator; }

  // The structure's mapped destination field names.
  TStringList DestFieldNames() const override;

 protected:
  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TSqlCreator> FSqlCreator;
};

}  // namespace qm
