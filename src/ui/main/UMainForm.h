// The main window's widgets: menus (with mnemonics), the toolbar, the left
// panel (schema label and combo over the object tree "tvDB"), the child
// windows with their tab bar, and a status bar that shows the worker's job
// (title, busy or progress bar, Stop). Every action exists from the start,
// named as the program speaks of it; the ones whose windows are not built yet
// are hidden. Behaviour is the main controller's.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabBar;
class QToolButton;
class QTreeView;

namespace qm::ui {

class TMDIPager;
class TWorker;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The action of that object name ("actLogon"); raises "Can not find ..." for an unknown one.
  QAction* Action(const std::string& name) const;
  TMDIPager& Pager() { return *FPager; }
  TWorker& Worker() { return *FWorker; }
  QMdiArea& MdiArea() { return *FMdi; }
  QToolButton* SelectTaskButton() const { return FSelectTask; }
  QComboBox* SchemaCombo() const { return FSchema; }
  QLabel* SchemaLabel() const { return FSchemaLabel; }
  QTreeView* ObjectTree() const { return FTree; }
  // Child windows in strips one above the other (horizontally) or in columns side by side.
  void TileChildren(bool horizontally);
  // Opens the task list ("Scheduled Tasks").
  void OpenScheduledTasks();
  // The status bar's text about the connection ("Not Logged On", the connection's name).
  void SetConnectionText(const QString& text);
  QString ConnectionText() const;

  // Asked before the window closes (children, running job); false keeps it open.
  std::function<bool()> CanClose;

 signals:
  // The window was shown for the first time (after the event loop got it on screen).
  void firstShown();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& caption, bool visible = true);
  void BuildMenus();
  void BuildToolbar();
  void BuildPanels();
  void BuildStatusBar();
  void UpdateWindowMenu();

  std::map<std::string, QAction*> FActions;
  QMdiArea* FMdi = nullptr;
  QTabBar* FTabs = nullptr;
  TMDIPager* FPager = nullptr;
  TWorker* FWorker = nullptr;
  QComboBox* FSchema = nullptr;
  QLabel* FSchemaLabel = nullptr;
  QTreeView* FTree = nullptr;
  QToolButton* FSelectTask = nullptr;
  QLabel* FConnectionLabel = nullptr;
  QLabel* FJobLabel = nullptr;
  QProgressBar* FJobBar = nullptr;
  QPushButton* FStop = nullptr;
  bool FShown = false;
};

}  // namespace qm::ui
