// A temporary folder for one test, removed with everything in it when the
// object goes; optionally points the per-user and documents folders into it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qm::test {

// The redirection changes the environment of the whole process, so objects that redirect must be
// destroyed in reverse order of creation for the original values to come back. Copying is
// forbidden because two owners would remove the same folder.
class TTempDir {
 public:
  explicit TTempDir(bool redirectUserFolders = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmet-test-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X characters in place, so it needs the
    // string's own writable buffer.
    char* made = ::mkdtemp(pattern.data());
    FPath = made ? made : pattern;
    if (redirectUserFolders) {
      // The old values must be saved before setenv replaces them.
      SaveEnv("XDG_CONFIG_HOME", FSavedConfig, FHadConfig);
      SaveEnv("XDG_DOCUMENTS_DIR", FSavedDocs, FHadDocs);
      ::setenv("XDG_CONFIG_HOME", (FPath + "/config").c_str(), 1);
      ::setenv("XDG_DOCUMENTS_DIR", (FPath + "/docs").c_str(), 1);
      std::filesystem::create_directories(FPath + "/config");
      std::filesystem::create_directories(FPath + "/docs");
      FRedirected = true;
    }
  }
  ~TTempDir() {
    if (FRedirected) {
      RestoreEnv("XDG_CONFIG_HOME", FSavedConfig, FHadConfig);
      RestoreEnv("XDG_DOCUMENTS_DIR", FSavedDocs, FHadDocs);
    }
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing out of the
    // destructor, which would end the test program.
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = File(name);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  static void SaveEnv(const char* name, std::string& saved, bool& had) {
    const char* v = std::getenv(name);
    // had tells an unset variable from an empty one, so RestoreEnv can unset it again instead of
    // leaving it empty.
    had = v != nullptr;
    if (v) saved = v;
  }
  static void RestoreEnv(const char* name, const std::string& saved, bool had) {
    if (had)
      ::setenv(name, saved.c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::string FPath;
  std::string FSavedConfig, FSavedDocs;
  bool FHadConfig = false, FHadDocs = false, FRedirected = false;
};

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qm::test
