#include "ui/main/USqlForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/common/USqlHighlighter.h"

namespace qm::ui {

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent) {
  setObjectName("SqlForm");
  auto* tools = new QToolBar;
  tools->setObjectName("tbSql");
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto make = [&](const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    tools->addAction(a);
    return a;
  };
  FOpen = make("actOpenSqlFile", "Open Sql File", "Open Sql File");
  FSave = make("actSaveSql", "Save Sql", "Save Sql");
  FClear = make("actClear", "Clear", "Clear Text");
  tools->addSeparator();
  FRun = make("actRun", "Run", "Execute");
  FRun->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  FRun->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(FRun);
  FStop = make("actStop", "Stop Execute", "Stop Fetch");
  FStop->setEnabled(false);
  tools->addSeparator();
  FWordWrap = make("actWordWrap", "Word Wrap", "Word Wrap");
  FWordWrap->setCheckable(true);

  FEditor = new QPlainTextEdit;
  FEditor->setObjectName("edtSql");
  FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  new TSqlHighlighter(FEditor->document());
  connect(FWordWrap, &QAction::toggled, this, [this](bool on) {
    FEditor->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });

  FGrid = new QTableView;
  FGrid->setObjectName("SqlGrid");
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
  FGrid->verticalHeader()->setMinimumWidth(30);
  FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
  FCopy = new QAction("Copy", this);
  FCopy->setObjectName("actCopy");
  FCopy->setToolTip("Copy From Grid");
  FCopy->setShortcut(QKeySequence::Copy);
  FCopy->setShortcutContext(Qt::WidgetShortcut);
  FGrid->addAction(FCopy);
  FPaste = new QAction("Paste", this);
  FPaste->setObjectName("actPaste");
  FPaste->setToolTip("Paste To Grid");
  FPaste->setShortcut(QKeySequence::Paste);
  FPaste->setShortcutContext(Qt::WidgetShortcut);
  FGrid->addAction(FPaste);
  connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    emit columnSelected(c);
  });
  connect(FGrid->verticalHeader(), &QHeaderView::sectionPressed, this, [this](int r) {
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    emit rowSelected(r);
  });
  connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& i) {
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    emit cellSelected(i.row(), i.column());
  });
  if (auto* corner = FGrid->findChild<QAbstractButton*>())
    connect(corner, &QAbstractButton::clicked, this, [this] { emit allSelected(); });

  FReadOnly = new QLabel("Read-only result");
  FReadOnly->setObjectName("lblReadOnly");
  auto* navigator = new QToolBar;
  navigator->setObjectName("tbNavigator");
  navigator->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FPost = navigator->addAction("Post");
  FPost->setObjectName("actPost");
  FPost->setToolTip("Post the edits to the database");
  FPost->setEnabled(false);
  FCancel = navigator->addAction("Cancel");
  FCancel->setObjectName("actCancelEdits");
  FCancel->setToolTip("Cancel the edits");
  FCancel->setEnabled(false);
  auto* navigatorRow = new QHBoxLayout;
  navigatorRow->setContentsMargins(4, 0, 4, 0);
  navigatorRow->addWidget(FReadOnly);
  navigatorRow->addWidget(navigator);
  navigatorRow->addStretch(1);
  FGridPanel = new QWidget;
  auto* gridLayout = new QVBoxLayout(FGridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(0);
  gridLayout->addLayout(navigatorRow);
  gridLayout->addWidget(FGrid);

  FInfo = new QTextEdit;
  FInfo->setObjectName("memInfo");
  FInfo->setReadOnly(true);
  FInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  FPanels = new QStackedWidget;
  FPanels->addWidget(FGridPanel);
  FPanels->addWidget(FInfo);
  FPanels->setCurrentWidget(FInfo);

  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(FEditor);
  split->addWidget(FPanels);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);

  auto* status = new QStatusBar;
  status->setSizeGripEnabled(false);
  FStatus = new QLabel;
  FStatus->setObjectName("lblStatus");
  status->addWidget(FStatus, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tools);
  layout->addWidget(split, 1);
  layout->addWidget(status);
  setTabOrder(FEditor, FGrid);
  setTabOrder(FGrid, FInfo);
}

void TSqlForm::SetSql(const QString& text) {
  FEditor->setPlainText(text);
}

QString TSqlForm::Sql() const {
  return FEditor->toPlainText();
}

QString TSqlForm::SqlToRun() const {
  QString selected = FEditor->textCursor().selectedText();
  if (selected.isEmpty()) return Sql();
  // The editor marks line ends in a selection with the paragraph separator.
  return selected.replace(QChar(0x2029), QChar('\n'));
}

void TSqlForm::ShowGridPanel() {
  FPanels->setCurrentWidget(FGridPanel);
}

void TSqlForm::ShowInfoPanel() {
  FPanels->setCurrentWidget(FInfo);
}

bool TSqlForm::GridPanelShown() const {
  return FPanels->currentWidget() == FGridPanel;
}

void TSqlForm::SetInfoText(const QString& text) {
  FInfo->clear();
  FInfoLines = 0;
  AddInfoLine(text, false);
}

void TSqlForm::AddInfoLine(const QString& text, bool error) {
  // As plain text: a server message is never read as markup.
  QTextCursor cursor(FInfo->document());
  cursor.movePosition(QTextCursor::End);
  if (FInfoLines++ > 0) cursor.insertBlock();
  QTextCharFormat format;
  format.setForeground(error ? QColor(Qt::red) : QColor(Qt::black));
  cursor.insertText(text, format);
}

void TSqlForm::ClearInfo() {
  FInfo->clear();
  FInfoLines = 0;
}

QString TSqlForm::InfoText() const {
  return FInfo->toPlainText();
}

void TSqlForm::SetStatusText(const QString& text) {
  FStatus->setText(text);
}

QString TSqlForm::StatusText() const {
  return FStatus->text();
}

void TSqlForm::SetReadOnlyNote(bool readOnly) {
  FReadOnly->setVisible(readOnly);
  FPost->setVisible(!readOnly);
  FCancel->setVisible(!readOnly);
  FGrid->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                  : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed);
}

void TSqlForm::ShowTextViewer(const QString& text) {
  QDialog viewer(this);
  viewer.setObjectName("TextViewerForm");
  viewer.setWindowTitle("Text");
  auto* memo = new QPlainTextEdit;
  memo->setObjectName("memText");
  memo->setReadOnly(true);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo->setPlainText(text);
  auto* layout = new QVBoxLayout(&viewer);
  layout->addWidget(memo);
  viewer.resize(640, 420);
  viewer.exec();
}

void TSqlForm::SetRunning(bool running) {
  // The busy pointer over the editor says the text is being run.
  if (running)
    FEditor->viewport()->setCursor(Qt::BusyCursor);
  else
    FEditor->viewport()->unsetCursor();
  FRun->setEnabled(!running);
  FStop->setEnabled(running);
  FOpen->setEnabled(!running);
  FClear->setEnabled(!running);
}

void TSqlForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FFocused) {
    FFocused = true;
    FEditor->setFocus();
  }
}

void TSqlForm::closeEvent(QCloseEvent* event) {
  if (CanClose && !CanClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace qm::ui
