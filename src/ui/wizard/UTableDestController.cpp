#include "ui/wizard/UTableDestController.h"

#include <QApplication>

#include "common/UException.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "dbwrite/UCreateTableCommand.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UDestSetOptions.h"
#include "session/UDestTableCreator.h"
#include "session/USourceSetOptions.h"
#include "session/UTableDestOptions.h"
#include "ui/common/UFileViewer.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/common/UWorker.h"
#include "ui/wizard/UWaitCursor.h"

namespace qm::ui {

namespace {

void SelectText(QComboBox* combo, const std::string& text) {
  int i = combo->findText(Q(text), Qt::MatchFixedString);
  if (i >= 0)
    combo->setCurrentIndex(i);
  else if (combo->isEditable())
    combo->setEditText(Q(text));
  else
    combo->setCurrentIndex(-1);
}

// Runs a catalog read on the worker and keeps the GUI thread's events flowing until it
// ended, so that a slow or stopped server never freezes the wizard; on the calling
// thread without a worker. read touches no widget.
void ReadCatalog(TWorker* worker, const char* title, const std::function<void()>& read) {
  if (!worker) {
    read();
    return;
  }
  // The worker may be finishing a job of the main window (the object tree); the read waits for it.
  if (worker->Busy() && !worker->WaitIdle(60000))
    throw Exception(std::string("The catalog can not be read while \"") + worker->Title() + "\" is running.");
  worker->RunAndWait(title, [&read](TJobContext&) { read(); });
}

}  // namespace

TDBDictionary* DestCatalog() {
  TDBObjectFactory* factory = DestDBObjectFactory();
  if (!factory) return nullptr;
  TDBDictionary& dictionary = factory->Dictionary();
  if (!dictionary.Connection() || !dictionary.Connection()->Connected()) return nullptr;
  return &dictionary;
}

// ------------------------------------------------------------ schema

TDestSchemaView::TDestSchemaView(TDestSchemaUIPackage& package, TWorker* worker)
    : FPackage(package), FWorker(worker) {
  Listen(FPackage.cbbDestSchema, &QComboBox::currentIndexChanged, "OnChange", [this] { RaiseChange(); });
  FillSchemas();
}

void TDestSchemaView::FillSchemas() {
  TStringList schemas;
  std::string current;
  if (TDBDictionary* catalog = DestCatalog()) {
    TWaitCursor wait;
    ReadCatalog(FWorker, "Reading schemas", [&] {
      schemas = catalog->GetSchemas();
      current = catalog->GetCurrentSchema();
    });
  }
  WithEventsOff([&] {
    FPackage.cbbDestSchema->clear();
    for (const std::string& s : schemas) FPackage.cbbDestSchema->addItem(Q(s));
    if (!schemas.empty()) SelectSchema(current);
  });
}

void TDestSchemaView::SelectSchema(const std::string& name) {
  QComboBox* combo = FPackage.cbbDestSchema;
  int i = combo->findText(Q(name), Qt::MatchFixedString);
  if (i >= 0)
    combo->setCurrentIndex(i);
  else if (!name.empty() && combo->count() > 0)
    combo->setCurrentIndex(0);
}

void TDestSchemaController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FSchema = TClassRegistry::CheckedCast<TDestSchemaOptions>(model, "TDataConvertModel");
}

void TDestSchemaController::InitUI(TUIPackage* package) {
  auto view = std::make_unique<TDestSchemaView>(*CastPackage<TDestSchemaUIPackage>(package), FWorker);
  FView = view.get();
  SetView(std::move(view));
}

void TDestSchemaController::SaveSessionOptions() {
  FSchema->DestSchema = FView->Schema();
}

void TDestSchemaController::LoadSessionOptions() {
  const std::string schema = FSchema->DestSchema;
  FView->WithEventsOff([&] { FView->SelectSchema(schema); });
}

// ------------------------------------------------------------ table

TDestTableView::TDestTableView(TDestTableUIPackage& package, TWorker* worker)
    : FPackage(package), FWorker(worker) {
  Listen(FPackage.btnNewTable, &QAbstractButton::clicked, "OnClick", [this] {
    std::string created;
    if (!OnNewTable || !OnNewTable(created)) return;
    RefreshTableList();
    SetTable(created);
    RaiseChange();
  });
  Listen(FPackage.btnRefreshTables, &QAbstractButton::clicked, "OnClick", [this] {
    std::string chosen = S(FPackage.cbbDestTable->currentText());
    WithEventsOff([&] {
      RefreshTableList();
      SetTable(chosen);
    });
  });
  Listen(FPackage.cbbDestTable, &QComboBox::currentIndexChanged, "OnChange", [this] {
    RefreshUpdateKeys();
    RaiseChange();
  });
  Listen(FPackage.cbbLoadType, &QComboBox::currentIndexChanged, "OnChange", [this] {
    UpdateDependentControls();
    RaiseChange();
  });
  Listen(FPackage.cbbUpdateKey, &QComboBox::currentTextChanged, "OnChange", [this] { RaiseChange(); });
  Listen(FPackage.rgSaveTo, &TRadioGroup::itemClicked, "OnClick", [this] {
    UpdateDependentControls();
    RaiseChange();
  });
  // Not switched off during loads in the original page either: plain value changes.
  QObject::connect(FPackage.edtSqlFile, &TFileEdit::fileChanged, FPackage.edtSqlFile,
                   [this] { RaiseChange(); });
  QObject::connect(FPackage.cbbEncoding, &QComboBox::currentIndexChanged, FPackage.cbbEncoding,
                   [this] { RaiseChange(); });
  // Without the create-table dialog the button would do nothing: it shows once a handler is set.
  FPackage.btnNewTable->setVisible(false);
}

void TDestTableView::UpdateDependentControls() {
  std::string loadType = S(FPackage.cbbLoadType->currentText());
  bool keyed = TDestTableOptions::LoadTypeNumber(loadType) >= 2;
  FPackage.lblUpdateKey->setVisible(keyed);
  FPackage.cbbUpdateKey->setVisible(keyed);
  bool sqlFile = SameText(FPackage.rgSaveTo->ItemText(), TDestTableOptions::SaveToSqlFileName);
  FPackage.lblSqlFile->setEnabled(sqlFile);
  FPackage.edtSqlFile->setEnabled(sqlFile);
  FPackage.cbbEncoding->setEnabled(sqlFile);
}

void TDestTableView::SetSchema(const std::string& schema) {
  if (schema == FSchema && FPackage.cbbDestTable->count() > 0) return;
  FSchema = schema;
  std::string chosen = S(FPackage.cbbDestTable->currentText());
  WithEventsOff([&] {
    RefreshTableList();
    SetTable(chosen);
  });
}

void TDestTableView::RefreshTableList() {
  TStringList tables;
  if (TDBDictionary* catalog = DestCatalog()) {
    TWaitCursor wait;
    const std::string schema = FSchema;
    ReadCatalog(FWorker, "Reading tables", [&] { tables = catalog->GetTables(schema); });
  }
  WithEventsOff([&] {
    FPackage.cbbDestTable->clear();
    for (const std::string& t : tables) FPackage.cbbDestTable->addItem(Q(t));
    FPackage.cbbDestTable->setCurrentIndex(-1);
  });
}

void TDestTableView::SetTable(const std::string& table) {
  QComboBox* combo = FPackage.cbbDestTable;
  int i = combo->findText(Q(table), Qt::MatchFixedString);
  if (i < 0 && !table.empty()) {
    // A stored table the list lacks (not connected, or dropped) stays visible as the choice.
    combo->addItem(Q(table));
    i = combo->count() - 1;
  }
  combo->setCurrentIndex(i);
  RefreshUpdateKeys();
}

void TDestTableView::RefreshUpdateKeys() {
  // The unique-index columns first, then the table's other fields.
  TStringList list;
  const std::string table = Trim(S(FPackage.cbbDestTable->currentText()));
  TDBDictionary* catalog = DestCatalog();
  if (!table.empty() && catalog) {
    TWaitCursor wait;
    const std::string schema = FSchema;
    ReadCatalog(FWorker, "Reading update keys", [&] {
      list = catalog->GetUniqueIndexColumns(schema, table);
      for (const std::string& column : catalog->GetFieldNames(schema, table)) {
        bool present = false;
        for (const std::string& k : list) present = present || SameText(k, column);
        if (!present) list.push_back(column);
      }
    });
  }
  QComboBox* keys = FPackage.cbbUpdateKey;
  WithEventsOff([&] {
    keys->clear();
    for (const std::string& k : list) keys->addItem(Q(k));
    keys->setCurrentIndex(-1);
    keys->setEditText(QString());
  });
}

void TDestTableView::SetLoadType(const std::string& loadType) {
  SelectText(FPackage.cbbLoadType, loadType);
  if (FPackage.cbbLoadType->currentIndex() < 0) FPackage.cbbLoadType->setCurrentIndex(0);
  UpdateDependentControls();
}

void TDestTableView::SetUpdateKey(const std::string& key) {
  SelectText(FPackage.cbbUpdateKey, key);
}

void TDestTableView::SetSaveTo(const std::string& saveTo) {
  FPackage.rgSaveTo->SelectText(saveTo);
  UpdateDependentControls();
}

void TDestTableView::SetSqlFile(const std::string& path) {
  FPackage.edtSqlFile->SetFileName(path);
}

void TDestTableView::SetEncoding(const std::string& encoding) {
  int i = FPackage.cbbEncoding->findText(Q(encoding), Qt::MatchFixedString);
  FPackage.cbbEncoding->setCurrentIndex(i >= 0 ? i : 0);
}

bool TDestTableView::Validate() {
  auto fail = [](const char* message, QWidget* focus) {
    Prompts().Info(message);
    if (focus->isVisible() && focus->isEnabled()) focus->setFocus();
    return false;
  };
  if (Trim(S(FPackage.cbbDestTable->currentText())).empty())
    return fail("select table name", FPackage.cbbDestTable);
  std::string loadType = Trim(S(FPackage.cbbLoadType->currentText()));
  if (loadType.empty()) return fail("select load type", FPackage.cbbLoadType);
  if (TDestTableOptions::LoadTypeNumber(loadType) >= 2 &&
      Trim(S(FPackage.cbbUpdateKey->currentText())).empty())
    return fail("select update key", FPackage.cbbUpdateKey);
  if (SameText(FPackage.rgSaveTo->ItemText(), TDestTableOptions::SaveToSqlFileName) &&
      Trim(FPackage.edtSqlFile->FileName()).empty())
    return fail("enter SQL file name", FPackage.edtSqlFile);
  return true;
}

std::function<std::unique_ptr<TCreateTableDialog>()> TDestTableController::NewCreateTableDialog;

bool TDestTableController::NewTable(std::string& created) {
  TDBObjectFactory* factory = DestDBObjectFactory();
  if (!factory || !FSource || !NewCreateTableDialog) return false;
  TDestTableCreator creator(factory);
  // The dialog opens on the page's schema.
  factory->Dictionary().CurrentSchema = FView->CurrentSchema();
  creator.Command().SetDialog(NewCreateTableDialog());
  // Before any table is mapped every column of the sheet is proposed.
  if (FSource->Columns.empty()) FSource->SelectAllColumns();
  if (!creator.Execute(*FSource)) return false;
  created = creator.Command().CreatedTableName();
  std::string schema = creator.Command().Dialog()->CreatedSchemaName();
  if (!schema.empty() && !SameText(schema, FView->CurrentSchema()) && SelectSchemaOfPage)
    SelectSchemaOfPage(schema);
  return !created.empty();
}

void TDestTableController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FTable = TClassRegistry::CheckedCast<TDestTableOptions>(model, "TDataConvertModel");
}

void TDestTableController::InitUI(TUIPackage* package) {
  auto view = std::make_unique<TDestTableView>(*CastPackage<TDestTableUIPackage>(package), FWorker);
  FView = view.get();
  if (NewCreateTableDialog) {
    FView->OnNewTable = [this](std::string& created) { return NewTable(created); };
    FView->Package().btnNewTable->setVisible(true);
  }
  SetView(std::move(view));
}

void TDestTableController::SaveSessionOptions() {
  TDestTableUIPackage& p = FView->Package();
  FTable->Schema = FView->CurrentSchema();
  FTable->DestTable = Trim(S(p.cbbDestTable->currentText()));
  FTable->LoadType = S(p.cbbLoadType->currentText());
  FTable->UpdateKey = Trim(S(p.cbbUpdateKey->currentText()));
  FTable->SaveTo = p.rgSaveTo->ItemText();
  FTable->SaveToSqlFile = p.edtSqlFile->FileName();
  FTable->SqlToSqlEncoding = S(p.cbbEncoding->currentText());
}

void TDestTableController::LoadSessionOptions() {
  const TDestTableOptions stored = *FTable;  // the page's writes must not reach the options midway
  std::string schema = SchemaOfPage ? SchemaOfPage() : stored.Schema;
  FView->WithEventsOff([&] {
    FView->SetSchema(schema);
    FView->SetTable(stored.DestTable);
    FView->SetLoadType(stored.LoadType);
    FView->SetUpdateKey(stored.UpdateKey);
    FView->SetSaveTo(stored.SaveTo);
    FView->SetSqlFile(stored.SaveToSqlFile);
    FView->SetEncoding(stored.SqlToSqlEncoding);
  });
}

void TDestTableController::SourceChanged() {
  if (!FSource) return;
  std::string proposed = FSource->TableName;
  QComboBox* combo = FView->Package().cbbDestTable;
  int i = proposed.empty() ? -1 : combo->findText(Q(proposed), Qt::MatchFixedString);
  if (i < 0) return;
  FView->WithEventsOff([&] {
    combo->setCurrentIndex(i);
    FView->RefreshUpdateKeys();
  });
  ChildChanged(FView);
}

// ------------------------------------------------------------ table destination

TTableDestController::TTableDestController()
    : FSchema(std::make_unique<TDestSchemaController>()), FTable(std::make_unique<TDestTableController>()) {
  AddSubController(FSchema.get());
  AddSubController(FTable.get());
  // A schema change reloads the table list; it goes no further up.
  FSchema->OnChange = [this](TObject*) {
    FTable->TableView().SetSchema(FSchema->SchemaOptions()->DestSchema);
  };
  FTable->SchemaOfPage = [this] { return FSchema->SchemaView().Schema(); };
  FTable->SelectSchemaOfPage = [this](const std::string& schema) {
    TDestSchemaView& view = FSchema->SchemaView();
    view.WithEventsOff([&] { view.SelectSchema(schema); });
    FSchema->SaveSessionOptions();
    FTable->TableView().SetSchema(view.Schema());
  };
}

TTableDestController::~TTableDestController() = default;

void TTableDestController::SetWorker(TWorker* worker) {
  FSchema->SetWorker(worker);
  FTable->SetWorker(worker);
}

void TTableDestController::SetOptions(TDataConvertModel* model) {
  TDestController::SetOptions(model);
  FOptions = TClassRegistry::CheckedCast<TTableDestOptions>(model, "TDataConvertModel");
  FSchema->SetOptions(&FOptions->SchemaOptions);
  FTable->SetOptions(&FOptions->TableOptions);
}

void TTableDestController::InitUIForSubControllers() {
  auto* package = CastPackage<TTableDestUIPackage>(UIPackage());
  FSchema->SetUIPackage(&package->Schema);
  FTable->SetUIPackage(&package->Table);
  FTable->SetSourceOptions(SourceOptions());
  FTable->TableView().SetSchema(FSchema->SchemaView().Schema());
}

void TTableDestController::SetSourceOptions(TSourceOptions* source) {
  TDestController::SetSourceOptions(source);
  FTable->SetSourceOptions(source);
}

void TTableDestController::SourceChanged() {
  FTable->SourceChanged();
}

void TTableDestController::ShowDestData() {
  // A table's rows would open in a query window, which this program does not have yet;
  // the wizard shows "View" only for a SQL file.
  if (FOptions->TableOptions.SavesToSqlFile())
    TFileViewer::View(Q(FOptions->TableOptions.SaveToSqlFile), QApplication::activeWindow());
}

bool TTableDestController::HasDestView() const {
  return FOptions->TableOptions.SavesToSqlFile();
}

// ------------------------------------------------------------ 1-item destination set

T1ItemDestSetController::T1ItemDestSetController() = default;
T1ItemDestSetController::~T1ItemDestSetController() = default;

void T1ItemDestSetController::SetOptions(TDataConvertModel* model) {
  TDestSetController::SetOptions(model);
  TDestSetOptions* set = DestSetOptions();
  if (!FDest)
    FDest = NewSubController<TDestController>(
        "T" + SessionObjectFactory()->GetDestTypeClass(set->DestType(), "DestController"));
  FDest->SetOptions(&set->DestOptions());
}

void T1ItemDestSetController::SetWorker(TWorker* worker) {
  if (auto* table = dynamic_cast<TTableDestController*>(FDest.get())) table->SetWorker(worker);
}

void T1ItemDestSetController::SetSourceSetOptions(TSourceSetOptions* sourceSet) {
  TDestSetController::SetSourceSetOptions(sourceSet);
  if (FDest && sourceSet) FDest->SetSourceOptions(&sourceSet->SourceOptions());
}

void T1ItemDestSetController::InitUIForSubControllers() {
  FDest->SetUIPackage(UIPackage());
}

void T1ItemDestSetController::SourceChanged() {
  FDest->SourceChanged();
}

void T1ItemDestSetController::ShowDestData() {
  FDest->ShowDestData();
}

}  // namespace qm::ui
