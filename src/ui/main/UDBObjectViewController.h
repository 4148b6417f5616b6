// The object tree's behaviour over the catalog of the logged-on database:
// opening fills the schemas and the tables and views of the chosen schema,
// refresh reloads them, drop asks and runs the catalog's DROP text, the
// structure opens the create-table dialog read-only, create opens it for a
// new table, and the data is asked for as a query text (OpenQueryRequested).
// Every catalog round trip runs on the main window's worker; a failure shows
// in a box and leaves the tree as it was. The catalog and the script runner
// are this controller's when it opens on a logon, the caller's otherwise.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace qm {
class TDBDictionary;
class TDBLogon;
class TSqlExecutor;
struct TTableInfo;
class TTableCreator;
}  // namespace qm

namespace qm::ui {

class TDBObjectView;
class TWorker;

class TDBObjectViewController : public QObject {
  Q_OBJECT

 public:
  TDBObjectViewController(TDBObjectView& view, TWorker& worker, QWidget* dialogParent,
                          QObject* parent = nullptr);
  ~TDBObjectViewController() override;

  // Opens on the logon's connection with a catalog and a script runner of its kind; returns
  // with the schemas and the lists read (a failure to read them is shown).
  void OpenTree(TDBLogon& logon);
  // Opens on a catalog and a script runner of the caller (not owned); kindName names the
  // table creator made for "View Table Struct" and "Create Table".
  void OpenTree(TDBDictionary& catalog, TSqlExecutor& runner, const std::string& kindName);
  // Empties the tree and the schema combo, disables the items and lets the catalog go.
  void CloseTree();
  bool IsOpen() const { return FCatalog != nullptr; }
  // Reloads the tables, then the views, of the current schema on the worker.
  void RefreshTree();

  // Pop-up items (also reached by the keys of the tree).
  void DropTable();
  void ViewTableStruct();
  void CreateTable();
  void ViewTableData();

  TDBDictionary* Catalog() const { return FCatalog; }
  TDBObjectView& View() { return FView; }
  // Makes the table creator of a kind; by default made by name ("U<kind>TableCreator...").
  std::function<std::unique_ptr<TTableCreator>(const std::string& kindName)> MakeCreator;

 signals:
  // A query window is to open with that text and run it (the data of the selected object).
  void OpenQueryRequested(const QString& sql);
  // The tables and views were (re)loaded.
  void treeRefreshed();

 private:
  void LoadSchemasAndTree();
  void SchemaChanged(const QString& schema);
  // The selected table, or empty after "Please select a table.".
  std::string TableOrSay() const;
  std::unique_ptr<TTableCreator> NewCreator() const;
  void ShowStructure(const TTableInfo& info);

  TDBObjectView& FView;
  TWorker& FWorker;
  QWidget* FDialogParent;
  TDBDictionary* FCatalog = nullptr;
  TSqlExecutor* FRunner = nullptr;
  std::string FKindName;
  std::unique_ptr<TDBDictionary> FOwnCatalog;
  std::unique_ptr<TSqlExecutor> FOwnRunner;
  // Jobs of a catalog that was closed meanwhile leave the tree alone.
  std::shared_ptr<int> FGeneration;
};

}  // namespace qm::ui
