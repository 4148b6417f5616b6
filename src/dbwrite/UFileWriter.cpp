/*
 * Turns rows into the bytes of one text file. The delimited writer builds a line in memory, field
 * by field, and hands it to WriteText, which encodes it into the stream. CreateFile has to run
 * before any text and CloseFile after the last, since a buffered write error may surface only
 * there. In a check a discarding flag stands in for the open stream: texts are dropped, the size
 * is 0, and syncing or cutting does nothing.
 */
#include "dbwrite/UFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/UDateTimeUtils.h"
#include "common/UException.h"
#include "common/UFolders.h"
#include "db/UTableStruct.h"

namespace qm {

// ------------------------------------------------------------ file names

std::string ExpandFileNameDate(const std::string& name, double now) {
  if (name.find('#') == std::string::npos) return name;
  // Minutes use the pattern "nn" because "mm" is already the month. For 5 March 2024,
  // "out_#yyyy##mm#.txt" becomes "out_202403.txt".
  static const std::pair<const char*, const char*> Markers[] = {
      {"#yyyy#", "yyyy"}, {"#mm#", "mm"}, {"#dd#", "dd"}, {"#hh#", "hh"}, {"#mi#", "nn"}, {"#ss#", "ss"}};
  std::string result = name;
  for (const auto& [marker, pattern] : Markers) {
    std::string value = FormatDateTime(pattern, now);
    std::string m(marker);
    for (size_t pos = 0;;) {
      size_t found = PosText(m, std::string_view(result).substr(pos));
      if (found == std::string::npos) break;
      result.replace(pos + found, m.size(), value);
      // Searching goes on behind the inserted value, so replaced text is not scanned again for the
      // same marker.
      pos += found + value.size();
    }
  }
  return result;
}

void TFileWriter::SetFileName(const std::string& name) {
  FFileName = name;
  // The clock is read once here, so the name stays the same even when a run passes midnight.
  FExpandedFileName = ExpandFileNameDate(name, Now());
}

void TFileWriter::InitByColumns(const std::string& tableName, const TStringList& columnNames,
                                const std::map<std::string, TFieldType>& fieldTypes) {
  FTableName = tableName;
  // Destination names set earlier win; source names and types are replaced on each call.
  // TTxtWriter::SetValue pairs the two lists by position.
  if (FDestFieldNames.empty()) FDestFieldNames = columnNames;
  FSourceFieldNames = columnNames;
  FFieldTypes = fieldTypes;
}

void TFileWriter::InitBySourceTableStruct(const TTableStruct& tableStruct) {
  std::map<std::string, TFieldType> types;
  // A column without a known type gets no entry, so FieldTypeOf returns null for it and its values
  // are quoted.
  for (const std::string& name : tableStruct.FieldNames())
    if (auto type = tableStruct.FieldType(name)) types[name] = *type;
  InitByColumns(tableStruct.Table(), tableStruct.FieldNames(), types);
}

const TFieldType* TFileWriter::FieldTypeOf(const std::string& name) const {
  auto it = FFieldTypes.find(name);
  return it == FFieldTypes.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------ flat files

namespace {
enum class TTextBytes { Utf8, Utf16LE, Utf16BE };

TTextBytes TextBytesOf(const std::string& encoding) {
  if (encoding == "ANSI") return TTextBytes::Utf8;  // the ANSI code page is UTF-8 here
  if (encoding.find("UTF-8") != std::string::npos) return TTextBytes::Utf8;
  // Names not matched above, an empty one included, are written as UTF-16LE; ByteOrderMark adds a
  // mark only for its three exact names.
  return encoding == "Unicode Big Endian" ? TTextBytes::Utf16BE : TTextBytes::Utf16LE;
}

std::string ByteOrderMark(const std::string& encoding) {
  if (encoding == "UTF-8 + BOM") return "\xEF\xBB\xBF";
  if (encoding == "Unicode") return "\xFF\xFE";
  if (encoding == "Unicode Big Endian") return "\xFE\xFF";
  return "";
}
}  // namespace

TFlatFileWriter::~TFlatFileWriter() = default;

void TFlatFileWriter::CreateFile() {
  namespace fs = std::filesystem;
  // Closing first ends an earlier file or check, because opening a stream that is already open
  // fails.
  CloseFile();
  if (CheckOnly()) {
    FDiscarding = true;
    return;
  }
  const std::string& name = ExpandedFileName();
  std::string folder = ExtractFileDir(name);
  std::error_code ec;
  // A failure here is not raised at once; it shows when the open below fails.
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (fs::exists(name, ec)) {
    std::string backup = name + ".bak";
    fs::remove(backup, ec);
    // The rename overwrites the error code of the remove, so a missing old backup does no harm and
    // only a failed rename stops the run, before the existing file is truncated.
    fs::rename(name, backup, ec);
    if (ec) throw Exception("Cannot rename " + name + " to " + backup + ": " + ec.message());
  }
  FStream.open(name, std::ios::binary | std::ios::trunc | std::ios::out);
  if (!FStream) throw Exception("Cannot create file " + name);
  FOpenName = name;
  FFolderSynced = false;
  FStream << ByteOrderMark(EncodingName());
}

namespace {
// fsync of the file (or folder) at path; empty on success, else the reason.
std::string SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string reason;
  // The reason is taken before close, which may change errno.
  if (::fsync(fd) != 0) reason = std::strerror(errno);
  ::close(fd);
  return reason;
}
}  // namespace

void TFlatFileWriter::Sync() {
  if (!FStream.is_open()) return;
  // fsync covers only what the system already has, so the stream's own buffer must be emptied
  // first.
  FStream.flush();
  if (!FStream) throw Exception("Cannot write file " + ExpandedFileName());
  // fsync on another descriptor of the same file writes the file's data out too.
  if (std::string reason = SyncPath(FOpenName, O_WRONLY); !reason.empty())
    throw Exception("Cannot write file " + ExpandedFileName() + " to disk: " + reason);
  if (FFolderSynced) return;
  // A file created (or renamed to .bak) since the folder was last synced may not
  // survive a crash without its folder entry.
  std::string folder = ExtractFileDir(FOpenName);
  // A bare file name has no folder part; its entry lives in the current directory.
  if (folder.empty()) folder = ".";
  if (std::string reason = SyncPath(folder, O_RDONLY | O_DIRECTORY); !reason.empty())
    throw Exception("Cannot write file " + ExpandedFileName() + " to disk: " + reason);
  FFolderSynced = true;
}

void TFlatFileWriter::CloseFile() {
  FDiscarding = false;
  if (FStream.is_open()) {
    FStream.close();
    if (FStream.fail()) {
      // Clearing the error state lets the same writer open another file after the failure.
      FStream.clear();
      throw Exception("Cannot write file " + ExpandedFileName());
    }
  }
}

std::streamoff TFlatFileWriter::FileSize() {
  if (!FStream.is_open()) return 0;
  // The position counts the byte-order mark and text still in the buffer; -1, a failed stream, is
  // reported as 0.
  const std::streamoff at = FStream.tellp();
  return at < 0 ? 0 : at;
}

void TFlatFileWriter::TruncateFile(std::streamoff size) {
  if (!FStream.is_open()) return;
  // Buffered text must reach the file before the cut, or it would be written after it.
  FStream.flush();
  std::error_code ec;
  std::filesystem::resize_file(FOpenName, static_cast<std::uintmax_t>(size), ec);
  if (ec) throw Exception("Cannot cut " + ExpandedFileName() + " back: " + ec.message());
  // Resizing does not move the stream. After cutting 100 bytes to 60, the next write would
  // otherwise land at 100 and leave 40 zero bytes between.
  FStream.seekp(size);
  if (!FStream) {
    FStream.clear();
    throw Exception("Cannot cut " + ExpandedFileName() + " back");
  }
}

void TFlatFileWriter::WriteText(const std::string& text) {
  if (FDiscarding) return;
  if (!FStream.is_open()) throw Exception("File is not open: " + ExpandedFileName());
  switch (TextBytesOf(EncodingName())) {
    case TTextBytes::Utf8:
      FStream << text;
      break;
    case TTextBytes::Utf16LE:
      FStream << Utf8ToUtf16LE(text);
      break;
    case TTextBytes::Utf16BE: {
      std::string le = Utf8ToUtf16LE(text);
      // Swapping each byte pair turns little-endian into big-endian: "A" goes from 41 00 to 00 41.
      for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
      FStream << le;
      break;
    }
  }
  if (!FStream) throw Exception("Cannot write file " + ExpandedFileName());
}

// ------------------------------------------------------------ delimited text

namespace {
bool IsNumericFieldType(TFieldType t) {
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
      return true;
    default:
      return false;
  }
}
}  // namespace

void TTxtWriter::BeforeWork() {
  CreateFile();
  if (!Header) return;
  TStringList names = DestFieldNames();
  std::string line;
  for (size_t i = 0; i < names.size(); ++i) {
    // A quote inside a name is doubled like one inside a value, so the line stays well-formed.
    std::string name = QuoteChar == "\"" ? ReplaceAll(names[i], "\"", "\"\"") : names[i];
    line += QuoteChar + name + QuoteChar;
    if (i + 1 < names.size() || TrailingDelimiter) line += Delimiter;
  }
  WriteText(line + CRLF);
}

// Appends to the current line, so fields must arrive in column order after BeginRecord. A value
// goes out bare only when QuoteAll is off and its source column has a known numeric type.
void TTxtWriter::SetValue(int i, const std::string& text) {
  bool raw = false;
  if (!QuoteAll && i >= 0 && i < static_cast<int>(SourceFieldNames().size())) {
    const TFieldType* type = FieldTypeOf(SourceFieldNames()[static_cast<size_t>(i)]);
    raw = type && IsNumericFieldType(*type);
  }
  if (raw) {
    FLine += text;
  } else {
    std::string value = text;
    // With the double quote as QuoteChar, say "hi" is written as "say ""hi""".
    if (QuoteChar == "\"") value = ReplaceAll(value, "\"", "\"\"");
    // CR becomes a space and LF is dropped, so a CR LF pair leaves one space.
    if (ReplaceLineBreaks) value = ReplaceAll(ReplaceAll(value, "\r", " "), "\n", "");
    FLine += QuoteChar + value + QuoteChar;
  }
  // With three columns the delimiter follows fields 0 and 1, and field 2 only when
  // TrailingDelimiter is set.
  if (i + 1 < WriteColumnCount() || TrailingDelimiter) FLine += Delimiter;
}

void TTxtWriter::Write() {
  // The line is kept after writing; BeginRecord empties it for the next row.
  WriteText(FLine + CRLF);
}

}  // namespace qm
