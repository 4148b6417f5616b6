#include "session/UFileSourceOptions.h"

#include "common/UEngineHooks.h"
#include "common/UFolders.h"
#include "common/ULog.h"
#include "engine/UOutputer.h"
#include "session/UFileDownloader.h"

namespace qm {

std::string FileNameWithoutExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  // Only the last extension goes: "sales.2024.xlsx" gives "sales.2024", and a name without a dot
  // is returned whole.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void TFileSourceOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceFile", FSourceFile);
  ini.WriteString(section, "SourceUrl", FSourceUrl);
}

void TFileSourceOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromIni(fileName, section);
  TMyIniFile ini(fileName);
  SetDataFile(ini.ReadString(section, "SourceFile", ""));
  if (FSourceFile.empty()) SetDataFile(ini.ReadString(section, "DataFile", ""));
  FSourceUrl = ini.ReadString(section, "SourceUrl", "");
  // The command line fetches the workbook afresh for every run. The desktop program never
  // downloads while loading: its URL page does, with progress and Stop.
  if (!FSourceUrl.empty() && !EngineIsGUIMode()) Download();
}

bool TFileSourceOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TFileSourceOptions*>(&other);
  if (!o) return false;
  if (SetType == "SetType1To1") {
    // With an address set, the local path does not count here, so two sessions fetching the same
    // address into different files can still be equal.
    if (!FSourceUrl.empty() ? FSourceUrl != o->FSourceUrl : FSourceFile != o->FSourceFile) return false;
  }
  return TSourceOptions::Equals(other);
}

void TFileSourceOptions::RefreshTableStruct() {
  SelectAllColumns();
  BuildTableStruct();
}

std::string TFileSourceOptions::SourceDescription() const {
  return FSourceUrl.empty() ? FSourceFile : FSourceUrl;
}

std::string TFileSourceOptions::ItemFileName(int) const {
  return ExtractFileName(FSourceFile);
}

void TFileSourceOptions::SetSourceFile(const std::string& path) {
  FSourceFile = path;
  SourceName = FileNameWithoutExt(path);
  TableName = SourceName;
}

void TFileSourceOptions::SetParam(const std::string& key, const std::string& value) {
  // Other keys are ignored without an error, "datafile" included, although GetParam answers it.
  if (SameText(key, "url")) FSourceUrl = value;
}

std::string TFileSourceOptions::GetParam(const std::string& key) const {
  if (SameText(key, "url")) return FSourceUrl;
  if (SameText(key, "datafile")) return FSourceFile;
  return "";
}

void TFileSourceOptions::Download() {
  TLogger& log = TLog::GetLogger(TLog::CmdLineName);
  log.Info("Start download");
  log.Info("From " + FSourceUrl);
  log.Info("To " + FSourceFile);
  std::string error;
  try {
    TMockProgressMonitor monitor;
    TFileDownloader downloader;
    downloader.Download(FSourceUrl, FSourceFile, &monitor);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Logged before the error is raised, so the log shows the end of a failed download as well.
  log.Info("End download");
  if (!error.empty()) throw Exception("Download exception: " + error);
}

}  // namespace qm
