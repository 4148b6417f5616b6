// The import wizards. TConvertWizard builds the step pages of a conversion
// type into one TWizardDlg, binds the part packages to them, makes the
// session and its view configuration, and moves between the steps; the run
// step runs the session as a worker job. T1To1Wizard: one workbook sheet into
// one table (source origin "File"), steps Source, Target, Summary, Convert.
// TNTo1Wizard: every workbook of a folder into one table, steps Open Source
// (the folder), Source Config (the first workbook's sheet), Target, Summary,
// Convert. Steps count from 0 in page order.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/common/UWorker.h"
#include "ui/wizard/UConvertSessionViewController.h"
#include "ui/wizard/UWizardDlg.h"

namespace qm {
class TConvertSession;
}

namespace qm::ui {

class TOpenExcelDlg;
class TSetTableDlg;
class TPreviewSummaryDlg;
class TOutputDlg;

// The step page of an item type and a dialog type ("Excel"/"Source", "Table"/"Dest",
// "Table"/"Summary", "ExcelSet"/"SourceSet" and "SourceFirst", any/"Convert"); "Error ItemType/DlgType: " +
// item + "/" + dialog otherwise.
std::unique_ptr<QWidget> NewWizardDlg(const std::string& itemType, const std::string& dlgType);

class TConvertWizard {
 public:
  // worker: the main window's (not owned); without one the wizard makes its own.
  TConvertWizard(const std::string& convertType, TWorker* worker, QWidget* parent = nullptr);
  virtual ~TConvertWizard();
  TConvertWizard(const TConvertWizard&) = delete;
  TConvertWizard& operator=(const TConvertWizard&) = delete;

  // Shows the first step modally; returns when the wizard ends.
  int Execute();
  // Loads the session file on the worker, fills the pages, and opens at the summary
  // (at the source step, with the reader's message, when the source could not be read).
  int OpenSession(const std::string& path);
  // As OpenSession without showing the dialog: the step it would open at.
  int LoadSessionFile(const std::string& path);

  TWizardDlg& Dialog() const { return *FDialog; }
  TConvertSession& Session() const { return *FSession; }
  TConvertSessionViewConfiguration& Views() const { return *FViews; }
  TWorker& Worker() const { return *FWorker; }
  TOutputDlg& RunPage() const { return *FRunPage; }
  TPreviewSummaryDlg& SummaryPage() const { return *FSummaryPage; }
  int SourceStep() const { return 0; }
  int DestStep() const { return FDestStep; }
  int SummaryStep() const { return FDestStep + 1; }
  int RunStep() const { return FDestStep + 2; }
  bool Running() const { return FRunning; }

  // Step handlers (the buttons call them). SourceNext: Next on a source step.
  virtual void SourceNext();
  void DestNext();
  void SummaryNext();
  void Back();

 protected:
  // The source step pages in order, each with its step entry.
  virtual void CreateSourceSteps() = 0;
  void AddStep(std::unique_ptr<QWidget> page, const std::string& name, const std::string& value,
               bool ownBar = false);
  // Binds the source area package to the source step page(s).
  virtual void BindSourceArea(TUIPackage& sourceArea);
  // Makes the pages, packages, session and view configuration (the subclass's constructor calls it).
  void Build();

  std::string FConvertType;
  std::unique_ptr<TWorker> FOwnWorker;
  TWorker* FWorker;
  std::unique_ptr<TWizardDlg> FDialog;
  std::vector<std::pair<std::string, std::string>> FSteps;

 private:
  void LeaveRun();
  bool CloseAllowed();
  bool CloseFromRunStep();
  void ShowSummary();

  std::unique_ptr<TConvertSession> FSession;
  std::unique_ptr<TConvertUIPackage> FPackages;
  std::unique_ptr<TConvertSessionViewConfiguration> FViews;
  TPreviewSummaryDlg* FSummaryPage = nullptr;
  TOutputDlg* FRunPage = nullptr;
  int FDestStep = 1;
  bool FRunning = false;
  bool FCloseAfterRun = false;
};

class T1To1Wizard : public TConvertWizard {
 public:
  explicit T1To1Wizard(TWorker* worker = nullptr, QWidget* parent = nullptr);

 protected:
  void CreateSourceSteps() override;
};

class TNItemSourceSetController;

class TNTo1Wizard : public TConvertWizard {
 public:
  explicit TNTo1Wizard(TWorker* worker = nullptr, QWidget* parent = nullptr);

  int FolderStep() const { return 0; }
  int FirstFileStep() const { return 1; }
  TNItemSourceSetController& SourceSetController() const;
  // Next on the folder step: the folder settings saved, the page checked (a scan when the
  // last one found nothing), the first workbook made the current item.
  void FolderNext();
  void FirstFileNext();
  void SourceNext() override;

 protected:
  void CreateSourceSteps() override;
  void BindSourceArea(TUIPackage& sourceArea) override;
};

}  // namespace qm::ui
