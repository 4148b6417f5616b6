// The main window's behaviour over the engine: logon and logoff through the
// logon object (with the enabled sets and captions), the start dialog and its
// "Do not show on start" setting, the Options dialog (config.ini and the
// settings in force), "Show Log", "Open Exception File", "Database
// Information", help, and closing (children and a running job first).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "ui/main/UStartTaskDlg.h"

namespace qm {
class TDBLogon;
}

namespace qm::ui {

class TDBObjectView;
class TDBObjectViewController;
class TMainForm;
class TSqlFormController;
class TOracleLoadOptionDlg;
class TSelectSourceFileTypeDlg;

// ShowLaunch: read once at start-up from "NotShowLaunch" of the product key
// (its negation; absent means show), written back at once as "-1"/"0".
struct TAppSettings {
  bool ShowLaunch = true;
  void Load();
  void Save() const;
};

class TMainController : public QObject {
  Q_OBJECT

 public:
  // appName: the executable's name (the folder of exception.log).
  TMainController(TMainForm& form, TDBLogon& logon, std::string appName = "quillmet");
  ~TMainController() override;

  // Disconnects, shows the logon dialog; on success enables the logged-on set.
  bool Logon();
  // Asks the child windows to close (the last first); when all agree,
  // disconnects and disables the logged-on set. False keeps the logon.
  bool Logoff();
  bool IsLoggedOn() const { return FLoggedOn; }
  // The logged-on (or logged-off) enabled sets; Logon and Logoff call it.
  void SetLoggedOn(bool loggedOn);
  // The first showing: logon, then the start dialog when wanted (once per run).
  void FirstShown();
  void ShowStartDialog();
  int StartDialogShownCount() const { return FStartShown; }
  TAppSettings& Settings() { return FSettings; }
  // The object tree on the left panel: opened at logon, closed at logoff.
  TDBObjectViewController& ObjectTree() { return *FTree; }

  // Options: fills the dialog from the settings in force; OK stores them.
  void FillOptions(TOracleLoadOptionDlg& dialog);
  bool StoreOptions(const TOracleLoadOptionDlg& dialog);
  void ShowOptions();

  // "[Target DB]" + CR LF + "DB Type: ..." + CR LF + "Version: ..." + CR LF + CR LF, or empty.
  std::string DatabaseInfoText() const;
  void ShowDatabaseInformation();
  void ShowLog();
  std::string ExceptionFilePath() const;
  void OpenExceptionFile();
  // Query windows, each a tab of the main window over the logged-on connection.
  // " Query": an empty one.
  QWidget* NewQuery();
  // " " + the file's name: the file loaded (a missing one raises "Can not find file: ").
  QWidget* OpenSqlFile(const QString& path);
  // A query window holding sql (tab caption: its first line cut to 40 characters,
  // tooltip: the whole text); run: the text runs at once.
  QWidget* OpenQueryWindow(const QString& sql, bool run);

  // A recent session file: a missing one is reported ("Can not find file: ") and leaves the list.
  void OpenRecentSession(TSessionKind kind, const std::string& path);
  // "Select Convert Type", then the 1 To 1 wizard for a new session.
  void Run1To1Wizard();
  // The 1 To 1 wizard on a session file, opened at its summary.
  void Open1To1Session(const std::string& path);
  // The N To 1 wizard for a new folder session, and on a session file.
  void RunNTo1Wizard();
  void OpenNTo1Session(const std::string& path);

 signals:
  // A session file to open (the wizards connect to it).
  void sessionFileRequested(TSessionKind kind, const QString& path);
  void loggedOnChanged(bool loggedOn);

 private:
  void UpdateEnabled();
  // Adds a query window as a tab; its controller works on the logon's connection.
  TSqlFormController& AddQueryWindow(const QString& caption);
  bool CanClose();
  // Disconnects on the worker, the window live meanwhile.
  void Disconnect();

  TMainForm& FForm;
  TDBLogon& FLogon;
  std::string FAppName;
  TAppSettings FSettings;
  TDBObjectView* FTreeView = nullptr;
  TDBObjectViewController* FTree = nullptr;
  bool FLoggedOn = false;
  bool FStartDialogDone = false;
  bool FCloseWhenIdle = false;
  int FStartShown = 0;
  std::unique_ptr<TSelectSourceFileTypeDlg> FSelectConvertType;
};

}  // namespace qm::ui
