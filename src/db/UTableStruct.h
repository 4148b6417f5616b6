// The column description of one side of an item: fields in column order,
// mapped fields in mapping order, database column types, field types, date
// formats and null-if texts, plus the date format parser of the database kind.
// The sampling routines type or format field i from column i of the sample
// rows (columns from 0).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/UClassRegistry.h"
#include "common/UFieldType.h"
#include "common/UTextUtils.h"
#include "convert/UDateFormatDetector.h"
#include "convert/UDateFormatMatcher.h"
#include "convert/UDateFormatParser.h"
#include "convert/UNameValueList.h"

namespace qm {

class TTableStruct : public TObject, public TDateFieldSource {
 public:
  TTableStruct();
  ~TTableStruct() override;

  // Empties schema, table, update key, every list and the field types; the load type
  // becomes "Replace". The kind and the date parser stay.
  void Clear();

  const std::string& KindName() const { return FKindName; }
  // A different kind replaces the date parser: the generic one for an empty kind, otherwise
  // the kind's parser made by name ("UOracleDateFormatParser.TOracleDateFormatParser").
  void SetKindName(const std::string& name);
  TDateFormatParser* DateParser() const override { return FDateParser.get(); }

  // field name = date format ("auto detect" asks for detection from the data)
  TNameValueList& DateFormats() { return FDateFormats; }
  const TNameValueList& DateFormats() const { return FDateFormats; }
  // The order in which a date field's day-and-month texts are read ("01/03/2024"), where
  // the column's values (or the locale) decided it; Undecided otherwise.
  void SetDateOrder(const std::string& fieldName, TDateOrder order);
  TDateOrder DateOrder(const std::string& fieldName) const;
  // field name = the text that stands for NULL in that field
  TNameValueList& NullIfs() { return FNullIfs; }
  const TNameValueList& NullIfs() const { return FNullIfs; }
  // fields that sampling found numeric
  TStringList& NumericFields() { return FNumericFields; }
  const TStringList& NumericFields() const { return FNumericFields; }
  // every column, in column order
  TStringList& FieldNames() { return FFieldNames; }
  const TStringList& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const TStringList& names) { FFieldNames = names; }
  // column name = database type text
  TNameValueList& ColumnTypes() { return FColumnTypes; }
  const TNameValueList& ColumnTypes() const { return FColumnTypes; }

  // Field types by field name (compared without regard to letter case).
  void SetFieldType(const std::string& fieldName, TFieldType type);
  std::optional<TFieldType> FieldType(const std::string& fieldName) const;
  bool HasFieldTypes() const { return !FFieldTypes.empty(); }
  void ClearFieldTypes() { FFieldTypes.clear(); }
  // mapped field name = field type name ("ftString"), for logs.
  TStringList FieldTypeNames() const;

  const TStringList& MappedFields() const { return FMappedFields; }
  void SetMappedFields(const TStringList& fields) { FMappedFields = fields; }

  const std::string& Schema() const { return FSchema; }
  void SetSchema(const std::string& v) { FSchema = v; }
  const std::string& Table() const { return FTable; }
  void SetTable(const std::string& v) { FTable = v; }
  // "Append", "Replace", "Update" or "Upsert".
  const std::string& LoadType() const { return FLoadType; }
  void SetLoadType(const std::string& v) { FLoadType = v; }
  // Replace empties the table with TRUNCATE instead of a delete (the ReplaceBy session key).
  bool ReplaceByTruncate() const { return FReplaceByTruncate; }
  void SetReplaceByTruncate(bool v) { FReplaceByTruncate = v; }
  const std::string& UpdateKey() const { return FUpdateKey; }
  void SetUpdateKey(const std::string& v) { FUpdateKey = v; }

  bool IsDateField(const std::string& fieldName) const override;
  // Some date field's format asks for detection ("auto detect" or empty).
  bool NeedsSample() const;

  // Formats the date fields whose format asks for detection from the sample (database writer).
  void ReadSourceSample(const TSampleRows& rows);
  // Date formats and numeric fields of every mapped field from the sample (SQL file).
  void ReadSourceSampleForToFile(const TSampleRows& rows);
  // Field types of every mapped field from the sample (table creation).
  void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

 private:
  bool DetectsFormat(const std::string& name) const;
  // The fields whose date format is detected from the sample, formatted or mapped.
  TStringList DetectedFormatFields() const;

  std::string FKindName;
  std::unique_ptr<TDateFormatParser> FDateParser;
  TNameValueList FDateFormats;
  TNameValueList FNullIfs;
  TStringList FNumericFields;
  TStringList FFieldNames;
  TNameValueList FColumnTypes;
  std::unordered_map<std::string, TFieldType> FFieldTypes;  // upper-cased name -> type
  std::unordered_map<std::string, TDateOrder> FDateOrders;  // upper-cased name -> order
  TStringList FMappedFields;
  std::string FSchema, FTable, FLoadType, FUpdateKey;
  bool FReplaceByTruncate = false;
};

}  // namespace qm
