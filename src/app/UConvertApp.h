// The application layers that make the product: TConvertApp (sessions: the
// session object factory and the batch-file creator), TDBConvertApp (the
// destination logon object and the reader/writer factories, the hand-over to
// the command-line processor) and TTarnwik (the workbook-to-database family).
// The layers are built by Initialize, after construction, in a fixed order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UApp.h"

namespace qm {

class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TDBConvertObjectFactory;
class TDBLogonOption;
class TDBObjectFactory;
class TLogonBatchFileCreator;

// Keeps the helpers that save sessions; holds the batch-file creator (not owned).
class TSessionManagers : public TObject {
 public:
  explicit TSessionManagers(TLogonBatchFileCreator* creator) : FBatchFileCreator(creator) {}
  TLogonBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator; }

 private:
  TLogonBatchFileCreator* FBatchFileCreator;
};

class TConvertApp : public TDataApp {
 public:
  TConvertApp(std::string exePath, std::vector<std::string> args);
  ~TConvertApp() override;

  // Builds the layers: registers the object, creates the session object factory,
  // opens the databases' logon objects, publishes the factory, creates the
  // batch-file creator and the session managers. A second application object
  // raises EAbort; any other failure is reported and then raises EAbort.
  void Initialize();

  // Runs the chosen mode, then frees what the layers hold.
  int Run() override;

  virtual void OpenDatabases() = 0;
  virtual void CloseDatabases() = 0;
  // Creates the session object factory; the application object keeps it.
  virtual std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() = 0;
  // When true, database readers give date and time fields as fixed texts.
  virtual bool FixedDateTimeText() const { return false; }
  virtual TDBLogonOption* SourceLogon() const = 0;
  virtual TDBLogonOption* DestLogon() const = 0;

  TConvertSessionObjectFactory* SessionObjectFactory() const { return FSessionFactory.get(); }
  TLogonBatchFileCreator* BatchFileCreator() const { return FBatchFileCreator.get(); }
  TSessionManagers* SessionManagers() const { return FSessionManagers.get(); }

 protected:
  // Frees the layers in the order: session factory, databases, managers, batch-file creator.
  void FreeLayers();

 private:
  std::unique_ptr<TConvertSessionObjectFactory> FSessionFactory;
  std::unique_ptr<TSessionManagers> FSessionManagers;
  std::unique_ptr<TLogonBatchFileCreator> FBatchFileCreator;
  bool FLayersFreed = false;
};

class TDBConvertApp : public TConvertApp {
 public:
  TDBConvertApp(std::string exePath, std::vector<std::string> args);
  ~TDBConvertApp() override;

  void OpenDatabases() override;
  void CloseDatabases() override;
  TDBLogonOption* SourceLogon() const override;
  TDBLogonOption* DestLogon() const override;
  virtual void SourceDBType(const std::string& name) { FSourceDBType = name; }
  virtual void DestDBType() { FDestDBType = "Oracle"; }
  virtual bool SameDatabase() const { return false; }

  bool RunCommandLine() override;
  // The base text, then "Source DB Version: " / "Dest DB Version: " for each connected side.
  std::string SystemInfo() const override;
  // "DB Type: <kind>" CR LF "Version: <server version>", or empty when that side
  // has no logon object or is not connected.
  std::string SourceDBInfo() const;
  std::string DestDBInfo() const;

  TDBObjectFactory* SourceLogonObject() const { return FSourceLogon; }
  TDBObjectFactory* DestLogonObject() const { return FDestLogon; }
  TDBConvertObjectFactory* SourceConvertFactory() const { return FSourceConvertFactory.get(); }
  TDBConvertObjectFactory* DestConvertFactory() const { return FDestConvertFactory.get(); }
  const std::string& SourceDBTypeName() const { return FSourceDBType; }
  const std::string& DestDBTypeName() const { return FDestDBType; }

 private:
  std::string FSourceDBType;
  std::string FDestDBType;
  std::unique_ptr<TDBObjectFactory> FSourceLogonOwned;
  std::unique_ptr<TDBObjectFactory> FDestLogonOwned;
  TDBObjectFactory* FSourceLogon = nullptr;
  TDBObjectFactory* FDestLogon = nullptr;
  std::unique_ptr<TDBConvertObjectFactory> FSourceConvertFactory;
  std::unique_ptr<TDBConvertObjectFactory> FDestConvertFactory;
};

// The workbook family: the source is a workbook, never a database.
class TTarnwik : public TDBConvertApp {
 public:
  using TDBConvertApp::TDBConvertApp;
  std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() override;
  void SourceDBType(const std::string&) override { TDBConvertApp::SourceDBType(""); }
  void RunGUI() override;
};

// The desktop program: runs the GUI for the application object and returns the
// process's exit status. main installs it when the program is built with the
// desktop interface; without it RunGUI says that this build has none.
using TGUIRunner = std::function<int(TTarnwik& app)>;
void SetGUIRunner(TGUIRunner runner);

// The application object, when one is built and initialised; nullptr otherwise.
TConvertApp* ConvertApp();

// The conversion type of the session being run or edited (not owned; may be null).
TConvertTypeOptions* CurrentConvertTypeOptions();
void SetCurrentConvertTypeOptions(TConvertTypeOptions* options);

// Whether database readers give date and time fields as fixed texts (set at start-up).
bool FixedDateTimeTextMode();

}  // namespace qm
