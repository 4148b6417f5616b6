/*
 * Creates a destination table from a source's sample rows: the field types are sampled, the helper
 * takes them with the destination's kind name, and the command runs with the creator and that
 * helper.
 */
#include "session/UDestTableCreator.h"

#include "common/UClassRegistry.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "dbwrite/UOracleTableCreator.h"
#include "engine/USourceOptions.h"

namespace qm {

void RegisterTableCreatorClasses() {
  RegisterClass<TTableCreator>();
  RegisterClass<TOracleTableCreator>();
}

TDestTableCreator::TDestTableCreator(TDBObjectFactory* factory)
    : FFactory(factory),
      FCommand(std::make_unique<TCreateTableCommand>()),
      FHelper(std::make_unique<TTableCreateHelper>()) {
  // The creator is looked up by the factory's kind name, and it and the command are handed objects
  // of the factory, which therefore must not be null and has to outlive them.
  FCreator = TClassRegistry::CreateAs<TTableCreator>(DBRoleClassName(FFactory->KindName(), "TableCreator"),
                                                     "TTableCreator");
  FCreator->SetScriptRunner(&FFactory->ScriptRunner());
  FCommand->SetDictionary(&FFactory->Dictionary());
}

TDestTableCreator::~TDestTableCreator() = default;

TStringList TDestTableCreator::SampledFieldTypeNames(TSourceOptions& source) {
  if (source.SourceColumnNames.empty()) source.ReadStructure();
  TTableStruct sampled;
  sampled.SetMappedFields(source.SelectedNames());
  sampled.ReadSourceSampleForFieldTypes(source.SelectedSampleRows());
  return sampled.FieldTypeNames();
}

bool TDestTableCreator::Execute(TSourceOptions& source) {
  // Sampling comes first because it may read the source's structure, and the selected names are
  // asked for afterwards.
  TStringList types = SampledFieldTypeNames(source);
  FHelper->TableName = source.TableName;
  FHelper->FieldNames = source.SelectedNames();
  FHelper->SetSourceFieldTypes(types, FFactory->KindName());
  return FCommand->Execute(*FCreator, *FHelper, source.TableName);
}

}  // namespace qm
