#include "session/UConvertSession.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/UFolders.h"
#include "common/ULog.h"
#include "engine/UConvertItem.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFileSourceOptions.h"
#include "session/USessionKeys.h"

namespace qm {

// ------------------------------------------------------------ task session

void TTaskSession::SaveToFile(const std::string& path) {
  FFileName = path;
  // The previous version is kept as one .bak file, so a.xlf goes to a.xlf.bak. If the copy fails,
  // the throw comes before the old file is overwritten.
  if (FileExists(path)) {
    std::error_code ec;
    std::filesystem::copy_file(path, path + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw Exception("Cannot back up " + path + ": " + ec.message());
  }
  FRecentFiles.Add(path);
  SaveToIni(path);
}

void TTaskSession::LoadFromFile(const std::string& path) {
  FFileName = path;
  FRecentFiles.Add(path);
}

bool TTaskSession::IsChanged() {
  if (FFileName.empty() || !FileExists(FFileName)) return true;
  // The options are written as a session file would hold them and compared key by
  // key with the stored file, so nothing is reopened, read from the database or downloaded.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmet-compare-XXXXXX").string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw Exception("Cannot create a file to compare the session with " + FFileName);
  ::close(fd);
  bool changed = false;
  try {
    SaveToIni(pattern);
    TMyIniFile current(pattern), stored(FFileName);
    for (const std::string& section : current.ReadSections()) {
      for (const std::string& key : current.ReadSection(section)) {
        // A key the file lacks reads as empty, as the options read it.
        if (current.ReadString(section, key, "") != stored.ReadString(section, key, "")) {
          changed = true;
          break;
        }
      }
      if (changed) break;
    }
  } catch (...) {
    std::remove(pattern.c_str());
    throw;
  }
  std::remove(pattern.c_str());
  return changed;
}

std::string TTaskSession::DisplayName() const {
  return FFileName.empty() ? Summary(0) : FFileName;
}

// ------------------------------------------------------------ convert session

TConvertSession::TConvertSession(const TConvertTypeOptions& convertType,
                                 TConvertSessionObjectFactory& factory)
    : FFactory(factory), FConvertType(std::make_unique<TConvertTypeOptions>(convertType)) {
  FSourceSet = factory.NewSourceSetOptions(*FConvertType);
  FDestSet = factory.NewDestSetOptions(*FConvertType);
  FItemMap = factory.NewItemMapOptions(*FConvertType);
  FRowsSelect = std::make_unique<TConvertRowsSelectOptions>();
  FMisc = std::make_unique<TConvertMiscOptions>();
  FItemMap->SetSourceSet(FSourceSet.get());
  FItemMap->SetDestSet(FDestSet.get());
  FConvertItem = std::make_unique<TConvertItem>();
  // These are plain pointers into the unique_ptr members, so replacing a member's object would
  // leave a dangling entry here.
  FModels = {FConvertType.get(), FSourceSet.get(),  FDestSet.get(),
             FItemMap.get(),     FRowsSelect.get(), FMisc.get()};
  SectionName = "Convert";
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::LoadFromFile(const std::string& path) {
  LoadModels(path, false);
}

std::vector<TConvertSession::TLoadFailure> TConvertSession::LoadFromFileKeepingOn(const std::string& path) {
  return LoadModels(path, true);
}

std::vector<TConvertSession::TLoadFailure> TConvertSession::LoadModels(const std::string& path, bool keepOn) {
  CheckSessionKeys(path, SectionName);
  TTaskSession::LoadFromFile(path);
  std::vector<TLoadFailure> failures;
  for (TDataConvertModel* model : FModels) {
    try {
      model->LoadFromIni(path, SectionName);
      model->AfterLoad();
    } catch (const std::exception& e) {
      if (!keepOn) throw;
      TLog::Global().Warn("Loading " + model->ClassName() + " of " + path + ": " + e.what());
      failures.push_back({model, e.what()});
    }
  }
  if (FConvertType->ConvertType.empty()) {
    *FConvertType = TConvertTypeOptions(FFactory.ConvertTypeOfExtension(ExtractFileExt(path)));
  }
  return failures;
}

void TConvertSession::SaveToIni(const std::string& path) {
  for (TDataConvertModel* model : FModels) model->SaveToIni(path, SectionName);
}

void TConvertSession::SaveToTemplate(const std::string& path) {
  {
    // Emptying the file first removes keys left from an older template, and the block closes the
    // stream before the ini code opens the path. FFileName is untouched.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Cannot create " + path);
  }
  SaveToIni(path);
}

bool TConvertSession::Equals(const TTaskSession& other) const {
  auto* o = dynamic_cast<const TConvertSession*>(&other);
  if (!o || o->FModels.size() != FModels.size()) return false;
  for (size_t i = 0; i < FModels.size(); ++i)
    if (!FModels[i]->Equals(*o->FModels[i])) return false;
  return true;
}

bool TConvertSession::IsBlank() const {
  if (!FileName().empty()) return false;
  return DestDescription().empty() || ItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewOfSameType() const {
  // Missing types are derived on a copy, so this const session keeps its own values.
  TConvertTypeOptions copy = *FConvertType;
  copy.DeriveMissingTypes();
  return FFactory.NewSession(copy);
}

std::string TConvertSession::Summary(int itemIndex) const {
  return "From : " + ItemDescription(itemIndex) + CRLF + "To : " + DestDescription();
}

void TConvertSession::ConfigOne(int i) {
  FItemMap->SelectItem(i);
  TLogger& log = TLog::Global();
  if (log.IsEnabled(TLogLevel::Debug))
    for (TDataConvertModel* model : FModels) log.Debug(model->Description());
  // The item only borrows these pointers, so the session must outlive its use.
  TConvertItem& item = *FConvertItem;
  item.MultiItem = ItemCount() > 1;
  item.ConvertTypeOptions = FConvertType.get();
  item.SourceOptions = &FSourceSet->SourceOptions();
  item.DestOptions = &FDestSet->DestOptions();
  item.RowsSelectOptions = FRowsSelect.get();
  item.MiscOptions = FMisc.get();
  // Only a file source can clash with the log. The names are compared as plain text, and an empty
  // log name passes.
  if (auto* file = dynamic_cast<TFileSourceOptions*>(item.SourceOptions)) {
    if (!FMisc->LogFile.empty() && FMisc->LogFile == file->DataFile())
      throw Exception("Log File can not set to Source Data File.");
  }
}

bool TConvertSession::IsConvertible() const {
  return FDestSet->DestOptions().IsConvertible();
}

}  // namespace qm
