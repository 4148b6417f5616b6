// The create-table dialog as the engine's create-table command sees it: fills
// TCreateTableDlg from the table creator (type list, features, field types),
// the catalog (schemas) and the proposed columns; checks the input in order,
// one message and the offending control focused; shows the statements; and
// creates the table on the main window's worker, so the window stays live
// during the round trip. The dialog, the Sql Message window and the state
// are owned here; the creator and the catalog are not.
// Rows and grid columns count from 0; messages name rows from 1.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "common/UTextUtils.h"
#include "db/UDBDictionary.h"
#include "dbwrite/UCreateTableCommand.h"
#include "ui/main/UCreateTableDlg.h"

class QWidget;

namespace qm {
class TTableCreator;
}

namespace qm::ui {

class TWorker;

// head (the first maxLength - suffixWidth characters) + "_" + n in at least three digits;
// n counts on from a "_<integer>" remainder after the head, else 1.
std::string MakeUniqueName(const std::string& name, size_t maxLength, size_t suffixWidth = 4);

class TCreateTableDlgAdapter : public TCreateTableDialog {
 public:
  explicit TCreateTableDlgAdapter(QWidget* parent = nullptr);
  ~TCreateTableDlgAdapter() override;

  // --- what the command calls
  void Setup(TDBDictionary* dictionary, TTableCreator* creator, const std::string& tableName) override;
  void SetFieldList(const TStringList& fields) override;
  bool ShowModal() override;
  std::string CreatedTableName() const override { return FCreatedTableName; }
  std::string CreatedSchemaName() const override { return FCreatedSchemaName; }

  // --- the dialog's operations
  void SetViewOnly(bool viewOnly);
  void SetTableCreator(TTableCreator* creator);
  // Shows the schema controls for a server database; the schemas load on the worker
  // (LoadSchemas), the catalog's current schema shown meanwhile.
  void SetCatalog(TDBDictionary* dictionary);
  void LoadSchemas();
  void SetTableName(const std::string& name);
  void FillColumns(const TStringList& fields);
  void LoadTableInfo(const TTableInfo& info);
  bool CheckInput();
  TTableInfo BuildTableInfo() const;
  void ShowSql();
  // "OK": view-only closes; otherwise checks, then creates on the worker.
  void Ok();
  bool Created() const { return FCreated; }

  TCreateTableDlg& Dialog() { return *FDialog; }
  TSqlMessageForm& MessageForm() { return *FMessageForm; }
  // The worker database work runs on: the nearest ancestor window's, else the adapter's own.
  TWorker& Worker();

 private:
  std::string UniqueFieldName(const std::string& name, TStringList& used) const;
  void CreateTable();
  bool Fail(const std::string& message);

  QPointer<TCreateTableDlg> FDialog;
  QPointer<TSqlMessageForm> FMessageForm;
  QWidget* FParent;
  TTableCreator* FCreator = nullptr;
  TDBDictionary* FDictionary = nullptr;
  TWorker* FWorker = nullptr;
  std::unique_ptr<TWorker> FOwnWorker;
  std::shared_ptr<bool> FAlive;
  bool FCreated = false;
  std::string FCreatedTableName;
  std::string FShownSchema;  // the schema of a loaded table description
  std::string FCreatedSchemaName;
};

}  // namespace qm::ui
