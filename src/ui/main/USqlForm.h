// A query window's widgets: the tool bar (open, save, clear, Run on F8 and
// F5, "Stop Execute", word wrap), the SQL editor "edtSql" (fixed font, SQL
// highlighted), under it either the grid panel (the result grid "SqlGrid"
// with its row-number indicator and the "Read-only result" note) or the info
// panel (the memo "memInfo", lines in black or red), and a status line.
// Behaviour is the query window controller's.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTableView;
class QTextEdit;

namespace qm::ui {

class TSqlForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSqlForm(QWidget* parent = nullptr);

  QAction* OpenAction() const { return FOpen; }
  QAction* SaveAction() const { return FSave; }
  QAction* ClearAction() const { return FClear; }
  QAction* RunAction() const { return FRun; }
  QAction* StopAction() const { return FStop; }
  QAction* WordWrapAction() const { return FWordWrap; }
  QAction* CopyAction() const { return FCopy; }
  QAction* PasteAction() const { return FPaste; }
  // Post writes the cached edits of the result, Cancel drops them.
  QAction* PostAction() const { return FPost; }
  QAction* CancelAction() const { return FCancel; }
  QPlainTextEdit* Editor() const { return FEditor; }
  QTableView* Grid() const { return FGrid; }
  QTextEdit* Info() const { return FInfo; }

  void SetSql(const QString& text);
  QString Sql() const;
  // The editor's selected text, or its whole text when nothing is selected.
  QString SqlToRun() const;

  void ShowGridPanel();
  void ShowInfoPanel();
  bool GridPanelShown() const;
  // Replaces the info panel's text by one black line.
  void SetInfoText(const QString& text);
  void AddInfoLine(const QString& text, bool error);
  void ClearInfo();
  // The info panel's text, one line per line.
  QString InfoText() const;
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // "Read-only result" over the grid, or the grid open to edits.
  void SetReadOnlyNote(bool readOnly);
  // The cell viewer: the text read-only in a modal window "Text".
  void ShowTextViewer(const QString& text);
  // Run enabled and Stop disabled when idle; the reverse while running.
  void SetRunning(bool running);

  // Asked before the window closes; false keeps it open.
  std::function<bool()> CanClose;

 signals:
  // The indicator column, a column title, a cell or the corner was clicked.
  void rowSelected(int row);
  void columnSelected(int column);
  void cellSelected(int row, int column);
  void allSelected();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* FOpen;
  QAction* FSave;
  QAction* FClear;
  QAction* FRun;
  QAction* FStop;
  QAction* FWordWrap;
  QAction* FCopy;
  QAction* FPaste;
  QAction* FPost;
  QAction* FCancel;
  QPlainTextEdit* FEditor;
  QStackedWidget* FPanels;
  QWidget* FGridPanel;
  QLabel* FReadOnly;
  QTableView* FGrid;
  QTextEdit* FInfo;
  QLabel* FStatus;
  int FInfoLines = 0;
  bool FFocused = false;
};

}  // namespace qm::ui
