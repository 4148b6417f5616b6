// The "Create Batch File" dialog for a reviewer, rendered like the other
// screenshots: opened for a saved session, the target logon shown masked.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "ScreenshotSupport.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UOracleDBLogonOption.h"
#include "ui/main/UMainForm.h"
#include "ui/wizard/UBatchFileCreateController.h"
#include "ui/wizard/UBatchFileCreateDlg.h"

namespace qm::ui {
namespace {

// RunDialog, the batch file creator and the dialog factory are reached through static members or
// free functions, so they outlive this test. The test sets them, takes the picture and then puts
// each back.
TEST(Screenshots, CreateBatchFile) {
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  TOracleDBLogonOption logon;
  logon.LoadFromParams(
      {"oracle_username=SCOTT", "oracle_password=tiger", "oracle_database=dbhost:1521/ORCLPDB"});
  TLogonBatchFileCreator creator;
  creator.SetDestLogon(&logon);
  SetBatchFileCreator(&creator);
  InstallBatchFileDialogFactory();

  TMainForm form;
  form.resize(1000, 680);
  form.setWindowTitle("Quillmet");
  const QString path = test::OutputDir() + "/CreateBatchFile.png";
  // An ASSERT in this lambda leaves only the lambda, so a failed save still reaches the resets
  // below.
  TBatchFileDialogAdapter::RunDialog = [&](TLogonBatchFileCreateDlg& dlg) {
    dlg.setWindowFlag(Qt::Window);
    ASSERT_TRUE(test::Render(form, &dlg).save(path, "PNG"));
  };
  ShowBatchFileDialog("/home/user/Documents/Quillmet/orders.xlf");
  // The first lambda refers to form and path, which end with this test, so it must not stay
  // installed.
  TBatchFileDialogAdapter::RunDialog = [](TLogonBatchFileCreateDlg& dlg) { dlg.exec(); };
  SetBatchFileCreator(nullptr);
  TLogonBatchFileCreator::SetDialogFactory(nullptr);

  QImage image;
  ASSERT_TRUE(image.load(path, "PNG"));
  EXPECT_GE(image.width(), 400);
  // A blank window would save and load without error; the colour count catches it.
  EXPECT_GT(test::Colours(image, 16), 16);
}

}  // namespace
}  // namespace qm::ui
