#include "ui/wizard/UFolderChoiceController.h"

#include <QTimer>
#include <filesystem>

#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/USourceSetOptions.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"

namespace fs = std::filesystem;

namespace qm::ui {

namespace {

std::string CanonicalFolder(const std::string& path) {
  std::error_code ec;
  std::string out = fs::weakly_canonical(fs::path(path), ec).string();
  if (ec) out = path;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

bool SameFolder(const std::string& a, const std::string& b) {
  return CanonicalFolder(a) == CanonicalFolder(b);
}

// ------------------------------------------------------------ view

TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage& package, TWorker* worker)
    : FPackage(package),
      FOwnWorker(worker ? nullptr : std::make_unique<TWorker>()),
      FWorker(worker ? worker : FOwnWorker.get()),
      FScanner(std::make_shared<TFolderScanner>()) {
  // A changed folder, mask or subfolder switch makes the last scan stale.
  Listen(FPackage.edtDataFolder->Edit(), &QLineEdit::textChanged, "OnChange", [this] { ResetScan(); });
  Listen(FPackage.cbbFilter, &QComboBox::editTextChanged, "OnChange", [this] { ResetScan(); });
  Listen(FPackage.chkRecursive, &QCheckBox::clicked, "OnClick", [this] { ResetScan(); });
  // These stay live during loads: they only enable the controls that belong to them.
  QObject::connect(FPackage.btnPreview, &QPushButton::clicked, FPackage.btnPreview, [this] {
    if (FScanning)
      FWorker->Stop();
    else
      Preview();
  });
  QObject::connect(FPackage.chkFileNameAsColumn, &QCheckBox::toggled, FPackage.chkWithoutExt,
                   &QWidget::setEnabled);
  QObject::connect(FPackage.chkMoveFiles, &QCheckBox::toggled, FPackage.edtMoveToFolder,
                   &QWidget::setEnabled);
}

TFolderChoiceView::~TFolderChoiceView() {
  if (FScanning) {
    FWorker->Stop();
    FWorker->WaitIdle(30000);
  }
}

std::string TFolderChoiceView::Folder() const {
  return Trim(FPackage.edtDataFolder->FileName());
}

std::string TFolderChoiceView::Filter() const {
  return FPackage.cbbFilter->currentText().trimmed().toStdString();
}

void TFolderChoiceView::ResetScan() {
  FCount = 0;
  FFirstFile.clear();
  FPackage.lblFileCount->setText("Files :");
  if (FPackage.lblFirstFile) FPackage.lblFirstFile->setText("First File :");
  QLabel* hint = FPackage.hintPreview;
  hint->setText("Click \"Preview\" button to see the chanage");
  hint->setVisible(true);
  QTimer::singleShot(HintMs, hint, [hint] { hint->setVisible(false); });
}

void TFolderChoiceView::ShowCount() {
  FPackage.lblFileCount->setText(Q("Files : " + IntToStr(FCount)));
  if (FPackage.lblFirstFile) FPackage.lblFirstFile->setText(Q("First File : " + FFirstFile));
  FPackage.lblFirstFile->setToolTip(Q(FFirstFile));
}

void TFolderChoiceView::ShowScanResult(int count, const std::string& firstFile) {
  FCount = count;
  FFirstFile = firstFile;
  FPackage.lblFileCount->setText(Q("Files : " + IntToStr(count)));
  if (FPackage.lblFirstFile) FPackage.lblFirstFile->setText(Q(firstFile));
}

void TFolderChoiceView::Configure() {
  FScanner->Reset();
  std::string folder = Folder();
  FScanner->Configure(folder.empty() ? folder : IncludeTrailingPathDelimiter(folder), Filter(),
                      FPackage.chkRecursive->isChecked());
}

void TFolderChoiceView::StartScanJob(TJob& job) {
  Configure();
  std::shared_ptr<TFolderScanner> scanner = FScanner;
  job.Title = "Scan folder";
  job.Run = [scanner](TJobContext& context) {
    scanner->SetStopCheck([&context] { return context.StopRequested(); });
    scanner->Scan();
    scanner->SetStopCheck(nullptr);
  };
  job.OnStop = [] {};  // the scan looks at the stop flag between entries
  FScanning = true;
  FPackage.btnPreview->setText("Stop");
}

void TFolderChoiceView::Preview() {
  if (FScanning || FWorker->Busy()) return;
  FPackage.hintPreview->setVisible(false);
  TJob job;
  StartScanJob(job);
  const std::string filter = Filter();
  job.OnFinally = [this, filter] {
    FScanning = false;
    FPackage.btnPreview->setText("Preview");
    if (FScanner->Stopped()) return;  // the labels keep asking for a Preview
    FCount = FScanner->Count();
    FFirstFile = FScanner->FirstFile();
    ShowCount();
    if (FCount != 0)
      RaiseChange();
    else
      Prompts().Info("No " + filter + " file in this folder.");
  };
  FWorker->Start(std::move(job));
}

bool TFolderChoiceView::ScanAndWait() {
  if (FScanning || FWorker->Busy()) return false;
  TJob job;
  StartScanJob(job);
  bool done = false;
  job.OnFinally = [&done] { done = true; };
  FWorker->Start(std::move(job));
  while (!done) FWorker->WaitIdle(100);
  FScanning = false;
  FPackage.btnPreview->setText("Preview");
  if (FScanner->Stopped()) return false;
  FCount = FScanner->Count();
  FFirstFile = FScanner->FirstFile();
  ShowCount();
  return true;
}

void TFolderChoiceView::ShowFolder(const std::string& path) {
  FPackage.edtDataFolder->SetFileName(path);
}

void TFolderChoiceView::SetFolder(const std::string& path) {
  if (Trim(path).empty()) {
    Prompts().Info("Please select a data folder.");
    FPackage.edtDataFolder->Edit()->setFocus();
    return;
  }
  ShowFolder(path);
}

bool TFolderChoiceView::Validate() {
  const std::string folder = Folder();
  if (folder.empty()) {
    Prompts().Info("Please select data folder.");
    FPackage.edtDataFolder->Edit()->setFocus();
    return false;
  }
  if (FPackage.chkMoveFiles->isChecked()) {
    const std::string moveTo = Trim(FPackage.edtMoveToFolder->FileName());
    std::string message;
    if (moveTo.empty())
      message = "Please select Move To Folder.";
    else if (!DirectoryExists(moveTo))
      message = "The Move To Folder \"" + moveTo + "\" not exists.";
    else if (SameFolder(moveTo, folder))
      message = "The Move To Folder can not same to Data Folder.";
    if (!message.empty()) {
      Prompts().Info(message);
      FPackage.edtMoveToFolder->Edit()->setFocus();
      return false;
    }
  }
  if (FCount == 0) {
    if (!ScanAndWait()) return false;  // stopped: the user stays on the page
    if (FCount == 0) {
      Prompts().Info("No " + Filter() + " file in this folder.");
      FPackage.edtDataFolder->Edit()->setFocus();
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ controller

void TFolderChoiceController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FFolderOptions = TClassRegistry::CheckedCast<TFolderChoiceOptions>(model, "TDataConvertModel");
}

void TFolderChoiceController::InitUI(TUIPackage* package) {
  auto* folderPackage = CastPackage<TFolderChoiceUIPackage>(package);
  auto view = std::make_unique<TFolderChoiceView>(*folderPackage, FWorker);
  FView = view.get();
  SetView(std::move(view));
}

void TFolderChoiceController::SaveSessionOptions() {
  TFolderChoiceUIPackage& p = *CastPackage<TFolderChoiceUIPackage>(UIPackage());
  FFolderOptions->DataFolder = FView->Folder();
  FFolderOptions->Filter = FView->Filter();
  FFolderOptions->Recursive = p.chkRecursive->isChecked();
  FFolderOptions->FileNameAsColumn = p.chkFileNameAsColumn->isChecked();
  FFolderOptions->WithoutExt = p.chkWithoutExt->isChecked();
  FFolderOptions->MoveFiles = p.chkMoveFiles->isChecked();
  FFolderOptions->MoveToFolder = Trim(p.edtMoveToFolder->FileName());
}

void TFolderChoiceController::LoadSessionOptions() {
  TFolderChoiceUIPackage& p = *CastPackage<TFolderChoiceUIPackage>(UIPackage());
  TFolderChoiceOptions& o = *FFolderOptions;
  FView->WithEventsOff([&] {
    // A blank folder is Next's to report: a load shows no message.
    FView->ShowFolder(o.DataFolder);
    p.cbbFilter->setEditText(Q(o.Filter.empty() ? std::string("*.*") : o.Filter));
    p.chkRecursive->setChecked(o.Recursive);
    p.chkFileNameAsColumn->setChecked(o.FileNameAsColumn);
    p.chkWithoutExt->setChecked(o.WithoutExt);
    p.chkWithoutExt->setEnabled(o.FileNameAsColumn);
    p.chkMoveFiles->setChecked(o.MoveFiles);
    p.edtMoveToFolder->setEnabled(o.MoveFiles);
    p.edtMoveToFolder->SetFileName(o.MoveToFolder);
    FView->ShowScanResult(o.FileCount(), o.FirstFile());
  });
}

// ------------------------------------------------------------ N To 1 source set

namespace {

// The folder settings that decide which files are the items and what columns they give.
std::string FolderKey(const TFolderChoiceOptions& o) {
  return o.DataFolder + "\n" + o.Filter + "\n" + (o.Recursive ? "1" : "0") +
         (o.FileNameAsColumn ? "1" : "0") + (o.WithoutExt ? "1" : "0");
}

}  // namespace

TNItemSourceSetController::TNItemSourceSetController() = default;
TNItemSourceSetController::~TNItemSourceSetController() = default;

void TNItemSourceSetController::SetWorker(TWorker* worker) {
  if (FFolder) FFolder->SetWorker(worker);
}

void TNItemSourceSetController::SetOptions(TDataConvertModel* model) {
  TSourceSetController::SetOptions(model);
  FSet = TClassRegistry::CheckedCast<TNItemSourceSetOptions>(model, "TSourceSetOptions");
  TConvertSessionObjectFactory* factory = SessionObjectFactory();
  if (!FFolder) {
    FFolder = NewSubController<TFolderChoiceController>("TFolderChoiceController");
    // The item type of a set type ("ExcelSet" holds "Excel" items).
    std::string itemType = FSet->SourceType();
    if (itemType.size() > 3 && itemType.compare(itemType.size() - 3, 3, "Set") == 0)
      itemType.resize(itemType.size() - 3);
    FHasFirstFile = factory->HasSourceFirst(itemType);
    if (FHasFirstFile) {
      FSource = NewSubController<TSourceController>(
          "T" + factory->GetSourceTypeClass(itemType, "SourceController"));
      FSource->SetSetType("SetTypeNTo1");
      // The first-file page follows the folder: it opens the folder's first workbook,
      // and the change reaches the parent through that page.
      FFolder->OnChange = [this](TObject*) {
        // The workbook already open stays as it is, with the mapping made for it.
        const std::string first = FFolder->FolderOptions().FirstFile();
        if (first.empty() || first != FSet->SourceOptions().GetParam("DataFile")) FSource->SetDataFile(first);
      };
    }
  }
  FFolder->SetOptions(&FSet->Choice());
  if (FSource) FSource->SetOptions(&FSet->SourceOptions());
}

void TNItemSourceSetController::LoadSessionOptions() {
  // The loaded pages belong to the loaded folder: Next without a change keeps them.
  FNotifiedFolder = FolderKey(FFolder->FolderOptions());
}

void TNItemSourceSetController::InitUIForSubControllers() {
  auto* package = CastPackage<TNItemSourceSetUIPackage>(UIPackage());
  FFolder->SetUIPackage(package->FolderChoice.get());
  // A Preview that found files goes the way of Next: only another folder or mask
  // makes the pages after this one anew.
  FFolder->View()->OnChange = [this](TObject*) { SaveFolder(); };
  if (FSource) FSource->SetUIPackage(package->FirstFile.get());
}

bool TNItemSourceSetController::SaveFolder() {
  FFolder->SaveSessionOptionsAll();
  const std::string after = FolderKey(FFolder->FolderOptions());
  if (after == FNotifiedFolder) return false;
  FNotifiedFolder = after;
  // The options find their files on the worker (a large tree takes time), then the
  // first-file page follows them.
  TFolderChoiceOptions& options = FFolder->FolderOptions();
  FFolder->FolderView().Worker().RunAndWait("Scan folder", [&options](TJobContext&) { options.AfterLoad(); });
  if (FFolder->OnChange) FFolder->OnChange(nullptr);
  return true;
}

void TNItemSourceSetController::SelectFirstItem() {
  if (FSet->ItemCount() > 0) FSet->SelectItem(0);
}

}  // namespace qm::ui
