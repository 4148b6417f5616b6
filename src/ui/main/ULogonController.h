// The logon dialog's behaviour over the engine's logon: shows and reads the
// Oracle logon option, checks the input, fills the recent databases and the
// net service names, and connects on the window's worker ("Connecting ...",
// busy bar). A successful connect saves the entry under the connection's name
// and makes it the last one; a failure shows "Cannot Connect." and the
// server's text and keeps the input; a dialog closed during a connect
// abandons it (the connection is closed again, nothing is saved).
// TLogonDialogAdapter is what the engine's logon object holds as its dialog.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "db/UDBLogon.h"
#include "ui/main/ULogonForm.h"

namespace qm {
class TOracleDBLogonOption;
}

namespace qm::ui {

class TWorker;

class TLogonController : public QObject {
  Q_OBJECT

 public:
  TLogonController(TOracleLogonForm& form, TDBLogon& logon, TWorker& worker);

  // The logon object's option as the Oracle option ("Cast Error: ..." otherwise).
  TOracleDBLogonOption& Option();
  // Fills the net service names and the recent databases (the last one used, else the first, is shown).
  void ConnectionChanged();
  void ShowOption(const TOracleDBLogonOption& option);
  void ReadOption(TOracleDBLogonOption& option);
  // One message and the control focused when the input misses something.
  bool CheckLogonInput();
  // What a failed connect adds to the server's text.
  std::string FailureHint() const;
  // The protocol hint of the protocol switch.
  static std::string ProtocolHint();
  // Starts the connect sequence (checks first).
  void Connect();
  bool Connecting() const { return FConnecting; }
  // The dialog goes away while connecting: the result is thrown away.
  void Abandon() { FAbandoned = FConnecting; }
  // True when the last connect succeeded (and was not abandoned).
  bool ConnectedByDialog() const { return FConnectedByDialog; }

 signals:
  void connectFinished(bool connected);

 private:
  void RecentDatabaseChanged(int index);
  void FillAliases();
  void Help();

  TOracleLogonForm& FForm;
  TDBLogon& FLogon;
  TWorker& FWorker;
  bool FConnecting = false;
  bool FAbandoned = false;
  bool FConnectedByDialog = false;
  bool FFillingRecent = false;
};

// The dialog the engine's logon shows ("Logon" of the main window). Builds its
// form on first use (the logon objects exist before the GUI does); connects on
// the worker of the main window that is set, or on its own.
class TLogonDialogAdapter : public TLogonDialog {
 public:
  TLogonDialogAdapter();
  ~TLogonDialogAdapter() override;
  bool ShowLogon(TDBLogon& logon) override;

  // The worker connects run on (not owned; nullptr: the adapter's own).
  static void SetWorker(TWorker* worker);
  // The form and controller of the dialog being shown (tests), or nullptr.
  static TOracleLogonForm* ActiveForm();
  static TLogonController* ActiveController();

 private:
  std::unique_ptr<TOracleLogonForm> FForm;
  std::unique_ptr<TWorker> FOwnWorker;
};

// Installs TLogonDialogAdapter as the dialog of every logon object made from now on.
void InstallLogonDialogFactory();

}  // namespace qm::ui
