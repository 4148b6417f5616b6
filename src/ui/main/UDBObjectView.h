// The object tree on the main window's left panel, as widgets: the schema
// combo above the tree "tvDB", one root node (the schema) with "Tables" and
// "Views" under it and the objects of the schema on level 2, and the five
// pop-up items "Refresh", "Create Table", "Drop Table", "View Table Struct"
// and "View Table Data" put ahead of the tree's own pop-up items. It knows
// nothing of the database: TDBObjectViewController fills it and acts on its
// requests. Levels count from 0 (the root).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace qm::ui {

class TDBObjectView : public QObject {
  Q_OBJECT

 public:
  // The tree, the schema label and combo belong to the main window (not owned).
  TDBObjectView(QTreeView& tree, QLabel& schemaLabel, QComboBox& schema, QObject* parent = nullptr);

  // The pop-up item of that caption ("Refresh", ..., "View Table Data").
  QAction* Item(const QString& caption) const;
  // The tree's items exist from the start; they are enabled only while the tree is open
  // (and idle), "Drop Table" and "View Table Struct" only with a table selected.
  void SetOpen(bool open);
  bool IsOpen() const { return FOpen; }
  void SetIdle(bool idle);

  // Schema controls: hidden for a file database; the combo's change is reported by schemaChanged.
  void SetSchemaVisible(bool visible);
  void SetSchemas(const QStringList& schemas, const QString& current);
  QString CurrentSchema() const;

  // Removes every node and adds the root (with that text), "Tables" and "Views".
  void Build(const QString& rootText);
  void SetRootText(const QString& text);
  // Replaces the children of "Tables" ("Views") by one node per name, in list order, and
  // expands the root with its children; the selection is kept when its object is still listed.
  void SetTables(const QStringList& names);
  void SetViews(const QStringList& names);
  // Empties the schema combo and the tree and disables the items.
  void Clear();

  // The selected node's text when it is a table (level 2 under "Tables"); else empty.
  QString SelectedTable() const;
  // The selected node's text when it is a table or a view (level 2); else empty.
  QString SelectedObject() const;
  // Selects the object of that name under "Tables" or "Views"; false when it is not listed.
  bool SelectObject(const QString& name);
  // The names listed under "Tables" ("Views"), in tree order.
  QStringList Tables() const;
  QStringList Views() const;
  // Shows the hourglass over the tree while the catalog is read.
  void SetLoading(bool loading);
  QTreeView& Tree() { return FTree; }

 signals:
  void refreshRequested();
  void createRequested();
  void dropRequested();
  void structRequested();
  void viewDataRequested();
  void schemaChanged(const QString& schema);
  // The selected table (empty for none or another node).
  void selectedTableChanged(const QString& table);

 private:
  QAction* MakeItem(const QString& caption, const QString& hint, const QKeySequence& key, int position);
  QStandardItem* Folder(const QString& caption) const;
  void SetChildren(const QString& folder, const QStringList& names, int image);
  static QStringList Children(QStandardItem* folder);
  void UpdateItems();

  QTreeView& FTree;
  QLabel& FSchemaLabel;
  QComboBox& FSchema;
  QStandardItemModel* FModel;
  QAction *FRefresh, *FCreate, *FDrop, *FStruct, *FViewData;
  bool FOpen = false;
  bool FIdle = true;
};

}  // namespace qm::ui
