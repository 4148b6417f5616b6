/*
 * Finds the user's base folders from the environment, creates folders below them on demand, and
 * takes file paths apart as plain text. The two Get functions build a path and pass it through
 * EnsureFolder, while ConfigIniPath and the base functions only compose strings. The extract and
 * change helpers never touch the disk, so they also work on paths that do not exist here.
 */
#include "common/UFolders.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/UException.h"

namespace qm {

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

std::string EnvOr(const char* var, const std::string& fallback) {
  const char* v = std::getenv(var);
  // A variable that is set but empty counts as unset.
  return v && *v ? std::string(v) : fallback;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

size_t LastSeparator(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p;
}

}  // namespace

std::string UserConfigBase() {
  return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
}

std::string UserDocumentsBase() {
  return EnvOr("XDG_DOCUMENTS_DIR", HomeFolder() + "/Documents");
}

// Works from the leaf upwards: if the parent is missing, it calls itself for the parent first,
// then creates this folder. An existing file of that name raises, since only a directory will do.
std::string EnsureFolder(const std::string& path) {
  std::string dir = path;
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return dir + "/";
    throw Exception("Cannot create \"" + dir + "\"");
  }
  // Missing parents too (a new account may have no ~/.config yet), each private to the user.
  const size_t parentEnd = LastSeparator(dir);
  // A separator at position 0 means the parent is the root, and no separator means a relative
  // name; neither needs a parent made, which ends the recursion.
  if (parentEnd != std::string::npos && parentEnd > 0) {
    const std::string parent = dir.substr(0, parentEnd);
    if (::stat(parent.c_str(), &st) != 0) EnsureFolder(parent);
  }
  // EEXIST is accepted because another process may create the folder between the stat and this
  // call.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw Exception("Cannot create \"" + dir + "\"");
  return dir + "/";
}

std::string GetUserFolder(const std::string& name) {
  // Folder names differ only in case on a case-blind file system; here the program's
  // own name in any case ("quillmet", the executable's) means the product's folder.
  std::string lower = name, product = ProductFolderName;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : product) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return EnsureFolder(UserConfigBase() + "/" + (lower == product ? std::string(ProductFolderName) : name));
}

std::string GetDocumentsFolder(const std::string& name) {
  return EnsureFolder(UserDocumentsBase() + "/" + name);
}

std::string ConfigIniPath() {
  return UserConfigBase() + "/" + ProductFolderName + "/config.ini";
}

std::string ExtractFileName(const std::string& path) {
  size_t p = LastSeparator(path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFileDir(const std::string& path) {
  size_t p = LastSeparator(path);
  if (p == std::string::npos) return "";
  // The root keeps its separator: "/x" gives "/", not an empty string.
  if (p == 0) return path.substr(0, 1);
  return path.substr(0, p);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  // The last dot counts, so "a.tar.gz" gives ".gz".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t sep = LastSeparator(path);
  size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: in "/a.b/c" the dot is at 2 and the
  // separator at 4, so ext is appended.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && IsSeparator(path.back())) return path;
  return path + "/";
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qm
