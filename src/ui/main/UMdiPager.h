// The main window's child windows and their tab bar ("pgcChild", hidden while
// there is no child). Each child has one tab; closing a child removes its tab
// and activates the tab before it (the last one when the first was closed);
// choosing a tab brings its child to the front; a right click activates the
// tab under the mouse and offers "Close" and "Rename". Renaming to a blank
// name changes nothing; another name is set as typed on the tab and the child.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QMenu;
class QLineEdit;

namespace qm::ui {

class TTabRenameDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TTabRenameDlg(QWidget* parent = nullptr);
  void SetCurrentName(const QString& name);
  QString NewName() const;

 private:
  QLineEdit* FCurrent;
  QLineEdit* FNew;
};

class TMDIPager : public QObject {
  Q_OBJECT

 public:
  TMDIPager(QMdiArea& area, QTabBar& tabs, QWidget* mainForm);

  // Adds a child window (owned by the area) maximised, with its tab; returns it.
  QMdiSubWindow* AddForm(QWidget* child, const QString& caption);
  int Count() const;
  QWidget* ChildAt(int index) const;
  int ActiveIndex() const;
  void Activate(int index);
  // Closes every child, the last first; false (and the rest stays) when one refuses.
  bool CloseAll();
  // Renames the tab and its child; a blank name (after trimming) changes nothing.
  void RenameTab(int index, const QString& name);
  // Asks for the new name of a tab (the rename dialog) and renames it.
  void RenameWithDialog(int index);
  QString TabCaption(int index) const;
  void SetTabToolTip(int index, const QString& text);

 signals:
  void countChanged(int count);

 private:
  int IndexOf(QMdiSubWindow* window) const;
  void ChildGone(QObject* window);
  void ShowTabMenu(const QPoint& pos);

  QMdiArea& FArea;
  QTabBar& FTabs;
  QWidget* FMainForm;
  QMenu* FMenu;
  int FMenuIndex = -1;
};

}  // namespace qm::ui
