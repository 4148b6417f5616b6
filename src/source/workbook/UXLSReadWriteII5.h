// TXLSReadWriteII5: the workbook loader. It picks the reader by the file's
// first bytes, never by its name (a ZIP package is SpreadsheetML or its binary
// form, anything else BIFF), fills a fresh
// workbook model and finishes it (cells sorted, sheet extents computed).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "source/workbook/UWorkbook.h"

namespace qm {

class TRandomBytes;

class TXLSReadWriteII5 {
 public:
  TXLSReadWriteII5();
  ~TXLSReadWriteII5();

  void SetFilename(const std::string& path) { FFilename = path; }
  const std::string& Filename() const { return FFilename; }
  // Loads the file named by SetFilename into a fresh model. Raises qm::Exception
  // on any failure; the model is then empty.
  void Read();
  // Loads a workbook held in memory. The bytes choose the reader; `extension`
  // is accepted for callers that pass a file name's and plays no part.
  void LoadFromBytes(std::string bytes, std::string_view extension = ".xlsx");

  TWorkbook& Workbook() { return *FWorkbook; }
  const TWorkbook& Workbook() const { return *FWorkbook; }
  // Warnings counted while reading XML parts (content read past).
  int WarningCount() const { return FWarnings; }

 private:
  void LoadSource(const TRandomBytes& source);

  std::string FFilename;
  std::unique_ptr<TWorkbook> FWorkbook;
  int FWarnings = 0;
};

}  // namespace qm
