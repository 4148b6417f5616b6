// The folder source of N To 1 sessions: which workbooks of a folder (a file
// mask, optionally with subfolders) are the items, in a fixed order (names
// sorted without regard to case, a folder's files before its subfolders),
// and the move of the files whose items succeeded to another folder, never
// overwriting a file there (a name already taken gets a number: "orders (2).xlsx").
// Item indexes count from 0.
#pragma once

#include <functional>
#include <string>

#include "session/USourceSetOptions.h"

namespace qm {

class TFolderScanner {
 public:
  void Reset();
  // folder ends with a separator; filter is a mask such as "*.xlsx" or "*.*".
  void Configure(const std::string& folder, const std::string& filter, bool recursive);
  // Lists the files; with a stop check that says yes, the scan ends early
  // (checked between entries), Stopped() is true and the list is what was found so far.
  void Scan();
  // Leaves file (one of Files()) as the only file found.
  void KeepOnly(const std::string& file);
  void SetStopCheck(std::function<bool()> check) { FStopCheck = std::move(check); }
  bool Stopped() const { return FStopped; }

  const TStringList& Files() const { return FFiles; }
  int Count() const { return static_cast<int>(FFiles.size()); }
  // The first file found whose size is above 0; empty when none.
  const std::string& FirstFile() const { return FFirstFile; }

 private:
  void ScanFolder(const std::string& folder, int depth);

  std::string FFolder;
  std::string FFilter;
  bool FRecursive = false;
  TStringList FFiles;
  std::string FFirstFile;
  std::function<bool()> FStopCheck;
  bool FStopped = false;
};

class TFolderChoiceOptions : public TSourceSetChoiceOptions {
 public:
  TFolderChoiceOptions();
  ~TFolderChoiceOptions() override;

  // DataFolder, Recursive, Filter, MoveFiles, MoveToFolder.
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // The same keys (an empty Filter comes from the older key Ext), then the scan.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  // Scans the folder and rebuilds the item names.
  void AfterLoad() override;

  int ItemCount() const override { return FileCount(); }
  // Gives the file source options the file-name-column switches and found file index.
  void ConfigItem(TSourceOptions& source, int index) override;
  std::string ItemDescription(int) const override { return DataFolder; }
  // With MoveFiles: raises unless the move-to folder exists and can be written.
  void CheckBeforeRun() const override;
  // Moves the given files to the move-to folder when MoveFiles is on.
  void AfterConvertAll(const TStringList& succeeded) override;
  TStringList AfterConvertLines() const override { return FMoveLines; }
  TStringList NotMovedFiles() const override { return FMoveFailures; }
  std::string FirstItemPath() const override { return FirstFile(); }
  std::string ItemPath(int index) const override;

  std::string RelativeName(const std::string& path) const;
  std::string AbsolutePath(const std::string& name) const;
  const std::string& FirstFile() const { return FScanner.FirstFile(); }
  int FileCount() const { return FScanner.Count(); }
  // The files found, in the items' order, as the scan names them.
  const TStringList& Files() const { return FScanner.Files(); }
  // Makes file (one of Files()) the only item, as if the folder held nothing else.
  void KeepOnly(const std::string& file);
  int IndexOfItem(const std::string& name) const;
  const TStringList& ItemNames() const { return FItemNames; }
  std::string DisplayName(const std::string& path) const;
  // Files that the last AfterConvertAll could not move, each with its reason.
  const TStringList& MoveFailures() const { return FMoveFailures; }

  std::string DataFolder;
  std::string Filter;
  bool Recursive = false;
  bool FileNameAsColumn = false;
  bool WithoutExt = false;
  bool MoveFiles = false;
  std::string MoveToFolder;

 private:
  TFolderScanner FScanner;
  TStringList FItemNames;
  TStringList FMoveFailures;
  TStringList FMoveLines;
};

// Moves a file without replacing an existing target (also across file
// systems). Returns an empty text on success, else the reason.
std::string MoveFileNoReplace(const std::string& source, const std::string& target);
// "orders (2).xlsx" for "orders.xlsx" and 2: the name a file gets beside one of its name.
std::string NumberedFileName(const std::string& name, int n);

}  // namespace qm
