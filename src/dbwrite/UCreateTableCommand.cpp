/*
 * Builds the "name=type" lines a create-table dialog starts from, then shows the dialog and keeps
 * the name of the table it made. Execute hands the dialog its dictionary, creator and proposed
 * name before the field list.
 */
#include "dbwrite/UCreateTableCommand.h"

#include "common/UException.h"
#include "dbwrite/UTableCreateHelper.h"
#include "dbwrite/UTableCreator.h"

namespace qm {

TCreateTableCommand::TCreateTableCommand() = default;
TCreateTableCommand::~TCreateTableCommand() = default;

TStringList TCreateTableCommand::FieldList(const TTableCreateHelper& helper, TTableCreator& creator) {
  // The dialog opens with the names a table made from the sheet gets: the creator's
  // cleaned, unique field names (as the command line's create=yes makes them).
  TStringList names, types;
  if (!helper.FieldTypeList().empty()) {
    // Cuts at the first "=", so a type may itself hold one. A line without "=" becomes a name with
    // an empty type.
    for (const std::string& line : helper.FieldTypeList()) {
      const size_t eq = line.find('=');
      names.push_back(line.substr(0, eq));
      types.push_back(eq == std::string::npos ? "" : line.substr(eq + 1));
    }
  } else {
    names = helper.FieldNames;
    types.assign(names.size(), creator.DefaultType());
  }
  // Types are matched to names by position below, so the cleaned list must keep the count and
  // order.
  names = creator.CleanFieldNames(names);
  TStringList out;
  for (size_t i = 0; i < names.size(); ++i) out.push_back(names[i] + "=" + types[i]);
  return out;
}

bool TCreateTableCommand::Execute(TTableCreator& creator, const TTableCreateHelper& helper,
                                  const std::string& tableName) {
  if (!FDialog) throw Exception("Cannot create a table here: there is no create-table dialog.");
  // Cleared first, so a cancelled dialog leaves no name from an earlier run.
  FCreatedTableName.clear();
  FDialog->Setup(FDictionary, &creator, tableName);
  FDialog->SetFieldList(FieldList(helper, creator));
  bool created = FDialog->ShowModal();
  if (created) FCreatedTableName = FDialog->CreatedTableName();
  return created;
}

}  // namespace qm
