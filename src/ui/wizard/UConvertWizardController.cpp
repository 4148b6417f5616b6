/*
 * Assembles the step pages of a conversion into one dialog, binds the interface packages to them
 * and moves the user from step to step. Build does the assembly and is called by the concrete
 * wizard's constructor. The forward handlers validate the page being left, and the target step
 * also saves its values before the summary is read from the session. The last step starts the
 * session on the worker, and LeaveRun ends it on success and on error. FRunning tells the close
 * paths that a run is going, and FCloseAfterRun carries a confirmed close over until that run has
 * ended.
 */
#include "ui/wizard/UConvertWizardController.h"

#include "common/ULog.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UUserPrompts.h"
#include "ui/wizard/UFolderChoiceController.h"
#include "ui/wizard/UOpenExcelDlg.h"
#include "ui/wizard/UOpenFolderDlg.h"
#include "ui/wizard/UOutputDlg.h"
#include "ui/wizard/USetTableDlg.h"
#include "ui/wizard/USummaryDlg.h"

namespace qm::ui {

std::unique_ptr<QWidget> NewWizardDlg(const std::string& itemType, const std::string& dlgType) {
  if (dlgType == "Source" && itemType == "Excel") return std::make_unique<TOpenExcelDlg>();
  if (dlgType == "SourceFirst" && itemType == "ExcelSet") return std::make_unique<TOpenExcelDlg>();
  if (dlgType == "SourceSet" && itemType == "ExcelSet") {
    auto dlg = std::make_unique<TOpenFolderDlg>();
    dlg->SetFilterList("*.xls;*.xlsx;*.xlsb;*.xlsm;*.*");
    return dlg;
  }
  if (dlgType == "Dest" && itemType == "Table") return std::make_unique<TSetTableDlg>();
  if (dlgType == "Summary" && itemType == "Table") return std::make_unique<TPreviewSummaryDlg>();
  // "Excel" has no "Set" in it and gets TOutputDlg; "ExcelSet" falls through to TOutputAllDlg
  // below. Build reaches either page through a TOutputDlg pointer, so both have to be of that
  // type.
  if (dlgType == "Convert" && itemType.find("Set") == std::string::npos)
    return std::make_unique<TOutputDlg>();
  if (dlgType == "Convert") return std::make_unique<TOutputAllDlg>();
  throw Exception("Error ItemType/DlgType: " + itemType + "/" + dlgType);
}

namespace {

TConvertSessionObjectFactory& Factory() {
  TConvertSessionObjectFactory* f = SessionObjectFactory();
  if (!f) throw Exception("No session object factory is installed");
  return *f;
}

}  // namespace

// Members are initialised in declaration order, so FOwnWorker must stay declared ahead of FWorker,
// which takes its pointer when no worker is passed in. The pages are not made here because
// CreateSourceSteps is still pure virtual at this point.
TConvertWizard::TConvertWizard(const std::string& convertType, TWorker* worker, QWidget* parent)
    : FConvertType(convertType),
      FOwnWorker(worker ? nullptr : std::make_unique<TWorker>()),
      FWorker(worker ? worker : FOwnWorker.get()),
      FDialog(std::make_unique<TWizardDlg>(parent)) {}

TConvertWizard::~TConvertWizard() {
  // A run still going is stopped and waited for: it uses the session and the pages.
  if (FRunning) {
    FWorker->Stop();
    FWorker->WaitIdle(30000);
  }
  // The views go first, as they refer to controls on the dialog's pages. The packages and the
  // session are members and outlive this body, so the views can still reach them while being
  // destroyed.
  FViews.reset();
  FDialog.reset();
}

void TConvertWizard::AddStep(std::unique_ptr<QWidget> page, const std::string& name, const std::string& value,
                             bool ownBar) {
  // The unique_ptr gives the page up here, so the dialog has to own it from now on. Page and step
  // entry are added together, which keeps FSteps in page order.
  FDialog->AddPage(page.release(), ownBar);
  FSteps.emplace_back(name, value);
}

void TConvertWizard::Build() {
  TConvertTypeOptions cto(FConvertType);
  CreateSourceSteps();
  // The page count after the source steps is the index of the target step: 1 with one source page,
  // 2 with the two pages of TNTo1Wizard. SummaryStep and RunStep are this value plus 1 and plus 2,
  // so the three steps below must be added in exactly this order.
  FDestStep = FDialog->PageCount();
  AddStep(NewWizardDlg(cto.DestType, "Dest"), "Target", "Set Target");
  AddStep(NewWizardDlg(cto.DestType, "Summary"), "Summary", "Summary");
  AddStep(NewWizardDlg(cto.SourceType, "Convert"), "Convert", "Convert Data", true);
  FSummaryPage = dynamic_cast<TPreviewSummaryDlg*>(FDialog->Page(SummaryStep()));
  FRunPage = dynamic_cast<TOutputDlg*>(FDialog->Page(RunStep()));

  // The packages must be bound to their pages before the view configuration is made, since that is
  // built over the packages and the session.
  FPackages = NewConvertUIPackage(FConvertType);
  BindSourceArea(*FPackages->SourceArea);
  FPackages->DestArea->Bind(FDialog->Page(DestStep()));
  FPackages->FieldMap->Bind(FDialog->Page(DestStep()));
  FPackages->RowsSelect->Bind(FDialog->Page(SummaryStep()));
  FPackages->Misc->Bind(FDialog->Page(SummaryStep()));
  FPackages->Preview->Bind(FDialog->Page(SummaryStep()));
  FPackages->Execute->Bind(FDialog->Page(RunStep()));

  FSession = Factory().NewSession(cto);
  FViews = std::make_unique<TConvertSessionViewConfiguration>(*FSession, *FPackages, FWorker);
  FDialog->SetSteps(FSteps);

  FDialog->OnBack = [this] { Back(); };
  FDialog->OnNext = [this] {
    int step = FDialog->CurrentStep();
    // Comparing with less-than sends every source page to SourceNext, however many the wizard has.
    // The run step matches no branch, so Next does nothing there.
    if (step < DestStep())
      SourceNext();
    else if (step == DestStep())
      DestNext();
    else if (step == SummaryStep())
      SummaryNext();
  };
  FDialog->CloseGuard = [this] { return CloseAllowed(); };

  TOutputDlg& run = *FRunPage;
  QObject::connect(run.btnBack, &QPushButton::clicked, FDialog.get(), Guarded([this] { Back(); }));
  QObject::connect(run.btnStop, &QPushButton::clicked, FDialog.get(), Guarded([this] {
                     FViews->Stop();
                     FRunPage->btnClose->setEnabled(true);
                   }));
  QObject::connect(run.btnSaveSession, &QPushButton::clicked, FDialog.get(),
                   Guarded([this] { FViews->SaveSession(); }));
  QObject::connect(run.btnView, &QPushButton::clicked, FDialog.get(),
                   Guarded([this] { FViews->ViewResult(); }));
  QObject::connect(run.btnClose, &QPushButton::clicked, FDialog.get(), Guarded([this] {
                     // During a run the button takes the reject path and CanClose is not asked.
                     // With no run going, CanClose can still keep the dialog open.
                     if (FRunning) {
                       FDialog->reject();
                       return;
                     }
                     if (!FViews->CanClose()) return;
                     FDialog->accept();
                   }));
  FDialog->ShowStep(SourceStep());
}

void TConvertWizard::BindSourceArea(TUIPackage& sourceArea) {
  sourceArea.Bind(FDialog->Page(SourceStep()));
}

// ------------------------------------------------------------ moving between steps

void TConvertWizard::SourceNext() {
  if (!FViews->SourceSet().ValidateAll()) return;
  FDialog->ShowStep(DestStep());
}

// Validation stops at the first failing part and the page stays. The field map is saved before
// ShowSummary because the summary comes from the session, not from the controls.
void TConvertWizard::DestNext() {
  if (!FViews->DestSet().ValidateAll()) return;
  if (!FViews->FieldMap().ValidateAll()) return;
  FViews->FieldMap().SaveAndNotify();
  ShowSummary();
  FDialog->ShowStep(SummaryStep());
}

void TConvertWizard::ShowSummary() {
  FSummaryPage->ShowSummary(FSession->Summary(0));
}

void TConvertWizard::SummaryNext() {
  FDialog->ShowStep(RunStep());
  FRunPage->btnView->setVisible(FViews->DestSet().HasDestView());
  FRunPage->EnterRunMode();
  // Set before Execute: if the callback had already run by the time Execute returned, setting the
  // flag afterwards would leave it true with no run going.
  FRunning = true;
  try {
    FViews->SaveAll();
    FViews->Execute([this] { LeaveRun(); });
  } catch (...) {
    // An error in saving or starting must also take the page out of run mode, otherwise FRunning
    // would stay set and CloseAllowed would go on refusing.
    LeaveRun();
    throw;
  }
}

void TConvertWizard::LeaveRun() {
  // Cleared first, so that CloseAllowed answers true if it is asked while the dialog is being
  // closed below.
  FRunning = false;
  FRunPage->LeaveRunMode();
  FViews->ItemMap().AfterRun();
  if (FCloseAfterRun) {
    FCloseAfterRun = false;
    FDialog->done(QDialog::Rejected);
  }
}

void TConvertWizard::Back() {
  int step = FDialog->CurrentStep();
  if (step > 0) FDialog->ShowStep(step - 1);
}

bool TConvertWizard::CloseAllowed() {
  if (!FRunning) return true;
  // A run is stopped first; the wizard closes when its job has ended.
  if (!Prompts().Question("The import is still running. Stop it and close the wizard?")) return false;
  // Set before Stop, so that LeaveRun finds it even if the run ends inside that call. The answer
  // is false even after the user agrees, because LeaveRun does the closing.
  FCloseAfterRun = true;
  FViews->Stop();
  return false;
}

// ------------------------------------------------------------ running the wizard

int TConvertWizard::Execute() {
  return FDialog->exec();
}

int TConvertWizard::LoadSessionFile(const std::string& path) {
  TLog::Global().Debug("Load session file: " + path);
  // The file is read on the worker (the workbook and the table's structure take time);
  // the pages are filled afterwards, here.
  std::vector<TConvertSession::TLoadFailure> problems;
  std::string failure;
  bool done = false;
  TJob job;
  job.Title = "Load session";
  // The job and its callbacks write to locals of this method by reference, so it must not return
  // before OnFinally has set done.
  job.Run = [this, path, &problems](TJobContext&) { problems = FSession->LoadFromFileKeepingOn(path); };
  job.OnFailed = [&failure](const std::string& message) { failure = message; };
  job.OnFinally = [&done] { done = true; };
  FWorker->Start(std::move(job));
  while (!done) FWorker->WaitIdle(100);
  // A job that failed as a whole ends here, before any page is filled. Failures the session could
  // work around come back in problems instead and still let the wizard open.
  if (!failure.empty()) throw Exception("Can not load session\n" + failure);
  try {
    FViews->Mapper().LoadAll();
  } catch (const ESessionOptionsError& e) {
    throw Exception(e.FullText());
  }
  ShowSummary();
  // A workbook that moved: the source step, with the stored path and the reader's
  // message; the other steps keep what the file holds.
  int start = SummaryStep();
  std::string messages;
  for (const auto& p : problems) {
    // Only a failure of the source set itself moves the start to step 0; others just add their
    // message. Two failures "a" and "b" are shown in one box as "a" and "b" on separate lines.
    if (p.Model == &FSession->SourceSet()) start = SourceStep();
    messages += (messages.empty() ? "" : "\n") + p.Message;
  }
  if (!messages.empty()) Prompts().Error(messages);
  return start;
}

int TConvertWizard::OpenSession(const std::string& path) {
  // Loading comes first, so an error thrown by it leaves the dialog unshown.
  FDialog->ShowStep(LoadSessionFile(path));
  return FDialog->exec();
}

// ------------------------------------------------------------ 1 To 1

T1To1Wizard::T1To1Wizard(TWorker* worker, QWidget* parent) : TConvertWizard("ExcelToTable", worker, parent) {
  // Called here and not in the base constructor, where the virtual calls in Build would not yet
  // reach this class.
  Build();
}

void T1To1Wizard::CreateSourceSteps() {
  AddStep(NewWizardDlg("Excel", "Source"), "Source", "Open Source");
}

// ------------------------------------------------------------ N To 1

TNTo1Wizard::TNTo1Wizard(TWorker* worker, QWidget* parent)
    : TConvertWizard("ExcelSetToTable", worker, parent) {
  Build();
  // Return on the folder page is Next, never the Preview button.
  FDialog->btnNext->setDefault(true);
}

void TNTo1Wizard::CreateSourceSteps() {
  // The order of these two pages must match FolderStep (0) and FirstFileStep (1).
  AddStep(NewWizardDlg("ExcelSet", "SourceSet"), "Open Source", "Open Source Set");
  AddStep(NewWizardDlg("ExcelSet", "SourceFirst"), "Source Config", "Config Source");
}

void TNTo1Wizard::BindSourceArea(TUIPackage& sourceArea) {
  auto* set = TClassRegistry::CheckedCast<TNItemSourceSetUIPackage>(&sourceArea, "TPartUIPackage");
  set->BindPages(FDialog->Page(FolderStep()), FDialog->Page(FirstFileStep()));
}

TNItemSourceSetController& TNTo1Wizard::SourceSetController() const {
  return *TClassRegistry::CheckedCast<TNItemSourceSetController>(&Views().SourceSet(),
                                                                 "TSourceSetController");
}

void TNTo1Wizard::SourceNext() {
  if (FDialog->CurrentStep() == FolderStep())
    FolderNext();
  else
    FirstFileNext();
}

void TNTo1Wizard::FolderNext() {
  TNItemSourceSetController& set = SourceSetController();
  if (set.FolderController().FolderView().Scanning()) return;  // a Preview still runs
  // SaveFolder runs before the check, so that ValidateAll judges the folder now entered. Its
  // result is kept because it decides below whether the later pages are notified.
  const bool changed = set.SaveFolder();
  if (!set.ValidateAll()) return;
  set.SelectFirstItem();
  set.SaveSessionOptionsAll();
  // The target and mapping pages are made anew only for another folder or mask (the
  // folder's files were found by SaveFolder: they are not looked for again here).
  if (changed && set.OnChange) set.OnChange(&set);
  // Without a first file page the wizard goes from step 0 straight to step 2.
  FDialog->ShowStep(set.HasFirstFilePage() ? FirstFileStep() : DestStep());
}

void TNTo1Wizard::FirstFileNext() {
  if (!Views().SourceSet().ValidateAll()) return;
  FDialog->ShowStep(DestStep());
}

}  // namespace qm::ui
