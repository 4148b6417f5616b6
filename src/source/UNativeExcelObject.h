// TNativeExcelObject: the workbook access object over the program's own
// workbook loader. The whole workbook is held in memory; a file that has not
// changed since the last open (same path, size and modification time) is not
// parsed again. Listed sheet indexes map to model sheets by name.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "source/UExcelObject.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace qm {

class TNativeExcelObject : public TExcelObject {
 public:
  TNativeExcelObject();
  ~TNativeExcelObject() override;

  void OpenFile() override;
  bool IsSheetEmpty(int i) override;
  void LoadSheetNames() override;
  void CleanSheetNames() override {}
  int GetRowCount(int i) override;
  TStringList GetColumnNames(int i) override;
  TVariant GetValue(int row, int col) override;
  std::string GetText(int row, int col) override;
  std::string GetDisplayText(int row, int col) override;
  // Numbers, booleans and errors by kind (strings as Text, missing and blank cells as Empty),
  // with the workbook's date system and whether the cell's format shows a date or a time.
  TCellValue GetCellValue(int row, int col) override;

  // How many times a file was parsed (a reopen of an unchanged file does not count).
  int LoadCount() const { return FLoadCount; }
  const TWorkbook& Workbook() const { return FLoader->Workbook(); }

 private:
  const TXLSWorksheet* SheetOf(int i) const;

  std::unique_ptr<TXLSReadWriteII5> FLoader;
  std::unordered_map<std::string, int> FModelIndex;  // sheet name -> model sheet
  bool FLoaded = false;
  std::string FLoadedPath;
  uint64_t FLoadedSize = 0;
  int64_t FLoadedTime = 0;
  int FLoadCount = 0;
};

}  // namespace qm
