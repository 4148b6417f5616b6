/*
 * Assembles the pages of a session: part controllers and their packages are created, mostly from
 * class names that the installed factory gives for the conversion type, and then joined. The
 * configuration creates the controllers first, then hands over options and then packages, so
 * change callbacks find their targets. It also passes a change in one part on to the parts that
 * depend on it. Page values reach the session through the form mapper, which the save-load agent
 * runs before the session is saved. The factory and the class registrations have to be in place
 * before a configuration or a package set is made.
 */
#include "ui/wizard/UConvertSessionViewController.h"

#include "common/ULog.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "ui/wizard/UExcelSourceController.h"
#include "ui/wizard/UFolderChoiceController.h"
#include "ui/wizard/USessionSaveController.h"
#include "ui/wizard/UTableDestController.h"
#include "ui/wizard/UTableFieldMapController.h"

namespace qm::ui {

namespace {

TConvertSessionObjectFactory& Factory() {
  TConvertSessionObjectFactory* f = SessionObjectFactory();
  if (!f) throw Exception("No session object factory is installed");
  return *f;
}

template <class T>
std::unique_ptr<T> MakeByName(const std::string& className, const char* declared) {
  return TClassRegistry::CreateAs<T>(QualifiedNameOfClass(className), declared);
}

// The factory's name for a destination role comes without the leading T of the class, which is
// added here; SetTypeClassName results are used as they come.
std::string DestRoleClass(const TConvertTypeOptions& cto, const char* role) {
  return "T" + Factory().GetDestTypeClass(cto.DestType, role);
}

}  // namespace

// ------------------------------------------------------------ save-load agent

void TConvertSessionSaveLoadAgent::LoadSession(const std::string& path) {
  // The pages take their values from the session, so it is loaded first; when LoadFromFile throws,
  // the pages are not reloaded.
  FSession.LoadFromFile(path);
  FMapper.LoadAll();
}

bool TConvertSessionSaveLoadAgent::SaveSession() {
  // Validation comes first, so a rejected page leaves the session as it was.
  if (!FMapper.ValidateAll()) return false;
  FMapper.SaveAll();
  return SaveWithDialog(FSession);
}

bool TConvertSessionSaveLoadAgent::CanClose() {
  // The pages are stored before the question so that edits still in the widgets can count as
  // changes. Validation waits until the user wants to save, so a half-filled page can still be
  // closed with No.
  FMapper.SaveAll();
  TSessionSaver saver(FSession);
  if (!saver.AskToSave()) return true;
  if (!FMapper.ValidateAll()) return false;
  return SaveWithDialog(FSession);
}

// ------------------------------------------------------------ view configuration

TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session,
                                                                   TConvertUIPackage& packages,
                                                                   TWorker* worker)
    : FSession(session), FAgent(session, FMapper) {
  const TConvertTypeOptions& cto = session.ConvertTypeOptions();
  TConvertSessionObjectFactory& factory = Factory();
  // Moves the controller into FControllers and returns a plain pointer of its own type, taken
  // before the move because the unique_ptr is empty afterwards.
  auto keep = [this](auto controller) {
    auto* raw = controller.get();
    FControllers.push_back(std::move(controller));
    return raw;
  };
  FSourceSet = keep(MakeByName<TSourceSetController>(factory.SetTypeClassName("NewSourceSetController", cto),
                                                     "TDataConvertController"));
  // The callback reaches controllers that are still null at this point, so options and packages,
  // which may raise a change, wait until all eight exist.
  FSourceSet->OnChange = [this](TObject*) { SourceChanged(); };
  FDestSet = keep(MakeByName<TDestSetController>(factory.SetTypeClassName("NewDestSetController", cto),
                                                 "TDataConvertController"));
  FDestSet->OnChange = [this](TObject*) { DestChanged(); };
  FItemMap = keep(MakeByName<TItemMapController>(factory.SetTypeClassName("NewItemMapController", cto),
                                                 "TDataConvertController"));
  FFieldMap = keep(
      MakeByName<TFieldMapController>(DestRoleClass(cto, "FieldMapController"), "TDataConvertController"));
  FFieldMap->OnChange = [this](TObject*) { FieldMapChanged(); };
  FPreview =
      keep(MakeByName<TPreviewController>(DestRoleClass(cto, "PreviewController"), "TDataConvertController"));
  FRowsSelect = keep(std::make_unique<TConvertRowsSelectController>());
  FExecute = keep(MakeByName<TExecuteController>(factory.SetTypeClassName("NewExcuteController", cto),
                                                 "TDataConvertController"));
  FMisc = keep(std::make_unique<TConvertMiscController>());
  for (auto& c : FControllers) FMapper.Add(c.get());

  // Options.
  FSourceSet->SetOptions(&session.SourceSet());
  FDestSet->SetOptions(&session.DestSet());
  FDestSet->SetSourceSetOptions(&session.SourceSet());
  FItemMap->SetOptions(&session.ItemMap());
  FFieldMap->SetSourceOptions(&session.CurrentSourceOptions());
  FFieldMap->SetDestOptions(&session.DestOptions());
  FPreview->SetSourceOptions(&session.CurrentSourceOptions());
  FPreview->SetDestOptions(&session.DestOptions());
  FRowsSelect->SetOptions(&session.RowsSelect());
  FExecute->SetSession(&session);
  // The controllers were made by name, so a cast finds out which of them can take the worker. This
  // one also matches the folder variant, which derives from the class. Without a worker
  // ExecuteSession throws.
  if (auto* run = dynamic_cast<TConvertSessionExecuteController*>(FExecute)) run->SetWorker(worker);
  if (auto* folder = dynamic_cast<TNItemSourceSetController*>(FSourceSet)) folder->SetWorker(worker);
  if (auto* dest = dynamic_cast<T1ItemDestSetController*>(FDestSet)) dest->SetWorker(worker);
  FMisc->SetOptions(&session.Misc());
  FMisc->SetSourceOptions(&session.CurrentSourceOptions());

  // Packages.
  FSourceSet->SetUIPackage(packages.SourceArea.get());
  FDestSet->SetUIPackage(packages.DestArea.get());
  FItemMap->SetUIPackage(packages.ItemMap.get());
  FFieldMap->SetUIPackage(packages.FieldMap.get());
  FPreview->SetUIPackage(packages.Preview.get());
  FRowsSelect->SetUIPackage(packages.RowsSelect.get());
  FExecute->SetUIPackage(packages.Execute.get());
  FMisc->SetUIPackage(packages.Misc.get());
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

// When the destination raises its own OnChange during this call, DestChanged runs nested, before
// the item map hears of the source.
void TConvertSessionViewConfiguration::SourceChanged() {
  FDestSet->SourceChanged();
  FItemMap->SourceChanged();
  FFieldMap->SourceChanged();
  FPreview->SourceChanged();
}

// The preview is not told here; it follows when the field map raises OnChange.
void TConvertSessionViewConfiguration::DestChanged() {
  FItemMap->DestChanged();
  FFieldMap->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged() {
  FPreview->FieldMapChanged();
}

// ------------------------------------------------------------ classes by name

void RegisterWizardClasses() {
  // The rows-select and misc parts are absent because they are created with make_unique. A new
  // part that the factory refers to by name has to be registered before it can be made.
  RegisterClass<TExcelSourceUIPackage>();
  RegisterClass<TExcelSourceController>();
  RegisterClass<T1ItemSourceSetController>();
  RegisterClass<TFolderChoiceController>();
  RegisterClass<TNItemSourceSetController>();
  RegisterClass<TNItemSourceSetUIPackage>();
  RegisterClass<TTableDestUIPackage>();
  RegisterClass<TTableDestController>();
  RegisterClass<T1ItemDestSetController>();
  RegisterClass<TFieldMapUIPackage>();
  RegisterClass<TTableFieldMapController>();
  RegisterClass<TNullItemMapUIPackage>();
  RegisterClass<TNullItemMapController>();
  RegisterClass<TGridPreviewUIPackage>();
  RegisterClass<TGridPreviewController>();
  RegisterClass<TConvertExecuteUIPackage>();
  RegisterClass<TConvertSessionExecuteController>();
  RegisterClass<TNItemConvertExecuteUIPackage>();
  RegisterClass<TNItemConvertSessionExecuteController>();
  RegisterClass<TConvertUIPackage>();
}

// The type passed here has to be the session's own: the configuration derives the controller names
// from the session's options, and the execute controllers, for one, cast their package to a fixed
// class.
std::unique_ptr<TConvertUIPackage> NewConvertUIPackage(const std::string& convertType) {
  TConvertTypeOptions cto(convertType);
  TConvertSessionObjectFactory& factory = Factory();
  auto set =
      MakeByName<TConvertUIPackage>(factory.SetTypeClassName("NewConvertUIPackage", cto), "TUIPackage");
  set->ConvertType = convertType;
  set->SourceArea =
      MakeByName<TUIPackage>(factory.SetTypeClassName("NewSourceAreaUIPackage", cto), "TUIPackage");
  set->DestArea = MakeByName<TUIPackage>(factory.SetTypeClassName("NewDestAreaUIPackage", cto), "TUIPackage");
  set->ItemMap = MakeByName<TUIPackage>(factory.SetTypeClassName("NewItemMapUIPackage", cto), "TUIPackage");
  set->FieldMap = MakeByName<TUIPackage>(DestRoleClass(cto, "FieldMapUIPackage"), "TUIPackage");
  set->Preview = MakeByName<TUIPackage>(DestRoleClass(cto, "PreviewUIPackage"), "TUIPackage");
  // The rows-select and misc packages have one class for all conversion types, so no name is
  // looked up.
  set->RowsSelect = std::make_unique<TConvertRowsSelectUIPackage>();
  set->Misc = std::make_unique<TConvertMiscUIPackage>();
  set->Execute = MakeByName<TUIPackage>(factory.SetTypeClassName("NewExecuteUIPackage", cto), "TUIPackage");
  return set;
}

}  // namespace qm::ui
