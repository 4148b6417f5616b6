// The logon dialog's widgets. TDBLogonForm is the base of every database
// kind: the status line, the busy bar, the connect and help buttons and the
// use modes, which it arranges on the controls it finds by name
// ("lblConnect", "btnConnect", "btnHelp", "cbbRecentDatabases").
// TOracleLogonForm lays out the Oracle controls, top to bottom, and switches
// between the net service name and host/port/SID with the protocol.
// The connect sequence itself is the logon controller's.
#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace qm::ui {

enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

enum class TStatusColour { Text, Success, Failure };

class TDBLogonForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDBLogonForm(QWidget* parent = nullptr);

  TFormUseMode FormUseMode() const { return FMode; }
  // Finds the four named controls (strict: "Can not find ...") and arranges them for the mode.
  void SetFormUseMode(TFormUseMode mode);
  // The status line's text and colour.
  void SetStatus(const QString& text, TStatusColour colour);
  QString StatusText() const;
  // The failure's text under the status line (empty hides it).
  void SetErrorText(const QString& text);
  QString ErrorText() const;
  // Shows the busy bar and disables the input while a connect runs.
  virtual void SetBusy(bool busy);
  bool IsBusy() const { return FBusy; }
  // The status text of a successful connect in the current mode.
  QString SuccessText() const;

 signals:
  void connectRequested();
  void helpRequested();

 protected:
  // Called by the concrete form once its controls exist.
  void BindBaseControls();
  QLabel* FStatus = nullptr;
  QLabel* FError = nullptr;
  QProgressBar* FBusyBar = nullptr;
  QPushButton* FConnectButton = nullptr;
  QPushButton* FHelpButton = nullptr;
  QComboBox* FRecent = nullptr;

 private:
  TFormUseMode FMode = TFormUseMode::fumSingleLogon;
  bool FBusy = false;
  bool FBound = false;
};

class TOracleLogonForm : public TDBLogonForm {
  Q_OBJECT

 public:
  explicit TOracleLogonForm(QWidget* parent = nullptr);

  bool IsTcp() const;
  // Selects the protocol item (and runs the protocol switch).
  void SelectProtocol(bool tcp);
  void SetProtocolHint(const QString& hint);
  void SetBusy(bool busy) override;

 signals:
  // The protocol was switched (by the user or from code); tcp for "TCP/IP Connect".
  void protocolChanged(bool tcp);
  void recentDatabaseChanged(int index);

 private:
  void ApplyProtocol(bool tcp);

  QWidget* FProtocolBox = nullptr;
  QRadioButton* FOci = nullptr;
  QRadioButton* FTcp = nullptr;
  QButtonGroup* FProtocolGroup = nullptr;
  QLabel* FServerLabel = nullptr;
  QLineEdit* FServer = nullptr;
  QLabel* FPortLabel = nullptr;
  QLineEdit* FPort = nullptr;
  QComboBox* FAliases = nullptr;
  QLineEdit* FDatabase = nullptr;
  QComboBox* FConnectBy = nullptr;  // TCP/IP: the Database is a service name or a SID
  QLineEdit* FUsername = nullptr;
  QLineEdit* FPassword = nullptr;
  QCheckBox* FSavePassword = nullptr;
  QComboBox* FConnectAs = nullptr;
  QCheckBox* FUseUnicode = nullptr;
};

}  // namespace qm::ui
