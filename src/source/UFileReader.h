// TFileReader: the base of readers whose source is one file. It checks the file,
// adds the optional last column "FileName", names the bad file and logs the
// file's size once per path. Columns count from 0, rows from 1 (TDataReader).
#pragma once

#include <cstdint>
#include <string>

#include "common/UTextUtils.h"
#include "source/UDataReader.h"

namespace qm {

class TFileReader : public TDataReader {
 public:
  static constexpr const char* FileNameColumn = "FileName";

  // Raises "Can not find file: " + path or "The file is empty: " + path;
  // otherwise remembers the path as the file name.
  void CheckFile(const std::string& path);
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& path) { FFileName = path; }

  bool FileNameAsColumn() const { return FFileNameAsColumn; }
  void SetFileNameAsColumn(bool value) { FFileNameAsColumn = value; }
  bool WithoutExtension() const { return FWithoutExtension; }
  void SetWithoutExtension(bool value) { FWithoutExtension = value; }

  const TStringList& ColumnNames() const { return FColumnNames; }

  // The number of column names, plus 1 for the "FileName" column.
  int ColumnCount() const override;
  // "" for a column beyond the list.
  std::string ColumnName(int i) const override;
  // The file's own columns are its columns; the added "FileName" column has none.
  int SourceColumn(int i) const override {
    return i >= 0 && i < static_cast<int>(FColumnNames.size()) ? i : -1;
  }
  // The file's name for the "FileName" column, CellValue(i) for the others, "" beyond.
  std::string Value(int i) const override;
  // Kind Text for the "FileName" column, CellTypedValue(i) for the others, kind Empty beyond.
  TCellValue TypedValue(int i) const override;
  std::string SourceDescription() const override;
  // The file name without its extension + "_bad" + ".csv" (for ".txt", ".xls",
  // ".xlsx" written exactly so) or ".txt".
  std::string BadFileName() const override;

  virtual bool LogsFileText() const { return true; }
  virtual bool CountsLines() const { return true; }
  // The text of column i of the current row, as the concrete reader reads it.
  virtual std::string CellValue(int i) const = 0;
  // The stored value of column i of the current row; readers of text files know none.
  virtual TCellValue CellTypedValue(int i) const { return TCellValue(); }

  // Logs the file name and its size text (and line count or text when asked)
  // the first time a path is opened while the program runs.
  void LogFileInfo();

 protected:
  TStringList FColumnNames;

 private:
  std::string FileNameText() const;

  std::string FFileName;
  bool FFileNameAsColumn = false;
  bool FWithoutExtension = false;
};

// "512 Bytes", "1.500 KB", "2.000 MB", "   1.000 GB" with the profile's decimal separator.
std::string FileSizeText(uint64_t bytes);
// Lines of a text file, counted once per path while the program runs.
int64_t CachedLineCount(const std::string& path);

}  // namespace qm
