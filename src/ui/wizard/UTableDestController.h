// The target page: the schema part (TDestSchemaController) and the table part
// (TDestTableController: table, load type and update key, database table or
// SQL file) under TTableDestController, held by the 1-item destination set
// controller. The lists come from the catalog of the logged-on destination;
// without a connection they stay empty. The catalog is read on the wizard's
// worker while the window stays live, and the lists are filled afterwards on
// the GUI thread (directly, without a worker).
#pragma once

#include <memory>
#include <string>

#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/UPartUIPackages.h"

namespace qm {
class TCreateTableDialog;
class TDBDictionary;
class TDestSchemaOptions;
class TDestTableOptions;
class TTableDestOptions;
}  // namespace qm

namespace qm::ui {

class TWorker;

// The catalog of the destination connection, or null while it is not connected.
TDBDictionary* DestCatalog();

class TDestSchemaView : public TDataConvertView {
 public:
  TDestSchemaView(TDestSchemaUIPackage& package, TWorker* worker);
  // The entry equal to name (case ignored); the first entry when name is given but absent.
  void SelectSchema(const std::string& name);
  std::string Schema() const { return FPackage.cbbDestSchema->currentText().toStdString(); }
  void FillSchemas();

 private:
  TDestSchemaUIPackage& FPackage;
  TWorker* FWorker;
};

class TDestTableView : public TDataConvertView {
 public:
  TDestTableView(TDestTableUIPackage& package, TWorker* worker);
  // Makes the schema current when it differs, reloads the list and re-chooses the table.
  void SetSchema(const std::string& schema);
  const std::string& CurrentSchema() const { return FSchema; }
  void RefreshTableList();
  void SetTable(const std::string& table);
  void RefreshUpdateKeys();
  void SetLoadType(const std::string& loadType);
  void SetUpdateKey(const std::string& key);
  void SetSaveTo(const std::string& saveTo);
  void SetSqlFile(const std::string& path);
  void SetEncoding(const std::string& encoding);
  bool Validate() override;
  // Shows or hides the key controls and enables the SQL file controls for the current choices.
  void UpdateDependentControls();

  // Set by the table controller: "New Table" (true when a table was created; its name in the out value).
  std::function<bool(std::string& created)> OnNewTable;

  TDestTableUIPackage& Package() const { return FPackage; }

 private:
  TDestTableUIPackage& FPackage;
  TWorker* FWorker;
  std::string FSchema;
};

class TDestSchemaController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI(TUIPackage* package) override;
  void SaveSessionOptions() override;
  void LoadSessionOptions() override;
  TDestSchemaOptions* SchemaOptions() const { return FSchema; }
  TDestSchemaView& SchemaView() const { return *FView; }
  // The worker the catalog is read on (not owned; before InitUI).
  void SetWorker(TWorker* worker) { FWorker = worker; }

 private:
  TWorker* FWorker = nullptr;
  TDestSchemaOptions* FSchema = nullptr;
  TDestSchemaView* FView = nullptr;
};

class TDestTableController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI(TUIPackage* package) override;
  void SaveSessionOptions() override;
  void LoadSessionOptions() override;
  void SetSourceOptions(TSourceOptions* source) { FSource = source; }
  // Selects the table named as the source proposes (case ignored); raises the change when one is chosen.
  void SourceChanged();
  TDestTableView& TableView() const { return *FView; }
  // The schema the table list shows (the schema part's choice).
  std::function<std::string()> SchemaOfPage;
  // Switches the page to a schema (a table created in another one is shown there).
  std::function<void(const std::string&)> SelectSchemaOfPage;

  // Makes the create-table dialog of "New Table" (set by the desktop program; without
  // it the button stays hidden).
  static std::function<std::unique_ptr<TCreateTableDialog>()> NewCreateTableDialog;
  // The worker the catalog is read on (not owned; before InitUI).
  void SetWorker(TWorker* worker) { FWorker = worker; }

 private:
  bool NewTable(std::string& created);

  TWorker* FWorker = nullptr;
  TDestTableOptions* FTable = nullptr;
  TSourceOptions* FSource = nullptr;
  TDestTableView* FView = nullptr;
};

class TTableDestController : public TDestController {
 public:
  TTableDestController();
  ~TTableDestController() override;
  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void SetSourceOptions(TSourceOptions* source) override;
  void SourceChanged() override;
  void ShowDestData() override;
  bool HasDestView() const override;
  TDestSchemaController& Schema() const { return *FSchema; }
  TDestTableController& Table() const { return *FTable; }
  // The worker the page's catalog reads run on (not owned; before the page is built).
  void SetWorker(TWorker* worker);

 private:
  TTableDestOptions* FOptions = nullptr;
  std::unique_ptr<TDestSchemaController> FSchema;
  std::unique_ptr<TDestTableController> FTable;
};

// The destination set of a 1 To 1 and N To 1 session: one destination controller.
class T1ItemDestSetController : public TDestSetController {
 public:
  T1ItemDestSetController();
  ~T1ItemDestSetController() override;
  void SetOptions(TDataConvertModel* model) override;
  void SetSourceSetOptions(TSourceSetOptions* sourceSet) override;
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  void ShowDestData() override;
  bool HasDestView() const override { return FDest->HasDestView(); }
  TDestController& DestController() const { return *FDest; }
  // Hands the worker to a table destination (after SetOptions, before the page is built).
  void SetWorker(TWorker* worker);

 private:
  std::unique_ptr<TDestController> FDest;
};

}  // namespace qm::ui
