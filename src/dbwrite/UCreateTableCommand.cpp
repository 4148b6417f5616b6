/*
 * Builds the "name=type" lines a create-table dialog starts from, then runs that dialog modally
 * and keeps the name of the table it made. FieldList is static and touches no object state;
 * Execute hands its result to the dialog after Setup and before ShowModal.
 */
#include "dbwrite/UCreateTableCommand.h"

#include "common/UException.h"
#include "dbwrite/UTableCreateHelper.h"
#include "dbwrite/UTableCreator.h"

namespace qm {

TCreateTableCommand::TCreateTableCommand() = default;
TCreateTableCommand::~TCreateTableCommand() = default;

TStringList TCreateTableCommand::FieldList(const TTableCreateHelper& helper, TTableCreator& creator) {
  if (!helper.FieldTypeList().empty()) return helper.FieldTypeList();
  TStringList names;
  TStringList out;
  const std::string type = creator.DefaultType();
  for (size_t i = 0; i < helper.FieldNames.size(); ++i) {
    std::string name = helper.FieldNames[i];
    if (name.empty()) name = "Field_" + IntToStr(static_cast<int64_t>(i));
    auto taken = [&](const std::string& n) {
      for (const auto& x : names)
        if (SameText(x, n)) return true;
      return false;
    };
    // The comparison ignores case, so "Id", "ID", "id" become "Id", "ID_2", "id_3". Each candidate
    // is tested too, because an earlier field may already bear the suffixed name.
    if (taken(name)) {
      int n = 2;
      while (taken(name + "_" + IntToStr(n))) ++n;
      name += "_" + IntToStr(n);
    }
    names.push_back(name);
    out.push_back(name + "=" + type);
  }
  return out;
}

bool TCreateTableCommand::Execute(TTableCreator& creator, const TTableCreateHelper& helper,
                                  const std::string& tableName) {
  if (!FDialog) throw Exception("Cannot create a table here: there is no create-table dialog.");
  // Cleared before the dialog opens, so a cancelled run does not leave the name of an earlier
  // table behind.
  FCreatedTableName.clear();
  FDialog->Setup(FDictionary, &creator, tableName);
  FDialog->SetFieldList(FieldList(helper, creator));
  bool created = FDialog->ShowModal();
  if (created) FCreatedTableName = FDialog->CreatedTableName();
  return created;
}

}  // namespace qm
