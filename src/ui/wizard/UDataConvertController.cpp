/*
 * Walks a tree of controllers to load, save and validate the options behind the wizard's pages,
 * and carries control changes up to the root. A change enters ChildChanged, which saves that level
 * and raises OnChange; in a child this is the parent's ChildChanged. TConvertSessionFormMapper
 * applies the same operations to a list of such trees, in the order they were added.
 */
#include "ui/wizard/UDataConvertController.h"

#include "common/ULog.h"
#include "engine/UDataConvertModel.h"
#include "session/UDestSetOptions.h"
#include "session/USourceSetOptions.h"

namespace qm::ui {

TDataConvertController::~TDataConvertController() = default;

void TDataConvertController::InitUIForSubControllers() {
  if (!FSubControllers.empty())
    throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

void TDataConvertController::SetUIPackage(TUIPackage* package) {
  FUIPackage = package;
  InitUI(package);
  // Wired after InitUI because that call creates the view; a controller may have none.
  if (FView) FView->OnChange = [this](TObject* sender) { ChildChanged(sender); };
  InitUIForSubControllers();
}

void TDataConvertController::AddSubController(TDataConvertController* child) {
  FSubControllers.push_back(child);
  child->OnChange = [this](TObject* sender) { ChildChanged(sender); };
}

// A change in a grandchild saves the grandchild, then the child, then the root, so a parent always
// saves after the level that changed.
void TDataConvertController::ChildChanged(TObject* sender) {
  SaveSessionOptions();
  DoChange(sender);
}

void TDataConvertController::DoChange(TObject* sender) {
  if (!OnChange) return;
  if (FOptions) FOptions->AfterLoad();
  OnChange(sender);
}

void TDataConvertController::RaiseWrapped(const std::exception& e, const char* operation,
                                          const char* message) const {
  TLog::Global().Error("Class: " + ClassName() + "." + operation + ", " + e.what());
  // An error that is already wrapped passes its cause on. If a leaf fails with "file locked", each
  // level above logs a line and throws again, and the cause is still "file locked" at the top.
  const auto* inner = dynamic_cast<const ESessionOptionsError*>(&e);
  throw ESessionOptionsError(message, inner ? inner->Cause() : std::string(e.what()));
}

void TDataConvertController::LoadSessionOptionsAll() {
  try {
    LoadSessionOptions();
    for (TDataConvertController* child : FSubControllers) child->LoadSessionOptionsAll();
  } catch (const std::exception& e) {
    RaiseWrapped(e, "LoadSessionOptions", "Can not load session");
  }
}

void TDataConvertController::SaveSessionOptionsAll() {
  try {
    for (TDataConvertController* child : FSubControllers) child->SaveSessionOptionsAll();
    SaveSessionOptions();
  } catch (const std::exception& e) {
    RaiseWrapped(e, "SaveSessionOptions", "Can not save session");
  }
}

bool TDataConvertController::ValidateAll() {
  if (FView && !FView->Validate()) return false;
  if (!CheckOptions()) return false;
  for (TDataConvertController* child : FSubControllers)
    if (!child->ValidateAll()) return false;
  return true;
}

void TDataConvertController::SaveAndNotify() {
  SaveSessionOptionsAll();
  // The sender is null here, so an OnChange handler must not count on having one.
  DoChange(nullptr);
}

// ------------------------------------------------------------ intermediate bases

void TSourceSetController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  // The typed pointer is taken once here, so a model of the wrong kind fails at setup and not at
  // first use.
  FSourceSet = TClassRegistry::CheckedCast<TSourceSetOptions>(model, "TDataConvertModel");
}

void TDestSetController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FDestSet = TClassRegistry::CheckedCast<TDestSetOptions>(model, "TDataConvertModel");
}

// ------------------------------------------------------------ form mapper

void TConvertSessionFormMapper::LoadAll() {
  for (TDataConvertController* c : FControllers) c->LoadSessionOptionsAll();
}

void TConvertSessionFormMapper::SaveAll() {
  for (TDataConvertController* c : FControllers) c->SaveSessionOptionsAll();
}

bool TConvertSessionFormMapper::ValidateAll() {
  for (TDataConvertController* c : FControllers)
    if (!c->ValidateAll()) return false;
  return true;
}

}  // namespace qm::ui
