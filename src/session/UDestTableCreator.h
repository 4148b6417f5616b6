// "New Table" of the destination page: made with the destination's object
// factory (not owned), it owns the create-table command, the helper and the
// kind's table creator (made by name, role "TableCreator"), samples the
// source's field types and runs the command with the proposed table name.
#pragma once

#include <memory>
#include <string>

#include "common/UTextUtils.h"
#include "dbwrite/UCreateTableCommand.h"
#include "dbwrite/UTableCreateHelper.h"
#include "dbwrite/UTableCreator.h"

namespace qm {

class TDBObjectFactory;
class TSourceOptions;

class TDestTableCreator {
 public:
  explicit TDestTableCreator(TDBObjectFactory* factory);
  ~TDestTableCreator();

  // The source's field types ("field=ftString") from its sample rows, for the selected columns.
  static TStringList SampledFieldTypeNames(TSourceOptions& source);

  // Samples the source, maps its types and opens the dialog; true when a table was created.
  bool Execute(TSourceOptions& source);

  TCreateTableCommand& Command() { return *FCommand; }
  TTableCreateHelper& Helper() { return *FHelper; }
  TTableCreator& Creator() { return *FCreator; }

 private:
  TDBObjectFactory* FFactory;
  std::unique_ptr<TCreateTableCommand> FCommand;
  std::unique_ptr<TTableCreateHelper> FHelper;
  std::unique_ptr<TTableCreator> FCreator;
};

// Registers the table creators made by name ("UOracleTableCreator.TOracleTableCreator"...).
void RegisterTableCreatorClasses();

}  // namespace qm
