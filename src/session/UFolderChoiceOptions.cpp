#include "session/UFolderChoiceOptions.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULog.h"
#include "session/UFileSourceOptions.h"

namespace qm {

namespace fs = std::filesystem;

namespace {
constexpr int MaxFolderDepth = 64;  // guards against pathological trees

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string StripLeadingSeparators(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsSeparator(s[i])) ++i;
  return s.substr(i);
}

// Whether path lies inside folder (folder itself or below it).
bool IsInside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

// Names sorted as the user sees them: without regard to case, then exactly.
void SortNames(TStringList& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int c = CompareText(a, b);
    return c != 0 ? c < 0 : a < b;
  });
}
}  // namespace

// ------------------------------------------------------------------ scanner

void TFolderScanner::Reset() {
  FFiles.clear();
  FFirstFile.clear();
  FStopped = false;
}

void TFolderScanner::Configure(const std::string& folder, const std::string& filter, bool recursive) {
  FFolder = folder;
  FFilter = filter;
  FRecursive = recursive;
}

void TFolderScanner::Scan() {
  Reset();
  ScanFolder(FFolder, 0);
}

void TFolderScanner::KeepOnly(const std::string& file) {
  FFiles = {file};
  FFirstFile = file;
}

void TFolderScanner::ScanFolder(const std::string& folder, int depth) {
  std::error_code ec;
  if (depth > MaxFolderDepth || !fs::is_directory(folder, ec)) return;
  size_t dot = FFilter.rfind('.');
  std::string wanted = dot == std::string::npos ? ".*" : FFilter.substr(dot);
  bool all = wanted == ".*";

  TStringList files, folders;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (FStopCheck && FStopCheck()) {
      FStopped = true;
      return;
    }
    std::string name = it->path().filename().string();
    std::error_code ec2;
    if (it->is_directory(ec2)) {
      // Linked folders are not followed: they could lead back up the tree.
      if (!it->is_symlink(ec2)) folders.push_back(name);
      continue;
    }
    if (!it->is_regular_file(ec2)) continue;
    if (name.find("DS_Store") != std::string::npos) continue;
    // The mask is matched the way the user's file dialogs do (without regard
    // to case); the extension must then be the wanted one exactly.
    if (!all && fnmatch(FFilter.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    if (!all && ExtractFileExt(name) != wanted) continue;
    files.push_back(name);
  }
  SortNames(files);
  for (const std::string& name : files) {
    std::string path = folder + name;
    FFiles.push_back(path);
    std::error_code ec3;
    if (FFirstFile.empty() && fs::file_size(path, ec3) > 0 && !ec3) FFirstFile = path;
  }
  if (!FRecursive) return;
  SortNames(folders);
  for (const std::string& name : folders) {
    if (FStopped) return;
    ScanFolder(folder + name + "/", depth + 1);
  }
}

// ------------------------------------------------------------------ options

TFolderChoiceOptions::TFolderChoiceOptions() = default;
TFolderChoiceOptions::~TFolderChoiceOptions() = default;

void TFolderChoiceOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DataFolder", DataFolder);
  ini.WriteBool(section, "Recursive", Recursive);
  ini.WriteString(section, "Filter", Filter);
  ini.WriteBool(section, "MoveFiles", MoveFiles);
  ini.WriteString(section, "MoveToFolder", MoveToFolder);
}

void TFolderChoiceOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  DataFolder = ini.ReadString(section, "DataFolder", "");
  Recursive = ini.ReadBool(section, "Recursive", false);
  Filter = ini.ReadString(section, "Filter", "");
  if (Filter.empty()) {
    std::string ext = ini.ReadString(section, "Ext", "");
    Filter = !ext.empty() && ext != "all" ? "*." + ext : "*.*";
  }
  MoveFiles = ini.ReadBool(section, "MoveFiles", false);
  MoveToFolder = ini.ReadString(section, "MoveToFolder", "");
  AfterLoad();
}

bool TFolderChoiceOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TFolderChoiceOptions*>(&other);
  return o && DataFolder == o->DataFolder && Filter == o->Filter && Recursive == o->Recursive;
}

void TFolderChoiceOptions::AfterLoad() {
  FScanner.Reset();
  FScanner.Configure(DataFolder.empty() ? "" : IncludeTrailingPathDelimiter(DataFolder), Filter, Recursive);
  if (!DataFolder.empty()) FScanner.Scan();
  FItemNames.clear();
  for (const std::string& path : FScanner.Files()) FItemNames.push_back(RelativeName(path));
}

void TFolderChoiceOptions::KeepOnly(const std::string& file) {
  FScanner.KeepOnly(file);
  FItemNames = {RelativeName(file)};
}

std::string TFolderChoiceOptions::RelativeName(const std::string& path) const {
  if (!IsInside(path, DataFolder)) return path;
  return StripLeadingSeparators(path.substr(DataFolder.size()));
}

std::string TFolderChoiceOptions::AbsolutePath(const std::string& name) const {
  if (IsInside(name, DataFolder)) return name;
  std::string rest = StripLeadingSeparators(name);
  if (!DataFolder.empty() && IsSeparator(DataFolder.back())) return DataFolder + rest;
  return DataFolder + "/" + rest;
}

void TFolderChoiceOptions::ConfigItem(TSourceOptions& source, int index) {
  if (index < 0 || index >= FileCount())
    throw Exception("Item on index: " + IntToStr(index) + " is not in the folder");
  if (auto* file = dynamic_cast<TFileSourceOptions*>(&source)) {
    file->FileNameAsColumn = FileNameAsColumn;
    file->WithoutExt = WithoutExt;
  }
  source.SetSourceFile(AbsolutePath(FScanner.Files()[static_cast<size_t>(index)]));
}

std::string TFolderChoiceOptions::ItemPath(int index) const {
  if (index < 0 || index >= FileCount()) return std::string();
  return AbsolutePath(FScanner.Files()[static_cast<size_t>(index)]);
}

int TFolderChoiceOptions::IndexOfItem(const std::string& name) const {
  std::string path = AbsolutePath(name);
  const TStringList& files = FScanner.Files();
  for (size_t i = 0; i < files.size(); ++i)
    if (SameText(files[i], path)) return static_cast<int>(i);
  return -1;
}

std::string TFolderChoiceOptions::DisplayName(const std::string& path) const {
  std::string name = StripLeadingSeparators(RelativeName(path));
  std::string ext = ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size());
}

// ------------------------------------------------------------------ moving

namespace {
const std::string TargetExists = "the target exists";
}  // namespace

std::string MoveFileNoReplace(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return "";
  int err = errno;
  if (err == EEXIST) return TargetExists;
  if (err != EXDEV && err != EINVAL && err != ENOSYS) return std::strerror(err);
  // Another file system (or no no-replace rename): copy without replacing, then remove.
  std::error_code ec;
  if (!fs::copy_file(source, target, fs::copy_options::none, ec))
    return ec && ec != std::errc::file_exists ? ec.message() : TargetExists;
  if (::unlink(source.c_str()) != 0) {
    err = errno;
    fs::remove(target, ec);
    return std::strerror(err);
  }
  return "";
}

std::string NumberedFileName(const std::string& name, int n) {
  const std::string ext = ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size()) + " (" + IntToStr(n) + ")" + ext;
}

void TFolderChoiceOptions::CheckBeforeRun() const {
  if (!MoveFiles) return;
  // Found only after the first workbook was committed, a missing move folder would
  // leave every loaded workbook in place for the next run to load again.
  const std::string start = "The folder that loaded workbooks are moved to (MoveToFolder";
  if (Trim(MoveToFolder).empty())
    throw Exception(start + ") is not set, but MoveFiles is on; nothing was loaded");
  std::string problem;
  std::error_code ec;
  if (!fs::exists(MoveToFolder, ec))
    problem = "does not exist";
  else if (!fs::is_directory(MoveToFolder, ec))
    problem = "is not a folder";
  else if (::access(MoveToFolder.c_str(), W_OK | X_OK) != 0)
    problem = std::string("cannot be written: ") + std::strerror(errno);
  if (!problem.empty()) throw Exception(start + "=" + MoveToFolder + ") " + problem + "; nothing was loaded");
}

void TFolderChoiceOptions::AfterConvertAll(const TStringList& succeeded) {
  FMoveFailures.clear();
  FMoveLines.clear();
  if (!MoveFiles) return;
  // A name the folder holds already gets the first free number; past this many the
  // move gives up rather than search on.
  constexpr int MaxNumberedNames = 999;
  for (const std::string& source : succeeded) {
    const std::string folder = IncludeTrailingPathDelimiter(MoveToFolder);
    const std::string name = ExtractFileName(source);
    std::string target = folder + name;
    std::string reason = MoveFileNoReplace(source, target);
    for (int n = 2; reason == TargetExists && n <= MaxNumberedNames; ++n) {
      target = folder + NumberedFileName(name, n);
      reason = MoveFileNoReplace(source, target);
    }
    if (reason.empty()) {
      std::string line = "Moved " + source + " to " + target;
      if (target != folder + name) line += " (" + folder + name + " was there already)";
      FMoveLines.push_back(line);
      TLog::Global().Debug(line);
    } else {
      FMoveFailures.push_back(source + ": " + reason);
      const std::string line = "Could not move " + source + " to " + folder + " (" + reason +
                               "): its rows were loaded, and a re-run would load that workbook again; move "
                               "or remove it before the next run";
      FMoveLines.push_back(line);
      TLog::Global().Warn(line);
    }
  }
}

}  // namespace qm
