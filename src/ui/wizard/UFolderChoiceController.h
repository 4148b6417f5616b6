// The folder page of an N To 1 import. TFolderChoiceView scans the chosen
// folder on the worker thread (Preview, and Next when the last scan found
// nothing; Preview turns into Stop while it runs) and checks the page;
// TFolderChoiceController moves the folder settings between the page and the
// folder choice options. TNItemSourceSetController joins the folder page and
// the first-file page, which opens the folder's first workbook.
#pragma once

#include <memory>
#include <string>

#include "session/UFolderChoiceOptions.h"
#include "ui/common/UWorker.h"
#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/UFolderChoiceUIPackage.h"

namespace qm {
class TNItemSourceSetOptions;
}

namespace qm::ui {

// Whether two folder paths name the same folder (symbolic links, "." and "..",
// a trailing separator resolved).
bool SameFolder(const std::string& a, const std::string& b);

class TFolderChoiceView : public TDataConvertView {
 public:
  static constexpr int HintMs = 5000;

  // worker: where scans run (not owned); without one the view makes its own.
  TFolderChoiceView(TFolderChoiceUIPackage& package, TWorker* worker);
  ~TFolderChoiceView() override;

  // Forgets the last scan and asks for a Preview.
  void ResetScan();
  // Preview: scans on the worker and shows the count and first file when it ends.
  void Preview();
  // Scans on the worker and waits for it, the window staying live; false when stopped.
  bool ScanAndWait();
  bool Scanning() const { return FScanning; }
  TWorker& Worker() const { return *FWorker; }
  // The folder box, without any message (a load shows none).
  void ShowFolder(const std::string& path);
  // A blank path says so and focuses the box; otherwise sets it.
  void SetFolder(const std::string& path);
  // What a loaded session found, so that Next does not scan again.
  void ShowScanResult(int count, const std::string& firstFile);
  bool Validate() override;

  std::string Folder() const;
  std::string Filter() const;
  int FoundCount() const { return FCount; }

 private:
  void ShowCount();
  void StartScanJob(TJob& job);
  void Configure();

  TFolderChoiceUIPackage& FPackage;
  std::unique_ptr<TWorker> FOwnWorker;
  TWorker* FWorker;
  std::shared_ptr<TFolderScanner> FScanner;
  int FCount = 0;
  std::string FFirstFile;
  bool FScanning = false;
};

class TFolderChoiceController : public TDataConvertController {
 public:
  void SetWorker(TWorker* worker) { FWorker = worker; }
  void SetOptions(TDataConvertModel* model) override;
  void InitUI(TUIPackage* package) override;
  void SaveSessionOptions() override;
  void LoadSessionOptions() override;
  TFolderChoiceView& FolderView() const { return *FView; }
  TFolderChoiceOptions& FolderOptions() const { return *FFolderOptions; }

 private:
  TWorker* FWorker = nullptr;
  TFolderChoiceOptions* FFolderOptions = nullptr;
  TFolderChoiceView* FView = nullptr;
};

class TNItemSourceSetController : public TSourceSetController {
 public:
  TNItemSourceSetController();
  ~TNItemSourceSetController() override;
  void SetWorker(TWorker* worker);
  void SetOptions(TDataConvertModel* model) override;
  void LoadSessionOptions() override;
  void InitUIForSubControllers() override;
  // The folder settings into the options. When they differ from what the options
  // held, the options find the folder's files again, the first-file page opens the
  // first workbook, and the result is true; unchanged settings (Back, then Next)
  // keep the pages after them as they are.
  bool SaveFolder();
  // Makes the folder's first file the current item.
  void SelectFirstItem();
  bool HasFirstFilePage() const { return FHasFirstFile; }
  TFolderChoiceController& FolderController() const { return *FFolder; }
  TSourceController& SourceController() const { return *FSource; }

 private:
  std::unique_ptr<TFolderChoiceController> FFolder;
  std::unique_ptr<TSourceController> FSource;
  TNItemSourceSetOptions* FSet = nullptr;
  bool FHasFirstFile = true;
  std::string FNotifiedFolder;  // the settings the pages after the folder page were made for
};

}  // namespace qm::ui
