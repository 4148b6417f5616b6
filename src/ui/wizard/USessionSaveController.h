// Saving a wizard's session: TSessionSaver asks "Save changed session now?"
// for a changed session and runs the "Save Session" dialog; SaveWithDialog
// says whether the session's file exists afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qm {
class TConvertSession;
}

namespace qm::ui {

class TSessionSaveDlg;

class TSessionSaver {
 public:
  explicit TSessionSaver(TConvertSession& session) : FSession(session) {}
  // False for a blank or unchanged session; otherwise the question, true on Yes.
  bool AskToSave();
  // Shows the dialog; on OK the session saves itself to the chosen file. True when it did.
  bool ShowSaveDialog();
  bool MakeBatch() const { return FMakeBatch; }

  // Runs the dialog modally (tests drive it; the program shows it).
  static std::function<bool(TSessionSaveDlg&)> RunDialog;

 private:
  TConvertSession& FSession;
  bool FMakeBatch = false;
};

// The save dialog for the session; true when the dialog saved it and its file exists
// (a cancelled dialog is false, also for a session saved before). After a successful
// "Save && Make Batch File" the batch-file dialog follows for the saved file.
bool SaveWithDialog(TConvertSession& session);

}  // namespace qm::ui
