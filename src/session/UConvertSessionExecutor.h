// Runs a whole session: item by item through the conversion loop, judging
// each item "Success", "Partly" or "Failed", reporting through an outputer
// (lines) and an optional per-item outputer, and writing the summary lines.
// A failing item never ends the run; Stop ends it at the next row and before
// the next item.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"

namespace qm {

class TTaskSession;
class TConvertSession;
class TOutputer;
class TConvertOutputer;
class TBatchOutputer;
class TGridDataConverter;
class TConvertSessionObjectFactory;
struct TItemAccount;

class TSessionExecutor : public TObject {
 public:
  virtual void SetSession(TTaskSession* session) { FSession = session; }
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
  void SetOutputer(TOutputer* outputer) { FOutputer = outputer; }
  void SetCommandLine(bool value) { FCommandLine = value; }
  bool CommandLine() const { return FCommandLine; }

 protected:
  TTaskSession* FSession = nullptr;
  TOutputer* FOutputer = nullptr;

 private:
  bool FCommandLine = false;
};

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  // Stores the session and hands its conversion item to the loop.
  void SetSession(TTaskSession* session) override;
  // True when every item was attempted (items may still have failed: see FailedItems).
  bool Execute() override;
  // Sets the stop flags (any thread); the run writes "Stopped" and ends at the next row.
  // A Stop before Execute (or while it prepares an item) is kept: the run then writes no
  // row. Execute clears the flags when it returns.
  void Stop() override;
  virtual void ConvertAll();
  void SetBatchOutputer(TBatchOutputer* outputer) { FBatchOutputer = outputer; }

  TGridDataConverter& Converter() { return *FConverter; }
  int64_t TotalRecords() const { return FTotal; }
  // Rows the run's items got to (read, whatever became of them): the accounts'
  // Read minus NotReached, summed over every item that ended, failed ones included.
  int64_t RowsReached() const { return FReached; }
  // Items of the last run that failed or converted only partly.
  int FailedItems() const { return FFailedItems; }
  // Files of succeeded items that the last run was set to move and could not.
  int NotMovedFiles() const { return FNotMoved; }
  // Every item succeeded and whatever was to follow the items (moving their files) was done.
  bool AllSucceeded() const { return FFailedItems == 0 && FNotMoved == 0; }
  // Whether the session runs as a check (its [Load] CheckOnly, or the command line's check=yes).
  bool CheckOnly() const;

 private:
  void Write(const std::string& text);
  void DumpTemplate();
  // Writes "Convert Failed", what failed in the user's words (the item and the step), and the message.
  void ReportFailure(const std::exception& e, const std::string& place);
  void ReportItem(const std::string& word, bool withRows);
  // How messages name item i: its file ("Item 2 of 5: /data/b.xlsx"), or its number alone.
  std::string ItemName(int i) const;
  // The item's closing lines: rows read, written, in the bad file, not reached (and rolled back).
  void WriteAccount();
  // Adds the ended item's account to the run's totals and writes its closing lines.
  void CloseItemAccount();
  void WriteCheckAccount(const TItemAccount& account);
  // Hands files to the session to move (when it moves them), writes its lines, adds those it could not.
  void MoveFiles(const TStringList& files, TStringList& notMoved);
  // Finishes an N To 1 run's shared writer that its last item left open.
  bool FinishSharedWriter();

  std::atomic<bool> FStopped{false};
  int FItemCount = 0;
  TConvertSession* FConvertSession = nullptr;
  std::unique_ptr<TGridDataConverter> FConverter;
  TBatchOutputer* FBatchOutputer = nullptr;
  int64_t FTotal = 0;
  int64_t FReached = 0;
  int FFailedItems = 0;
  int FNotMoved = 0;
};

// Runs one session file through the executor with a log-file outputer (the
// command line's road): loads the session, writes every line to logFile.
// Returns false when the session could not be loaded or an item failed.
bool RunSessionFile(TConvertSessionObjectFactory& factory, const std::string& sessionPath,
                    const std::string& logFile);

}  // namespace qm
