/*
 * Lets the user name the session file and closes as accepted only with a name that passed
 * CheckSessionFile. The dialog does not write the session: its caller reads Ok, MakeBatch and
 * FileName after it closes. Setup has to run before the dialog is shown, as it supplies the
 * extension that CheckSessionFile appends.
 */
#include "ui/wizard/USessionSaveDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent)
    : QDialog(parent), FDescription(new QLabel(this)), FFile(new TFileEdit(this)) {
  setObjectName("SessionSaveDlg");
  setWindowTitle("Save Session");
  FDescription->setObjectName("lblSessionDesc");
  FDescription->setWordWrap(true);
  FFile->setObjectName("edtSessionFile");
  FFile->SetDialogKind(TFileEdit::TDialogKind::Save);
  FFile->setMinimumWidth(420);
  auto* lblSessionFile = new QLabel("Session File", this);
  lblSessionFile->setObjectName("lblSessionFile");
  lblSessionFile->setBuddy(FFile->Edit());
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* btnSave = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  btnSave->setObjectName("btnSave");
  btnSave->setDefault(true);
  // The action role does not accept the dialog by itself, and "&&" shows as a single "&".
  QPushButton* btnBatch = buttons->addButton("Save && Make Batch File", QDialogButtonBox::ActionRole);
  btnBatch->setObjectName("btnBatch");
  QPushButton* btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName("btnCancel");
  auto* layout = new QGridLayout(this);
  layout->addWidget(FDescription, 0, 0, 1, 2);
  layout->addWidget(lblSessionFile, 1, 0);
  layout->addWidget(FFile, 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
  layout->setColumnStretch(1, 1);
  // Closing goes through the click handlers, not the button box's accepted signal, so a failed
  // check leaves the dialog open for another name.
  connect(btnSave, &QPushButton::clicked, this, Guarded([this] {
            if (!CheckSessionFile()) return;
            FOk = true;
            accept();
          }));
  connect(btnBatch, &QPushButton::clicked, this, Guarded([this] {
            if (!CheckSessionFile()) return;
            // Set only after the check, so a refused name followed by plain OK does not ask for a
            // batch file.
            FMakeBatch = true;
            FOk = true;
            accept();
          }));
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // Esc closes the dialog without this handler; FOk then still has its initial false.
    FOk = false;
    reject();
  });
  FFile->setFocus();
}

void TSessionSaveDlg::Setup(const std::string& description, const std::string& fileName,
                            const std::string& filter, const std::string& defaultExt) {
  // Line breaks become two blanks: a description of A and B on two lines shows as "Save Session (A
  // B)".
  FDescription->setText(
      QString::fromStdString("Save Session (" + ReplaceAll(description, "\r\n", "  ") + ")"));
  FFile->SetFileName(fileName);
  FFile->SetFilter(filter, defaultExt);
  // Expected without a leading dot, because CheckSessionFile adds one.
  FDefaultExt = defaultExt;
}

bool TSessionSaveDlg::CheckSessionFile() {
  auto fail = [this](const std::string& message) {
    Prompts().Info(message);
    FFile->setFocus();
    return false;
  };
  std::string name = Trim(FFile->FileName());
  if (name.empty()) return fail("Please choose/enter Sessoin file.");
  // Only a name without "/" is moved and has its blanks replaced: with the default extension
  // "abc", "my load" becomes "my_load.abc" in the documents folder, while "/data/my load" keeps
  // its folder and its blank and gains just ".abc".
  if (name.find('/') == std::string::npos)
    name = IncludeTrailingPathDelimiter(GetDocumentsFolder()) + ReplaceAll(name, " ", "_");
  if (ExtractFileExt(name).empty()) name += "." + FDefaultExt;
  // Written back before the file tests, so the box shows the full name in a failure too, and
  // FileName() later returns exactly the name that was tested.
  FFile->SetFileName(name);
  // An existing file must leave here, since the probe below ends by removing the file.
  if (FileExists(name)) return true;
  // Probe that the file can be written; the probe's file is removed again, so that
  // the save that follows starts from no file (and makes no empty backup).
  errno = 0;
  {
    // Opening for append creates the missing file. The inner block closes it again before the
    // removal, which Windows would refuse for a file still open.
    std::ofstream probe(name, std::ios::app);
    if (!probe) {
      // errno was zeroed before the open, so a value here is not left over from an earlier call.
      // The stream need not set it, hence the fallback text.
      std::string reason = errno ? std::strerror(errno) : "the file can not be created";
      return fail("Can not create Session file \"" + name + "\": " + reason +
                  ", please select another file.");
    }
  }
  std::error_code ec;
  // With the error code argument a failed removal does not throw; the name is accepted all the
  // same.
  std::filesystem::remove(name, ec);
  return true;
}

}  // namespace qm::ui
