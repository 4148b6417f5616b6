// The behaviour of a query window: Run on the worker (the runner's steps,
// macros asked on the GUI thread, the script's running total in the info
// panel), "Stop Execute" (the server cancels the statement or the fetch in
// flight; rows fetched so far stay), blocks of rows fetched on the worker as
// the grid scrolls, the grid's selection modes and Copy, the cell viewer for
// character LOBs, SQL files (decoded on opening, saved as UTF-8 through a
// temporary file, kept in the recent SQL files), and closing (a running
// statement is stopped first, a modified text offered for saving).
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "ui/main/USqlRunner.h"

namespace qm::ui {

class TSqlForm;
class TSqlResultModel;
class TWorker;

class TSqlFormController : public QObject {
  Q_OBJECT

 public:
  // Rows asked of the server per block as the grid scrolls.
  static constexpr int FetchBlockRows = 500;

  TSqlFormController(TSqlForm& form, TWorker& worker, std::unique_ptr<TSqlBackend> backend);
  ~TSqlFormController() override;

  // Starts a Run of the editor's selection (or whole text); does nothing while one runs.
  void Run();
  // Cancels the Run or fetch of this window.
  void Stop();
  bool Running() const { return FRunning; }
  // Fetches the next block of rows (the grid asks as it scrolls).
  void FetchMore();
  // Writes the grid's cached edits in one transaction on the worker: all or
  // none. A failure shows the server's message and keeps the edits.
  void Post();
  void CancelEdits();

  // Loads a SQL file into the editor; raises "Can not find file: <path>".
  void OpenFile(const std::string& path);
  // Writes the editor's text as UTF-8 through a temporary file; raises with the path on failure.
  void SaveFile(const std::string& path);
  const std::string& FilePath() const { return FFilePath; }
  // The clipboard text of the grid's selection (also put on the clipboard by Copy).
  QString Copy();
  // The clipboard's text (or text) becomes the current cell's value (an editable result only).
  void Paste();
  void PasteText(const QString& text);

  TSqlResultModel& Model() { return *FModel; }

 signals:
  // A Run or a fetch has ended (its results are shown).
  void finished();

 private:
  void SetRunning(bool running);
  void ShowRunResult(const TSqlRunResult& result, std::vector<TSqlRow>& rows, bool more,
                     const std::string& fetchError);
  void AppendFetched(std::vector<TSqlRow>& rows, bool more, const std::string& fetchError);
  void OpenWithDialog();
  void SaveWithDialog();
  void CellClicked(int row, int column);
  bool CanClose();
  // A modified editor: Yes saves (a failed save keeps the window), No drops, Cancel keeps.
  bool AskToSave();
  // Cached edits: Yes posts them (and waits; a failed post keeps the window), No drops, Cancel keeps.
  bool AskToPost();
  void UpdateEditActions();

  TSqlForm& FForm;
  TWorker& FWorker;
  std::unique_ptr<TSqlBackend> FBackend;
  TSqlResultModel* FModel;
  std::string FFilePath;
  std::string FStatusBase;
  bool FRunning = false;
  bool FStopped = false;
};

}  // namespace qm::ui
