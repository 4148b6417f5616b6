#include "dbwrite/USqlWriter.h"

#include "common/UException.h"
#include "common/ULog.h"
#include "common/UTextUtils.h"
#include "db/UTableStruct.h"
#include "db/access/UUniConnection.h"

namespace qm {

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {
  FSqlCreator->SetExplicitDateMasks(true);
}

bool TSqlWriter::IsSqlPlusEncoding(const std::string& encoding) {
  return encoding == "UTF-8" || encoding == "ANSI";
}

std::string TSqlWriter::ScriptHeader(const std::string& encoding, bool oracleSession) {
  std::string header = IsSqlPlusEncoding(encoding)
                           ? "-- UTF-8 without byte-order mark: run with NLS_LANG=.AL32UTF8\r\n"
                           : "-- Written as " + encoding +
                                 ": SQL*Plus and SQLcl need UTF-8 without byte-order mark and "
                                 "NLS_LANG=.AL32UTF8\r\n";
  header += "SET DEFINE OFF;\r\nSET SQLBLANKLINES ON;\r\n";
  if (oracleSession) header += "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,';\r\n";
  return header;
}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  FSqlCreator->SetTableStruct(tableStruct);
  SetFieldNames(tableStruct ? tableStruct->MappedFields() : TStringList{});
}

TStringList TSqlWriter::DestFieldNames() const {
  return FTableStruct ? FTableStruct->MappedFields() : TFileWriter::DestFieldNames();
}

void TSqlWriter::BeforeWork() {
  if (!FTableStruct)
    throw Exception("The SQL file cannot be written: the destination table's columns were not read");
  SetFieldNames(FTableStruct->MappedFields());
  // Without an encoding the script is UTF-8, as SQL*Plus reads it with NLS_LANG=.AL32UTF8.
  if (Trim(EncodingName()).empty()) SetEncodingName("UTF-8");
  CreateFile();
  if (!IsSqlPlusEncoding(EncodingName()))
    TLog::Global().Warn("The SQL file " + ExpandedFileName() + " is written as " + EncodingName() +
                        ": SQL*Plus and SQLcl need UTF-8 without byte-order mark and NLS_LANG=.AL32UTF8");
  FBuffer.clear();
  FBuffer.reserve(ChunkSize + 4096);
  // ALTER SESSION is Oracle's: the header sets it when the destination is an Oracle server.
  FBuffer += ScriptHeader(EncodingName(), TDatabaseSettings::EffectiveProvider() == "Oracle");
  // Replace empties the table with a delete statement (a truncate would commit on its own).
  FDeletePending = SameText(FTableStruct->LoadType(), "Replace");
  FRowTemplate = FSqlCreator->StatementTemplateByLoadType();
  FConverter.Prepare(*FSqlCreator);
  FLiterals.assign(static_cast<size_t>(FRowTemplate.FieldCount()), TFieldLiteral{});
}

void TSqlWriter::AfterWork() {
  if (IsOpen()) {
    FBuffer += "COMMIT;";
    FBuffer += CRLF;
  }
  FlushBuffer();
  CloseFile();
}

void TSqlWriter::BeginItem() {
  // The item starts on the file's end, so that a failed item can be cut off whole.
  FlushBuffer();
  FItemStart = FileSize();
  if (FDeletePending) FBuffer += FSqlCreator->GetDeleteSqlText() + ";" + CRLF;
}

void TSqlWriter::CommitItem() {
  FDeletePending = false;
}

void TSqlWriter::RollbackItem() noexcept {
  if (!IsOpen()) return;
  FBuffer.clear();
  try {
    TruncateFile(FItemStart);
  } catch (const std::exception& e) {
    // The statements stay in the file; a rollback after them undoes them when the script runs.
    FBuffer = std::string("ROLLBACK;") + CRLF;
    try {
      TLog::Global().Error(e.what());
    } catch (...) {
    }
  }
}

void TSqlWriter::BeginRecord() {
  FLiterals.assign(FLiterals.size(), TFieldLiteral{});
}

void TSqlWriter::SetValue(int i, const std::string& text) {
  SetValue(i, text, TCellValue());
}

void TSqlWriter::SetValue(int i, const std::string& text, const TCellValue& cell) {
  if (i < 0 || static_cast<size_t>(i) >= FLiterals.size()) return;
  FLiterals[static_cast<size_t>(i)] = FConverter.Literal(i, text, cell);
}

void TSqlWriter::Write() {
  FRow.clear();
  FRowTemplate.AppendRow(FRow, FLiterals);
  FBuffer += LayoutForSqlPlus(FRow);
  FBuffer += ";";
  FBuffer += CRLF;
  if (FBuffer.size() >= ChunkSize) FlushBuffer();
}

namespace {

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// The statement with CR and LF inside quoted texts written as CHR() calls: 'a<CR><LF>b'
// becomes 'a'||CHR(13)||CHR(10)||'b' (no empty quoted piece, which Oracle reads as NULL).
std::string LineBreaksAsChr(const std::string& s) {
  if (s.find_first_of("\r\n") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 32);
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {  // a quoted identifier as it stands
      const size_t close = s.find('"', i + 1);
      const size_t end = close == std::string::npos ? s.size() : close + 1;
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    if (c != '\'') {
      out += c;
      ++i;
      continue;
    }
    size_t j = i + 1;  // the literal's body is [i+1, j)
    while (j < s.size() && !(s[j] == '\'' && !(j + 1 < s.size() && s[j + 1] == '\'')))
      j += s[j] == '\'' ? 2 : 1;
    const std::string_view body(s.data() + i + 1, std::min(j, s.size()) - (i + 1));
    if (body.find_first_of("\r\n") == std::string_view::npos) {
      out.append(s, i, std::min(j + 1, s.size()) - i);
    } else {
      TStringList parts;
      std::string text;
      for (char b : body) {
        if (b == '\r' || b == '\n') {
          if (!text.empty()) parts.push_back("'" + text + "'");
          text.clear();
          parts.push_back(b == '\r' ? "CHR(13)" : "CHR(10)");
        } else {
          text += b;
        }
      }
      if (!text.empty()) parts.push_back("'" + text + "'");
      out += JoinStrings(parts, "||");
    }
    i = j + 1;
  }
  return out;
}

}  // namespace

std::string TSqlWriter::LayoutForSqlPlus(const std::string& statement, size_t maxLine) {
  const std::string text = LineBreaksAsChr(statement);
  if (maxLine < 16) maxLine = 16;
  std::string out;
  out.reserve(text.size() + text.size() / maxLine * 8);
  size_t lineStart = 0;  // offset in out of the current line
  auto lineLength = [&] { return out.size() - lineStart; };
  auto breakLine = [&] {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\r\n";
    lineStart = out.size();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      i += 2;
      lineStart = out.size();
      continue;
    }
    if (c == '\'') {
      // The whole quoted text, doubled quotes included.
      size_t j = i + 1;
      while (j < text.size()) {
        if (text[j] == '\'') {
          if (j + 1 < text.size() && text[j + 1] == '\'') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const size_t end = j < text.size() ? j + 1 : text.size();
      std::string_view body(text.data() + i + 1, (end > i + 1 ? end - 1 : i + 1) - (i + 1));
      if (end - i <= maxLine) {
        if (lineLength() > 0 && lineLength() + (end - i) > maxLine) breakLine();
        out.append(text, i, end - i);
      } else {
        // Cut into pieces that fill their lines, between UTF-8 sequences and never between
        // the two quotes of a doubled quote.
        if (lineLength() + 24 > maxLine) breakLine();
        size_t k = 0;
        bool first = true;
        while (k < body.size()) {
          if (!first) {
            out += "||";
            breakLine();
          }
          const size_t room = maxLine - lineLength() - 6;
          size_t take = 0;
          while (k + take < body.size()) {
            size_t step =
                body[k + take] == '\'' ? 2 : SequenceLength(static_cast<unsigned char>(body[k + take]));
            if (take + step > room) break;
            take += step;
          }
          if (take == 0) take = std::min(body.size() - k, room);
          out += '\'';
          out.append(body.substr(k, take));
          out += '\'';
          k += take;
          first = false;
        }
      }
      i = end;
      continue;
    }
    if (c == '"') {
      // A quoted identifier stays on its line whole.
      const size_t close = text.find('"', i + 1);
      const size_t end = close == std::string::npos ? text.size() : close + 1;
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    out += c;
    ++i;
    // After a comma outside quotes the line may end when it is getting long.
    if (c == ',' && lineLength() > maxLine - maxLine / 8) breakLine();
  }
  return out;
}

void TSqlWriter::FlushBuffer() {
  if (FBuffer.empty() || !IsOpen()) return;
  WriteText(FBuffer);
  FBuffer.clear();
}

void TSqlWriter::InitBySourceTableStruct(const TTableStruct& source) {
  TFileWriter::InitBySourceTableStruct(source);
  // Source column i feeds destination field i: a numeric source type makes that field numeric.
  const TStringList dest = DestFieldNames();
  const TStringList& columns = source.MappedFields().empty() ? source.FieldNames() : source.MappedFields();
  TStringList names;
  std::vector<TFieldType> types;
  for (size_t i = 0; i < dest.size() && i < columns.size(); ++i) {
    names.push_back(dest[i]);
    types.push_back(source.FieldType(columns[i]).value_or(TFieldType::ftUnknown));
  }
  FSqlCreator->SetNumericOverrideFromFieldTypes(names, types);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& rows) {
  if (!FTableStruct) return;
  // Formats the user chose survive the detection, which starts from an empty list.
  TNameValueList chosen;
  for (const auto& [name, format] : FTableStruct->DateFormats())
    if (!Trim(format).empty() && !SameText(Trim(format), "auto detect")) chosen.SetValue(name, format);
  FTableStruct->ReadSourceSampleForToFile(rows);
  for (const auto& [name, format] : chosen) FTableStruct->DateFormats().SetValue(name, format);
  FDateScan.ApplyToDetected(*FTableStruct);
}

void TSqlWriter::ReadSourceColumns(TDataReader& reader) {
  if (FTableStruct) FDateScan.Scan(*FTableStruct, reader);
}

}  // namespace qm
