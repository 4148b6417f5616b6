/*
 * Asks about unsaved changes, runs the save dialog and lets the session write itself.
 * TSessionSaver keeps a reference, so the session must outlive it.
 */
#include "ui/wizard/USessionSaveController.h"

#include <QApplication>

#include "common/UFolders.h"
#include "session/UConvertSession.h"
#include "ui/common/UUserPrompts.h"
#include "ui/wizard/UBatchFileCreateController.h"
#include "ui/wizard/USessionSaveDlg.h"

namespace qm::ui {

std::function<bool(TSessionSaveDlg&)> TSessionSaver::RunDialog = [](TSessionSaveDlg& dlg) {
  return dlg.exec() == QDialog::Accepted;
};

bool TSessionSaver::AskToSave() {
  if (FSession.IsBlank() || !FSession.IsChanged()) return false;
  return Prompts().Question("Save changed session now?\r\n" + FSession.DisplayName());
}

bool TSessionSaver::ShowSaveDialog() {
  TSessionSaveDlg dlg(QApplication::activeWindow());
  dlg.Setup(FSession.DisplayName(), FSession.FileName(), FSession.FileFilter, FSession.DefaultExt);
  // The returned value is not used: Ok() decides below, so a replacement for RunDialog has to work
  // the dialog's own buttons to get a save.
  RunDialog(dlg);
  // Read before the cancel exit, so that a repeated call does not keep the choice of an earlier
  // one.
  FMakeBatch = dlg.MakeBatch();
  if (!dlg.Ok()) return false;
  FSession.SaveToFile(dlg.FileName());
  return true;
}

bool SaveWithDialog(TConvertSession& session) {
  TSessionSaver saver(session);
  bool saved = saver.ShowSaveDialog() && FileExists(session.FileName());
  // The batch file needs the saved file: offered only after a successful save.
  if (saved && saver.MakeBatch()) ShowBatchFileDialog(session.FileName());
  return saved;
}

}  // namespace qm::ui
