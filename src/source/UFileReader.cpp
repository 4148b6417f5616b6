/*
 * Supplies what readers of a single file share: the check before opening, the extra file name
 * column and the log entry about the file. Value and TypedValue settle the extra column and
 * indexes out of range themselves, so the concrete reader's cell methods get only indexes within
 * FColumnNames. That list is filled by the derived reader, and the extra column's index is its
 * current size.
 */
#include "source/UFileReader.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULocaleProfile.h"
#include "common/ULog.h"

namespace qm {

namespace {
constexpr size_t LoggedTextLength = 1024;

std::string FixedText(double v, int width) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  std::string s(buf, r.ptr);
  // to_chars writes a point whatever the locale, so the point can be found and exchanged for the
  // profile's separator.
  size_t dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, LocaleProfile().DecimalSeparator);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}
}  // namespace

std::string FileSizeText(uint64_t n) {
  if (n < 1024) return IntToStr(static_cast<int64_t>(n)) + " Bytes";
  // 1536 bytes give 1536 / 1024 = "1.500 KB". The unit is chosen before rounding, so one byte
  // below 1 GB reads "1024.000 MB".
  if (n < 1048576) return FixedText(n / 1024.0, 3) + " KB";
  if (n < 1073741824) return FixedText(n / 1048576.0, 3) + " MB";
  return FixedText(n / 1073741824.0, 8) + " GB";
}

// The count is kept by path, so a file that changes while the program runs keeps its first count.
int64_t CachedLineCount(const std::string& path) {
  static std::map<std::string, int64_t> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  int64_t lines = 0;
  char buf[65536];
  bool any = false, lastNewline = false;
  // The last, partly filled block makes read fail, yet gcount is above 0 and its bytes still have
  // to be counted.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      any = true;
      lastNewline = buf[i] == '\n';
      if (lastNewline) ++lines;
    }
  }
  // A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2, an empty file 0.
  if (any && !lastNewline) ++lines;
  return cache[path] = lines;
}

void TFileReader::CheckFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec))
    throw Exception("Can not find file: " + path);
  // A size that can't be read is reported like an empty file. FFileName is set only after both
  // checks, so a failure keeps the previous path.
  if (std::filesystem::file_size(path, ec) == 0 || ec) throw Exception("The file is empty: " + path);
  FFileName = path;
  if (CountsLines()) CachedLineCount(path);
}

int TFileReader::ColumnCount() const {
  return static_cast<int>(FColumnNames.size()) + (FFileNameAsColumn ? 1 : 0);
}

std::string TFileReader::ColumnName(int i) const {
  if (FFileNameAsColumn && i == static_cast<int>(FColumnNames.size())) return FileNameColumn;
  if (i < 0 || i >= static_cast<int>(FColumnNames.size())) return "";
  return FColumnNames[i];
}

std::string TFileReader::FileNameText() const {
  std::string name = ExtractFileName(FFileName);
  if (FWithoutExtension) {
    // Only the last extension goes: "a.b.xlsx" becomes "a.b".
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
  }
  return name;
}

std::string TFileReader::Value(int i) const {
  if (FFileNameAsColumn && i == static_cast<int>(FColumnNames.size())) return FileNameText();
  if (i < 0 || i >= static_cast<int>(FColumnNames.size())) return "";
  return CellValue(i);
}

TCellValue TFileReader::TypedValue(int i) const {
  if (FFileNameAsColumn && i == static_cast<int>(FColumnNames.size())) return TCellValue();
  if (i < 0 || i >= static_cast<int>(FColumnNames.size())) {
    TCellValue empty;
    empty.Kind = TCellKind::Empty;
    return empty;
  }
  return CellTypedValue(i);
}

std::string TFileReader::SourceDescription() const {
  return "From File: " + FFileName;
}

std::string TFileReader::BadFileName() const {
  std::string ext = ExtractFileExt(FFileName);
  std::string base = FFileName.substr(0, FFileName.size() - ext.size());
  // The comparison heeds case, so "Data.xlsx" leads to "Data_bad.csv" but "Data.XLSX" to
  // "Data_bad.txt".
  bool csv = ext == ".txt" || ext == ".xls" || ext == ".xlsx";
  return base + "_bad" + (csv ? ".csv" : ".txt");
}

void TFileReader::LogFileInfo() {
  if (!TDebugHelper::MarkDescribed(FFileName)) return;
  TLogger& log = TLog::Global();
  log.Debug(FFileName);
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(FFileName, ec);
  log.Debug(FileSizeText(ec ? 0 : size));
  if (CountsLines()) log.Debug(IntToStr(CachedLineCount(FFileName)) + " lines");
  if (LogsFileText()) {
    std::ifstream in(FFileName, std::ios::binary);
    std::string text(LoggedTextLength, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the limit fills only part of the buffer; the rest would be logged as
    // zero bytes.
    text.resize(static_cast<size_t>(in.gcount()));
    log.Debug(DecodeTextFile(text));
  }
}

}  // namespace qm
