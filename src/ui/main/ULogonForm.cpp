#include "ui/main/ULogonForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/common/UControlLookup.h"

namespace qm::ui {

// --- base ----------------------------------------------------------------------------

TDBLogonForm::TDBLogonForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void TDBLogonForm::BindBaseControls() {
  // SetFormUseMode can be called repeatedly; binding twice would connect the buttons twice and
  // send two requests for each click. The lookup needs finished controls, so it cannot run in the
  // base constructor.
  if (FBound) return;
  FStatus = FindControl<QLabel>(this, "lblConnect");
  FConnectButton = FindControl<QPushButton>(this, "btnConnect");
  FHelpButton = FindControl<QPushButton>(this, "btnHelp");
  FRecent = FindControl<QComboBox>(this, "cbbRecentDatabases");
  connect(FConnectButton, &QPushButton::clicked, this, &TDBLogonForm::connectRequested);
  connect(FHelpButton, &QPushButton::clicked, this, &TDBLogonForm::helpRequested);
  FBound = true;
}

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
  BindBaseControls();
  FMode = mode;
  // In fumSwitchLogon the form shows neither buttons nor status.
  FConnectButton->setVisible(mode != TFormUseMode::fumSwitchLogon);
  FHelpButton->setVisible(mode != TFormUseMode::fumSwitchLogon);
  FStatus->setVisible(mode != TFormUseMode::fumSwitchLogon);
  if (mode == TFormUseMode::fumConfig) {
    FConnectButton->setText("Test Connection");
    // The size hint depends on the text, so it is read after the text is set. A hint of 110 pixels
    // gives a minimum of 126.
    FConnectButton->setMinimumWidth(FConnectButton->sizeHint().width() + 16);
    SetStatus("", TStatusColour::Text);
  } else {
    FConnectButton->setText("Connect");
    SetStatus("Not Connected.", TStatusColour::Text);
  }
  if (mode == TFormUseMode::fumSingleLogon) setWindowTitle("Logon - Quillmet");
  // An error from an earlier attempt does not carry over into the new mode.
  SetErrorText("");
}

QString TDBLogonForm::SuccessText() const {
  return FMode == TFormUseMode::fumConfig ? QString("Successful!") : QString("Connected.");
}

void TDBLogonForm::SetStatus(const QString& text, TStatusColour colour) {
  // The neutral colour uses an empty style sheet, which also removes the green or red of the
  // previous status.
  const char* css = colour == TStatusColour::Success   ? "color: #008000; font-weight: bold;"
                    : colour == TStatusColour::Failure ? "color: #d00000; font-weight: bold;"
                                                       : "";
  FStatus->setStyleSheet(css);
  FStatus->setText(text);
  // Draws at once instead of at the next paint event, so the text is seen even if the caller goes
  // on to block the GUI thread.
  FStatus->repaint();
}

QString TDBLogonForm::StatusText() const {
  return FStatus ? FStatus->text() : QString();
}

void TDBLogonForm::SetErrorText(const QString& text) {
  FError->setText(text);
  // An empty label is hidden so that it takes no room in the layout.
  FError->setVisible(!text.isEmpty());
}

QString TDBLogonForm::ErrorText() const {
  return FError->text();
}

void TDBLogonForm::SetBusy(bool busy) {
  FBusy = busy;
  // Help is left enabled on purpose of use during a connect; the recent list is locked because
  // choosing an entry would load other values into the option.
  FBusyBar->setVisible(busy);
  FConnectButton->setEnabled(!busy);
  FRecent->setEnabled(!busy);
}

// --- Oracle -------------------------------------------------------------------------

TOracleLogonForm::TOracleLogonForm(QWidget* parent) : TDBLogonForm(parent) {
  setObjectName("OracleLogonForm");
  setWindowTitle("Logon - Quillmet");
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(12);
  int row = 0;
  auto addRow = [&](const char* caption, QWidget* field, QLabel** labelOut = nullptr) {
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(field, row, 1);
    if (labelOut) *labelOut = label;
    ++row;
    return label;
  };

  FRecent = new QComboBox;
  FRecent->setObjectName("cbbRecentDatabases");
  FRecent->setMinimumWidth(280);
  addRow("&Recent Databases", FRecent);

  // The radio group of two columns, without a caption of its own.
  FProtocolBox = new QWidget;
  FProtocolBox->setObjectName("rgProtocol");
  auto* protocolLayout = new QHBoxLayout(FProtocolBox);
  protocolLayout->setContentsMargins(0, 0, 0, 0);
  FOci = new QRadioButton("OCI &Connect");
  FOci->setObjectName("rbOCIConnect");
  FTcp = new QRadioButton("&TCP/IP Connect");
  FTcp->setObjectName("rbTCPConnect");
  protocolLayout->addWidget(FOci, 1);
  protocolLayout->addWidget(FTcp, 1);
  FProtocolGroup = new QButtonGroup(this);
  FProtocolGroup->addButton(FOci, 0);
  FProtocolGroup->addButton(FTcp, 1);
  FOci->setChecked(true);
  addRow("Connect Protocol", FProtocolBox);

  FServer = new QLineEdit("127.0.0.1");
  FServer->setObjectName("edtServer");
  FServer->setToolTip("Server hostname or IP");
  addRow("&Server", FServer, &FServerLabel);
  FPort = new QLineEdit("1521");
  FPort->setObjectName("edtPort");
  FPort->setValidator(new QIntValidator(0, 65535, FPort));
  addRow("P&ort", FPort, &FPortLabel);

  // The net service name list and the SID edit share the "Database" row.
  auto* databaseBox = new QWidget;
  auto* databaseLayout = new QHBoxLayout(databaseBox);
  databaseLayout->setContentsMargins(0, 0, 0, 0);
  FAliases = new QComboBox;
  FAliases->setObjectName("cbbAliases");
  FAliases->setEditable(true);
  FAliases->setInsertPolicy(QComboBox::NoInsert);
  FDatabase = new QLineEdit;
  FDatabase->setObjectName("edtDatabase");
  FDatabase->setToolTip("Service name or SID");
  // Pluggable databases register only service names, so a new logon names a service.
  FConnectBy = new QComboBox;
  FConnectBy->setObjectName("cbbConnectBy");
  FConnectBy->addItems({"Service name", "SID"});
  FConnectBy->setToolTip("What the Database names: a service (most databases) or a SID");
  databaseLayout->addWidget(FAliases);
  databaseLayout->addWidget(FDatabase, 1);
  databaseLayout->addWidget(FConnectBy);
  QLabel* databaseLabel = addRow("&Database", databaseBox);
  databaseLabel->setBuddy(FAliases);

  FUsername = new QLineEdit;
  FUsername->setObjectName("edtUsername");
  addRow("&Username", FUsername);
  FPassword = new QLineEdit;
  FPassword->setObjectName("edtPassword");
  FPassword->setEchoMode(QLineEdit::Password);
  addRow("Pass&word", FPassword);
  FSavePassword = new QCheckBox("S&ave Password");
  FSavePassword->setObjectName("chkSavePassword");
  grid->addWidget(FSavePassword, row++, 1);
  FConnectAs = new QComboBox;
  FConnectAs->setObjectName("cbbConnectAs");
  FConnectAs->addItems({"Normal", "SYSDBA", "SYSOPER"});
  addRow("Connect &as", FConnectAs);
  FUseUnicode = new QCheckBox("Use U&nicode");
  FUseUnicode->setObjectName("chkUseUnicode");
  FUseUnicode->setChecked(true);
  grid->addWidget(FUseUnicode, row++, 1);

  FStatus = new QLabel("Not Connected");
  FStatus->setObjectName("lblConnect");
  FError = new QLabel;
  FError->setObjectName("lblConnectError");
  FError->setWordWrap(true);
  FError->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FError->setStyleSheet("color: #d00000;");
  FError->setVisible(false);
  FBusyBar = new QProgressBar;
  FBusyBar->setObjectName("pbConnect");
  FBusyBar->setRange(0, 0);
  FBusyBar->setTextVisible(false);
  FBusyBar->setMaximumHeight(12);
  FBusyBar->setVisible(false);

  FConnectButton = new QPushButton("Connect");
  FConnectButton->setObjectName("btnConnect");
  FConnectButton->setDefault(true);
  FConnectButton->setAutoDefault(true);
  FHelpButton = new QPushButton("&Help");
  FHelpButton->setObjectName("btnHelp");
  FHelpButton->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FStatus, 1);
  buttons->addWidget(FConnectButton);
  buttons->addWidget(FHelpButton);

  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addSpacing(6);
  main->addWidget(FBusyBar);
  main->addLayout(buttons);
  main->addWidget(FError);
  main->setSizeConstraint(QLayout::SetFixedSize);

  // Tab follows the visual order; the protocol group is one stop (arrows switch inside).
  setTabOrder(FRecent, FOci);
  setTabOrder(FOci, FTcp);
  setTabOrder(FTcp, FServer);
  setTabOrder(FServer, FPort);
  setTabOrder(FPort, FAliases);
  setTabOrder(FAliases, FDatabase);
  setTabOrder(FDatabase, FConnectBy);
  setTabOrder(FConnectBy, FUsername);
  setTabOrder(FUsername, FPassword);
  setTabOrder(FPassword, FSavePassword);
  setTabOrder(FSavePassword, FConnectAs);
  setTabOrder(FConnectAs, FUseUnicode);
  setTabOrder(FUseUnicode, FConnectButton);
  setTabOrder(FConnectButton, FHelpButton);

  connect(FProtocolGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (!checked) return;
    ApplyProtocol(id == 1);
    emit protocolChanged(id == 1);
  });
  connect(FRecent, &QComboBox::currentIndexChanged, this, &TOracleLogonForm::recentDatabaseChanged);
  ApplyProtocol(false);
}

bool TOracleLogonForm::IsTcp() const {
  // The button group is exclusive, so TCP unchecked means OCI.
  return FTcp->isChecked();
}

// A real change goes through setChecked and the toggle handler. Checking a checked button emits
// nothing, so that case does the same two steps by hand; ShowOption relies on it to refill the
// aliases when OCI is already chosen.
void TOracleLogonForm::SelectProtocol(bool tcp) {
  if (tcp == IsTcp()) {
    // Selecting the selected item from code still runs the switch.
    ApplyProtocol(tcp);
    emit protocolChanged(tcp);
    return;
  }
  (tcp ? FTcp : FOci)->setChecked(true);
}

void TOracleLogonForm::SetProtocolHint(const QString& hint) {
  FProtocolBox->setToolTip(hint);
  FOci->setToolTip(hint);
  FTcp->setToolTip(hint);
}

void TOracleLogonForm::ApplyProtocol(bool tcp) {
  // The protocol group is one Tab stop, on the chosen protocol; Alt+C and Alt+T switch.
  FOci->setFocusPolicy(tcp ? Qt::ClickFocus : Qt::StrongFocus);
  FTcp->setFocusPolicy(tcp ? Qt::StrongFocus : Qt::ClickFocus);
  FServerLabel->setVisible(tcp);
  FServer->setVisible(tcp);
  FPortLabel->setVisible(tcp);
  FPort->setVisible(tcp);
  FDatabase->setVisible(tcp);
  FConnectBy->setVisible(tcp);
  FAliases->setVisible(!tcp);
}

void TOracleLogonForm::SetBusy(bool busy) {
  TDBLogonForm::SetBusy(busy);
  for (QWidget* w :
       std::initializer_list<QWidget*>{FProtocolBox, FServer, FPort, FAliases, FDatabase, FConnectBy,
                                       FUsername, FPassword, FSavePassword, FConnectAs, FUseUnicode}) {
    w->setEnabled(!busy);
  }
}

}  // namespace qm::ui
