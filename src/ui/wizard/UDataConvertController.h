// Base of the controllers of the wizard's page parts. A controller moves
// values between its option object (not owned) and its view (owned), checks
// them, and passes change notifications up its tree: a control change saves
// the controller's own level and goes on to the parent, up to the top
// controller, whose OnChange the view configuration wires. Children are
// loaded after their parent and saved before it; every level of a failing
// load or save logs one line and raises "Can not load session" / "Can not save
// session", keeping the innermost cause for the message box.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UException.h"
#include "ui/wizard/UDataConvertView.h"
#include "ui/wizard/UUIPackage.h"

namespace qm {
class TDataConvertModel;
class TSourceOptions;
class TSourceSetOptions;
class TDestSetOptions;
class TDestOptions;
class TConvertSession;
}  // namespace qm

namespace qm::ui {

// "Can not load session" / "Can not save session", with the message of the
// error that started it (Cause).
class ESessionOptionsError : public Exception {
 public:
  ESessionOptionsError(const std::string& message, std::string cause)
      : Exception(message), FCause(std::move(cause)) {}
  const std::string& Cause() const { return FCause; }
  // The message followed by the cause on its own line.
  std::string FullText() const { return Message() + "\n" + FCause; }

 private:
  std::string FCause;
};

class TDataConvertController : public TObject {
 public:
  TDataConvertController() = default;
  ~TDataConvertController() override;
  TDataConvertController(const TDataConvertController&) = delete;
  TDataConvertController& operator=(const TDataConvertController&) = delete;

  TNotifyEvent OnChange;

  // Control values into the option object (this level only).
  virtual void SaveSessionOptions() {}
  // Option values into the controls, with view events off (this level only).
  virtual void LoadSessionOptions() {}
  // Casts the package to the kind the view needs and creates the view.
  virtual void InitUI(TUIPackage*) {}
  // Hands the children their sub-packages; a controller with children must override it.
  virtual void InitUIForSubControllers();
  virtual bool CheckOptions() { return true; }
  virtual void SetOptions(TDataConvertModel* model) { FOptions = model; }

  // Stores the package, InitUI, wires the view's OnChange to ChildChanged, then the children.
  void SetUIPackage(TUIPackage* package);
  // Saves this level, then DoChange.
  void ChildChanged(TObject* sender);
  // With OnChange set: the options' AfterLoad, then OnChange. Nothing otherwise.
  void DoChange(TObject* sender);
  // Parent first, then the children in order.
  void LoadSessionOptionsAll();
  // Children first, then the parent, so that a parent reads what its children wrote.
  void SaveSessionOptionsAll();
  // The view, then CheckOptions, then each child; false at the first failure.
  bool ValidateAll();
  // SaveSessionOptionsAll, then DoChange without sender.
  void SaveAndNotify();

  TUIPackage* UIPackage() const { return FUIPackage; }
  TDataConvertModel* Options() const { return FOptions; }
  TDataConvertView* View() const { return FView.get(); }
  const std::vector<TDataConvertController*>& SubControllers() const { return FSubControllers; }

 protected:
  void SetView(std::unique_ptr<TDataConvertView> view) { FView = std::move(view); }
  // Appends a child (owned by the subclass) and wires its OnChange to ChildChanged.
  void AddSubController(TDataConvertController* child);
  // A child controller made by class name ("TExcelSourceController"), already added.
  template <class T>
  std::unique_ptr<T> NewSubController(const std::string& className) {
    auto child = TClassRegistry::CreateAs<T>(QualifiedNameOfClass(className), "TDataConvertController");
    AddSubController(child.get());
    return child;
  }
  // The package as a T, or "Cast Error: TPartUIPackage to T, Real type: ...".
  template <class T>
  static T* CastPackage(TUIPackage* package) {
    return TClassRegistry::CheckedCast<T>(package, "TPartUIPackage");
  }

 private:
  // Logs "Class: <name>.<operation>, <message>" and raises the wrapping error.
  [[noreturn]] void RaiseWrapped(const std::exception& e, const char* operation, const char* message) const;

  TUIPackage* FUIPackage = nullptr;
  TDataConvertModel* FOptions = nullptr;
  std::unique_ptr<TDataConvertView> FView;
  std::vector<TDataConvertController*> FSubControllers;
};

// ------------------------------------------------------------ intermediate bases

class TSourceController : public TDataConvertController {
 public:
  explicit TSourceController(std::string setType = "SetType1To1") : FSetType(std::move(setType)) {}
  void SetSetType(const std::string& setType) { FSetType = setType; }
  const std::string& SetType() const { return FSetType; }
  virtual void SetDataFile(const std::string& path) = 0;

 private:
  std::string FSetType;
};

class TSourceSetController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  TSourceSetOptions* SourceSetOptions() const { return FSourceSet; }

 private:
  TSourceSetOptions* FSourceSet = nullptr;
};

class TDestController : public TDataConvertController {
 public:
  virtual void SetSourceOptions(TSourceOptions* source) { FSourceOptions = source; }
  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  virtual void SourceChanged() {}
  virtual void ShowDestData() = 0;
  // Whether ShowDestData has something to show for the current choices.
  virtual bool HasDestView() const { return true; }

 private:
  TSourceOptions* FSourceOptions = nullptr;
};

class TDestSetController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  virtual void SetSourceSetOptions(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
  virtual void SourceChanged() = 0;
  virtual void ShowDestData() = 0;
  virtual bool HasDestView() const { return true; }
  TDestSetOptions* DestSetOptions() const { return FDestSet; }
  TSourceSetOptions* SourceSetOptions() const { return FSourceSet; }

 private:
  TDestSetOptions* FDestSet = nullptr;
  TSourceSetOptions* FSourceSet = nullptr;
};

class TItemMapController : public TDataConvertController {
 public:
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;
  virtual void AfterRun() = 0;
};

class TPreviewController : public TDataConvertController {
 public:
  virtual void SetSourceOptions(TSourceOptions* source) { FSource = source; }
  virtual void SetDestOptions(TDestOptions* dest) { FDest = dest; }
  virtual void SelectColumn(int column) = 0;
  virtual void SourceChanged() = 0;
  virtual void FieldMapChanged() = 0;
  TSourceOptions* SourceOptions() const { return FSource; }
  TDestOptions* DestOptions() const { return FDest; }

 private:
  TSourceOptions* FSource = nullptr;
  TDestOptions* FDest = nullptr;
};

class TFieldMapController : public TDataConvertController {
 public:
  virtual void SetSourceOptions(TSourceOptions* source) { FSource = source; }
  virtual void SetDestOptions(TDestOptions* dest) { FDest = dest; }
  virtual std::string ProposeFormat(const std::string& fieldName, int column) = 0;
  virtual void LoadSourceColumns() = 0;
  virtual void LoadDestFields() = 0;
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;
  TSourceOptions* SourceOptions() const { return FSource; }
  TDestOptions* DestOptions() const { return FDest; }

 private:
  TSourceOptions* FSource = nullptr;
  TDestOptions* FDest = nullptr;
};

// The run part: runs the whole session.
class TExecuteController : public TDataConvertController {
 public:
  virtual void SetSession(TConvertSession* session) { FSession = session; }
  TConvertSession* Session() const { return FSession; }
  // Runs the session; done is called when the run has ended, also after an error.
  virtual void ExecuteSession(std::function<void()> done) = 0;
  virtual void Stop() = 0;

 private:
  TConvertSession* FSession = nullptr;
};

// The controllers of a session for bulk load, save and validation (not owned).
class TConvertSessionFormMapper {
 public:
  void Add(TDataConvertController* controller) { FControllers.push_back(controller); }
  void LoadAll();
  void SaveAll();
  bool ValidateAll();
  const std::vector<TDataConvertController*>& Controllers() const { return FControllers; }

 private:
  std::vector<TDataConvertController*> FControllers;
};

}  // namespace qm::ui
