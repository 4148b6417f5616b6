// The per-user folder and the documents folder. Both are created on first
// use (with any missing parents, each mode 0700) and returned with a trailing "/".
// The per-user folder is $XDG_CONFIG_HOME/<name> (default ~/.config/<name>),
// the documents folder $XDG_DOCUMENTS_DIR/<name> (default ~/Documents/<name>).
#pragma once

#include <string>

namespace qm {

inline constexpr const char* ProductFolderName = "Quillmet";

// Raises "Cannot create \"<path>\"" when the folder cannot be created.
std::string GetUserFolder(const std::string& name = ProductFolderName);
std::string GetDocumentsFolder(const std::string& name = ProductFolderName);
// Creates path (and missing parents) when missing; raises "Cannot create " + quoted path.
std::string EnsureFolder(const std::string& path);

// Path of config.ini in the product's per-user folder (without creating anything).
std::string ConfigIniPath();
// The user's base folders, without the product name and without creating them.
std::string UserConfigBase();
std::string UserDocumentsBase();

// Path helpers: "/" and "\" both separate (paths in session files written on Windows).
std::string ExtractFileName(const std::string& path);
std::string ExtractFileDir(const std::string& path);  // without trailing separator
std::string ExtractFileExt(const std::string& path);  // with its dot, or empty
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace qm
