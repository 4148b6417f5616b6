/*
 * Builds the main window and keeps its actions in a map by name, through which menus, toolbar,
 * tree pop-up and the outside controller share one object for each command. Arranging child
 * windows, showing the running job and opening the scheduled tasks are handled here; the remaining
 * commands only get their action and are connected elsewhere. The worker's signals drive the
 * status bar and the pager's count drives the Window menu. The first showing is announced once by
 * firstShown, and closing is left to the CanClose hook.
 */
#include "ui/main/UMainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/UException.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UWorker.h"
#include "ui/main/UMdiPager.h"
#include "ui/tasks/UTaskListForm.h"

namespace qm::ui {

// The order matters: the status bar connects to the worker, the tree and the connections below
// need the widgets from BuildPanels, and the menus and toolbar look up actions that must already
// be made, or Action throws.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle("Quillmet");
  resize(1000, 680);
  FWorker = new TWorker(this);
  BuildPanels();
  MakeAction("actLogon", "&Logon");
  MakeAction("actLogoff", "Log&off");
  MakeAction("actQuery", "&Sql Query");
  MakeAction("actOpenSql", "Open Sql &File");
  MakeAction("act1To1", "Import From &1 File To 1 Table", true);
  MakeAction("actNTo1", "Import From &N Files To 1 Table", true);
  MakeAction("actOpen1To1Session", "Open 1 &To 1 Session", true);
  MakeAction("actOpenNTo1Session", "Open N T&o 1 Session", true);
  MakeAction("actCreateBatchFile", "Create &Batch File", true);
  MakeAction("actViewTableData", "View Table Data", false);
  MakeAction("actExit", "E&xit");
  MakeAction("actDatabaseInformation", "Database &Information");
  MakeAction("actScheduledTasks", "&Scheduled Tasks");
  MakeAction("actSettings", "&Settings");
  MakeAction("actArrange", "&Arrange");
  MakeAction("actCascade", "&Cascade");
  MakeAction("actCloseChild", "C&lose");
  MakeAction("actMinimizeAll", "&Minimize All");
  MakeAction("actTileHorizontally", "Tile &Horizontally");
  MakeAction("actTileVertically", "&Tile Vertically");
  MakeAction("actContent", "&Content");
  MakeAction("actShowLog", "Show &Log");
  MakeAction("actOpenExceptionFile", "Open &Exception File");
  // No web page or support address exists yet for the product.
  MakeAction("actHomepage", "&Homepage", false);
  MakeAction("actSupportEmail", "Support E&mail", false);
  MakeAction("actCheckUpdate", "Check &Update", false);
  MakeAction("actAbout", "&About");
  // Placed in no menu; the toolbar button takes it as its default action.
  MakeAction("actSelectTask", "Select Task");
  Action("actAbout")->setText("&About Quillmet");
  Action("actExit")->setShortcut(QKeySequence::Quit);
  // The object tree's pop-up menu starts the imports.
  FTree->setContextMenuPolicy(Qt::ActionsContextMenu);
  // These are the same objects as in the menu and on the toolbar, so disabling one greys it out in
  // all three places.
  FTree->addAction(Action("act1To1"));
  FTree->addAction(Action("actNTo1"));
  BuildMenus();
  BuildToolbar();
  BuildStatusBar();

  connect(Action("actExit"), &QAction::triggered, this, &QWidget::close);
  connect(Action("actCascade"), &QAction::triggered, FMdi, &QMdiArea::cascadeSubWindows);
  connect(Action("actArrange"), &QAction::triggered, FMdi, &QMdiArea::tileSubWindows);
  // Unlike Arrange, which leaves the layout to QMdiArea, these two choose the direction of the
  // strips themselves.
  connect(Action("actTileHorizontally"), &QAction::triggered, this, [this] { TileChildren(true); });
  connect(Action("actTileVertically"), &QAction::triggered, this, [this] { TileChildren(false); });
  connect(Action("actCloseChild"), &QAction::triggered, FMdi, &QMdiArea::closeActiveSubWindow);
  connect(Action("actMinimizeAll"), &QAction::triggered, this, [this] {
    for (QMdiSubWindow* w : FMdi->subWindowList()) w->showMinimized();
  });
  connect(FPager, &TMDIPager::countChanged, this, [this] { UpdateWindowMenu(); });
  connect(Action("actScheduledTasks"), &QAction::triggered, this, [this] { OpenScheduledTasks(); });
  // No count change has happened yet, so the empty state has to be set by hand.
  UpdateWindowMenu();
}

// The current user's scheduled tasks (the crontab), in a modal window.
void TMainForm::OpenScheduledTasks() {
  // The window is passed as the parent.
  ShowScheduledTasks(this);
}

TMainForm::~TMainForm() {
  // Child windows still open go with the window, after the tab bar: the pager goes first,
  // so that nothing reaches it (or the tab bar through it) while the children are freed.
  for (QMdiSubWindow* w : FMdi->subWindowList()) QObject::disconnect(w, nullptr, FPager, nullptr);
  // Left to Qt, the pager would be freed as a child in the order Qt chooses. Deleting it here also
  // takes it off the window's list of children, so it is not freed twice.
  delete FPager;
  FPager = nullptr;
}

// The window owns the action and the map only points to it. Names must be unique: a second action
// of the same name would take over the map entry, while the first stayed on in the menus already
// built.
QAction* TMainForm::MakeAction(const char* name, const QString& caption, bool visible) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  action->setVisible(visible);
  FActions[name] = action;
  return action;
}

// Never returns a missing entry as null, so callers use the result without a check and a mistyped
// name shows up as an exception that names it.
QAction* TMainForm::Action(const std::string& name) const {
  auto it = FActions.find(name);
  if (it == FActions.end())
    throw Exception("Can not find '" + name + "' in '" + objectName().toStdString() + "'");
  return it->second;
}

// Needs every action listed here to exist. An action made invisible still gets its place, so
// showing it later needs no change to the menu.
void TMainForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  for (const char* a :
       {"act1To1", "actNTo1", "actQuery", "actOpenSql", "actOpen1To1Session", "actOpenNTo1Session"})
    file->addAction(Action(a));
  file->addSeparator();
  file->addAction(Action("actExit"));
  QMenu* database = menuBar()->addMenu("&Database");
  database->setObjectName("mnuDatabase");
  database->addAction(Action("actLogon"));
  database->addAction(Action("actLogoff"));
  database->addSeparator();
  database->addAction(Action("actDatabaseInformation"));
  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->setObjectName("mnuTools");
  tools->addAction(Action("actCreateBatchFile"));
  tools->addAction(Action("actScheduledTasks"));
  // Hidden while it holds no visible item.
  tools->menuAction()->setVisible(false);
  QMenu* options = menuBar()->addMenu("&Options");
  options->setObjectName("mnuOptions");
  options->addAction(Action("actSettings"));
  QMenu* window = menuBar()->addMenu("&Window");
  window->setObjectName("mnuWindow");
  for (const char* a : {"actArrange", "actCascade", "actCloseChild", "actMinimizeAll", "actTileHorizontally",
                        "actTileVertically"})
    window->addAction(Action(a));
  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  for (const char* a : {"actContent", "actShowLog", "actOpenExceptionFile", "actHomepage", "actSupportEmail",
                        "actCheckUpdate"})
    help->addAction(Action(a));
  help->addSeparator();
  help->addAction(Action("actAbout"));
}

void TMainForm::BuildToolbar() {
  QToolBar* bar = addToolBar("Main");
  bar->setObjectName("tbMain");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(Action("actLogon"));
  bar->addAction(Action("actLogoff"));
  auto* import = new QToolButton;
  import->setObjectName("btnImportExcel");
  import->setText("Import Excel");
  import->setPopupMode(QToolButton::InstantPopup);
  // A tool button does not take ownership of the menu it is given, so the menu gets the button as
  // its parent to be freed with it.
  auto* importMenu = new QMenu(import);
  importMenu->addAction(Action("act1To1"));
  importMenu->addAction(Action("actNTo1"));
  import->setMenu(importMenu);
  bar->addWidget(import);
  bar->addAction(Action("actQuery"));
  auto* open = new QToolButton;
  open->setObjectName("btnOpenSession");
  open->setText("Open  Session");
  open->setPopupMode(QToolButton::InstantPopup);
  auto* openMenu = new QMenu(open);
  openMenu->addAction(Action("actOpen1To1Session"));
  openMenu->addAction(Action("actOpenNTo1Session"));
  open->setMenu(openMenu);
  bar->addWidget(open);
  FSelectTask = new QToolButton;
  FSelectTask->setObjectName("btnSelectTask");
  // The button takes its text and enabled state from the action, so it is greyed out with the
  // logged-on set and needs no code of its own.
  FSelectTask->setDefaultAction(Action("actSelectTask"));
  bar->addWidget(FSelectTask);
}

// The widgets are made without a parent; the layouts, the splitter and setCentralWidget adopt
// them, which puts all of them under the window.
void TMainForm::BuildPanels() {
  auto* left = new QWidget;
  left->setObjectName("pnlLeft");
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(4, 4, 4, 4);
  auto* schemaRow = new QHBoxLayout;
  auto* schemaLabel = FSchemaLabel = new QLabel("S&chema");
  schemaLabel->setObjectName("lblSchema");
  FSchema = new QComboBox;
  FSchema->setObjectName("cbbSchema");
  // There is no schema to choose before a logon.
  FSchema->setEnabled(false);
  // The mnemonic in a label works only through its buddy: Alt+C moves the focus to the combo box.
  schemaLabel->setBuddy(FSchema);
  schemaRow->addWidget(schemaLabel);
  schemaRow->addWidget(FSchema, 1);
  leftLayout->addLayout(schemaRow);
  FTree = new QTreeView;
  FTree->setObjectName("tvDB");
  FTree->setHeaderHidden(true);
  leftLayout->addWidget(FTree, 1);

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  FTabs = new QTabBar;
  FTabs->setObjectName("pgcChild");
  FTabs->setExpanding(false);
  FMdi = new QMdiArea;
  FMdi->setObjectName("mdiClient");
  rightLayout->addWidget(FTabs);
  rightLayout->addWidget(FMdi, 1);

  auto* split = new QSplitter;
  split->addWidget(left);
  split->addWidget(right);
  // Only the right side has a stretch factor, so it takes the extra width when the window grows
  // and the tree keeps its own.
  split->setStretchFactor(1, 1);
  // Together 1000, the width set in the constructor.
  split->setSizes({240, 760});
  setCentralWidget(split);
  // Comes last because the pager takes references to the MDI area and the tab bar, which must
  // exist by then.
  FPager = new TMDIPager(*FMdi, *FTabs, this);
}

void TMainForm::SetConnectionText(const QString& text) {
  // The label is made in BuildStatusBar, so this may be called only after construction.
  FConnectionLabel->setText(text);
}

QString TMainForm::ConnectionText() const {
  return FConnectionLabel->text();
}

// The connection text takes the stretching left part; the job's label, bar and button stand at the
// right and are hidden until a job starts.
void TMainForm::BuildStatusBar() {
  FConnectionLabel = new QLabel("Not Logged On");
  FConnectionLabel->setObjectName("lblConnection");
  statusBar()->addWidget(FConnectionLabel, 1);
  FJobLabel = new QLabel;
  FJobLabel->setObjectName("lblJob");
  FJobBar = new QProgressBar;
  FJobBar->setObjectName("pbJob");
  FJobBar->setMaximumWidth(200);
  FJobBar->setMaximumHeight(14);
  FStop = new QPushButton("Stop");
  FStop->setObjectName("btnStop");
  statusBar()->addPermanentWidget(FJobLabel);
  statusBar()->addPermanentWidget(FJobBar);
  statusBar()->addPermanentWidget(FStop);
  FJobLabel->setVisible(false);
  FJobBar->setVisible(false);
  FStop->setVisible(false);
  connect(FStop, &QPushButton::clicked, this, Guarded([this] { FWorker->Stop(); }));
  connect(FWorker, &TWorker::busyChanged, this, [this](bool busy) {
    // Sets the title again at each change, which replaces the last progress message of an earlier
    // job.
    FJobLabel->setText(QString::fromStdString(FWorker->Title()));
    FJobLabel->setVisible(busy);
    FJobBar->setVisible(busy);
    // A job that can not be stopped shows its progress without the button.
    FStop->setVisible(busy && FWorker->CanStop());
  });
  connect(FWorker, &TWorker::progressChanged, this,
          [this](qint64 position, qint64 total, const QString& message) {
            if (total <= 0) {
              // An unknown total makes an empty range, which Qt draws as a bar that moves without
              // a value.
              FJobBar->setRange(0, 0);
            } else {
              FJobBar->setRange(0, 1000);
              // Scaled to thousandths because the bar holds int values while the counts are
              // 64-bit: position 250 of 2000 gives 250000 / 2000 = 125. Multiplying first keeps
              // the fraction that an early division would drop.
              FJobBar->setValue(static_cast<int>(position * 1000 / total));
            }
            // A progress report without a message leaves the last text standing.
            if (!message.isEmpty()) FJobLabel->setText(message);
          });
}

void TMainForm::TileChildren(bool horizontally) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    // Minimized windows stay as they are and take no share of the area.
    if (!w->isMinimized()) windows << w;
  }
  if (windows.isEmpty()) return;
  const QRect area = FMdi->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  // Each edge is computed from the whole size, and a strip is the difference of two edges, so
  // rounding leaves no gap. A height of 100 for three windows gives edges 0, 33, 66 and 100, hence
  // strips of 33, 33 and 34.
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    // A maximized window must return to its normal state before it is given a geometry of its own.
    w->showNormal();
    // Horizontally: full-width strips one above the other; vertically: full-height columns side by side.
    QRect r = horizontally ? QRect(0, area.height() * i / n, area.width(),
                                   area.height() * (i + 1) / n - area.height() * i / n)
                           : QRect(area.width() * i / n, 0, area.width() * (i + 1) / n - area.width() * i / n,
                                   area.height());
    w->setGeometry(r);
  }
}

void TMainForm::UpdateWindowMenu() {
  // Minimized windows count too, so the commands stay enabled while at least one child is open.
  bool any = FPager->Count() > 0;
  for (const char* a : {"actArrange", "actCascade", "actCloseChild", "actMinimizeAll", "actTileHorizontally",
                        "actTileVertically"})
    Action(a)->setEnabled(any);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event each time the window is shown again, for example after it was hidden;
  // only the first may start the logon.
  if (FShown) return;
  FShown = true;
  // After the window is on screen: the logon dialog opens over it.
  QTimer::singleShot(0, this, [this] { emit firstShown(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Without a hook the window closes. The value changes only when CanClose returns an answer.
  bool ok = true;
  Guard([&] { ok = !CanClose || CanClose(); });
  if (ok)
    event->accept();
  else
    event->ignore();
}

}  // namespace qm::ui
