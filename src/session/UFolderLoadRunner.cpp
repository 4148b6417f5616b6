#include "session/UFolderLoadRunner.h"

#include <algorithm>
#include <thread>

#include "common/ULog.h"
#include "common/ULogger.h"
#include "common/USettings.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "engine/UOutputer.h"
#include "session/UConvertSession.h"
#include "session/UFolderChoiceOptions.h"
#include "session/USourceSetOptions.h"
#include "session/UTableDestOptions.h"

namespace qm {

namespace {
TFolderChoiceOptions* FolderOf(TConvertSession& session) {
  auto* set = dynamic_cast<TNItemSourceSetOptions*>(&session.SourceSet());
  return set ? dynamic_cast<TFolderChoiceOptions*>(&set->Choice()) : nullptr;
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}
}  // namespace

// The outputer of one lane: the item's lines, prefixed with its number and file, go
// to the run's outputer as they come; its progress adds to the run's.
class TLaneOutputer : public TLogConvertOutputer {
 public:
  TLaneOutputer(TFolderLoadRunner& run, TFolderLoadRunner::TLane& lane) : FRun(run), FLane(lane) {}
  void WriteLine(const std::string& text) override { FRun.WriteLine(Prefix + text); }
  void HandleProgress(TConvertStatus& status) override {
    FRun.LaneProgress(FLane, status.SucceededRows + status.ErrorRows);
  }
  std::string Prefix;

 private:
  TFolderLoadRunner& FRun;
  TFolderLoadRunner::TLane& FLane;
};

struct TFolderLoadRunner::TLane {
  std::unique_ptr<TConvertSession> Session;
  TFolderChoiceOptions* Folder = nullptr;
  TConvertSessionExecutor Executor;
  std::unique_ptr<TLaneOutputer> Outputer;
  std::atomic<int64_t> ItemRows{0};  // rows the lane's running item has read
};

TFolderLoadRunner::TFolderLoadRunner(int connections, TLaneSessionMaker makeLane)
    : FConnections(std::max(1, connections)), FMakeLane(std::move(makeLane)) {}
TFolderLoadRunner::~TFolderLoadRunner() = default;

void TFolderLoadRunner::SetSession(TTaskSession* session) {
  TSessionExecutor::SetSession(session);
  FConvertSession = TClassRegistry::CheckedCast<TConvertSession>(session, "TTaskSession");
}

bool TFolderLoadRunner::IsFolderSession(TConvertSession& session) {
  return FolderOf(session) != nullptr;
}

std::string TFolderLoadRunner::ParallelRefusal(TConvertSession& session) {
  if (!FolderOf(session)) return "only a folder session (.xln) loads over several connections";
  auto* table = dynamic_cast<TTableDestOptions*>(&session.DestOptions());
  if (!table) return "";
  const TDestTableOptions& options = table->TableOptions;
  if (options.SavesToSqlFile()) return "an SQL file is written by one connection; load it with connections=1";
  const int type = TDestTableOptions::LoadTypeNumber(options.LoadType);
  if (type == 1)
    return "Replace deletes the old rows in the same transaction as the first new ones, so its workbooks "
           "cannot load side by side; load it with connections=1";
  if (!options.IsKeyedLoad()) return "";
  // Two items could update one row; only a key that names one row keeps the outcome
  // independent of which item commits first.
  const std::string key = Trim(options.UpdateKey);
  const std::string why = options.LoadType + " over several connections needs the update key " + key +
                          " to be the primary or a unique key of table " + Trim(options.DestTable) +
                          ", or two workbooks could update one row in an order other than the folder's";
  if (!table->Factory()) return why;
  try {
    for (const std::string& column : table->Factory()->Dictionary().GetUniqueIndexColumns(
             Trim(table->SchemaOptions.DestSchema), Trim(options.DestTable)))
      if (SameText(Trim(column), key)) return "";
  } catch (const std::exception& e) {
    return why + " (the keys of the table could not be read: " + e.what() + ")";
  }
  return why + "; load it with connections=1";
}

std::string TFolderLoadRunner::ItemPrefix(int index) const {
  return "Item " + IntToStr(index + 1) + " of " + IntToStr(static_cast<int>(FFiles.size())) + " (" +
         FConvertSession->ItemPath(index) + "): ";
}

void TFolderLoadRunner::WriteLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(FLinesLock);
  if (FOutputer) FOutputer->WriteLine(text);
  if (!CommandLine() || !FOutputer) TLog::Global().Debug(text);
}

void TFolderLoadRunner::Stop() {
  FStopped.store(true);
  std::lock_guard<std::mutex> lock(FLanesLock);
  for (auto& lane : FLanes) lane->Executor.Stop();
}

void TFolderLoadRunner::LaneProgress(TLane& lane, int64_t rowsRead) {
  lane.ItemRows.store(rowsRead, std::memory_order_relaxed);
  if (!FProgressHook) return;
  // Rows come from every lane; the hook draws a few times a second at most.
  const int64_t now = MsSince(FStart);
  int64_t last = FLastProgressMs.load(std::memory_order_relaxed);
  if (now - last < 200 || !FLastProgressMs.compare_exchange_strong(last, now)) return;
  std::unique_lock<std::mutex> lock(FLinesLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  int64_t rows = FRowsFinished.load();
  for (auto& l : FLanes) rows += l->ItemRows.load(std::memory_order_relaxed);
  FProgressHook(FItemsDone.load(), static_cast<int>(FFiles.size()), rows);
}

bool TFolderLoadRunner::Execute() {
  if (!FConvertSession) throw Exception("No session to run");
  TFolderChoiceOptions* folder = FolderOf(*FConvertSession);
  if (!folder) throw Exception("The session is not a folder session: " + ParallelRefusal(*FConvertSession));
  if (const std::string refusal = ParallelRefusal(*FConvertSession); !refusal.empty())
    throw Exception("The session cannot load over " + IntToStr(FConnections) + " connections: " + refusal +
                    ". Nothing was loaded.");
  FConvertSession->CheckBeforeRun();
  FFiles = folder->Files();
  FResults.assign(FFiles.size(), TItemResult{});
  FNextItem.store(0);
  FItemsDone.store(0);
  FRowsFinished.store(0);
  FStart = std::chrono::steady_clock::now();
  const int lanes = std::min<int>(FConnections, std::max<int>(1, static_cast<int>(FFiles.size())));
  // Every lane is made (and connected) before any starts, so that a lane that cannot
  // log on stops the run with nothing loaded.
  for (int k = 0; k < lanes && !FFiles.empty(); ++k) {
    auto lane = std::make_unique<TLane>();
    lane->Session = FMakeLane(k);
    lane->Folder = lane->Session ? FolderOf(*lane->Session) : nullptr;
    if (!lane->Folder || lane->Folder->Files() != FFiles)
      throw Exception("Connection " + IntToStr(k + 1) +
                      " found other workbooks in the folder than the first (the folder changed while the "
                      "run started); nothing was loaded");
    lane->Outputer = std::make_unique<TLaneOutputer>(*this, *lane);
    lane->Executor.SetCommandLine(CommandLine());
    lane->Executor.SetSession(lane->Session.get());
    lane->Executor.SetOutputer(lane->Outputer.get());
    std::lock_guard<std::mutex> lock(FLanesLock);
    FLanes.push_back(std::move(lane));
    // A Stop that came while the lanes were made reaches the new one too.
    if (FStopped.load()) FLanes.back()->Executor.Stop();
  }
  WriteLine("Start Convert over " + IntToStr(lanes) + (lanes == 1 ? " connection: " : " connections: ") +
            IntToStr(static_cast<int>(FFiles.size())) + " workbooks");
  // The lanes run with the settings in force here, and all with the same.
  TRunSettings settings = TRunSettings::Current();
  std::vector<std::thread> threads;
  for (auto& lane : FLanes)
    threads.emplace_back([this, &settings, l = lane.get()] {
      TRunSettings copy = settings;
      TRunSettings::TScope scope(copy);
      RunLane(*l);
    });
  for (auto& t : threads) t.join();
  if (FStopped.load()) WriteLine("Stopped");
  WriteSummary();
  {
    std::lock_guard<std::mutex> lock(FLanesLock);
    FLanes.clear();
  }
  FStopped.store(false);
  return true;
}

void TFolderLoadRunner::RunLane(TLane& lane) {
  for (;;) {
    if (FStopped.load()) return;
    const int index = FNextItem.fetch_add(1);
    if (index >= static_cast<int>(FFiles.size())) return;
    RunItem(lane, index);
    FItemsDone.fetch_add(1);
  }
}

void TFolderLoadRunner::RunItem(TLane& lane, int index) {
  TItemResult& result = FResults[static_cast<size_t>(index)];
  result.Tried = true;
  lane.Outputer->Prefix = ItemPrefix(index);
  SetThreadLogTag(lane.Outputer->Prefix);
  lane.ItemRows.store(0);
  try {
    // The lane's session becomes a session of this one workbook, so that the executor
    // commits and moves it before the lane takes the next.
    lane.Folder->KeepOnly(FFiles[static_cast<size_t>(index)]);
    result.Converted = lane.Executor.Execute();
    result.Failed = !result.Converted || lane.Executor.FailedItems() > 0;
    result.Written = lane.Executor.TotalRecords();
    result.NotMoved = lane.Session->NotMovedFiles();
  } catch (const std::exception& e) {
    lane.Outputer->WriteLine(std::string("Convert Failed: ") + e.what());
    result.Failed = true;
  }
  SetThreadLogTag("");
  FRowsFinished.fetch_add(lane.ItemRows.exchange(0));
}

void TFolderLoadRunner::WriteSummary() {
  FTotal = 0;
  int tried = 0, converted = 0;
  TStringList failed, notMoved;
  for (size_t i = 0; i < FResults.size(); ++i) {
    const TItemResult& r = FResults[i];
    if (!r.Tried) continue;
    ++tried;
    if (r.Converted) ++converted;
    FTotal += r.Written;
    if (r.Failed) failed.push_back(FConvertSession->ItemPath(static_cast<int>(i)));
    notMoved.insert(notMoved.end(), r.NotMoved.begin(), r.NotMoved.end());
  }
  FFailedItems = static_cast<int>(failed.size());
  FNotMoved = static_cast<int>(notMoved.size());
  const std::string n = IntToStr(static_cast<int>(FResults.size()));
  WriteLine("Total Convert Records: " + IntToStr(FTotal));
  WriteLine("End Convert");
  WriteLine("Total " + n + " files");
  WriteLine("Converted " + IntToStr(converted) + " files");
  WriteLine("Succeeded " + IntToStr(tried - FFailedItems) + " files");
  WriteLine("Failed (partly) " + IntToStr(FFailedItems) + " files");
  if (tried < static_cast<int>(FResults.size()))
    WriteLine("Not started (the run was stopped) " + IntToStr(static_cast<int>(FResults.size()) - tried) +
              " files");
  if (!failed.empty()) {
    WriteLine("Failed (partly) files:");
    for (const auto& d : failed) WriteLine(d);
  }
  if (!notMoved.empty()) {
    WriteLine("Loaded but not moved " + IntToStr(FNotMoved) +
              " files (a re-run would load them again; move or remove them before the next run):");
    for (const auto& d : notMoved) WriteLine(d);
  }
}

}  // namespace qm
