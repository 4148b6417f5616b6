// Statement texts and value literals of one destination: parameter names (by
// position: P1, P2 ...) and value templates per mapped field (fields from 0, in mapping order), the
// insert/update/upsert/truncate/delete texts, and literal SQL rows built in one
// pass from a statement split into text pieces and value slots. Owns the
// number parser and the helper of the structure's kind; the structure is not owned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/UFieldType.h"
#include "common/UTextUtils.h"
#include "convert/UFieldNumberParser.h"
#include "convert/UNumberFormatParser.h"

namespace qm {

class TTableStruct;
class TDBHelper;
class TSqlCreator;

// The literal that stands for one field in a literal statement: either the text that
// replaces the field's parameter marker inside its value template, or (WholeTemplate)
// the text that replaces the whole value template ("null" or "sysdate" for a date).
struct TFieldLiteral {
  std::string Text = "null";
  bool WholeTemplate = true;
};

// A statement split once into constant text and the value template slots of the fields.
// Rendering a row appends the constant pieces and, per slot, the field's template with
// its markers replaced by the field's literal; values are never searched again, so a
// value holding a marker, a quote or anything else stays inside its own literal.
class TSqlStatementTemplate {
 public:
  struct TPiece {
    std::string Text;  // constant text (Field < 0) or nothing
    int Field = -1;    // the value template slot of this field
  };
  // A field's value template split at its parameter markers.
  struct TValueTemplate {
    std::string Whole;  // the template as it stands in the parameterised text
    TStringList Parts;  // text between markers: Parts.size() == markers + 1
  };

  bool Empty() const { return FPieces.empty(); }
  const std::vector<TPiece>& Pieces() const { return FPieces; }
  int FieldCount() const { return static_cast<int>(FValueTemplates.size()); }
  // The parameterised text (value templates in place).
  std::string Text() const;
  // Appends the statement with each field's literal; a field without a literal gets null.
  void AppendRow(std::string& out, const std::vector<TFieldLiteral>& literals) const;
  std::string Row(const std::vector<TFieldLiteral>& literals) const;
  // The rendered value templates of the fields in field order, joined by "," (the
  // value list of an insert row).
  std::string ValueList(const std::vector<TFieldLiteral>& literals) const;

 private:
  friend class TSqlCreator;
  std::vector<TPiece> FPieces;
  std::vector<TValueTemplate> FValueTemplates;
};

class TSqlCreator {
 public:
  TSqlCreator();
  ~TSqlCreator();
  TSqlCreator(const TSqlCreator&) = delete;
  TSqlCreator& operator=(const TSqlCreator&) = delete;

  // Keeps the structure (not owned) and creates the helper of its kind
  // (the base helper for an empty kind).
  void SetTableStruct(TTableStruct* tableStruct);
  TTableStruct* TableStruct() const { return FTableStruct; }
  TDBHelper& Helper() const;

  // Clears the date parser's caches, makes the parameter names, classifies the
  // fields, forgets the number formats and makes the value templates.
  void Prepare();
  // Field classification only (the writer calls it before choosing a strategy).
  void ClassifyFields();

  // --- statement texts ---------------------------------------------------------
  // Prepares, then: "update" -> update text, "upsert" -> upsert text, else insert text.
  std::string GetSqlTextByLoadType();
  std::string GetInsertSqlText(bool prepareFirst = false);
  // Raises when the update key is empty or names no mapped field (an update without
  // its where part would change every row).
  std::string GetUpdateSqlText();
  // Raises when the update key is empty or names no mapped field.
  std::string GetUpsertSqlText();
  std::string GetTruncateSqlText() const;
  std::string GetDeleteSqlText() const;
  // The same texts split for literal rows (templates of the last Prepare; the one
  // for the load type prepares first).
  TSqlStatementTemplate InsertStatementTemplate();
  TSqlStatementTemplate StatementTemplateByLoadType();

  // --- fields --------------------------------------------------------------------
  int FieldCount() const { return static_cast<int>(FFieldNames.size()); }
  const std::string& FieldName(int i) const { return FFieldNames.at(static_cast<size_t>(i)); }
  const TStringList& ParamNames() const { return FParamNames; }
  const std::string& ParamName(int i) const { return FParamNames.at(static_cast<size_t>(i)); }
  const TStringList& ValueTemplates() const { return FValueTemplates; }
  const std::string& ValueTemplate(int i) const { return FValueTemplates.at(static_cast<size_t>(i)); }
  // The structure's field type of mapped field i (ftUnknown when it knows none).
  TFieldType FieldType(int i) const;
  bool IsDateField(const std::string& name) const;
  bool IsNumericField(const std::string& name) const;
  bool IsLobField(const std::string& name) const;
  bool HasBinaryLobField() const { return FHasBinaryLob; }
  // The column of mapped field i is CHAR or NCHAR (compared blank-padded), or holds
  // national characters (NCHAR, NVARCHAR2, NCLOB).
  bool IsFixedCharField(int i) const;
  bool IsNationalField(int i) const;
  // The column of mapped field i is a CLOB, NCLOB or BLOB.
  bool IsLobColumnField(int i) const;
  // True when some column's database type text equals the text exactly ("BFILE").
  bool HasDBColumnType(const std::string& typeText) const;
  // Names of fields known to be numeric from the source structure (SQL file only).
  TStringList& NumericOverride() { return FNumericOverride; }
  // Every name whose field type is numeric joins the numeric override.
  void SetNumericOverrideFromFieldTypes(const TStringList& names, const std::vector<TFieldType>& types);
  // The same from a source structure: its mapped fields (or, without any, its field
  // names) whose field type is numeric.
  void SetNumericOverrideFromFieldTypes(const TTableStruct& source);
  // For scripts: a date field without a mask of its own reads its text with the mask the
  // program's own sessions use (TO_DATE(...,'YYYY-MM-DD HH24:MI:SS'), TO_TIMESTAMP(...,
  // '... FF6')), so that the script does not depend on the session's NLS_DATE_FORMAT.
  void SetExplicitDateMasks(bool value) { FExplicitDateMasks = value; }
  // The value template of such a field of the given type, around marker.
  static std::string NeutralDateTemplate(const std::string& marker, TFieldType type);

  // --- values ----------------------------------------------------------------------
  // The value normalised by the date parser under the field's date format.
  std::string GetDateText(const std::string& fieldName, const std::string& value);
  // The number layouts of the mapped fields, shared by the literals and the bound values.
  TFieldNumberParser& FieldNumbers() { return FNumbers; }
  // The literal of field i for a value (null-if texts, null and zero-date tokens,
  // sysdate, checked numbers, quoted texts). Raises for a number that is not one.
  TFieldLiteral GetFieldLiteral(int i, const std::string& value);
  // A quoted SQL string literal: the text between single quotes, inner quotes doubled.
  static std::string QuotedLiteral(const std::string& text);
  // The longest text Oracle takes between the quotes of one literal.
  static constexpr size_t MaxLiteralBytes = 4000;
  // The literal of a character LOB value: a quoted literal while its quoted text fits
  // MaxLiteralBytes, otherwise TO_CLOB('...') || TO_CLOB('...') pieces that each fit,
  // cut between UTF-8 sequences, quotes doubled within each piece.
  static std::string ClobLiteral(const std::string& text);
  // CLOB, NCLOB, LONG and the other field types written as character LOBs.
  static bool IsCharacterLobType(TFieldType type);

  // A date text that stands for no value: empty, "-", "--", "null", "N/A", the zero
  // dates 1899-12-31, 1900-01-01 (with or without 00:00:00) and the other zero forms.
  static bool IsNullDateToken(const std::string& trimmedLowerText);
  // The same test on a text as given (blanks around it, any case), without copying it.
  static bool IsNullDateText(std::string_view text);
  // "MakeUniqueName": the first maxLength-4 characters + "_" + counter of at least 3 digits.
  static std::string MakeUniqueName(const std::string& name, size_t maxLength);
  // ",'NLS_DATE_LANGUAGE=<the DateLanguage setting>'" when the function is TO_DATE or
  // TO_TIMESTAMP and the mask holds month or day names; otherwise empty.
  static std::string DateLanguageArgument(const std::string& function, const std::string& mask);
  // The parameter name of mapped field i (from 0): "P" + its position from 1.
  static std::string PositionalParamName(int i);

 private:
  void MakeParamNames();
  void MakeValueTemplates();
  int UpdateKeyIndex() const;
  TSqlStatementTemplate SplitStatement(const std::string& textWithSlots) const;
  std::string SlotMarker(int i) const;
  std::string InsertText(const TStringList& templates) const;
  std::string UpdateText(const TStringList& templates) const;
  std::string UpsertText(const TStringList& templates) const;
  TStringList SlotTemplates() const;
  // Field indexes in the order their binds stand in a statement: LOB and LONG columns
  // last, since Oracle refuses other binds after a LONG bind (ORA-24816).
  std::vector<size_t> BindOrder() const;
  std::string ColumnTypeOf(int i) const;

  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TDBHelper> FHelper;
  bool FHasBinaryLob = false;
  bool FExplicitDateMasks = false;
  TStringList FFieldNames;                   // mapped fields of the last Prepare/ClassifyFields
  TFieldNumberParser FNumbers{FFieldNames};  // after FFieldNames, which it reads
  TStringList FParamNames;
  TStringList FValueTemplates;
  std::unordered_set<std::string> FDateFields, FNumericFields, FLobFields;  // upper-cased names
  TStringList FNumericOverride;
  // Per mapped field: its field type and the class its literal follows.
  enum class TFieldClass { Other, Date, Numeric, Lob, Boolean };
  std::vector<TFieldType> FFieldTypes;
  std::vector<TFieldClass> FFieldClasses;
};

}  // namespace qm
