/*
 * Builds the create-table dialog: a stack of two panels, the design form with its column and index
 * grids and a read-only statement view, above a row of buttons. The grid cells are themselves the
 * data; the row setters and getters translate between them and plain row structs. The dialog
 * composes and runs no statement: it emits viewSqlRequested and okRequested, and is driven back
 * through calls such as ShowSql and SetBusy. FFilling marks changes made by code, so that the
 * change handlers answer only to the user. A second, smaller dialog shows a message above a
 * statement.
 */
#include "ui/main/UCreateTableDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/USqlHighlighter.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

namespace {

// The order counts: entry 0 is what SetIndexRow writes for a unique index and what IndexRow
// compares with.
const char* const IndexTypes[] = {"UNIQUE", "NON_UNIQUE"};

// A grid column edited with a combo box: a pick list with free text, or a fixed list.
class TPickListDelegate : public QStyledItemDelegate {
 public:
  TPickListDelegate(bool editable, QObject* parent) : QStyledItemDelegate(parent), FEditable(editable) {}
  void SetItems(const QStringList& items) { FItems = items; }

  // The list is read each time an editor opens, so a later SetItems applies from the next edit on.
  // The view disposes of the editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* combo = new QComboBox(parent);
    combo->setEditable(FEditable);
    combo->addItems(FItems);
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // A value that is not in the list, an empty one included, goes into the edit field of a
    // free-text combo. Without that the combo would stay on its first entry, and setModelData
    // would write that entry into the cell although the user picked nothing.
    int at = combo->findText(text, Qt::MatchExactly);
    if (at >= 0)
      combo->setCurrentIndex(at);
    else if (FEditable)
      combo->setEditText(text);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  bool FEditable;
  QStringList FItems;
};

QTableWidgetItem* TextItem(const QString& text) {
  return new QTableWidgetItem(text);
}

QTableWidgetItem* CheckItem(bool checked) {
  auto* item = new QTableWidgetItem;
  // The flags leave out ItemIsEditable, so a double click opens no text editor over the check box.
  // The value lives in the check state; the text stays empty.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

QString CellText(const QTableWidget* grid, int row, int column) {
  // A cell that was never given an item returns null here; it reads as empty text, and in
  // CellChecked as unchecked.
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

bool CellChecked(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item && item->checkState() == Qt::Checked;
}

QTableWidget* MakeGrid(const char* name, const QStringList& headers) {
  auto* grid = new QTableWidget(0, static_cast<int>(headers.size()));
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels(headers);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 10);
  grid->horizontalHeader()->setHighlightSections(false);
  // Tab leaves the grid for the next control instead of walking through the cells, which keeps the
  // dialog usable from the keyboard.
  grid->setTabKeyNavigation(false);
  return grid;
}

QToolButton* MakeRowButton(const char* name, const QString& text, const QString& hint) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(hint);
  button->setAutoRaise(false);
  button->setMinimumWidth(28);
  return button;
}

// A read-only statement view: fixed font, SQL highlighted, no wrapping.
QPlainTextEdit* MakeSqlView(const char* name) {
  auto* view = new QPlainTextEdit;
  view->setObjectName(name);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
  new TSqlHighlighter(view->document());
  return view;
}

// A page of the tab control: the grid, and its insert and delete buttons on the right.
QWidget* GridPage(const char* name, QTableWidget* grid, QToolButton* insert, QToolButton* remove) {
  // The grid and the buttons arrive without a parent; placing them in the page's layout makes the
  // page their owner.
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(insert);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(page);
  layout->addWidget(grid, 1);
  layout->addLayout(buttons);
  return page;
}

}  // namespace

TCreateTableDlg::TCreateTableDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CreateTableDlg");
  setWindowTitle("Create Table");
  resize(760, 480);

  FDesign = new QWidget;
  FDesign->setObjectName("pnlDesign");
  BuildHeader(FDesign);

  auto* sqlPanel = new QWidget;
  sqlPanel->setObjectName("pnlSql");
  FSql = MakeSqlView("synSql");
  auto* sqlLayout = new QVBoxLayout(sqlPanel);
  sqlLayout->setContentsMargins(0, 0, 0, 0);
  sqlLayout->addWidget(FSql);

  // The order fixes the panel numbers: 0 is the form, 1 the statement. ShowSql and SqlShown rely
  // on 1.
  FPanels = new QStackedWidget;
  FPanels->addWidget(FDesign);
  FPanels->addWidget(sqlPanel);

  FChangeView = new QToolButton;
  FChangeView->setObjectName("btnChangeView");
  // The caption names the view on show, not the one a click leads to; ShowSql and ShowForm change
  // it together with the panel.
  FChangeView->setText("View Form");
  FChangeView->setPopupMode(QToolButton::MenuButtonPopup);
  FChangeView->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* viewMenu = new QMenu(FChangeView);
  QAction* viewSql = viewMenu->addAction("View SQL");
  viewSql->setObjectName("actViewSql");
  QAction* viewForm = viewMenu->addAction("View Form");
  viewForm->setObjectName("actViewForm");
  FChangeView->setMenu(viewMenu);
  // This only asks for the statement. The panel changes when ShowSql is called with the text, so
  // if nothing answers the form stays in front.
  connect(viewSql, &QAction::triggered, this, [this] { emit viewSqlRequested(); });
  connect(viewForm, &QAction::triggered, this, &TCreateTableDlg::ShowForm);
  // A click on the button itself switches to the other view.
  connect(FChangeView, &QToolButton::clicked, this, [this] {
    if (SqlShown())
      ShowForm();
    else
      emit viewSqlRequested();
  });

  FStatus = new QLabel;
  FStatus->setObjectName("lblStatus");
  FOk = new QPushButton("OK");
  FOk->setObjectName("btnOK");
  FOk->setDefault(true);
  FOk->setAutoDefault(true);
  FCancel = new QPushButton("Cancel");
  FCancel->setObjectName("btnCancel");
  // An auto-default button takes over the Enter key while it has the focus; switched off here,
  // Enter stays with OK.
  FCancel->setAutoDefault(false);
  connect(FOk, &QPushButton::clicked, this, [this] {
    if (!FBusy) emit okRequested();
  });
  connect(FCancel, &QPushButton::clicked, this, &TCreateTableDlg::reject);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FChangeView);
  bottom->addWidget(FStatus, 1);
  bottom->addWidget(FOk);
  bottom->addWidget(FCancel);

  auto* main = new QVBoxLayout(this);
  main->addWidget(FPanels, 1);
  main->addLayout(bottom);

  FPanels->setCurrentWidget(FDesign);
  // Qt chains two widgets only when they are in the same window, so this comes after the layouts
  // have put them into the dialog.
  setTabOrder(FSchema, FTableName);
  setTabOrder(FTableName, FFieldTypeMode);
  setTabOrder(FFieldTypeMode, FPages);
  FTableName->setFocus();
}

void TCreateTableDlg::BuildHeader(QWidget* design) {
  FSchemaLabel = new QLabel("Schema");
  FSchemaLabel->setObjectName("lblSchema");
  FSchema = new QComboBox;
  FSchema->setObjectName("cbbSchema");
  FSchema->setEditable(false);
  FSchema->setMinimumContentsLength(16);
  FSchemaLabel->setBuddy(FSchema);
  auto* tableLabel = new QLabel("Table Name");
  FTableName = new QLineEdit;
  FTableName->setObjectName("edtTableName");
  tableLabel->setBuddy(FTableName);
  auto* typeLabel = new QLabel("Field Type ");
  FFieldTypeMode = new QComboBox;
  FFieldTypeMode->setObjectName("cbbFieldTypeMode");
  FFieldTypeMode->setEditable(false);
  // Automatic detection must stay entry 0: SelectAutoDetect selects it by that number and
  // FieldTypeModeChanged recognises it by that number.
  FFieldTypeMode->addItem(AutoDetect);
  FFieldTypeMode->setMinimumContentsLength(14);
  typeLabel->setBuddy(FFieldTypeMode);
  // Connected after the first entry was added. Adding to an empty combo changes its current index,
  // and the handler would then run before BuildColumnsPage has made the grid it walks through.
  connect(FFieldTypeMode, &QComboBox::currentIndexChanged, this, [this] { FieldTypeModeChanged(); });

  auto* header = new QHBoxLayout;
  header->addWidget(FSchemaLabel);
  header->addWidget(FSchema);
  header->addSpacing(12);
  header->addWidget(tableLabel);
  header->addWidget(FTableName, 1);
  header->addSpacing(12);
  header->addWidget(typeLabel);
  header->addWidget(FFieldTypeMode);

  FPages = new QTabWidget;
  FPages->setObjectName("pcTable");
  FPages->addTab(BuildColumnsPage(), "Columns");
  // The page is kept so that its tab can be found by widget and not by a fixed number.
  FIndexesPage = BuildIndexesPage();
  FPages->addTab(FIndexesPage, "Indexes");

  auto* layout = new QVBoxLayout(design);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(header);
  layout->addWidget(FPages, 1);
}

QWidget* TCreateTableDlg::BuildColumnsPage() {
  FColumns = MakeGrid("grdColumns",
                      {"Field Name", "Data Type", "Default ", "Not Null", "Primary Key", "Auto Increament"});
  // Free text is allowed because a type may need a length or precision that the list does not
  // spell out. SetTypeList fills the list later.
  auto* typeDelegate = new TPickListDelegate(true, FColumns);
  FColumns->setItemDelegateForColumn(colDataType, typeDelegate);
  QHeaderView* header = FColumns->horizontalHeader();
  header->setSectionResizeMode(colFieldName, QHeaderView::Stretch);
  header->setSectionResizeMode(colDataType, QHeaderView::Stretch);
  header->setSectionResizeMode(colDefault, QHeaderView::Interactive);
  for (int c : {colNotNull, colPrimaryKey, colAutoInc})
    header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  FColumns->setColumnWidth(colDefault, 110);
  // This signal also fires when code sets an item or a check state, which is why filling code
  // raises FFilling first.
  connect(FColumns, &QTableWidget::cellChanged, this, &TCreateTableDlg::ColumnCellChanged);

  FInsertColumn = MakeRowButton("btnInsertColumn", "+", "Insert Column");
  FDeleteColumn = MakeRowButton("btnDeleteColumn", "-", "Delete Column");
  connect(FInsertColumn, &QToolButton::clicked, this, &TCreateTableDlg::InsertColumn);
  connect(FDeleteColumn, &QToolButton::clicked, this, &TCreateTableDlg::DeleteColumn);
  return GridPage("tsColumns", FColumns, FInsertColumn, FDeleteColumn);
}

QWidget* TCreateTableDlg::BuildIndexesPage() {
  FIndexes = MakeGrid("grdIndexes", {"Index Name", "Columns", "Index Type"});
  // A fixed list: the index type can only be picked, so the cell keeps one of the two texts
  // IndexRow understands.
  auto* kindDelegate = new TPickListDelegate(false, FIndexes);
  kindDelegate->SetItems({IndexTypes[0], IndexTypes[1]});
  FIndexes->setItemDelegateForColumn(colIndexType, kindDelegate);
  QHeaderView* header = FIndexes->horizontalHeader();
  header->setSectionResizeMode(colIndexName, QHeaderView::Stretch);
  header->setSectionResizeMode(colIndexColumns, QHeaderView::Stretch);
  FIndexes->setColumnWidth(colIndexType, 120);

  // The index page's buttons carry the column page's hints.
  FInsertIndex = MakeRowButton("btnInsertIndex", "+", "Insert Column");
  FDeleteIndex = MakeRowButton("btnDeleteIndex", "-", "Delete Column");
  connect(FInsertIndex, &QToolButton::clicked, this, &TCreateTableDlg::InsertIndex);
  connect(FDeleteIndex, &QToolButton::clicked, this, &TCreateTableDlg::DeleteIndex);
  return GridPage("tsIndexes", FIndexes, FInsertIndex, FDeleteIndex);
}

// --- configuration ------------------------------------------------------------------

void TCreateTableDlg::SetViewOnly(bool viewOnly) {
  FViewOnly = viewOnly;
  for (QToolButton* b : {FInsertColumn, FDeleteColumn, FInsertIndex, FDeleteIndex}) b->setVisible(!viewOnly);
}

void TCreateTableDlg::SetFeatures(bool autoInc, bool defaults, bool notNull, bool indexes) {
  // Hiding a column leaves its cells in place. ColumnRow still reads them, so a hidden column
  // returns whatever SetColumnRow stored in it.
  FColumns->setColumnHidden(colAutoInc, !autoInc);
  FColumns->setColumnHidden(colDefault, !defaults);
  FColumns->setColumnHidden(colNotNull, !notNull);
  int at = FPages->indexOf(FIndexesPage);
  // The tab is hidden and not removed, so indexOf still finds the page and it can be shown again.
  FPages->setTabVisible(at, indexes);
}

void TCreateTableDlg::SetTypeList(const QStringList& types) {
  // The cast holds because BuildColumnsPage puts a TPickListDelegate on this column; another
  // delegate class there would have to change this line too.
  static_cast<TPickListDelegate*>(FColumns->itemDelegateForColumn(colDataType))->SetItems(types);
}

void TCreateTableDlg::SetFieldTypeChoices(const QStringList& choices) {
  // Clearing and refilling moves the current index. Without the flag FieldTypeModeChanged would
  // run and overwrite the Data Type cells; with it they stay as they are, while the choice falls
  // back to entry 0.
  FFilling = true;
  FFieldTypeMode->clear();
  FFieldTypeMode->addItem(AutoDetect);
  FFieldTypeMode->addItems(choices);
  FFilling = false;
}

void TCreateTableDlg::SelectAutoDetect() {
  // When another choice was active, this runs FieldTypeModeChanged and brings the remembered types
  // back. When entry 0 is already current, no signal comes and the cells stay untouched.
  FFieldTypeMode->setCurrentIndex(0);
}

void TCreateTableDlg::SetSchemaVisible(bool visible) {
  FSchemaLabel->setVisible(visible);
  FSchema->setVisible(visible);
}

void TCreateTableDlg::SetSchemas(const QStringList& schemas, const QString& current) {
  FSchema->clear();
  FSchema->addItems(schemas);
  SelectSchema(current);
}

void TCreateTableDlg::SelectSchema(const QString& schema) {
  // A name that is not in the list gives -1, which clears the selection, and Schema() then returns
  // an empty string. The match is exact, with case.
  FSchema->setCurrentIndex(FSchema->findText(schema, Qt::MatchExactly));
}

QString TCreateTableDlg::Schema() const {
  return FSchema->currentText();
}

void TCreateTableDlg::SetTableName(const QString& name) {
  FTableName->setText(name);
}

QString TCreateTableDlg::TableName() const {
  return FTableName->text();
}

// --- grids --------------------------------------------------------------------------

void TCreateTableDlg::ClearGrids() {
  FColumns->setRowCount(0);
  FIndexes->setRowCount(0);
}

int TCreateTableDlg::ColumnRowCount() const {
  return FColumns->rowCount();
}

int TCreateTableDlg::IndexRowCount() const {
  return FIndexes->rowCount();
}

void TCreateTableDlg::SetColumnRow(int row, const TColumnRow& values) {
  // Keeps ColumnCellChanged out, so the values are stored as given, even a primary key without Not
  // Null. The row must already exist. The flag is plainly false again on return, so a caller that
  // raises it around this call loses it.
  FFilling = true;
  FColumns->setItem(row, colFieldName, TextItem(values.FieldName));
  FColumns->setItem(row, colDataType, TextItem(values.DataType));
  FColumns->setItem(row, colDefault, TextItem(values.Default));
  FColumns->setItem(row, colNotNull, CheckItem(values.NotNull));
  FColumns->setItem(row, colPrimaryKey, CheckItem(values.PrimaryKey));
  FColumns->setItem(row, colAutoInc, CheckItem(values.AutoInc));
  FFilling = false;
}

void TCreateTableDlg::SetIndexRow(int row, const TIndexRow& values) {
  FIndexes->setItem(row, colIndexName, TextItem(values.IndexName));
  FIndexes->setItem(row, colIndexColumns, TextItem(values.Columns));
  // No flag is needed in this grid, as no handler listens to its changes.
  FIndexes->setItem(row, colIndexType, TextItem(values.Unique ? IndexTypes[0] : IndexTypes[1]));
}

void TCreateTableDlg::AddColumnRow(const TColumnRow& row) {
  // The row count before the insertion is the number of the new last row: with 3 rows, 0 to 2, the
  // new one is 3.
  int at = FColumns->rowCount();
  FColumns->insertRow(at);
  SetColumnRow(at, row);
}

TCreateTableDlg::TColumnRow TCreateTableDlg::ColumnRow(int row) const {
  TColumnRow r;
  r.FieldName = CellText(FColumns, row, colFieldName);
  r.DataType = CellText(FColumns, row, colDataType);
  r.Default = CellText(FColumns, row, colDefault);
  r.NotNull = CellChecked(FColumns, row, colNotNull);
  r.PrimaryKey = CellChecked(FColumns, row, colPrimaryKey);
  r.AutoInc = CellChecked(FColumns, row, colAutoInc);
  return r;
}

void TCreateTableDlg::AddIndexRow(const TIndexRow& row) {
  int at = FIndexes->rowCount();
  FIndexes->insertRow(at);
  SetIndexRow(at, row);
}

TCreateTableDlg::TIndexRow TCreateTableDlg::IndexRow(int row) const {
  // Only the exact text UNIQUE counts as unique; an empty cell reads as not unique.
  return {CellText(FIndexes, row, colIndexName), CellText(FIndexes, row, colIndexColumns),
          CellText(FIndexes, row, colIndexType) == IndexTypes[0]};
}

void TCreateTableDlg::RememberDetectedType(const QString& fieldName, const QString& type) {
  // Kept by field name and not by row number, so inserting or deleting rows does not shift the
  // types to other fields.
  FDetectedTypes.insert(fieldName, type);
}

void TCreateTableDlg::FieldTypeModeChanged() {
  if (FFilling) return;
  // Entry 0, or no entry at all, means detection. Choosing CLOB writes CLOB into each row; going
  // back to entry 0 looks each field name up again and replaces the cell, also where the user had
  // entered a type by hand. A name without a remembered type gets an empty cell.
  const bool detect = FFieldTypeMode->currentIndex() <= 0;
  const QString chosen = FFieldTypeMode->currentText();
  FFilling = true;
  for (int row = 0; row < FColumns->rowCount(); ++row) {
    // A name typed or changed by hand has no remembered type.
    QString type = detect ? FDetectedTypes.value(CellText(FColumns, row, colFieldName)) : chosen;
    FColumns->setItem(row, colDataType, TextItem(type));
  }
  FFilling = false;
}

void TCreateTableDlg::ColumnCellChanged(int row, int column) {
  // Acts only when the user clears Not Null: the row's Primary Key and Auto Increament ticks then
  // go too. The rule works in one direction, as ticking either of those does not tick Not Null.
  if (FFilling || column != colNotNull || CellChecked(FColumns, row, colNotNull)) return;
  // A column that may be null can be neither key nor counter.
  FFilling = true;
  for (int c : {colPrimaryKey, colAutoInc})
    if (QTableWidgetItem* item = FColumns->item(row, c)) item->setCheckState(Qt::Unchecked);
  FFilling = false;
}

void TCreateTableDlg::InsertRow(QTableWidget* grid) {
  int selected = grid->currentRow();
  if (selected >= grid->rowCount()) selected = grid->rowCount() - 1;
  // The new row goes below the current one, or to the end when there is none. With 3 rows, current
  // row 0 gives 1 and no current row (-1) gives 3; an empty grid gives 0.
  int at = grid->rowCount() == 0 ? 0 : (selected < 0 ? grid->rowCount() : selected + 1);
  grid->insertRow(at);
  // The blank row still gets its items, because a cell without an item shows no check box to tick.
  if (grid == FColumns)
    SetColumnRow(at, TColumnRow{});
  else
    SetIndexRow(at, TIndexRow{});
  // The new row becomes current, so pressing insert again adds the next one below it and the rows
  // keep the order of entry.
  grid->setCurrentCell(at, 0);
  grid->setFocus(Qt::OtherFocusReason);
}

void TCreateTableDlg::DeleteRow(QTableWidget* grid, const char* message) {
  // An empty grid is passed over silently; the message is for a grid that has rows but no current
  // one.
  if (grid->rowCount() == 0) return;
  int selected = grid->currentRow();
  if (selected >= grid->rowCount()) selected = grid->rowCount() - 1;
  if (selected < 0) {
    Prompts().Info(message);
    return;
  }
  grid->removeRow(selected);
  // The row that moved up becomes current, or the new last one. Deleting row 2 of 3 leaves 2 rows
  // and min(2, 1) = 1; deleting row 0 stays at 0. Repeated deletes therefore need no new
  // selection.
  if (grid->rowCount() > 0) grid->setCurrentCell(std::min(selected, grid->rowCount() - 1), 0);
}

void TCreateTableDlg::InsertColumn() {
  InsertRow(FColumns);
}
void TCreateTableDlg::DeleteColumn() {
  DeleteRow(FColumns, "Please select the COLUMN you want to delete.");
}
void TCreateTableDlg::InsertIndex() {
  InsertRow(FIndexes);
}
void TCreateTableDlg::DeleteIndex() {
  DeleteRow(FIndexes, "Please select the INDEX you want to delete.");
}

// --- pages and focus ----------------------------------------------------------------

QTableWidget* TCreateTableDlg::Grid(TCreateTablePage page) const {
  return page == TCreateTablePage::Columns ? FColumns : FIndexes;
}

void TCreateTableDlg::ShowPage(TCreateTablePage page) {
  // The tabs lie on the form panel, so the form has to come forward first, or the page would
  // change behind the statement view.
  ShowForm();
  // The column page was added first and is tab 0; the index page is looked up by its widget.
  FPages->setCurrentIndex(page == TCreateTablePage::Columns ? 0 : FPages->indexOf(FIndexesPage));
}

TCreateTablePage TCreateTableDlg::CurrentPage() const {
  return FPages->currentWidget() == FIndexesPage ? TCreateTablePage::Indexes : TCreateTablePage::Columns;
}

void TCreateTableDlg::SelectCell(TCreateTablePage page, int column, int row) {
  ShowPage(page);
  QTableWidget* grid = Grid(page);
  // This method takes the column before the row, while setCurrentCell takes the row first. A cell
  // without an item can still become current, but it is not scrolled to.
  grid->setCurrentCell(row, column);
  if (QTableWidgetItem* item = grid->item(row, column)) grid->scrollToItem(item);
  grid->setFocus(Qt::OtherFocusReason);
}

void TCreateTableDlg::FocusTableName() {
  // The edit field lies on the form panel, which may be behind the statement view.
  ShowForm();
  FTableName->setFocus(Qt::OtherFocusReason);
}

void TCreateTableDlg::FocusColumnsGrid() {
  ShowPage(TCreateTablePage::Columns);
  FColumns->setFocus(Qt::OtherFocusReason);
}

// --- statement view -----------------------------------------------------------------

void TCreateTableDlg::ShowSql(const QString& text) {
  FChangeView->setText("View SQL");
  FSql->setPlainText(text);
  FPanels->setCurrentIndex(1);
}

void TCreateTableDlg::ShowForm() {
  FChangeView->setText("View Form");
  FPanels->setCurrentWidget(FDesign);
}

bool TCreateTableDlg::SqlShown() const {
  return FPanels->currentIndex() == 1;
}

QString TCreateTableDlg::SqlText() const {
  // The highlighter's colours are display formats only, so the text comes back as ShowSql received
  // it, without markup.
  return FSql->toPlainText();
}

// --- busy ---------------------------------------------------------------------------

void TCreateTableDlg::SetBusy(bool busy, const QString& status, bool holdOpen) {
  FBusy = busy;
  // holdOpen counts only while busy, so a call with busy false always releases the dialog. Cancel
  // stays enabled in both cases: without the hold it closes a busy dialog, with the hold reject()
  // ignores it.
  FHoldOpen = busy && holdOpen;
  FStatus->setText(status);
  FOk->setEnabled(!busy);
  FChangeView->setEnabled(!busy);
  FPanels->setEnabled(!busy);
}

// The Cancel button and the Escape key both end here, so one test covers them.
void TCreateTableDlg::reject() {
  // A statement in flight decides whether a table exists: the dialog waits for it.
  if (FHoldOpen) return;
  QDialog::reject();
}

void TCreateTableDlg::closeEvent(QCloseEvent* event) {
  if (FHoldOpen) {
    // The window's own close button sends this event; ignoring it keeps the window open, under the
    // same condition as in reject().
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// --- Sql Message --------------------------------------------------------------------

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SqlMessageForm");
  setWindowTitle("Sql Message");
  resize(640, 360);
  FMessage = new QLabel;
  FMessage->setObjectName("txtMessage");
  FMessage->setStyleSheet("color: black");
  // A long message wraps within the dialog's width instead of stretching it; the statement view
  // below does not wrap and scrolls sideways.
  FMessage->setWordWrap(true);
  FSql = MakeSqlView("edtSql");
  auto* close = new QPushButton("Close");
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* main = new QVBoxLayout(this);
  main->addWidget(FMessage);
  // The stretch gives spare height to the statement, so enlarging the window shows more of it
  // while the message keeps the height it needs.
  main->addWidget(FSql, 1);
  main->addLayout(bottom);
}

void TSqlMessageForm::SetMessage(const QString& text) {
  FMessage->setText(text);
}
void TSqlMessageForm::SetSql(const QString& text) {
  FSql->setPlainText(text);
}
QString TSqlMessageForm::Message() const {
  return FMessage->text();
}
QString TSqlMessageForm::Sql() const {
  return FSql->toPlainText();
}

}  // namespace qm::ui
