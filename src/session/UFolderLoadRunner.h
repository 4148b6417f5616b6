// Loads the workbooks of a folder session over several connections at once.
// TFolderLoadRunner owns one lane per connection: a thread, a session of its own
// (so its own options, writer, connection, transaction and bad file) and an executor.
// A lane takes the next workbook nobody has taken, in the folder's order, and runs
// it as a session of that one workbook: its transaction, its account line, and its
// move right after its own commit. Every line of an item starts with "Item i of n
// (file): "; lines are written as they come; the summary lists the items in the
// folder's order. Item indexes count from 0, item numbers in messages from 1.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/UConvertSessionExecutor.h"

namespace qm {

class TConvertSession;
class TFolderChoiceOptions;

class TFolderLoadRunner : public TSessionExecutor {
 public:
  // Makes the session of lane k (from 0), loaded from the same file as the run's own
  // session but on a connection of its own. Called on the calling thread before any
  // lane starts; raising ends the run before anything is loaded.
  using TLaneSessionMaker = std::function<std::unique_ptr<TConvertSession>(int lane)>;
  // Called, at most a few times a second and never by two threads at once, with the
  // items finished, the items of the run and the rows read so far by every item.
  using TProgressHook = std::function<void(int itemsDone, int items, int64_t rowsRead)>;

  TFolderLoadRunner(int connections, TLaneSessionMaker makeLane);
  ~TFolderLoadRunner() override;

  // The run's own session: its items and their order, and the checks made before the run.
  void SetSession(TTaskSession* session) override;
  // Makes the lanes and runs every item; true when every item was attempted. Raises,
  // with nothing loaded, when the session cannot run over several connections.
  bool Execute() override;
  // Any thread, also before Execute: every item in flight stops after its current
  // batch and settles its transaction as usual; no further item starts.
  void Stop() override;
  void SetProgressHook(TProgressHook hook) { FProgressHook = std::move(hook); }

  // Whether the session's items are the workbooks of a folder.
  static bool IsFolderSession(TConvertSession& session);
  // Empty when the session may load its items over several connections, otherwise why not.
  static std::string ParallelRefusal(TConvertSession& session);

  int64_t TotalRecords() const { return FTotal; }
  int64_t RowsRead() const { return FRowsFinished.load(); }
  // Items of the last run that ended (loaded, failed or stopped).
  int ItemsDone() const { return FItemsDone.load(); }
  int FailedItems() const { return FFailedItems; }
  int NotMovedFiles() const { return FNotMoved; }
  bool AllSucceeded() const { return FFailedItems == 0 && FNotMoved == 0; }

 private:
  struct TLane;
  struct TItemResult {
    bool Tried = false;
    bool Converted = false;
    bool Failed = false;
    int64_t Written = 0;
    TStringList NotMoved;
  };
  friend class TLaneOutputer;

  void RunLane(TLane& lane);
  void RunItem(TLane& lane, int index);
  // Writes a line of the run to the outputer; safe from any lane.
  void WriteLine(const std::string& text);
  void LaneProgress(TLane& lane, int64_t rowsRead);
  void WriteSummary();
  std::string ItemPrefix(int index) const;

  int FConnections;
  TLaneSessionMaker FMakeLane;
  TProgressHook FProgressHook;
  TConvertSession* FConvertSession = nullptr;
  TStringList FFiles;
  std::vector<std::unique_ptr<TLane>> FLanes;
  std::vector<TItemResult> FResults;
  std::atomic<int> FNextItem{0};
  std::atomic<int> FItemsDone{0};
  std::atomic<bool> FStopped{false};
  std::atomic<int64_t> FRowsFinished{0};
  std::atomic<int64_t> FLastProgressMs{0};
  std::chrono::steady_clock::time_point FStart{};
  std::mutex FLinesLock;
  std::mutex FLanesLock;  // FLanes while Stop walks it
  int64_t FTotal = 0;
  int FFailedItems = 0;
  int FNotMoved = 0;
};

}  // namespace qm
