#include "ui/main/ULogonController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "common/ULog.h"
#include "common/UTextUtils.h"
#include "db/UOracleDBLogonOption.h"
#include "db/UTnsNames.h"
#include "db/access/OracleUniProvider.h"
#include "db/access/UUniConnection.h"
#include "ui/common/UControlLookup.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UHelp.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/common/UWorker.h"

namespace qm::ui {

namespace {

int FindTextNoCase(QComboBox* combo, const std::string& text) {
  return combo->findText(Q(text), Qt::MatchFixedString);  // MatchFixedString compares without case
}

// Shared by all adapters and used without a lock, so they belong to the GUI thread. SharedWorker
// is not owned; the other two are set only while ShowLogon is inside exec().
TWorker* SharedWorker = nullptr;
TOracleLogonForm* ShownForm = nullptr;
TLogonController* ShownController = nullptr;

}  // namespace

TLogonController::TLogonController(TOracleLogonForm& form, TDBLogon& logon, TWorker& worker)
    : QObject(&form), FForm(form), FLogon(logon), FWorker(worker) {
  // The form is this controller's QObject parent, so deleting the form deletes the controller too,
  // and FForm stays valid for as long as the controller handles signals.
  FForm.SetProtocolHint(Q(ProtocolHint()));
  connect(&FForm, &TDBLogonForm::connectRequested, this, Guarded([this] { Connect(); }));
  connect(&FForm, &TDBLogonForm::helpRequested, this, Guarded([this] { Help(); }));
  // Each switch to OCI reads the net service names again, so the list follows changes made while
  // the dialog is open.
  connect(&FForm, &TOracleLogonForm::protocolChanged, this, [this](bool tcp) {
    Guard([&] {
      if (!tcp) FillAliases();
    });
  });
  connect(&FForm, &TOracleLogonForm::recentDatabaseChanged, this,
          [this](int index) { Guard([&] { RecentDatabaseChanged(index); }); });
}

TOracleDBLogonOption& TLogonController::Option() {
  // The pointer form of dynamic_cast gives null for another option type, which is turned into an
  // error naming the real class.
  auto* option = dynamic_cast<TOracleDBLogonOption*>(&FLogon.LogonOption());
  if (!option) {
    throw Exception("Cast Error: TDBLogonOption to TOracleDBLogonOption, Real type: " +
                    FLogon.LogonOption().ClassName());
  }
  return *option;
}

// --- recent databases and aliases ----------------------------------------------------

void TLogonController::FillAliases() {
  auto* aliases = FindControl<QComboBox>(&FForm, "cbbAliases");
  // Saved first because clear() also empties the edit field. With the alias ORCL in the list, a
  // typed "orcl" selects ORCL; a typed "dev9" that is not listed gives index -1 and is put back as
  // free text.
  QString typed = aliases->currentText();
  aliases->clear();
  for (const std::string& alias : TnsAliases()) aliases->addItem(Q(alias));
  int index = aliases->findText(typed, Qt::MatchFixedString);
  // The index is set before the text, because setting an index rewrites the edit field, and -1
  // blanks it.
  aliases->setCurrentIndex(index);
  if (index < 0) aliases->setEditText(typed);
}

void TLogonController::ConnectionChanged() {
  FillAliases();
  auto* recent = FindControl<QComboBox>(&FForm, "cbbRecentDatabases");
  TOracleDBLogonOption& option = Option();
  TStringList names = option.SavedConnectionNames();
  // clear() and the first addItem() change the current index and emit the signal that leads to
  // RecentDatabaseChanged. The flag mutes it, so that filling the list loads no entry.
  FFillingRecent = true;
  recent->clear();
  for (const std::string& name : names) recent->addItem(Q(name));
  FFillingRecent = false;
  if (names.empty()) return;
  // One logon in this program: the role is empty, the value is "LastServer".
  int index = FindTextNoCase(recent, option.LastServer(""));
  // The last used entry can be missing from the list; the first one is then shown.
  if (index < 0) index = 0;
  FFillingRecent = true;
  recent->setCurrentIndex(index);
  FFillingRecent = false;
  // Called directly because the signal was muted, and because index 0 is already current after the
  // fill and would emit nothing.
  RecentDatabaseChanged(index);
}

void TLogonController::RecentDatabaseChanged(int index) {
  // Index -1 means that no entry is selected, so there is no name to load.
  if (FFillingRecent || index < 0) return;
  auto* recent = FindControl<QComboBox>(&FForm, "cbbRecentDatabases");
  TOracleDBLogonOption& option = Option();
  // Loads into the logon's own option object, so a later connect starts from this entry;
  // ReadOption then overwrites the fields that have a control.
  option.LoadFromRegistry(S(recent->itemText(index)));
  ShowOption(option);
}

// --- option <-> controls -------------------------------------------------------------

void TLogonController::ShowOption(const TOracleDBLogonOption& option) {
  FindControl<QLineEdit>(&FForm, "edtUsername")->setText(Q(option.Username));
  // The protocol comes before the database: SelectProtocol(false) leads to FillAliases, so the
  // list is fresh when option.Database is looked up below, and IsTcp() then names the right field.
  // A protocol that is neither of the two leaves the switch as it is.
  if (SameText(option.Protocol, ProtocolTCP))
    FForm.SelectProtocol(true);
  else if (SameText(option.Protocol, ProtocolOCI))
    FForm.SelectProtocol(false);
  FindControl<QLineEdit>(&FForm, "edtServer")->setText(Q(option.Server));
  // A port outside 0 to 65535, or one that is no number, is shown as 1521: " 1522 " gives 1522,
  // while "70000" gives 1521.
  auto port = TryStrToInt64(Trim(option.Port));
  FindControl<QLineEdit>(&FForm, "edtPort")
      ->setText(QString::number(port && *port >= 0 && *port <= 65535 ? *port : 1521));
  FindControl<QLineEdit>(&FForm, "edtPassword")->setText(Q(option.Password));
  FindControl<QCheckBox>(&FForm, "chkSavePassword")->setChecked(option.SavePassword);
  if (!FForm.IsTcp()) {
    auto* aliases = FindControl<QComboBox>(&FForm, "cbbAliases");
    int index = FindTextNoCase(aliases, option.Database);
    aliases->setCurrentIndex(index);
    // A name the list does not hold is kept as typed text, so that reading it
    // back names the same database.
    if (index < 0) aliases->setEditText(Q(option.Database));
  } else {
    FindControl<QLineEdit>(&FForm, "edtDatabase")->setText(Q(option.Database));
  }
  auto* connectAs = FindControl<QComboBox>(&FForm, "cbbConnectAs");
  // A mode that is not in the list gives index -1, which leaves the box without a selection.
  connectAs->setCurrentIndex(FindTextNoCase(connectAs, option.Mode));
  FindControl<QCheckBox>(&FForm, "chkUseUnicode")->setChecked(LogonTextToBool(option.UseUnicode));
}

void TLogonController::ReadOption(TOracleDBLogonOption& option) {
  option.Username = Trim(S(FindControl<QLineEdit>(&FForm, "edtUsername")->text()));
  // The password is taken as typed: blanks can be part of it.
  option.Password = S(FindControl<QLineEdit>(&FForm, "edtPassword")->text());
  option.SavePassword = FindControl<QCheckBox>(&FForm, "chkSavePassword")->isChecked();
  // The protocol switch also decides which of the two database fields is read below; the hidden
  // one is ignored.
  option.Protocol = FForm.IsTcp() ? ProtocolTCP : ProtocolOCI;
  option.Server = Trim(S(FindControl<QLineEdit>(&FForm, "edtServer")->text()));
  option.Port = S(FindControl<QLineEdit>(&FForm, "edtPort")->text());
  if (FForm.IsTcp()) option.Database = Trim(S(FindControl<QLineEdit>(&FForm, "edtDatabase")->text()));
  // A typed net service name counts as well as one chosen from the list.
  else
    option.Database = Trim(S(FindControl<QComboBox>(&FForm, "cbbAliases")->currentText()));
  option.Mode = S(FindControl<QComboBox>(&FForm, "cbbConnectAs")->currentText());
  option.UseUnicode = FindControl<QCheckBox>(&FForm, "chkUseUnicode")->isChecked() ? "True" : "False";
}

bool TLogonController::CheckLogonInput() {
  // Returns false so that each check can report and leave in one statement. The checks run from
  // top to bottom, and the first missing field ends them, so the user sees one message at a time.
  auto fail = [&](QWidget* control, const char* message) {
    Prompts().Info(message);
    // A hidden or disabled control cannot take the focus, so it is left where it is.
    if (control->isEnabled() && control->isVisible()) control->setFocus(Qt::OtherFocusReason);
    return false;
  };
  auto* username = FindControl<QLineEdit>(&FForm, "edtUsername");
  if (username->text().isEmpty()) return fail(username, "Please input Username");
  auto* password = FindControl<QLineEdit>(&FForm, "edtPassword");
  if (password->text().isEmpty()) return fail(password, "Please input Password");
  if (FForm.IsTcp()) {
    auto* server = FindControl<QLineEdit>(&FForm, "edtServer");
    if (server->text().isEmpty()) return fail(server, "Please input Server IP");
    auto* port = FindControl<QLineEdit>(&FForm, "edtPort");
    if (port->text().isEmpty()) return fail(port, "Please input Port");
    auto* database = FindControl<QLineEdit>(&FForm, "edtDatabase");
    if (database->text().isEmpty()) return fail(database, "Please input Database");
  } else {
    auto* aliases = FindControl<QComboBox>(&FForm, "cbbAliases");
    if (aliases->currentText().isEmpty()) return fail(aliases, "Please select or input Database");
  }
  return true;
}

std::string TLogonController::ProtocolHint() {
  return "Both protocols use the Oracle client library (libclntsh.so of the Oracle Instant Client).\n"
         "\"OCI Connect\" finds the database by its net service name (tnsnames.ora).\n"
         "\"TCP/IP Connect\" goes straight to host, port and SID.";
}

std::string TLogonController::FailureHint() const {
  // The advice is to switch to TCP/IP, so it has no use when that is already chosen. An empty
  // result leaves the server's text unchanged.
  if (FForm.IsTcp()) return "";
  // Without the client library the connect error already says what to install;
  // switching protocols would not help.
  if (!TOracleUniProvider::ClientLibraryLoadable()) return "";
  // The client resolves net service names through tnsnames.ora; without one
  // only a direct connect finds the database.
  if (!TnsNamesFile().empty()) return "";
  return "\r\nCan not connect with protocol \"OCI Connect\", please try with protocol \"TCP/IP Connect\".";
}

// --- connect ---------------------------------------------------------------------------

void TLogonController::Connect() {
  if (FConnecting) return;
  if (!CheckLogonInput()) return;
  FForm.SetStatus("Connecting ...", TStatusColour::Text);
  FForm.SetErrorText("");
  TOracleDBLogonOption& option = Option();
  ReadOption(option);
  FConnecting = true;
  FAbandoned = false;
  FConnectedByDialog = false;
  FForm.SetBusy(true);

  TJob job;
  job.Title = "Connecting ...";
  // The disconnect of an earlier logon is a round trip too: it runs here, not on the GUI thread.
  job.Run = [logon = &FLogon, option = &option](TJobContext&) {
    logon->Disconnect();
    option->ConfigureConnection(logon->Connection(), logon->Tunnel());
    logon->DoConnect();
  };
  job.OnDone = [this] {
    if (FAbandoned) {
      // The dialog went away meanwhile: the new connection is closed again, on the worker.
      TJob close;
      close.Title = "Disconnecting ...";
      close.Run = [logon = &FLogon](TJobContext&) { logon->Disconnect(); };
      FWorker.Start(std::move(close));
      emit connectFinished(false);
      return;
    }
    if (!FLogon.Connected()) return;
    TOracleDBLogonOption& opt = Option();
    std::string name = FLogon.ConnectionName();
    opt.SaveToRegistry(name);
    opt.SetLastServer("", name);
    TLog::Global().Info("Logon: connected to " + name);
    FConnectedByDialog = true;
    FForm.SetStatus(FForm.SuccessText(), TStatusColour::Success);
    if (FForm.FormUseMode() == TFormUseMode::fumSingleLogon) FForm.accept();
    emit connectFinished(true);
  };
  job.OnFailed = [this](const std::string& message) {
    if (FAbandoned) {
      emit connectFinished(false);
      return;
    }
    FForm.SetStatus("Cannot Connect.", TStatusColour::Failure);
    std::string text = message + FailureHint();
    FForm.SetErrorText(Q(text));
    TLog::Global().Error(text);
    TExceptionStat::Clear();
    emit connectFinished(false);
  };
  job.OnFinally = [this] {
    FConnecting = false;
    FForm.SetBusy(false);
  };
  FWorker.Start(std::move(job));
}

void TLogonController::Help() {
  OpenHelpTopic("logon/oracle_logon.html");
}

// --- the dialog the logon object shows --------------------------------------------------

TLogonDialogAdapter::TLogonDialogAdapter() = default;
TLogonDialogAdapter::~TLogonDialogAdapter() = default;

void TLogonDialogAdapter::SetWorker(TWorker* worker) {
  SharedWorker = worker;
}
TOracleLogonForm* TLogonDialogAdapter::ActiveForm() {
  return ShownForm;
}
TLogonController* TLogonDialogAdapter::ActiveController() {
  return ShownController;
}

bool TLogonDialogAdapter::ShowLogon(TDBLogon& logon) {
  TWorker* worker = SharedWorker;
  if (!worker) {
    // Made on the first showing that has no shared worker, then kept for later ones, as an
    // abandoned connect may still be running on it.
    if (!FOwnWorker) FOwnWorker = std::make_unique<TWorker>();
    worker = FOwnWorker.get();
  }
  // A fresh form per showing: a connect abandoned by an earlier showing may
  // still finish on the worker and must not touch the new one.
  TOracleLogonForm* form = new TOracleLogonForm;
  // The form is deleted by hand below. Deletion on close would take the controller with it before
  // its result is read.
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* controller = new TLogonController(*form, logon, *worker);
  // Also binds the buttons; without this call a click on Connect would never reach the controller.
  form->SetFormUseMode(TFormUseMode::fumSingleLogon);
  controller->ConnectionChanged();
  ShownForm = form;
  ShownController = controller;
  form->exec();
  ShownForm = nullptr;
  ShownController = nullptr;
  // Read before the form is deleted, since the controller goes with it.
  bool connected = controller->ConnectedByDialog();
  if (controller->Connecting()) {
    // Completions run on this same thread, so none can slip in between the check above and this
    // call.
    controller->Abandon();
    // The form (and the controller, its child) live until the job's completion has run.
    QObject::connect(controller, &TLogonController::connectFinished, form, &QObject::deleteLater);
  } else {
    delete form;
  }
  return connected;
}

void InstallLogonDialogFactory() {
  // Each logon object gets its own adapter, while the worker set by SetWorker is shared by them
  // all.
  TDBLogon::SetDialogFactory([](TDBLogon&) { return std::make_unique<TLogonDialogAdapter>(); });
}

}  // namespace qm::ui
