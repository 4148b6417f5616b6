#include "ui/main/USqlFormController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTableView>
#include <fstream>
#include <sstream>

#include "common/UException.h"
#include "common/ULog.h"
#include "common/UTextUtils.h"
#include "session/URecentFileList.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/common/UWorker.h"
#include "ui/main/USqlForm.h"
#include "ui/main/USqlResultModel.h"

namespace qm::ui {

namespace {

const char* const SqlFilter = "Sql file (*.sql)|*.sql";
constexpr int MaxColumnWidth = 200;
// Rows fetched between two looks at the stop flag.
constexpr int FetchSliceRows = 100;

// Fetches up to maxRows rows in slices; the message of a failed fetch goes to error.
// Returns whether rows are left.
bool FetchRows(TSqlBackend& backend, TJobContext& ctx, int maxRows, std::vector<TSqlRow>& rows,
               std::string& error) {
  try {
    while (static_cast<int>(rows.size()) < maxRows) {
      if (ctx.StopRequested()) return false;
      int slice = std::min(FetchSliceRows, maxRows - static_cast<int>(rows.size()));
      if (!backend.Fetch(slice, rows)) return false;
      ctx.SetProgress(static_cast<int64_t>(rows.size()), 0, "Fetching ...");
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::string AskMacroValue(TJobContext& ctx, const std::string& name) {
  auto value = std::make_shared<std::string>();
  ctx.RunOnGui([value, name] {
    std::string typed;
    if (Prompts().InputText("Set Value", "Enter value for \"" + name + "\"", typed)) *value = typed;
  });
  return *value;
}

}  // namespace

TSqlFormController::TSqlFormController(TSqlForm& form, TWorker& worker, std::unique_ptr<TSqlBackend> backend)
    : QObject(&form),
      FForm(form),
      FWorker(worker),
      FBackend(std::move(backend)),
      FModel(new TSqlResultModel(this)) {
  FForm.Grid()->setModel(FModel);
  FForm.SetReadOnlyNote(true);
  connect(FModel, &TSqlResultModel::fetchRequested, this, [this] { Guard([this] { FetchMore(); }); });
  connect(FForm.RunAction(), &QAction::triggered, this, Guarded([this] { Run(); }));
  connect(FForm.StopAction(), &QAction::triggered, this, Guarded([this] { Stop(); }));
  connect(FForm.OpenAction(), &QAction::triggered, this, Guarded([this] { OpenWithDialog(); }));
  connect(FForm.SaveAction(), &QAction::triggered, this, Guarded([this] { SaveWithDialog(); }));
  connect(FForm.ClearAction(), &QAction::triggered, this, [this] { FForm.Editor()->clear(); });
  connect(FForm.CopyAction(), &QAction::triggered, this, Guarded([this] { Copy(); }));
  connect(FForm.PasteAction(), &QAction::triggered, this, Guarded([this] { Paste(); }));
  connect(FForm.PostAction(), &QAction::triggered, this, Guarded([this] { Post(); }));
  connect(FForm.CancelAction(), &QAction::triggered, this, Guarded([this] { CancelEdits(); }));
  connect(FModel, &TSqlResultModel::editsChanged, this, [this] { UpdateEditActions(); });
  connect(&FForm, &TSqlForm::columnSelected, this, [this](int c) {
    FModel->SetSelection({TGridSelectMode::Column, c, -1});
  });
  connect(&FForm, &TSqlForm::rowSelected, this, [this](int r) {
    FModel->SetSelection({TGridSelectMode::Row, -1, r});
  });
  connect(&FForm, &TSqlForm::cellSelected, this, [this](int r, int c) {
    FModel->SetSelection({TGridSelectMode::Cell, c, r});
    Guard([&] { CellClicked(r, c); });
  });
  connect(&FForm, &TSqlForm::allSelected, this, [this] {
    FModel->SetSelection({TGridSelectMode::All, -1, -1});
  });
  FForm.CanClose = [this] { return CanClose(); };
}

TSqlFormController::~TSqlFormController() {
  // The backend must outlive any job of this window: a close waits for it (CanClose).
  if (FRunning) FWorker.WaitIdle(10000);
}

void TSqlFormController::SetRunning(bool running) {
  FRunning = running;
  FModel->SetFetching(running);
  FForm.SetRunning(running);
  UpdateEditActions();
}

void TSqlFormController::UpdateEditActions() {
  bool edits = FModel->EditCount() > 0;
  FForm.PostAction()->setEnabled(edits && !FRunning);
  FForm.CancelAction()->setEnabled(edits && !FRunning);
}

// --- Run ------------------------------------------------------------------------------------

void TSqlFormController::Run() {
  if (FRunning) return;
  if (FWorker.Busy()) throw Exception("\"" + FWorker.Title() + "\" is still running.");
  // A new result replaces the rows: their cached edits are posted or dropped first.
  if (!AskToPost()) return;
  std::string sql = S(FForm.SqlToRun());
  TLog::Global().Debug("Sql: " + sql);
  FForm.SetStatusText("");
  FForm.SetInfoText("Executing...");
  FForm.ShowInfoPanel();
  FModel->Clear();
  FStopped = false;

  struct TOutcome {
    TSqlRunResult Result;
    std::vector<TSqlRow> Rows;
    bool More = false;
    std::string FetchError;
  };
  auto outcome = std::make_shared<TOutcome>();
  TSqlBackend* backend = FBackend.get();
  QPointer<TSqlForm> form = &FForm;
  TJob job;
  job.Title = "Executing ...";
  job.Run = [backend, sql, outcome, form](TJobContext& ctx) {
    TSqlRunner runner(*backend);
    runner.AskValue = [&ctx](const std::string& name) { return AskMacroValue(ctx, name); };
    runner.Progress = [&ctx, form](const std::string& text) {
      ctx.PostToGui([form, text] {
        if (form) form->SetInfoText(Q(text));
      });
    };
    outcome->Result = runner.Run(sql);
    if (outcome->Result.QueryOpen)
      outcome->More = FetchRows(*backend, ctx, FetchBlockRows, outcome->Rows, outcome->FetchError);
  };
  job.OnStop = [this, backend] {
    FStopped = true;
    backend->Break();
  };
  job.OnDone = [this, outcome] {
    ShowRunResult(outcome->Result, outcome->Rows, outcome->More, outcome->FetchError);
  };
  job.OnFailed = [this](const std::string& message) {
    FForm.ClearInfo();
    FForm.AddInfoLine(Q(message), true);
    FForm.ShowInfoPanel();
  };
  job.OnFinally = [this] {
    SetRunning(false);
    emit finished();
  };
  SetRunning(true);
  FWorker.Start(std::move(job));
}

void TSqlFormController::ShowRunResult(const TSqlRunResult& result, std::vector<TSqlRow>& rows, bool more,
                                       const std::string& fetchError) {
  FForm.ClearInfo();
  for (const TInfoLine& line : result.Info) FForm.AddInfoLine(Q(line.Text), line.Error);
  if (!result.QueryOpen) {
    FForm.ShowInfoPanel();
    return;
  }
  FModel->Reset(result.Columns, result.Editable);
  FForm.SetReadOnlyNote(!result.Editable);
  FModel->AppendRows(std::move(rows));
  FModel->SetAtEnd(!more);
  FForm.ShowGridPanel();
  QTableView* grid = FForm.Grid();
  grid->resizeColumnsToContents();
  for (int c = 0; c < FModel->columnCount(); ++c)
    if (grid->columnWidth(c) > MaxColumnWidth) grid->setColumnWidth(c, MaxColumnWidth);
  FStatusBase = result.Status;
  AppendFetched(rows, more, fetchError);
}

// --- fetching --------------------------------------------------------------------------------

void TSqlFormController::FetchMore() {
  if (FRunning || FModel->AtEnd() || FWorker.Busy()) return;
  FStopped = false;
  auto rows = std::make_shared<std::vector<TSqlRow>>();
  auto more = std::make_shared<bool>(false);
  auto error = std::make_shared<std::string>();
  TSqlBackend* backend = FBackend.get();
  TJob job;
  job.Title = "Fetching ...";
  job.Run = [backend, rows, more, error](TJobContext& ctx) {
    *more = FetchRows(*backend, ctx, FetchBlockRows, *rows, *error);
  };
  job.OnStop = [this, backend] {
    FStopped = true;
    backend->Break();
  };
  job.OnDone = [this, rows, more, error] {
    FModel->AppendRows(std::move(*rows));
    AppendFetched(*rows, *more, *error);
  };
  job.OnFinally = [this] {
    SetRunning(false);
    emit finished();
  };
  SetRunning(true);
  FWorker.Start(std::move(job));
}

void TSqlFormController::AppendFetched(std::vector<TSqlRow>&, bool more, const std::string& fetchError) {
  // A Stop that came after the block was read still ends the fetching.
  if (FStopped) more = false;
  FModel->SetAtEnd(!more);
  QString status = Q(FStatusBase);
  if (FStopped && !more)
    status += "  Stopped after " + QString::number(FModel->rowCount()) + " row(s)";
  else if (!fetchError.empty())
    status += "  " + Q(fetchError);
  FForm.SetStatusText(status);
  if (!more) FBackend->Close();
}

// --- edits ------------------------------------------------------------------------------

void TSqlFormController::Post() {
  if (FRunning || FModel->EditCount() == 0) return;
  if (FWorker.Busy()) throw Exception("\"" + FWorker.Title() + "\" is still running.");
  auto edits = std::make_shared<std::vector<TSqlEdit>>(FModel->Edits());
  TSqlBackend* backend = FBackend.get();
  TJob job;
  job.Title = "Posting ...";
  auto moved = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  job.Run = [backend, edits, moved](TJobContext&) { *moved = backend->ApplyEdits(*edits); };
  job.OnDone = [this, moved] { FModel->CommitEdits(*moved); };
  job.OnFailed = [](const std::string& message) { Prompts().Error(message); };
  job.OnFinally = [this] {
    SetRunning(false);
    emit finished();
  };
  SetRunning(true);
  FWorker.Start(std::move(job));
}

void TSqlFormController::CancelEdits() {
  FModel->CancelEdits();
}

void TSqlFormController::Stop() {
  if (FRunning) FWorker.Stop();
}

// --- grid ------------------------------------------------------------------------------------

QString TSqlFormController::Copy() {
  QString text = FModel->CopySelection();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  return text;
}

void TSqlFormController::Paste() {
  PasteText(QApplication::clipboard()->text());
}

void TSqlFormController::PasteText(const QString& text) {
  QModelIndex current = FForm.Grid()->currentIndex();
  if (!current.isValid()) return;
  if (!FModel->setData(current, text, Qt::EditRole) && !FModel->Editable())
    throw Exception("Read-only result");
}

void TSqlFormController::CellClicked(int row, int column) {
  if (column < 0 || column >= static_cast<int>(FModel->Columns().size())) return;
  if (!FModel->Columns()[static_cast<size_t>(column)].Memo) return;
  FForm.ShowTextViewer(Q(FModel->Cell(row, column).Text));
}

// --- files -----------------------------------------------------------------------------------

void TSqlFormController::OpenFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Can not find file: " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  FForm.SetSql(Q(DecodeTextFile(bytes.str())));
  FForm.Editor()->document()->setModified(false);
  FFilePath = path;
  TRecentFileList("SqlFileList").Add(path);
}

void TSqlFormController::SaveFile(const std::string& path) {
  // Through a temporary file beside the target: a failed write leaves the old file whole.
  QSaveFile file(Q(path));
  QByteArray bytes = FForm.Sql().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception("Can not save file " + path + ": " + S(file.errorString()));
  FForm.Editor()->document()->setModified(false);
  FFilePath = path;
  TRecentFileList("SqlFileList").Add(path);
  Prompts().Info("Sql File \"" + path + "\" Saved");
}

void TSqlFormController::OpenWithDialog() {
  std::string path = Prompts().OpenFile(SqlFilter, "sql");
  if (!path.empty()) OpenFile(path);
}

void TSqlFormController::SaveWithDialog() {
  if (FForm.Sql().isEmpty()) return;
  std::string path = Prompts().SaveFile(SqlFilter, "sql");
  if (!path.empty()) SaveFile(path);
}

// --- closing ---------------------------------------------------------------------------------

bool TSqlFormController::CanClose() {
  if (FRunning) {
    if (!Prompts().Confirm("\"" + FWorker.Title() + "\" is still running. Stop it and close the window?"))
      return false;
    Stop();
    // The job holds this window's backend: the window goes only once the job has ended.
    if (!FWorker.WaitIdle(10000)) return false;
  }
  return AskToPost() && AskToSave();
}

bool TSqlFormController::AskToPost() {
  if (FModel->EditCount() == 0) return true;
  switch (Prompts().YesNoCancel("Post the " + std::to_string(FModel->EditCount()) +
                                " edited cell(s) to the database?")) {
    case TAnswer::No:
      FModel->CancelEdits();
      return true;
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      break;
  }
  Post();
  FWorker.WaitIdle(60000);
  return FModel->EditCount() == 0;
}

bool TSqlFormController::AskToSave() {
  if (!FForm.Editor()->document()->isModified() || FForm.Sql().isEmpty()) return true;
  std::string name = FFilePath.empty() ? S(FForm.windowTitle().trimmed()) : FFilePath;
  if (name.empty()) name = "Query";
  switch (Prompts().YesNoCancel("Save the changes to \"" + name + "\"?")) {
    case TAnswer::No:
      return true;
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      break;
  }
  std::string path = FFilePath.empty() ? Prompts().SaveFile(SqlFilter, "sql") : FFilePath;
  if (path.empty()) return false;
  try {
    SaveFile(path);
  } catch (const std::exception& e) {
    // The window stays with its text when the file cannot be written.
    Prompts().Error(e.what());
    return false;
  }
  return true;
}

}  // namespace qm::ui
