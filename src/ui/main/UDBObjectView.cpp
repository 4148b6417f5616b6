/*
 * Shows the schema combo and the object tree and turns what the user does there into signals. The
 * constructor puts the model in the tree, adds the pop-up items and ties them to the signals.
 * Build then lays down the root and its two folders, which SetTables and SetViews fill, finding
 * each folder by its caption. UpdateItems works out the enabled state from FOpen, FIdle and the
 * current node, so whatever changes one of these has to call it. Programmatic changes to the combo
 * run under a signal blocker, so that only a pick by the user reports a new schema.
 */
#include "ui/main/UDBObjectView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

namespace qm::ui {

namespace {

const char* const TablesCaption = "Tables";
const char* const ViewsCaption = "Views";

// Pictures of the node kinds: database, "Tables", "Views", a table, a view.
enum EImage { imgDatabase, imgTables, imgViews, imgTable, imgView };

// The icons come from the application's style, so no picture files are needed. A value outside the
// enum, possible since SetChildren casts a plain int, falls past the switch and gives an empty
// icon.
QIcon Image(EImage image) {
  QStyle* style = QApplication::style();
  switch (image) {
    case imgDatabase:
      return style->standardIcon(QStyle::SP_DriveNetIcon);
    case imgTables:
    case imgViews:
      return style->standardIcon(QStyle::SP_DirIcon);
    case imgTable:
      return style->standardIcon(QStyle::SP_FileIcon);
    case imgView:
      return style->standardIcon(QStyle::SP_FileLinkIcon);
  }
  return {};
}

// The item has no owner until the caller appends it to a parent or to the model, which then
// deletes it.
QStandardItem* Node(const QString& text, EImage image) {
  auto* item = new QStandardItem(Image(image), text);
  item->setEditable(false);
  return item;
}

// Counts the steps up to the invisible root: an invalid index gives -1, the root node 0, a folder
// 1, a table or view 2.
int Level(const QModelIndex& index) {
  int level = -1;
  for (QModelIndex i = index; i.isValid(); i = i.parent()) ++level;
  return level;
}

}  // namespace

TDBObjectView::TDBObjectView(QTreeView& tree, QLabel& schemaLabel, QComboBox& schema, QObject* parent)
    : QObject(parent),
      FTree(tree),
      FSchemaLabel(schemaLabel),
      FSchema(schema),
      FModel(new QStandardItemModel(this)) {
  FTree.setModel(FModel);
  FTree.setHeaderHidden(true);
  FTree.setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree.setSelectionMode(QAbstractItemView::SingleSelection);
  FTree.setContextMenuPolicy(Qt::ActionsContextMenu);
  // Return opens the data of the object under the cursor, Delete drops it, F5 reloads the
  // lists: in the tree only, so that the keys keep their meaning in the other panes.
  FRefresh = MakeItem("Refresh", "Refresh Object Tree", QKeySequence(Qt::Key_F5), 0);
  FCreate = MakeItem("Create Table", "Create New Table", QKeySequence(), 1);
  FDrop = MakeItem("Drop Table", "Drop Table", QKeySequence(Qt::Key_Delete), 2);
  FStruct = MakeItem("View Table Struct", "View Table Struct", QKeySequence(), 3);
  FViewData = MakeItem("View Table Data", "View Table Data", QKeySequence(Qt::Key_Return), 4);
  // Replaces the single shortcut set by MakeItem: Key_Return is the main key, Key_Enter the one on
  // the keypad.
  FViewData->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // More than five actions means that the tree had items of its own; the separator goes in front
  // of the first of them, at index 5. Without such items no separator is left dangling at the end.
  if (FTree.actions().size() > 5) {
    auto* separator = new QAction(&FTree);
    separator->setSeparator(true);
    FTree.insertAction(FTree.actions()[5], separator);
  }
  connect(FRefresh, &QAction::triggered, this, &TDBObjectView::refreshRequested);
  connect(FCreate, &QAction::triggered, this, &TDBObjectView::createRequested);
  connect(FDrop, &QAction::triggered, this, &TDBObjectView::dropRequested);
  connect(FStruct, &QAction::triggered, this, &TDBObjectView::structRequested);
  connect(FViewData, &QAction::triggered, this, &TDBObjectView::viewDataRequested);
  connect(&FTree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // Only level 2 holds objects; a double click on the root or a folder just folds or unfolds it.
    if (FOpen && Level(index) == 2) emit viewDataRequested();
  });
  // Must come after setModel, which gives the tree a new selection model; a connection made
  // earlier would listen to the old one.
  connect(FTree.selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    UpdateItems();
    emit selectedTableChanged(SelectedTable());
  });
  connect(&FSchema, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (FOpen) emit schemaChanged(text);
  });
  UpdateItems();
}

QAction* TDBObjectView::MakeItem(const QString& caption, const QString& hint, const QKeySequence& key,
                                 int position) {
  auto* action = new QAction(caption, &FTree);
  // The name is the caption without blanks, so "Create Table" becomes "actCreateTable". The copy
  // is needed because remove changes the string in place.
  action->setObjectName("act" + QString(caption).remove(' '));
  action->setStatusTip(hint);
  action->setToolTip(hint);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
  // Ahead of the tree's own items (the imports), in the order made.
  const QList<QAction*> existing = FTree.actions();
  // Positions count up from 0, so each new item lands behind the ones made before it and ahead of
  // the tree's own. In a tree without actions the position equals the list size, and the null
  // "before" appends.
  FTree.insertAction(position < existing.size() ? existing[position] : nullptr, action);
  return action;
}

QAction* TDBObjectView::Item(const QString& caption) const {
  for (QAction* a : {FRefresh, FCreate, FDrop, FStruct, FViewData}) {
    if (a->text() == caption) return a;
  }
  return nullptr;
}

void TDBObjectView::SetOpen(bool open) {
  FOpen = open;
  UpdateItems();
}

void TDBObjectView::SetIdle(bool idle) {
  FIdle = idle;
  UpdateItems();
}

// Open and idle are both required for any item. Dropping and viewing the structure also need a
// table, so a selected view leaves those two disabled. An empty schema combo stays disabled even
// in an open tree.
void TDBObjectView::UpdateItems() {
  const bool on = FOpen && FIdle;
  FRefresh->setEnabled(on);
  FCreate->setEnabled(on);
  FViewData->setEnabled(on);
  const bool table = on && !SelectedTable().isEmpty();
  FDrop->setEnabled(table);
  FStruct->setEnabled(table);
  FSchema.setEnabled(on && FSchema.count() > 0);
}

// --- schema ------------------------------------------------------------------------------

void TDBObjectView::SetSchemaVisible(bool visible) {
  FSchemaLabel.setVisible(visible);
  FSchema.setVisible(visible);
}

void TDBObjectView::SetSchemas(const QStringList& schemas, const QString& current) {
  // Filling the combo changes its current text several times; unblocked, an open tree would report
  // each change as a schema picked by the user.
  QSignalBlocker block(FSchema);
  FSchema.clear();
  FSchema.addItems(schemas);
  // With the list A, B and the current schema C, findText gives -1, C is put in front and index 0
  // is selected. An empty current schema that is not listed keeps -1, which selects nothing.
  int at = FSchema.findText(current, Qt::MatchExactly);
  // A schema the list lacks (no rights to see it listed) is still the one the session uses.
  if (at < 0 && !current.isEmpty()) {
    FSchema.insertItem(0, current);
    at = 0;
  }
  FSchema.setCurrentIndex(at);
  UpdateItems();
}

QString TDBObjectView::CurrentSchema() const {
  return FSchema.currentText();
}

// --- nodes -------------------------------------------------------------------------------

void TDBObjectView::Build(const QString& rootText) {
  // Deletes all items, so no QStandardItem pointer may be kept across this call; Folder looks the
  // nodes up afresh for that reason.
  FModel->clear();
  QStandardItem* root = Node(rootText, imgDatabase);
  root->appendRow(Node(TablesCaption, imgTables));
  root->appendRow(Node(ViewsCaption, imgViews));
  FModel->appendRow(root);
  FTree.expandAll();
  // Resetting the model drops the current node without a currentChanged signal, so the items have
  // to be updated here.
  UpdateItems();
}

void TDBObjectView::SetRootText(const QString& text) {
  if (QStandardItem* root = FModel->item(0)) root->setText(text);
}

QStandardItem* TDBObjectView::Folder(const QString& caption) const {
  QStandardItem* root = FModel->item(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->rowCount(); ++i) {
    if (root->child(i)->text() == caption) return root->child(i);
  }
  return nullptr;
}

void TDBObjectView::SetChildren(const QString& caption, const QStringList& names, int image) {
  QStandardItem* folder = Folder(caption);
  if (!folder) return;
  // Noted before the rows go, because removing them takes the current node away. The folder is
  // compared as well: when the selection is in the other folder it is left alone, even if the same
  // name is listed here.
  const QString selected = SelectedObject();
  const QModelIndex current = FTree.currentIndex();
  const bool selectedHere = current.isValid() && current.parent() == folder->index();
  folder->removeRows(0, folder->rowCount());
  for (const QString& name : names) folder->appendRow(Node(name, static_cast<EImage>(image)));
  FTree.expandAll();
  if (selectedHere) {
    for (int i = 0; i < folder->rowCount(); ++i) {
      if (folder->child(i)->text() == selected) FTree.setCurrentIndex(folder->child(i)->index());
    }
  }
  UpdateItems();
}

void TDBObjectView::SetTables(const QStringList& names) {
  SetChildren(TablesCaption, names, imgTable);
}

void TDBObjectView::SetViews(const QStringList& names) {
  SetChildren(ViewsCaption, names, imgView);
}

void TDBObjectView::Clear() {
  {
    // FOpen can still be true at this point, and an unblocked clear would then emit schemaChanged
    // with an empty name.
    QSignalBlocker block(FSchema);
    FSchema.clear();
  }
  FModel->clear();
  SetOpen(false);
}

QStringList TDBObjectView::Children(QStandardItem* folder) {
  QStringList names;
  // A null folder, as Folder returns before Build, gives an empty list.
  for (int i = 0; folder && i < folder->rowCount(); ++i) names << folder->child(i)->text();
  return names;
}

QStringList TDBObjectView::Tables() const {
  return Children(Folder(TablesCaption));
}

QStringList TDBObjectView::Views() const {
  return Children(Folder(ViewsCaption));
}

QString TDBObjectView::SelectedTable() const {
  const QModelIndex current = FTree.currentIndex();
  // The level test is needed beside the caption: if the root itself reads "Tables", both folders
  // have a parent of that text, but they are on level 1.
  if (Level(current) != 2 || current.parent().data().toString() != TablesCaption) return {};
  return current.data().toString();
}

QString TDBObjectView::SelectedObject() const {
  const QModelIndex current = FTree.currentIndex();
  return Level(current) == 2 ? current.data().toString() : QString();
}

bool TDBObjectView::SelectObject(const QString& name) {
  // Tables are searched first, so a table wins over a view of the same name. The comparison is
  // case-sensitive.
  for (const char* caption : {TablesCaption, ViewsCaption}) {
    QStandardItem* folder = Folder(caption);
    for (int i = 0; folder && i < folder->rowCount(); ++i) {
      if (folder->child(i)->text() == name) {
        // Changing the current node also emits selectedTableChanged, so listeners learn of it as
        // if the user had clicked.
        FTree.setCurrentIndex(folder->child(i)->index());
        FTree.scrollTo(folder->child(i)->index());
        return true;
      }
    }
  }
  return false;
}

void TDBObjectView::SetLoading(bool loading) {
  if (loading)
    FTree.setCursor(Qt::WaitCursor);
  else
    FTree.unsetCursor();
}

}  // namespace qm::ui
