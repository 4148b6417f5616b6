/*
 * Builds, runs and takes down the application object layer by layer. Initialize registers the
 * object and calls the virtual hooks of the subclasses; OpenDatabases makes the logon objects and
 * the convert factories; Run does the work and then calls FreeLayers. Free functions such as
 * ConvertApp give other code the same object and settings through file-level globals, which are
 * set during start-up and cleared again only when they still point to this object's parts.
 * FreeLayers can be reached from Run, from a failed start and from a destructor, and does its work
 * once.
 */
#include "app/UConvertApp.h"

#include <iostream>

#include "app/UCmdLineProcessor.h"
#include "common/UException.h"
#include "common/ULog.h"
#include "common/UTextUtils.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/UUniConnection.h"
#include "session/UBatchOptions.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UDBConvertObjectFactory.h"
#include "session/UTableDestOptions.h"

namespace qm {

namespace {
TConvertApp* GConvertApp = nullptr;
TConvertTypeOptions* GCurrentConvertType = nullptr;
// A copy of the virtual FixedDateTimeText answer, taken once in Initialize, so readers can ask for
// it without the application object.
bool GFixedDateTimeText = false;
TDBObjectFactory* GSourceLogon = nullptr;
TDBObjectFactory* GDestLogon = nullptr;

// Checks for a logon object and a live connection first, so asking for a version never needs a
// connection that is not there; either one missing gives an empty text.
std::string VersionOf(TDBObjectFactory* logon) {
  if (!logon || !logon->Logon().Connected()) return "";
  return logon->Logon().Connection().ServerVersion();
}
}  // namespace

TConvertApp* ConvertApp() {
  return GConvertApp;
}
TConvertTypeOptions* CurrentConvertTypeOptions() {
  return GCurrentConvertType;
}
// Stores only the pointer. Nothing here clears it, so whoever sets it must set it back to null
// before the options object goes.
void SetCurrentConvertTypeOptions(TConvertTypeOptions* options) {
  GCurrentConvertType = options;
}
bool FixedDateTimeTextMode() {
  return GFixedDateTimeText;
}

// ------------------------------------------------------------ TConvertApp

TConvertApp::TConvertApp(std::string exePath, std::vector<std::string> args)
    : TDataApp(std::move(exePath), std::move(args)) {}

TConvertApp::~TConvertApp() {
  // The database layers are closed by the subclass that opened them; what is
  // left here needs no virtual call.
  if (FLayersFreed) return;
  // The qm:: prefix picks the published global factory; without it the member function of the same
  // name would be called. The global is cleared only when it is this object's factory, which the
  // next line destroys.
  if (FSessionFactory.get() == qm::SessionObjectFactory()) SetSessionObjectFactory(nullptr);
  FSessionFactory.reset();
  FSessionManagers.reset();
  FBatchFileCreator.reset();
  if (GConvertApp == this) GConvertApp = nullptr;
}

// The steps depend on each other: SourceLogon and DestLogon give the batch-file creator real
// options only after OpenDatabases, and the session managers need the creator.
void TConvertApp::Initialize() {
  if (TApp::IsRegistered()) {
    // With the flag set, a later FreeLayers or destructor returns at once and can not clear
    // globals that belong to the registered object.
    FLayersFreed = true;  // nothing was built; the registered object stays
    throw EAbort();
  }
  try {
    TApp::Register(this);
    GConvertApp = this;
    FSessionFactory = CreateSessionObjectFactory();
    OpenDatabases();
    SetSessionObjectFactory(FSessionFactory.get());
    GFixedDateTimeText = FixedDateTimeText();
    FBatchFileCreator = std::make_unique<TLogonBatchFileCreator>();
    FBatchFileCreator->SetSourceLogon(SourceLogon());
    FBatchFileCreator->SetDestLogon(DestLogon());
    FSessionManagers = std::make_unique<TSessionManagers>(FBatchFileCreator.get());
  } catch (const EAbort&) {
    // An EAbort is passed on without a report, and the layers built so far stay until the object
    // is destroyed.
    throw;
  } catch (const std::exception& e) {
    // The exception report of a failed start: the log and the console.
    TLog::Global().Error(e.what());
    std::cerr << AppName() << ": " << e.what() << "\n";
    // Works on a half-built object too: resetting an empty pointer does nothing, and each global
    // is compared before it is cleared.
    FreeLayers();
    throw EAbort();
  }
}

int TConvertApp::Run() {
  int status = TDataApp::Run();
  FreeLayers();
  return status;
}

void TConvertApp::FreeLayers() {
  if (FLayersFreed) return;
  // Set before the work starts, so the destructor's call after Run finds nothing left to do.
  FLayersFreed = true;
  if (SessionObjectFactory() == qm::SessionObjectFactory()) SetSessionObjectFactory(nullptr);
  FSessionFactory.reset();
  // A virtual call into the subclass. It must happen while the subclass part still exists, which
  // is why TDBConvertApp's destructor calls FreeLayers itself.
  CloseDatabases();
  FSessionManagers.reset();
  FBatchFileCreator.reset();
  if (GConvertApp == this) GConvertApp = nullptr;
  if (TApp::IsRegistered() && &TApp::Instance() == this) TApp::Register(nullptr);
}

// ------------------------------------------------------------ TDBConvertApp

TDBConvertApp::TDBConvertApp(std::string exePath, std::vector<std::string> args)
    : TConvertApp(std::move(exePath), std::move(args)) {}

TDBConvertApp::~TDBConvertApp() {
  // CloseDatabases is virtual: the layers are freed here, while this part of the object still exists.
  FreeLayers();
}

void TDBConvertApp::OpenDatabases() {
  // Both calls are hooks that let a subclass settle the types. TTarnwik replaces the first to
  // store an empty name, so it gets no source logon object, while its destination stays "Oracle".
  SourceDBType(FSourceDBType);
  DestDBType();
  if (!FSourceDBType.empty()) {
    FSourceLogonOwned = std::make_unique<TDBObjectFactory>(FSourceDBType);
    FSourceLogon = FSourceLogonOwned.get();
  }
  if (SameDatabase() && FSourceLogon) {
    // The destination borrows the source's object and FDestLogonOwned stays empty, so the shared
    // object has one owner and is freed once.
    FDestLogon = FSourceLogon;
  } else if (!FDestDBType.empty()) {
    FDestLogonOwned = std::make_unique<TDBObjectFactory>(FDestDBType);
    FDestLogon = FDestLogonOwned.get();
  }
  FSourceConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  FDestConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  if (FSourceLogon) {
    TUniConnection& c = FSourceLogon->Logon().Connection();
    // Both convert factories exist in every case, but a side without a logon object keeps a
    // factory that was given no connection.
    FSourceConvertFactory->SetConnection(&c, c.ProviderName());
  }
  if (FDestLogon) {
    TUniConnection& c = FDestLogon->Logon().Connection();
    FDestConvertFactory->SetConnection(&c, c.ProviderName());
  }
  GSourceLogon = FSourceLogon;
  GDestLogon = FDestLogon;
  SetDestDBObjectFactory(FDestLogon);
}

void TDBConvertApp::CloseDatabases() {
  // The published pointers go first, so no global is left pointing to a logon object that is
  // destroyed below.
  if (DestDBObjectFactory() == FDestLogon) SetDestDBObjectFactory(nullptr);
  if (GSourceLogon == FSourceLogon) GSourceLogon = nullptr;
  if (GDestLogon == FDestLogon) GDestLogon = nullptr;
  FSourceLogon = nullptr;
  FDestLogon = nullptr;
  FDestLogonOwned.reset();
  FSourceLogonOwned.reset();
  FSourceConvertFactory.reset();
  FDestConvertFactory.reset();
}

// The pointer leads into the logon object, so it must not be used after CloseDatabases. Null means
// that this side has no database.
TDBLogonOption* TDBConvertApp::SourceLogon() const {
  return FSourceLogon ? &FSourceLogon->Logon().LogonOption() : nullptr;
}

TDBLogonOption* TDBConvertApp::DestLogon() const {
  return FDestLogon ? &FDestLogon->Logon().LogonOption() : nullptr;
}

bool TDBConvertApp::RunCommandLine() {
  TDBConvertCmdLineProcessor processor(Args());
  processor.SetProgramName(AppName());
  processor.SetSourceLogon(FSourceLogon);
  processor.SetDestLogon(FDestLogon);
  processor.SetSourceConvertFactory(FSourceConvertFactory.get());
  processor.SetDestConvertFactory(FDestConvertFactory.get());
  processor.SetSessionObjectFactory(SessionObjectFactory());
  bool result = processor.Execute();
  // The processor is a local object, so its status is copied to the application before it goes;
  // the returned bool is a separate answer.
  SetExitStatus(processor.ExitStatus());
  return result;
}

std::string TDBConvertApp::SystemInfo() const {
  std::string text = TConvertApp::SystemInfo();
  if (std::string v = VersionOf(FSourceLogon); !v.empty())
    text += std::string(CRLF) + "Source DB Version: " + v;
  if (std::string v = VersionOf(FDestLogon); !v.empty()) text += std::string(CRLF) + "Dest DB Version: " + v;
  return text;
}

std::string TDBConvertApp::SourceDBInfo() const {
  if (!FSourceLogon || !FSourceLogon->Logon().Connected()) return "";
  return "DB Type: " + FSourceLogon->KindName() + CRLF + "Version: " + VersionOf(FSourceLogon);
}

std::string TDBConvertApp::DestDBInfo() const {
  if (!FDestLogon || !FDestLogon->Logon().Connected()) return "";
  return "DB Type: " + FDestLogon->KindName() + CRLF + "Version: " + VersionOf(FDestLogon);
}

// ------------------------------------------------------------ TTarnwik

std::unique_ptr<TConvertSessionObjectFactory> TTarnwik::CreateSessionObjectFactory() {
  return std::make_unique<TTarnwikSessionObjectFactory>();
}

namespace {
// A static inside the function is built at the first call, so SetGUIRunner works whatever the
// order in which globals are initialised.
TGUIRunner& GUIRunner() {
  static TGUIRunner runner;
  return runner;
}
}  // namespace

void SetGUIRunner(TGUIRunner runner) {
  GUIRunner() = std::move(runner);
}

void TTarnwik::RunGUI() {
  // An empty std::function tests as false: no runner was installed, so the run ends with status 1
  // and a message.
  if (GUIRunner()) {
    SetExitStatus(GUIRunner()(*this));
    return;
  }
  SetExitStatus(1);
  std::cerr << "This build of Quillmet has no desktop interface; run it with parameters "
               "(see README.md).\n";
}

}  // namespace qm
