// A source that is one local file, optionally downloaded first from an HTTP
// or HTTPS address. Holds the path, the URL and the two switches that give
// the reader a last "FileName" column (with or without the extension).
#pragma once

#include <string>

#include "engine/USourceOptions.h"

namespace qm {

class TFileSourceOptions : public TSourceOptions {
 public:
  // Base keys, then SourceFile and SourceUrl.
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // SourceFile (older sessions: DataFile) and SourceUrl; a URL is downloaded at
  // once in a command-line run, and in the GUI when the local copy is missing.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void OpenReader() override {}
  // Keeps the selection as it is, also beyond the workbook's last column.
  void ValidateColumns() override {}
  void RefreshTableStruct() override;
  std::string SourceDescription() const override;
  std::string ItemFileName(int index) const override;
  void SetSourceFile(const std::string& path) override;
  void SetParam(const std::string& key, const std::string& value) override;
  std::string GetParam(const std::string& key) const override;

  const std::string& DataFile() const { return FSourceFile; }
  void SetDataFile(const std::string& path) { SetSourceFile(path); }
  const std::string& SourceUrl() const { return FSourceUrl; }

  // Fetches SourceUrl into the source file; raises "Download exception: " + message.
  void Download();

  bool FileNameAsColumn = false;
  bool WithoutExt = false;

 private:
  std::string FSourceFile;
  std::string FSourceUrl;
};

// The file name without folder and without its trailing extension.
std::string FileNameWithoutExt(const std::string& path);

}  // namespace qm
