// The command behind "New Table": prepares the field list the create-table
// dialog opens with (the helper's mapped types, or the field names with the
// creator's default type; names cleaned and made unique by the creator, as
// create=yes makes them) and shows the dialog. The dialog itself is GUI;
// the command owns it through the TCreateTableDialog interface.
#pragma once

#include <memory>
#include <string>

#include "common/UTextUtils.h"

namespace qm {

class TDBDictionary;
class TTableCreator;
class TTableCreateHelper;

// The create-table dialog as the command sees it.
class TCreateTableDialog {
 public:
  virtual ~TCreateTableDialog() = default;
  virtual void Setup(TDBDictionary* dictionary, TTableCreator* creator, const std::string& tableName) = 0;
  // field name = column type, in column order.
  virtual void SetFieldList(const TStringList& fields) = 0;
  // Modal; true when a table was created.
  virtual bool ShowModal() = 0;
  virtual std::string CreatedTableName() const = 0;
  // The schema the table was created in; empty when the dialog has no schema choice.
  virtual std::string CreatedSchemaName() const { return ""; }
};

class TCreateTableCommand {
 public:
  TCreateTableCommand();
  ~TCreateTableCommand();

  void SetDialog(std::unique_ptr<TCreateTableDialog> dialog) { FDialog = std::move(dialog); }
  TCreateTableDialog* Dialog() const { return FDialog.get(); }
  void SetDictionary(TDBDictionary* dictionary) { FDictionary = dictionary; }

  // The field list for the dialog: the helper's field type list when it has one; otherwise
  // its field names, each with the creator's default type. The names are the creator's
  // CleanFieldNames of them ("FIELD" for an empty name, "_" + n from 2 for a repeated one).
  static TStringList FieldList(const TTableCreateHelper& helper, TTableCreator& creator);

  // Opens the dialog for the proposed table; true when a table was created. Raises when no
  // dialog was given.
  bool Execute(TTableCreator& creator, const TTableCreateHelper& helper, const std::string& tableName);
  // The created table's name, after Execute.
  const std::string& CreatedTableName() const { return FCreatedTableName; }

 private:
  std::unique_ptr<TCreateTableDialog> FDialog;
  TDBDictionary* FDictionary = nullptr;
  std::string FCreatedTableName;
};

}  // namespace qm
