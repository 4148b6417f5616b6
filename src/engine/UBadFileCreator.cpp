#include "engine/UBadFileCreator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/UFolders.h"
#include "common/ULog.h"

namespace qm {

TBadFileCreator::TBadFileCreator() { ConfigureWriter(); }
TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::ConfigureWriter() {
  FWriter = std::make_unique<TTxtWriter>();
  FWriter->SetEncodingName("UTF-8 + BOM");
  FWriter->Delimiter = ",";
  FWriter->QuoteChar = "\"";
  FWriter->Header = FReader != nullptr && FReader->HasHeader();
  FWriter->SetFieldNames(FColumnNames);
  FWriter->SetSourceFieldNames(FColumnNames);
}

void TBadFileCreator::SetReader(TDataReader* reader) {
  FReader = reader;
  FPath = reader->BadFileName();
  FColumnCount = reader->ColumnCount();
  FColumnNames.clear();
  for (int i = 0; i < FColumnCount; ++i) FColumnNames.push_back(reader->ColumnName(i));
  FOpened = false;
  ConfigureWriter();
}

namespace {
// Whether the file can be created or written, without changing an existing one
// (an earlier bad file must reach its ".bak" name intact).
bool CanCreate(const std::string& path) {
  bool existed = FileExists(path);
  std::ofstream probe(path, std::ios::binary | std::ios::app);
  if (!probe) return false;
  probe.close();
  if (!existed) std::remove(path.c_str());
  return true;
}
}  // namespace

void TBadFileCreator::EnsureOpen() {
  if (FOpened) return;
  try {
    FHasBadRows = false;
    if (!CanCreate(FPath)) FPath = GetDocumentsFolder() + ExtractFileName(FPath);
    FWriter->SetFileName(FPath);
    FWriter->BeforeWork();
    FOpened = true;
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Create bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteRow() {
  try {
    EnsureOpen();
    if (!FOpened) throw Exception("The bad file is not open: " + FPath);
    FWriter->BeginRecord();
    for (int i = 0; i < FColumnCount; ++i) FWriter->SetValue(i, FReader->Value(i));
    FWriter->Write();
    FHasBadRows = true;
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::WriteText(const std::string& text) {
  // The block goes through the same open file, so that the rows rejected
  // afterwards follow it in one file of one encoding.
  try {
    EnsureOpen();
    if (!FOpened) throw Exception("The bad file is not open: " + FPath);
    FWriter->WriteLine(text);
    FHasBadRows = true;
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
  }
}

void TBadFileCreator::EndCreate() {
  if (FOpened) {
    FOpened = false;
    try {
      FWriter->AfterWork();
    } catch (const std::exception& e) {
      TLog::Global().Debug(std::string("Close bad file error: ") + e.what());
    }
  }
  if (!FHasBadRows && !FPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(FPath, ec);
  }
}

}  // namespace qm
