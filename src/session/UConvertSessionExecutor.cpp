#include "session/UConvertSessionExecutor.h"

#include <fstream>
#include <sstream>

#include "common/UEngineHooks.h"
#include "common/UFolders.h"
#include "common/ULog.h"
#include "engine/UCheckRun.h"
#include "engine/UConvertItem.h"
#include "engine/UGridDataConverter.h"
#include "engine/UOutputer.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"

namespace qm {

namespace {
// The step of the row loop in which an item failed, in words.
std::string StepWords(const std::string& step) {
  if (step == "HasNext") return "while looking for the next row";
  if (step == "ConvertOneRecord") return "while loading a row";
  if (step == "DoAfterConvertSome") return "while reporting progress";
  if (step == "Next") return "while moving to the next row";
  return "before its rows were read";
}
}  // namespace

TConvertSessionExecutor::TConvertSessionExecutor() : FConverter(std::make_unique<TGridDataConverter>()) {}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
  TSessionExecutor::SetSession(session);
  FConvertSession = TClassRegistry::CheckedCast<TConvertSession>(session, "TTaskSession");
  FConverter->SetItem(&FConvertSession->ConvertItem());
}

void TConvertSessionExecutor::Write(const std::string& text) {
  if (FOutputer) FOutputer->WriteLine(text);
  // The trace gets the line too, except on the command line: there the outputer
  // writes the run's log file, which at the debug level is the trace's file as well.
  if (!CommandLine() || !FOutputer) TLog::Global().Debug(text);
}

std::string TConvertSessionExecutor::ItemName(int i) const {
  const std::string name = "Item " + IntToStr(i + 1) + " of " + IntToStr(FItemCount);
  const std::string path = FConvertSession ? FConvertSession->ItemPath(i) : std::string();
  return path.empty() ? name : name + ": " + path;
}

void TConvertSessionExecutor::Stop() {
  // Only flags: the run's own thread writes "Stopped" when it sees them.
  FStopped.store(true, std::memory_order_relaxed);
  FConverter->Stop();
}

void TConvertSessionExecutor::CloseItemAccount() {
  const TItemAccount& a = FConverter->Account();
  if (!a.Checked) FTotal += a.Written;
  if (a.Counted) FReached += a.Read - a.NotReached;
  WriteAccount();
}

void TConvertSessionExecutor::WriteAccount() {
  const TItemAccount& a = FConverter->Account();
  if (!a.Counted) return;
  if (a.Checked) {
    WriteCheckAccount(a);
    return;
  }
  std::string line = "Rows read: " + IntToStr(a.Read) + "; written: " + AccountWrittenText(a) +
                     "; in the bad file: " + IntToStr(a.InBadFile) +
                     "; not reached: " + IntToStr(a.NotReached);
  if (a.RolledBack > 0) line += "; rolled back: " + IntToStr(a.RolledBack);
  if (a.Unmatched > 0) line += "; no row with their key (not updated): " + IntToStr(a.Unmatched);
  if (a.EmptySkipped > 0) line += "; empty rows skipped: " + IntToStr(a.EmptySkipped);
  if (a.ErrorCellsAsText > 0) line += "; error cells loaded as text: " + IntToStr(a.ErrorCellsAsText);
  Write(line);
  if (!a.ErrorCellPlaces.empty())
    Write("Cells holding an error went in as their text (ErrorCells=text): " +
          JoinStrings(a.ErrorCellPlaces, "; ") +
          (a.ErrorCellsAsText > static_cast<int64_t>(a.ErrorCellPlaces.size()) ? "; ..." : ""));
  if (!a.RollbackReason.empty()) {
    std::string text = "Rolled back (" + a.RollbackReason + "): ";
    if (a.Written > 0)
      text += IntToStr(a.Written) +
              " rows of this item were committed before; a re-run with SkipRows=" + IntToStr(a.SkipForRerun) +
              " goes on after them";
    else
      text += "nothing of this item was committed";
    Write(text);
  }
}

void TConvertSessionExecutor::WriteCheckAccount(const TItemAccount& a) {
  Write(CheckAccountLine(a));
  if (!a.RollbackReason.empty()) Write("Rolled back (" + a.RollbackReason + "), as a load would be");
}

bool TConvertSessionExecutor::CheckOnly() const {
  return FConvertSession && FConvertSession->Misc().CheckOnly;
}

void TConvertSessionExecutor::DumpTemplate() {
  std::string path;
  try {
    path = GetUserFolder() + "recent." + FConvertSession->DefaultExt;
    std::ofstream probe(path, std::ios::binary | std::ios::trunc);
    if (!probe) throw Exception("the file cannot be opened for writing");
    probe << CRLF;
  } catch (const std::exception& e) {
    TLog::Global().Debug("Cannot create template session file \"" + path + "\": " + e.what());
    return;
  }
  try {
    FConvertSession->SaveToTemplate(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TLog::Global().Debug(text.str());
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Cannot dump session file: ") + e.what());
  }
}

bool TConvertSessionExecutor::Execute() {
  if (!FConvertSession) throw Exception("No session to run");
  // The stop flags are not cleared here: a Stop that came while the run was being set
  // up (the item preparing, the session loading) stops it before its first row. Each
  // run clears them when it ends, so they never reach the next one.
  if (EngineIsGUIMode()) DumpTemplate();
  bool result = false;
  try {
    FItemCount = FConvertSession->ItemCount();
    if (FBatchOutputer) {
      FBatchOutputer->Start();
      FBatchOutputer->SetItemCount(FItemCount);
    }
    if (FOutputer) FOutputer->Attach(FConverter->Status());
    ConvertAll();
    result = true;
  } catch (const std::exception& e) {
    if (FOutputer) FOutputer->WriteLine(e.what());
    TLog::Global().Error(std::string("The session run failed: ") + e.what());
  }
  FStopped.store(false, std::memory_order_relaxed);
  FConverter->ClearStop();
  ReportCollectedErrors("Convert Has Exception.");
  return result;
}

void TConvertSessionExecutor::ReportFailure(const std::exception& e, const std::string& place) {
  std::string message = e.what();
  Write("Convert Failed");
  Write(place);
  Write(message);
  if (Trim(message) == "I/O error 32") Write("Please close data file if it is opened in other application.");
  ReportItem("Failed", false);
  TLog::Global().Error(place + ": " + message);
}

void TConvertSessionExecutor::ReportItem(const std::string& word, bool withRows) {
  if (!FBatchOutputer) return;
  FBatchOutputer->SetItem(FConvertSession->CurrentSourceOptions().ItemFileName(0));
  FBatchOutputer->SetStatus(word);
  if (withRows) FBatchOutputer->SetRows(FConverter->Status().SucceededRows);
  FBatchOutputer->SetDest(Trim(FConvertSession->DestOptions().DestName()));
}

void TConvertSessionExecutor::MoveFiles(const TStringList& files, TStringList& notMoved) {
  FConvertSession->AfterConvertAll(files);
  for (const std::string& line : FConvertSession->AfterConvertLines()) Write(line);
  for (const std::string& file : FConvertSession->NotMovedFiles()) notMoved.push_back(file);
}

bool TConvertSessionExecutor::FinishSharedWriter() {
  TConvertItem& item = FConvertSession->ConvertItem();
  if (!item.MultiItem || !item.WriterStarted || item.WriterFinished || !item.Writer()) return true;
  item.WriterFinished = true;
  try {
    TLog::Global().Debug("Finishing the load into the table shared by the items");
    item.Writer()->AfterWork();
    return true;
  } catch (const std::exception& e) {
    ReportFailure(e, "Failed while finishing the load into the table");
    return false;
  }
}

void TConvertSessionExecutor::ConvertAll() {
  FTotal = 0;
  FReached = 0;
  FFailedItems = 0;
  int done = 0;       // items tried
  int converted = 0;  // items whose rows ran through the writer
  TStringList failed;
  TStringList succeeded;
  TStringList notMoved;
  bool sharedFinishFailed = false;
  TConvertItem& item = FConvertSession->ConvertItem();
  item.WriterPrepared = false;
  item.WriterStarted = false;
  item.WriterFinished = false;
  FNotMoved = 0;
  // A session that cannot do what it is set to do after its items (move their
  // files) does not start: the loaded files would stay to be loaded again.
  if (!CheckOnly()) FConvertSession->CheckBeforeRun();
  Write("Start Convert");
  if (CheckOnly())
    Write("A check: every item is rolled back at its end, nothing is committed and no file is moved");
  bool stopLineWritten = false;
  for (int i = 0; i < FItemCount; ++i) {
    if (FStopped.load(std::memory_order_relaxed)) break;
    ++done;
    std::string description;
    try {
      FConvertSession->ConfigOne(i);
      description = FConvertSession->CurrentSourceOptions().SourceDescription();
    } catch (const std::exception& e) {
      ReportFailure(e, ItemName(i) + " could not be prepared");
      failed.push_back(description.empty() ? ItemName(i) : description);
      continue;
    }
    if (FConvertSession->IsConvertible()) {
      try {
        FConverter->Execute();
        ++converted;
      } catch (const std::exception& e) {
        TLog::Global().Debug("The item failed " + StepWords(FConverter->StepName()) + " after " +
                             IntToStr(FConverter->DataIndex()) + " rows: " + e.what());
        ReportFailure(e, (description.empty() ? ItemName(i) : description) + " failed while loading");
        CloseItemAccount();
        failed.push_back(description);
        continue;
      }
    }
    if (FConverter->Stopped() && !stopLineWritten) {
      Write("Stopped");
      stopLineWritten = true;
    }
    try {
      if (!CheckOnly()) FConvertSession->AfterConvertOne(i);
    } catch (const std::exception& e) {
      TLog::Global().Debug("After " + ItemName(i) + " (moving its file): " + e.what());
    }
    CloseItemAccount();
    const TItemAccount& account = FConverter->Account();
    if (FConverter->FinishFailed() && item.MultiItem) sharedFinishFailed = true;
    // Success only when every row read was written; an item that left nothing
    // in the table failed; one that left part of its rows is "Partly". A writer
    // that could not finish is not a success either, and its file is not moved.
    if (FConverter->Stopped() || !account.AllWritten() || FConverter->FinishFailed() ||
        !account.RollbackReason.empty()) {
      failed.push_back(description);
      const bool nothing =
          account.Counted && account.Written == 0 && (account.Read > 0 || !account.RollbackReason.empty());
      ReportItem(nothing ? "Failed" : "Partly", true);
    } else {
      const std::string file = FConvertSession->CurrentSourceOptions().GetParam("datafile");
      // A workbook committed on its own moves at once, so that a run killed later does not
      // leave it to be loaded again; other files move after the last item.
      if (CheckOnly()) {
        // A check commits and moves nothing.
      } else if (account.Committed)
        MoveFiles({file}, notMoved);
      else
        succeeded.push_back(file);
      ReportItem("Success", true);
    }
  }
  if (FStopped.load(std::memory_order_relaxed) && !stopLineWritten) Write("Stopped");
  FStopped.store(false, std::memory_order_relaxed);
  FConverter->ClearStop();
  // The shared writer of an N To 1 run is finished even when its last item
  // failed or the run was stopped; when finishing fails, the rows of every
  // item are in doubt and no file is handed on to be moved.
  if (!FinishSharedWriter() || sharedFinishFailed) succeeded.clear();
  FFailedItems = static_cast<int>(failed.size());
  // The other files of the succeeded items move before the summary, which lists those that could not.
  // A check moves nothing: its items are still to be loaded.
  if (!CheckOnly()) MoveFiles(succeeded, notMoved);
  FNotMoved = static_cast<int>(notMoved.size());

  Write("Total Convert Records: " + IntToStr(FTotal));
  Write("End Convert");
  if (FItemCount > 1) {
    const std::string word = "files";
    int nFailed = static_cast<int>(failed.size());
    Write("Total " + IntToStr(FItemCount) + " " + word);
    Write("Converted " + IntToStr(converted) + " " + word);
    Write("Succeeded " + IntToStr(done - nFailed) + " " + word);
    Write("Failed (partly) " + IntToStr(nFailed) + " " + word);
    if (nFailed > 0) {
      Write("Failed (partly) " + word + ":");
      for (const auto& d : failed) Write(d);
    }
  }
  if (FNotMoved > 0) {
    Write("Loaded but not moved " + IntToStr(FNotMoved) +
          " files (a re-run would load them again; move or remove them before the next run):");
    for (const auto& d : notMoved) Write(d);
  }
  if (FBatchOutputer) FBatchOutputer->Finish(FTotal);
}

// ------------------------------------------------------------ command line

bool RunSessionFile(TConvertSessionObjectFactory& factory, const std::string& sessionPath,
                    const std::string& logFile) {
  TLogConvertOutputer outputer(logFile);
  TLog::GetLogger(TLog::CmdLineName).Info(sessionPath);
  std::unique_ptr<TConvertSession> session;
  try {
    session = factory.CreateSession(sessionPath);
  } catch (const std::exception& e) {
    outputer.WriteLine(e.what());
    TLog::Global().Error(std::string("The session could not be loaded: ") + e.what());
    return false;
  }
  TConvertSessionExecutor executor;
  executor.SetCommandLine(true);
  executor.SetSession(session.get());
  executor.SetOutputer(&outputer);
  return executor.Execute() && executor.AllSucceeded();
}

}  // namespace qm
