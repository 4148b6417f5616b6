/*
 * Writes a reader's current row, or ready-made text, through a delimited text writer that is
 * opened only when there is something to write. SetReader fixes the path, columns and header, and
 * StartCreate then settles on a writable path and notes whether a file is already there. WriteRow
 * and WriteText open the writer on first use and mark the item as having output. EndCreate closes
 * the writer and uses that mark and StartCreate's note to keep, rename or remove the file.
 */
#include "engine/UBadFileCreator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/UFolders.h"
#include "common/ULog.h"
#include "engine/UCheckRun.h"

namespace qm {

TBadFileCreator::TBadFileCreator() {
  ConfigureWriter();
}
TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::ConfigureWriter() {
  FWriter = std::make_unique<TTxtWriter>();
  FWriter->SetEncodingName("UTF-8 + BOM");
  FWriter->Delimiter = ",";
  FWriter->QuoteChar = "\"";
  // The constructor gets here before a reader is set, so the header stays off until SetReader
  // configures a new writer.
  FWriter->Header = FReader != nullptr && FReader->HasHeader();
  TStringList names = FColumnNames;
  if (FCheckOnly) names.push_back("Reason");
  FWriter->SetFieldNames(names);
  FWriter->SetSourceFieldNames(names);
}

void TBadFileCreator::SetReader(TDataReader* reader) {
  FReader = reader;
  // An empty name stays empty even for a check, because StartCreate and EndCreate take an empty
  // path to mean there is no file to handle.
  FPath = FCheckOnly && !reader->BadFileName().empty() ? CheckFileName(reader->BadFileName())
                                                       : reader->BadFileName();
  FColumnCount = reader->ColumnCount();
  FColumnNames.clear();
  for (int i = 0; i < FColumnCount; ++i) FColumnNames.push_back(reader->ColumnName(i));
  FOpened = false;
  ConfigureWriter();
}

namespace {
// Whether the file can be created or written, without changing an existing one
// (an earlier bad file must reach its ".bak" name intact); why not in `reason`.
bool CanCreate(const std::string& path, std::string& reason) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder and goes straight to the probe.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    reason = "the folder does not exist";
    return false;
  }
  bool existed = FileExists(path);
  // Cleared so that an error left by an earlier call is not reported as the reason.
  errno = 0;
  // Append mode creates a missing file but leaves the content of an existing one alone.
  std::ofstream probe(path, std::ios::binary | std::ios::app);
  if (!probe) {
    reason = errno ? std::strerror(errno) : "it cannot be opened for writing";
    return false;
  }
  probe.close();
  // A file left by the probe would make StartCreate set FExistedBefore wrongly.
  if (!existed) std::remove(path.c_str());
  return true;
}
}  // namespace

void TBadFileCreator::StartCreate() {
  FHasBadRows = false;
  FRowCount = 0;
  if (FPath.empty()) return;
  std::string reason;
  if (!CanCreate(FPath, reason)) {
    const std::string first = FPath;
    const std::string firstReason = reason;
    std::string second;
    try {
      second = GetDocumentsFolder() + ExtractFileName(FPath);
    } catch (const std::exception& e) {
      throw Exception("The bad file cannot be written: tried " + first + " (" + firstReason +
                      ") and the documents folder (" + e.what() + ")");
    }
    if (!CanCreate(second, reason))
      throw Exception("The bad file cannot be written: tried " + first + " (" + firstReason + ") and " +
                      second + " (" + reason + ")");
    // The fallback path stays in use for later items until SetReader sets the path again.
    FPath = second;
  }
  // Taken after the fallback, so that it describes the path finally chosen.
  FExistedBefore = FileExists(FPath);
}

void TBadFileCreator::EnsureOpen() {
  if (FOpened) return;
  try {
    FWriter->SetFileName(FPath);
    FWriter->BeforeWork();
    // Set only once BeforeWork succeeds, so a failed opening is tried again at the next write.
    FOpened = true;
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Create bad file error: ") + e.what());
    throw Exception("Cannot create the bad file " + FPath + ": " + e.what());
  }
}

void TBadFileCreator::WriteRow(const std::string& reason) {
  EnsureOpen();
  try {
    FWriter->BeginRecord();
    for (int i = 0; i < FColumnCount; ++i) {
      // A cell that cannot be read is written empty: the row still reaches the file.
      std::string value;
      try {
        value = FReader->Value(i);
      } catch (const std::exception&) {
        value.clear();
      }
      FWriter->SetValue(i, value);
    }
    // The reason on one line: the server's messages run over several.
    if (FCheckOnly) FWriter->SetValue(FColumnCount, JoinStrings(SplitLines(Trim(reason)), " "));
    FWriter->Write();
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
    throw Exception("Cannot write the bad file " + FPath + ": " + e.what());
  }
  FHasBadRows = true;
  ++FRowCount;
}

void TBadFileCreator::WriteText(const std::string& text) {
  EnsureOpen();
  try {
    FWriter->WriteLine(text);
  } catch (const std::exception& e) {
    TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
    throw Exception("Cannot write the bad file " + FPath + ": " + e.what());
  }
  // Text keeps the file from being removed but does not add to FRowCount.
  FHasBadRows = true;
}

void TBadFileCreator::Sync() {
  if (!FOpened) return;
  try {
    FWriter->Sync();
  } catch (const std::exception& e) {
    throw Exception("Cannot write the bad file " + FPath + ": " + e.what());
  }
}

void TBadFileCreator::EndCreate() {
  if (FOpened) {
    // Cleared before closing, so a close that fails is logged and not repeated by a second call.
    FOpened = false;
    try {
      FWriter->AfterWork();
    } catch (const std::exception& e) {
      TLog::Global().Debug(std::string("Close bad file error: ") + e.what());
    }
  }
  if (!FHasBadRows && !FPath.empty()) {
    // With an error code these calls do not throw, and removing a file that was never created is
    // no error.
    std::error_code ec;
    // An earlier run's rejected rows are data: they are kept under the ".bak" name.
    if (FExistedBefore && FileExists(FPath))
      std::filesystem::rename(FPath, FPath + ".bak", ec);
    else
      std::filesystem::remove(FPath, ec);
  }
  FExistedBefore = false;
}

}  // namespace qm
