/*
 * Connects the tree's requests to the catalog: each request becomes a job on the worker, a dialog
 * or a query text, and results go back into the view. Jobs capture plain copies and a raw catalog
 * or runner pointer, and their completion handlers touch the view only while FGeneration's token
 * is alive. Closing or reopening drops that token, which makes late results fall away. Opening has
 * to come first, as the requests return at once while FCatalog is null. After a drop or a create
 * the lists are read again rather than patched.
 */
#include "ui/main/UDBObjectViewController.h"

#include <QMetaMethod>
#include <QTreeView>

#include "common/UException.h"
#include "common/ULog.h"
#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/UUniConnection.h"
#include "dbwrite/UCreateTableCommand.h"
#include "dbwrite/UTableCreateHelper.h"
#include "dbwrite/UTableCreator.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlgAdapter.h"
#include "ui/main/UDBObjectView.h"

namespace qm::ui {

namespace {

// Filled by the job and read by the GUI code once the job has ended; a shared_ptr keeps it alive
// for both. Schema is input for a refresh and output when the tree is opened.
struct TObjectLists {
  TStringList Schemas;
  std::string Schema;
  TStringList Tables, Views;
};

}  // namespace

TDBObjectViewController::TDBObjectViewController(TDBObjectView& view, TWorker& worker, QWidget* dialogParent,
                                                 QObject* parent)
    : QObject(parent), FView(view), FWorker(worker), FDialogParent(dialogParent) {
  // A public function object, so a caller can put another factory in its place; NewCreator calls
  // it each time a creator is needed.
  MakeCreator = [](const std::string& kindName) {
    return TClassRegistry::CreateAs<TTableCreator>(DBRoleClassName(kindName, "TableCreator"),
                                                   "TTableCreator");
  };
  // Every item reaches the catalog from a guarded slot: a failure shows in a box.
  connect(&FView, &TDBObjectView::refreshRequested, this, Guarded([this] { RefreshTree(); }));
  connect(&FView, &TDBObjectView::createRequested, this, Guarded([this] { CreateTable(); }));
  connect(&FView, &TDBObjectView::dropRequested, this, Guarded([this] { DropTable(); }));
  connect(&FView, &TDBObjectView::structRequested, this, Guarded([this] { ViewTableStruct(); }));
  connect(&FView, &TDBObjectView::viewDataRequested, this, Guarded([this] { ViewTableData(); }));
  connect(&FView, &TDBObjectView::schemaChanged, this,
          [this](const QString& schema) { Guard([&] { SchemaChanged(schema); }); });
  connect(&FView, &TDBObjectView::selectedTableChanged, this, [this](const QString& table) {
    // The catalog's CurrentTable follows the tree, becoming empty when a folder or a view is
    // selected. The signal can also arrive with no catalog open.
    if (FCatalog) FCatalog->CurrentTable = S(table);
  });
  // While a job runs the items that reach the connection wait.
  connect(&FWorker, &TWorker::busyChanged, this, [this](bool busy) { FView.SetIdle(!busy); });
  // busyChanged reports changes only, so a worker that is already busy has to be asked once.
  FView.SetIdle(!FWorker.Busy());
  FView.Clear();
}

TDBObjectViewController::~TDBObjectViewController() {
  // Expires the weak pointers held by pending jobs, whose handlers captured this and test the
  // token before using it.
  FGeneration.reset();
}

// The creator gets the runner as a plain pointer, so it must not be kept beyond CloseTree. A kind
// without a creator ends in an exception, which the guarded callers show in a box.
std::unique_ptr<TTableCreator> TDBObjectViewController::NewCreator() const {
  std::unique_ptr<TTableCreator> creator = MakeCreator(FKindName);
  if (!creator) throw Exception("Cannot create a table: there is no table creator for " + FKindName + ".");
  creator->SetScriptRunner(FRunner);
  return creator;
}

// --- opening and closing ------------------------------------------------------------------

void TDBObjectViewController::OpenTree(TDBLogon& logon) {
  // Has to come first: replacing FOwnCatalog deletes the former catalog, to which FCatalog would
  // still point.
  CloseTree();
  FOwnCatalog = CreateDBDictionary(logon.KindName());
  FOwnCatalog->SetConnection(&logon.Connection());
  FOwnRunner = std::make_unique<TUniSqlExecutor>(&logon.Connection());
  OpenTree(*FOwnCatalog, *FOwnRunner, logon.KindName());
}

void TDBObjectViewController::OpenTree(TDBDictionary& catalog, TSqlExecutor& runner,
                                       const std::string& kindName) {
  FCatalog = &catalog;
  FRunner = &runner;
  FKindName = kindName;
  // Only the token's lifetime matters, its value is not read. Assigning a new one expires the
  // handlers that belong to the former opening.
  FGeneration = std::make_shared<int>(0);
  FView.SetSchemaVisible(catalog.IsServerDatabase());
  // The folders must exist before the lists arrive, since SetTables and SetViews do nothing
  // without them. The root text follows once the schema is known.
  FView.Build("");
  FView.SetOpen(true);
  LoadSchemasAndTree();
}

void TDBObjectViewController::CloseTree() {
  FGeneration.reset();
  FView.Clear();
  FCatalog = nullptr;
  FRunner = nullptr;
  // Both are null when the tree was opened on the caller's objects, which are therefore left
  // untouched.
  FOwnRunner.reset();
  FOwnCatalog.reset();
}

void TDBObjectViewController::LoadSchemasAndTree() {
  auto lists = std::make_shared<TObjectLists>();
  TDBDictionary* catalog = FCatalog;
  const bool server = catalog->IsServerDatabase();
  std::weak_ptr<int> alive = FGeneration;
  // Part of logging on: the caller goes on with the tree filled, the window live meanwhile.
  FView.SetLoading(true);
  try {
    FWorker.RunAndWait("Reading the object tree ...", [catalog, server, lists](TJobContext&) {
      // The current schema is read before the lists because they are asked for by it. For a file
      // database it stays empty and is passed on as such.
      if (server) {
        lists->Schemas = catalog->GetSchemas();
        lists->Schema = catalog->GetCurrentSchema();
      }
      lists->Tables = catalog->GetTables(lists->Schema);
      lists->Views = catalog->GetViews(lists->Schema);
    });
  } catch (const std::exception& e) {
    // The tree may have been closed during the wait, and then the view is left alone; the error is
    // still reported.
    if (!alive.expired()) FView.SetLoading(false);
    ReportGuiException(e.what());
    return;
  }
  // RunAndWait keeps the window live, so the user can close the tree before it returns. FCatalog
  // would then be null in the lines below.
  if (alive.expired()) return;
  FView.SetLoading(false);
  if (server) FView.SetSchemas(Q(lists->Schemas), Q(lists->Schema));
  // Taken from the combo, which after SetSchemas holds the session's schema even when the list
  // lacks it.
  FCatalog->CurrentSchema = S(FView.CurrentSchema());
  // The root names the schema whose objects are listed.
  FView.SetRootText(FView.CurrentSchema());
  FView.SetTables(Q(lists->Tables));
  FView.SetViews(Q(lists->Views));
  FView.Tree().scrollToTop();
  emit treeRefreshed();
}

// Reached by a pick in the combo, not by SetSchemas, whose signals are blocked. The root text
// changes at once, the lists when the job is done.
void TDBObjectViewController::SchemaChanged(const QString& schema) {
  if (!FCatalog) return;
  FView.SetRootText(schema);
  FCatalog->CurrentSchema = S(schema);
  RefreshTree();
}

void TDBObjectViewController::RefreshTree() {
  if (!FCatalog) return;
  auto lists = std::make_shared<TObjectLists>();
  // Fixes the schema for the whole job. If lists were read for A and the combo now shows B, OnDone
  // throws them away.
  lists->Schema = S(FView.CurrentSchema());
  TDBDictionary* catalog = FCatalog;
  std::weak_ptr<int> alive = FGeneration;
  TJob job;
  job.Title = "Reading the tables and views ...";
  job.Run = [catalog, lists](TJobContext&) {
    lists->Tables = catalog->GetTables(lists->Schema);
    lists->Views = catalog->GetViews(lists->Schema);
  };
  job.OnDone = [this, alive, lists] {
    if (alive.expired()) return;
    // A schema picked while the lists were read is refreshed by its own change.
    if (S(FView.CurrentSchema()) != lists->Schema) return;
    FView.SetTables(Q(lists->Tables));
    FView.SetViews(Q(lists->Views));
    FView.Tree().scrollToTop();
    emit treeRefreshed();
  };
  job.OnFinally = [this, alive] {
    if (!alive.expired()) FView.SetLoading(false);
  };
  FWorker.Start(std::move(job));
  // Set after Start, so that an exception from Start leaves no hourglass behind; OnFinally takes
  // it off.
  FView.SetLoading(true);
}

// --- pop-up items ------------------------------------------------------------------------

std::string TDBObjectViewController::TableOrSay() const {
  std::string name = S(FView.SelectedTable());
  if (name.empty()) Prompts().Info("Please select a table.");
  return name;
}

void TDBObjectViewController::DropTable() {
  if (!FCatalog) return;
  const std::string name = TableOrSay();
  if (name.empty()) return;
  if (!Prompts().Confirm("Drop table " + name + "?")) return;
  // The statement is built before the job starts, so a later change of selection or schema cannot
  // alter what is dropped.
  const std::string text = FCatalog->DropTableText(S(FView.CurrentSchema()), name);
  TSqlExecutor* runner = FRunner;
  std::weak_ptr<int> alive = FGeneration;
  TJob job;
  job.Title = "Dropping table " + name + " ...";
  job.Run = [runner, text](TJobContext&) { runner->Run(text); };
  // A drop waiting for another session's lock can be stopped: the statement is cancelled on the server.
  if (auto* uni = dynamic_cast<TUniSqlExecutor*>(runner); uni && uni->Connection()) {
    TUniConnection* connection = uni->Connection();
    job.OnStop = [connection] { connection->BreakExecution(); };
  }
  job.OnDone = [this, alive] {
    if (!alive.expired()) RefreshTree();
  };
  // The server's refusal (a locked or missing table, no privilege) is shown; the tree stays.
  job.OnFailed = [name](const std::string& message) {
    std::string text = "Can not drop table " + name + ": " + message;
    TLog::Global().Error(text);
    Prompts().Error(text);
  };
  FWorker.Start(std::move(job));
}

void TDBObjectViewController::ViewTableStruct() {
  if (!FCatalog) return;
  const std::string name = TableOrSay();
  if (name.empty()) return;
  const std::string schema = S(FView.CurrentSchema());
  // The inner pointer takes over what GetTableInfo returns; the outer one shares that slot between
  // the worker's lambda and the GUI's. An inner null, meaning no information, opens no dialog.
  auto info = std::make_shared<std::unique_ptr<TTableInfo>>();
  TDBDictionary* catalog = FCatalog;
  std::weak_ptr<int> alive = FGeneration;
  TJob job;
  job.Title = "Reading the structure of " + name + " ...";
  job.Run = [catalog, schema, name, info](TJobContext&) { *info = catalog->GetTableInfo(schema, name); };
  job.OnDone = [this, alive, info] {
    if (alive.expired() || !*info) return;
    // Shown after the job has ended, so that the window counts as idle while the dialog is open.
    QMetaObject::invokeMethod(
        this,
        [this, alive, info] {
          // This runs later from the event loop, outside any guarded slot, so it needs its own
          // Guard and a second look at the token.
          Guard([&] {
            if (!alive.expired()) ShowStructure(**info);
          });
        },
        Qt::QueuedConnection);
  };
  FWorker.Start(std::move(job));
}

void TDBObjectViewController::ShowStructure(const TTableInfo& info) {
  // Declared before the dialog so that it is destroyed after it: the dialog holds only a plain
  // pointer to the creator.
  std::unique_ptr<TTableCreator> creator = NewCreator();
  TCreateTableDlgAdapter dialog(FDialogParent);
  dialog.SetViewOnly(true);
  dialog.SetTableCreator(creator.get());
  dialog.SetCatalog(FCatalog);
  dialog.LoadTableInfo(info);
  dialog.ShowModal();
}

void TDBObjectViewController::CreateTable() {
  if (!FCatalog) return;
  std::unique_ptr<TTableCreator> creator = NewCreator();
  TCreateTableCommand command;
  command.SetDialog(std::make_unique<TCreateTableDlgAdapter>(FDialogParent));
  command.SetDictionary(FCatalog);
  TTableCreateHelper helper;
  std::weak_ptr<int> alive = FGeneration;
  const bool created = command.Execute(*creator, helper, "");
  // The dialog runs inside Execute, and the tree can be closed meanwhile; FCatalog and the view's
  // nodes are then gone.
  if (alive.expired()) return;
  // The tree is reloaded either way: a table whose index failed exists too.
  if (created) {
    const QString table = Q(command.CreatedTableName());
    // The new table can be selected only after the reload lists it. The shared handle lets the
    // lambda disconnect itself at the first treeRefreshed; otherwise every later refresh would
    // jump back to this table.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &TDBObjectViewController::treeRefreshed, this, [this, table, once] {
      disconnect(*once);
      FView.SelectObject(table);
    });
  }
  // RefreshTree starts a job of its own, so a busy worker is first given time to finish.
  if (FWorker.Busy()) FWorker.WaitIdle(30000);
  RefreshTree();
}

void TDBObjectViewController::ViewTableData() {
  if (!FCatalog) return;
  const std::string name = S(FView.SelectedObject());
  if (name.empty()) {
    Prompts().Info("Please select a table or view.");
    return;
  }
  const QString sql = Q(FCatalog->SelectAllText(S(FView.CurrentSchema()), name));
  // Emitting a signal without a receiver does nothing at all, so the missing query window is
  // turned into a visible error.
  if (!isSignalConnected(QMetaMethod::fromSignal(&TDBObjectViewController::OpenQueryRequested)))
    throw Exception("There is no query window to show the data of " + name + " in.");
  emit OpenQueryRequested(sql);
}

}  // namespace qm::ui
