// The top of an open session's pages. TConvertSessionViewConfiguration makes
// the eight part controllers of the session's conversion type by name, hands
// them their options and packages, and wires their changes (source changed:
// destination, item map, field map and preview; destination changed: item map
// and field map; field map changed: preview). The save-load agent loads a
// session file into the pages and saves or closes through the session saver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/UWorker.h"
#include "ui/wizard/UConvertSessionExecuteController.h"
#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/USummaryPartsController.h"

namespace qm::ui {

class TConvertSessionSaveLoadAgent {
 public:
  TConvertSessionSaveLoadAgent(TConvertSession& session, TConvertSessionFormMapper& mapper)
      : FSession(session), FMapper(mapper) {}
  // The session reads the file, then the pages take its values (both here; the wizard
  // splits them between the worker and the GUI thread).
  void LoadSession(const std::string& path);
  // Validates and saves the pages into the session, then the save dialog; true when saved.
  bool SaveSession();
  // True when nothing needed saving, the user said No, or the save succeeded.
  bool CanClose();

 private:
  TConvertSession& FSession;
  TConvertSessionFormMapper& FMapper;
};

class TConvertSessionViewConfiguration {
 public:
  TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& packages, TWorker* worker);
  ~TConvertSessionViewConfiguration();

  void SaveAll() { FMapper.SaveAll(); }
  void Execute(std::function<void()> done) { FExecute->ExecuteSession(std::move(done)); }
  void Stop() { FExecute->Stop(); }
  void ViewResult() { FDestSet->ShowDestData(); }
  void LoadSession(const std::string& path) { FAgent.LoadSession(path); }
  bool SaveSession() { return FAgent.SaveSession(); }
  bool CanClose() { return FAgent.CanClose(); }

  TConvertSessionFormMapper& Mapper() { return FMapper; }
  TSourceSetController& SourceSet() const { return *FSourceSet; }
  TDestSetController& DestSet() const { return *FDestSet; }
  TItemMapController& ItemMap() const { return *FItemMap; }
  TFieldMapController& FieldMap() const { return *FFieldMap; }
  TPreviewController& Preview() const { return *FPreview; }
  TConvertRowsSelectController& RowsSelect() const { return *FRowsSelect; }
  TExecuteController& ExecuteController() const { return *FExecute; }
  TConvertMiscController& Misc() const { return *FMisc; }

 private:
  void SourceChanged();
  void DestChanged();
  void FieldMapChanged();

  TConvertSession& FSession;
  TConvertSessionFormMapper FMapper;
  TConvertSessionSaveLoadAgent FAgent;
  std::vector<std::unique_ptr<TDataConvertController>> FControllers;  // owns all eight
  TSourceSetController* FSourceSet = nullptr;
  TDestSetController* FDestSet = nullptr;
  TItemMapController* FItemMap = nullptr;
  TFieldMapController* FFieldMap = nullptr;
  TPreviewController* FPreview = nullptr;
  TConvertRowsSelectController* FRowsSelect = nullptr;
  TExecuteController* FExecute = nullptr;
  TConvertMiscController* FMisc = nullptr;
};

// Registers the wizard's classes made by name (controllers and packages).
void RegisterWizardClasses();
// The part packages of a conversion type, made by name.
std::unique_ptr<TConvertUIPackage> NewConvertUIPackage(const std::string& convertType);

}  // namespace qm::ui
