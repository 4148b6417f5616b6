// The frame of an import wizard: one modal dialog with the step pane on the
// left (every step, the current one highlighted), the step pages in a stack
// and a bottom bar with Back, Next and Cancel. Next is the default button
// (Return), Cancel closes (Esc). A step page with its own bar (the run step)
// hides the frame's bar. While CloseGuard refuses, the dialog stays open.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm::ui {

class TWizardDlg : public QDialog {
 public:
  explicit TWizardDlg(QWidget* parent = nullptr);

  // Adds a step page (the dialog takes it over); ownBar: the page brings its own buttons.
  void AddPage(QWidget* page, bool ownBar = false);
  // name = caption of the step, value = what it does; one entry per page, in page order.
  void SetSteps(const std::vector<std::pair<std::string, std::string>>& steps);
  void ShowStep(int index);
  int CurrentStep() const { return FStack->currentIndex(); }
  QWidget* Page(int index) const { return FStack->widget(index); }
  int PageCount() const { return FStack->count(); }

  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnCancel;
  QListWidget* StepPane() const { return FSteps; }

  std::function<void()> OnBack, OnNext;
  // Asked before the dialog closes (Cancel, Esc, the close box); false keeps it open.
  std::function<bool()> CloseGuard;

  void reject() override;

 private:
  void FocusFirstField();

  QListWidget* FSteps;
  QStackedWidget* FStack;
  QWidget* FBar;
  std::vector<bool> FOwnBar;
  std::vector<std::pair<std::string, std::string>> FStepList;
};

}  // namespace qm::ui
