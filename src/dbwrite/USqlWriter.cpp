#include "dbwrite/USqlWriter.h"

#include "common/UException.h"
#include "dbwrite/UTableStruct.h"

namespace qm {

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}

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
  if (!FTableStruct) throw Exception("TSqlWriter.BeforeWork: no table structure is set");
  SetFieldNames(FTableStruct->MappedFields());
  CreateFile();
  FBuffer.clear();
  FBuffer.reserve(ChunkSize + 4096);
  // Replace empties the table with a delete statement (a truncate would commit on its own).
  if (SameText(FTableStruct->LoadType(), "Replace")) FBuffer += FSqlCreator->GetDeleteSqlText() + ";" + CRLF;
  FRowTemplate = FSqlCreator->StatementTemplateByLoadType();
  FConverter.Prepare(*FSqlCreator);
  FLiterals.assign(static_cast<size_t>(FRowTemplate.FieldCount()), TFieldLiteral{});
}

void TSqlWriter::AfterWork() {
  FlushBuffer();
  CloseFile();
}

void TSqlWriter::BeginRecord() { FLiterals.assign(FLiterals.size(), TFieldLiteral{}); }

void TSqlWriter::SetValue(int i, const std::string& text) { SetValue(i, text, TCellValue()); }

void TSqlWriter::SetValue(int i, const std::string& text, const TCellValue& cell) {
  if (i < 0 || static_cast<size_t>(i) >= FLiterals.size()) return;
  FLiterals[static_cast<size_t>(i)] = FConverter.Literal(i, text, cell);
}

void TSqlWriter::Write() {
  FRowTemplate.AppendRow(FBuffer, FLiterals);
  FBuffer += ";";
  FBuffer += CRLF;
  if (FBuffer.size() >= ChunkSize) FlushBuffer();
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
}

}  // namespace qm
