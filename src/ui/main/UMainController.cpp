/*
 * Joins the main window's named actions to the logon, the object tree, the query windows, the
 * import wizards and the settings. The constructor wires the actions to handlers, and from then on
 * control comes from those actions, from the start dialog, which triggers the same actions, and
 * from the worker's busyChanged signal. FLoggedOn and the worker's busy state together decide what
 * is enabled, so both are re-read whenever either changes. Calls to the server go through the
 * form's worker, which must be idle first; child windows are closed before the connection they use
 * is ended.
 */
#include "ui/main/UMainController.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QToolButton>

#include "common/UFolders.h"
#include "common/UKeyValueStore.h"
#include "common/ULog.h"
#include "common/UMyIniFile.h"
#include "common/USettings.h"
#include "common/UTextUtils.h"
#include "db/UDBLogon.h"
#include "db/access/UUniConnection.h"
#include "dbwrite/UOracleTableCreator.h"
#include "session/URecentFileList.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UHelp.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/common/UWorker.h"
#include "ui/main/UDBObjectView.h"
#include "ui/main/UDBObjectViewController.h"
#include "ui/main/ULogonController.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UMdiPager.h"
#include "ui/main/UOracleLoadOptionDlg.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/main/USqlForm.h"
#include "ui/main/USqlFormController.h"
#include "ui/main/USqlRunner.h"
#include "ui/main/UTextDlg.h"
#include "ui/wizard/UBatchFileCreateController.h"
#include "ui/wizard/UConvertWizardController.h"

namespace qm::ui {

namespace {

// Actions that need a connection. The names must match those given to MakeAction in the form:
// Action throws on an unknown one, and SetLoggedOn in the constructor already looks up the whole
// list. An action that uses the connection belongs here, or it stays clickable while a job runs.
const char* const LoggedOnSet[] = {
    "actLogoff", "actQuery", "actOpen1To1Session", "actOpenNTo1Session", "actOpenSql",
    "act1To1",   "actNTo1",  "actCreateBatchFile", "actSelectTask"};

// "-1"/"True" are true, "0"/"False"/empty false.
bool RegistryBool(const std::string& text) {
  // A number decides by itself: "-1" parses to -1 and gives true, "0" gives false. The word is
  // compared only when the text is no number.
  if (auto n = TryStrToInt64(text)) return *n != 0;
  return SameText(Trim(text), "True");
}

// ShowStartDialog reads a list and OpenRecentSession removes from it; both take the key from here,
// so that a dead entry leaves the list it was shown in.
const char* RecentListKey(TSessionKind kind) {
  return kind == TSessionKind::OneToOne ? "SessionList" : "NTo1SessionList";
}

}  // namespace

// The stored value has the opposite sense of the field: "-1" reads as true, so ShowLaunch becomes
// false.
void TAppSettings::Load() {
  ShowLaunch = !RegistryBool(RegReadString(ProductRegistryKey, "NotShowLaunch"));
}

// Writes numbers that RegistryBool reads back: true is stored as "0", which Load turns into true
// again.
void TAppSettings::Save() const {
  RegWriteString(ProductRegistryKey, "NotShowLaunch", ShowLaunch ? "0" : "-1");
}

// The form is the QObject parent and so owns the controller. The tree must exist before
// SetLoggedOn runs below, because logging off closes the tree.
TMainController::TMainController(TMainForm& form, TDBLogon& logon, std::string appName)
    : QObject(&form), FForm(form), FLogon(logon), FAppName(std::move(appName)) {
  FSettings.Load();
  FTreeView = new TDBObjectView(*FForm.ObjectTree(), *FForm.SchemaLabel(), *FForm.SchemaCombo(), this);
  FTree = new TDBObjectViewController(*FTreeView, FForm.Worker(), &FForm, this);
  // A table's data opens as a query window running its SELECT.
  connect(FTree, &TDBObjectViewController::OpenQueryRequested, this,
          [this](const QString& sql) { OpenQueryWindow(sql, true); });
  // Looks the action up by name and wraps the handler in Guarded, since handlers such as
  // OpenSqlFile and OpenExceptionFile report failure by throwing and an exception must not travel
  // through Qt's event loop.
  auto on = [this](const char* action, auto fn) {
    connect(FForm.Action(action), &QAction::triggered, this, Guarded(fn));
  };
  on("actLogon", [this] { Logon(); });
  on("actLogoff", [this] { Logoff(); });
  on("actSelectTask", [this] { ShowStartDialog(); });
  on("actSettings", [this] { ShowOptions(); });
  on("actQuery", [this] { NewQuery(); });
  on("actOpenSql", [this] {
    std::string path = Prompts().OpenFile("Sql File (*.sql)|*.sql", "sql");
    if (!path.empty()) OpenSqlFile(Q(path));
  });
  on("actDatabaseInformation", [this] { ShowDatabaseInformation(); });
  on("actShowLog", [this] { ShowLog(); });
  on("actOpenExceptionFile", [this] { OpenExceptionFile(); });
  on("actContent", [] { OpenHelpTopic("index.html"); });
  on("act1To1", [this] { Run1To1Wizard(); });
  on("actCreateBatchFile", [] { ShowBatchFileDialog(""); });
  on("actOpen1To1Session", [this] {
    std::string path = Prompts().OpenFile("1 To 1 Excel Import Session (*.xlf)|*.xlf", "xlf");
    // An empty path must stop here: ShowWizard takes it as a request for a new session.
    if (!path.empty()) Open1To1Session(path);
  });
  on("actNTo1", [this] { RunNTo1Wizard(); });
  on("actOpenNTo1Session", [this] {
    std::string path = Prompts().OpenFile("N To 1 Excel Import Session (*.xln)|*.xln", "xln");
    if (!path.empty()) OpenNTo1Session(path);
  });
  // OpenRecentSession emits this signal and the wizard is started here, so recent files and files
  // picked from the menu end in the same two methods.
  connect(this, &TMainController::sessionFileRequested, this, [this](TSessionKind kind, const QString& path) {
    Guard([&] {
      if (kind == TSessionKind::OneToOne)
        Open1To1Session(path.toStdString());
      else
        OpenNTo1Session(path.toStdString());
    });
  });
  on("actAbout", [] {
    Prompts().Info("Quillmet " QUILLMET_VERSION_TEXT
                   "\n\nLoads Excel workbooks (.xls, .xlsx, .xlsm, .xlsb) into Oracle tables.");
  });
  connect(&FForm, &TMainForm::firstShown, this, Guarded([this] { FirstShown(); }));
  // Both edges of the busy state refresh the actions. The close is queued, not called, so that the
  // window is not closed from inside the worker's own signal while the code that waits for the job
  // is still on the stack.
  connect(&FForm.Worker(), &TWorker::busyChanged, this, [this](bool busy) {
    UpdateEnabled();
    if (!busy && FCloseWhenIdle) QMetaObject::invokeMethod(&FForm, &QWidget::close, Qt::QueuedConnection);
  });
  // The form asks this hook in its closeEvent; without it the window would close with no question.
  FForm.CanClose = [this] { return CanClose(); };
  TLogonDialogAdapter::SetWorker(&FForm.Worker());
  // Puts the actions, the tree and the status text into the logged-off state, as no SetLoggedOn
  // call has been made yet.
  SetLoggedOn(false);
  FForm.setWindowTitle("Quillmet");
}

TMainController::~TMainController() {
  // The adapter's worker is set on the class and not on an object, so it would outlive this
  // controller and point to a worker that goes with the form.
  TLogonDialogAdapter::SetWorker(nullptr);
}

// --- logon state ---------------------------------------------------------------------------

void TMainController::UpdateEnabled() {
  // While a job runs, nothing that reaches the connection can be started.
  bool idle = !FForm.Worker().Busy();
  // Logged on and idle enables the set and leaves "actLogon" off; logged off and idle does the
  // reverse; a running job disables both. Database Information depends on the job alone.
  for (const char* name : LoggedOnSet) FForm.Action(name)->setEnabled(FLoggedOn && idle);
  FForm.Action("actLogon")->setEnabled(!FLoggedOn && idle);
  FForm.Action("actDatabaseInformation")->setEnabled(idle);
}

// The flag is set first because UpdateEnabled reads it, and the signal goes out last, so that
// receivers find the tree, the status text and the actions already changed.
void TMainController::SetLoggedOn(bool loggedOn) {
  FLoggedOn = loggedOn;
  if (!loggedOn) FTree->CloseTree();
  FForm.SetConnectionText(loggedOn ? Q("Connected to " + FLogon.ConnectionName()) : QString("Not Logged On"));
  UpdateEnabled();
  emit loggedOnChanged(loggedOn);
}

// The old session is ended before the dialog opens, so a cancelled or failed logon leaves the
// program logged off and does not return to the earlier connection. The tree is opened only after
// the state says logged on.
bool TMainController::Logon() {
  if (FForm.Worker().Busy()) return false;
  Disconnect();
  SetLoggedOn(false);
  TLogonDialogAdapter::SetWorker(&FForm.Worker());
  bool connected = FLogon.LogonFromDialog();
  if (connected) {
    SetLoggedOn(true);
    FForm.setWindowTitle("Quillmet");
    FTree->OpenTree(FLogon);
  }
  return connected;
}

void TMainController::Disconnect() {
  // Ending the session is a round trip: on the worker, so that a server that
  // does not answer never freezes the window.
  TDBLogon* logon = &FLogon;
  // The job gets only the logon object and touches no widget, as widgets belong to the GUI thread.
  // Callers check Busy first.
  FForm.Worker().RunAndWait("Disconnecting ...", [logon](TJobContext&) { logon->Disconnect(); });
}

bool TMainController::Logoff() {
  if (FForm.Worker().Busy()) return false;
  // The windows go first because their controllers work on the logon's connection. One refusal
  // ends the logoff here, with the connection and the enabled actions untouched.
  if (!FForm.Pager().CloseAll()) return false;
  Disconnect();
  SetLoggedOn(false);
  FForm.setWindowTitle("Quillmet -- Not Logged On");
  return true;
}

// With a job running the answer is false in each case, and the close event is ignored. A job that
// can not be stopped is only announced; one that can is stopped after a confirmation, and
// declining it leaves no close pending. Otherwise FCloseWhenIdle makes the busyChanged handler ask
// for the close again, which then reaches the child windows below.
bool TMainController::CanClose() {
  if (FForm.Worker().Busy()) {
    std::string title = FForm.Worker().Title();
    if (!FForm.Worker().CanStop()) {
      Prompts().Info("\"" + title + "\" is still running; the window closes when it has ended.");
    } else if (!Prompts().Confirm("\"" + title + "\" is still running. Stop it and close the window?")) {
      return false;
    } else {
      FForm.Worker().Stop();
    }
    FCloseWhenIdle = true;
    return false;
  }
  return FForm.Pager().CloseAll();
}

// --- query windows ---------------------------------------------------------------------

TSqlFormController& TMainController::AddQueryWindow(const QString& caption) {
  // The callers get the form back through the controller's parent(), so the controller must stay a
  // direct child of the form. The returned reference is good only as long as that form lives.
  auto* form = new TSqlForm;
  auto* controller =
      new TSqlFormController(*form, FForm.Worker(), MakeConnectionSqlBackend(FLogon.Connection()));
  FForm.Pager().AddForm(form, caption);
  form->show();
  return *controller;
}

QWidget* TMainController::NewQuery() {
  return static_cast<QWidget*>(AddQueryWindow(" Query").parent());
}

QWidget* TMainController::OpenSqlFile(const QString& path) {
  // Checked before the window is added, so a missing file leaves no empty tab behind.
  if (!QFileInfo::exists(path)) throw Exception("Can not find file: " + S(path));
  TSqlFormController& controller = AddQueryWindow(" " + QFileInfo(path).fileName());
  controller.OpenFile(S(path));
  return static_cast<QWidget*>(controller.parent());
}

QWidget* TMainController::OpenQueryWindow(const QString& sql, bool run) {
  // For "SELECT *" followed by a line "FROM T" the caption is " SELECT *"; a longer first line is
  // cut to 40 characters after the leading blank.
  QString firstLine = sql.section(QChar('\n'), 0, 0).trimmed();
  TSqlFormController& controller = AddQueryWindow(" " + firstLine.left(40));
  auto* form = static_cast<TSqlForm*>(controller.parent());
  // Relies on the pager putting the new form last, which makes its index Count() - 1.
  FForm.Pager().SetTabToolTip(FForm.Pager().Count() - 1, sql);
  form->SetSql(sql);
  if (run) controller.Run();
  return form;
}

// --- start dialog -----------------------------------------------------------------------

void TMainController::FirstShown() {
  // A cancelled logon skips the start dialog, and the flag set below keeps it from coming up by
  // itself later in the run.
  if (!FLoggedOn) Logon();
  if (FLoggedOn && FSettings.ShowLaunch && !FStartDialogDone) ShowStartDialog();
  FStartDialogDone = true;
}

void TMainController::ShowStartDialog() {
  FStartDialogDone = true;
  ++FStartShown;
  TStartTaskDlg dialog(&FForm);
  auto recent = [](TSessionKind kind) {
    QStringList paths;
    for (const std::string& p : TRecentFileList(RecentListKey(kind)).Items()) paths << Q(p);
    return paths;
  };
  dialog.SetRecentFiles(TSessionKind::OneToOne, recent(TSessionKind::OneToOne));
  dialog.SetRecentFiles(TSessionKind::NToOne, recent(TSessionKind::NToOne));
  // Takes the visibility and not the enabled state, so a hidden import is not offered here either.
  dialog.SetAvailable(TSessionKind::OneToOne, FForm.Action("act1To1")->isVisible());
  dialog.SetAvailable(TSessionKind::NToOne, FForm.Action("actNTo1")->isVisible());
  dialog.SetDoNotShow(!FSettings.ShowLaunch);
  connect(&dialog, &TStartTaskDlg::doNotShowToggled, this, [this](bool checked) {
    Guard([&] {
      // Saved with each toggle, so the choice holds however the dialog is closed.
      FSettings.ShowLaunch = !checked;
      FSettings.Save();
    });
  });
  connect(&dialog, &TStartTaskDlg::wizardRequested, this, [this](TSessionKind kind) {
    // Triggers the menu's action instead of calling the wizard, which keeps one handler for both
    // ways in.
    Guard([&] { FForm.Action(kind == TSessionKind::OneToOne ? "act1To1" : "actNTo1")->trigger(); });
  });
  connect(&dialog, &TStartTaskDlg::openSessionRequested, this, [this](TSessionKind kind) {
    Guard([&] {
      FForm.Action(kind == TSessionKind::OneToOne ? "actOpen1To1Session" : "actOpenNTo1Session")->trigger();
    });
  });
  connect(&dialog, &TStartTaskDlg::recentSessionRequested, this,
          [this](TSessionKind kind, const QString& path) {
            Guard([&] { OpenRecentSession(kind, path.toStdString()); });
          });
  dialog.exec();
}

void TMainController::OpenRecentSession(TSessionKind kind, const std::string& path) {
  if (!FileExists(path)) {
    // The entry is removed before the throw, so the user sees the error once and the next start
    // dialog no longer lists the file.
    TRecentFileList(RecentListKey(kind)).Remove(path);
    throw Exception("Can not find file: " + path);
  }
  emit sessionFileRequested(kind, Q(path));
}

// --- wizards --------------------------------------------------------------------------------

namespace {

// Runs a wizard over the main window: a new session, or the session file given.
template <class TWizard>
void ShowWizard(TMainForm& form, const std::string& sessionPath = std::string()) {
  // The wizard is a local object and is destroyed on return, so Execute and OpenSession have to
  // run to their end before they come back.
  TWizard wizard(&form.Worker(), &form);
  if (sessionPath.empty())
    wizard.Execute();
  else
    wizard.OpenSession(sessionPath);
  form.activateWindow();
}

}  // namespace

void TMainController::Run1To1Wizard() {
  // Created at the first use and kept for later ones; anything but Accepted starts no wizard.
  if (!FSelectConvertType) FSelectConvertType = std::make_unique<TSelectSourceFileTypeDlg>(&FForm);
  if (FSelectConvertType->exec() != QDialog::Accepted) return;
  ShowWizard<T1To1Wizard>(FForm);
}

void TMainController::Open1To1Session(const std::string& path) {
  ShowWizard<T1To1Wizard>(FForm, path);
}

void TMainController::RunNTo1Wizard() {
  ShowWizard<TNTo1Wizard>(FForm);
}

void TMainController::OpenNTo1Session(const std::string& path) {
  ShowWizard<TNTo1Wizard>(FForm, path);
}

// --- options ---------------------------------------------------------------------------------

void TMainController::FillOptions(TOracleLoadOptionDlg& dialog) {
  dialog.SetDateLanguage(Q(TOracleSettings::Instance().NLS_DATE_LANGUAGE));
  TOracleTableCreator creator;
  QStringList types;
  for (const std::string& t : creator.TypeList()) types << Q(t);
  dialog.SetFieldTypes(types, Q(creator.DefaultType()));
  dialog.SetNotCreateEmptyExportFile(TDBExportSettings::Instance().NotCreateEmptyExportFile);
}

bool TMainController::StoreOptions(const TOracleLoadOptionDlg& dialog) {
  // Works on copies: the settings in force are replaced only after all three sections are written,
  // so a failed save leaves them as they were.
  TOracleSettings oracle = TOracleSettings::Instance();
  TDBImportSettings import = TDBImportSettings::Instance();
  TDBExportSettings exportSettings = TDBExportSettings::Instance();
  oracle.NLS_DATE_LANGUAGE = dialog.DateLanguage().toStdString();
  import.DefaultFieldType = dialog.DefaultFieldType().toStdString();
  exportSettings.NotCreateEmptyExportFile = dialog.NotCreateEmptyExportFile();
  std::string path = ConfigIniPath();
  try {
    GetUserFolder();
    TIniFile ini(path);
    oracle.Save(ini);
    import.Save(ini);
    exportSettings.Save(ini);
  } catch (const std::exception& e) {
    Prompts().Error("Can not save the options to " + path + ":\n" + e.what());
    // False goes back through the dialog's OnOK, which tells it that nothing was stored.
    return false;
  }
  // The settings in force change with the file: no restart needed.
  TOracleSettings::Instance() = oracle;
  TDBImportSettings::Instance() = import;
  TDBExportSettings::Instance() = exportSettings;
  return true;
}

void TMainController::ShowOptions() {
  TOracleLoadOptionDlg dialog(&FForm);
  FillOptions(dialog);
  // Capturing the local dialog by reference holds because exec() returns before the dialog goes
  // out of scope.
  dialog.OnOK = [this, &dialog] { return StoreOptions(dialog); };
  dialog.exec();
}

// --- information windows ---------------------------------------------------------------

std::string TMainController::DatabaseInfoText() const {
  // This program has no source database: only the target block can appear.
  if (FForm.Worker().Busy() || !FLogon.Connected()) return "";
  // The version is asked of the server: on the worker, the window stays live.
  std::string version;
  // The job writes into the local version by reference; that is valid only because RunAndWait does
  // not return before the job has ended.
  TDBLogon* logon = &FLogon;
  FForm.Worker().RunAndWait("Reading the server version ...", [logon, &version](TJobContext&) {
    version = logon->Connection().ServerVersion();
  });
  return std::string("[Target DB]") + CRLF + "DB Type: " + FLogon.KindName() + CRLF + "Version: " + version +
         CRLF + CRLF;
}

void TMainController::ShowDatabaseInformation() {
  TDBInfoDlg dialog(&FForm);
  // Logged off or busy, the text is empty and the window still opens, with nothing in it.
  dialog.SetText(Q(DatabaseInfoText()));
  dialog.exec();
}

void TMainController::ShowLog() {
  TLogForm form(&FForm);
  form.SetText(Q(TDebugHelper::Text()));
  form.exec();
}

std::string TMainController::ExceptionFilePath() const {
  // The name is appended directly, so the folder has to end with a separator.
  return GetUserFolder(FAppName) + "exception.log";
}

void TMainController::OpenExceptionFile() {
  std::string path = ExceptionFilePath();
  if (!FileExists(path)) throw Exception("Can not find file: " + path);
  if (!OpenWithDesktop(path)) throw Exception("Can not open file: " + path);
}

}  // namespace qm::ui
