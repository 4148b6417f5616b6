/*
 * Builds the SQL statements that load a destination table and turns source values into the
 * literals that fill them. Prepare comes first: it reads the mapped fields, sorts them into
 * classes and derives a value template for each. The statement builders then serve two uses: given
 * the value templates they return a text with parameters, given slot markers they return a text
 * that SplitStatement cuts into a reusable TSqlStatementTemplate. For such a template,
 * GetFieldLiteral converts a value by its field's class and AppendRow sets the literals between
 * the constant pieces. Field names, types, classes, parameter names and value templates are
 * parallel lists with one shared index, so a changed mapping needs a new Prepare.
 */
#include "db/USqlCreator.h"

#include <cctype>

#include "common/UException.h"
#include "convert/UDateFormatParser.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "db/access/UUniConnection.h"

namespace qm {

namespace {

// Statement texts are first built with these slot markers in place of the value
// templates, then split at them; names holding the marker bytes are refused.
constexpr char SlotOpen = '\x01';
constexpr char SlotClose = '\x02';

// Characters that can continue a parameter name; SplitStatement uses this to tell ":P1" from the
// start of ":P10".
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text with CR and LF turned into blanks (dates and numbers are read, not kept).
std::string BlankLineBreaks(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

// --- TSqlStatementTemplate ------------------------------------------------------------

std::string TSqlStatementTemplate::Text() const {
  // Gives the statement with its parameters still in place, where Row gives it with literals. A
  // negative Field marks a piece of constant text.
  std::string out;
  for (const TPiece& p : FPieces)
    out += p.Field < 0 ? p.Text : FValueTemplates[static_cast<size_t>(p.Field)].Whole;
  return out;
}

namespace {

// Writes the value of one field. A WholeTemplate literal replaces the template altogether, so a
// null date goes out as null and not inside a conversion call. Otherwise the literal fills the
// gaps between the parts: "to_date(" and ",'YYYY')" with '2024' give to_date('2024','YYYY'). A
// template that names its parameter twice has three parts and gets the literal twice.
void AppendSlot(std::string& out, const TSqlStatementTemplate::TValueTemplate& tpl, size_t f,
                const std::vector<TFieldLiteral>& literals) {
  static const TFieldLiteral NullLiteral;
  // A row with fewer literals than fields gets the default literal for the rest, the same one
  // GetFieldLiteral returns for an empty number.
  const TFieldLiteral& lit = f < literals.size() ? literals[f] : NullLiteral;
  if (lit.WholeTemplate) {
    out += lit.Text;
    return;
  }
  for (size_t k = 0; k < tpl.Parts.size(); ++k) {
    if (k > 0) out += lit.Text;
    out += tpl.Parts[k];
  }
}

}  // namespace

// Appends without clearing, so a caller can gather many rows in one buffer.
void TSqlStatementTemplate::AppendRow(std::string& out, const std::vector<TFieldLiteral>& literals) const {
  for (const TPiece& p : FPieces) {
    if (p.Field < 0)
      out += p.Text;
    else
      AppendSlot(out, FValueTemplates[static_cast<size_t>(p.Field)], static_cast<size_t>(p.Field), literals);
  }
}

// The values come in mapped-field order, whereas InsertText moves LOB fields to the end. A column
// list put beside this text must follow the field order.
std::string TSqlStatementTemplate::ValueList(const std::vector<TFieldLiteral>& literals) const {
  std::string out;
  for (size_t f = 0; f < FValueTemplates.size(); ++f) {
    if (f > 0) out += ",";
    AppendSlot(out, FValueTemplates[f], f, literals);
  }
  return out;
}

std::string TSqlStatementTemplate::Row(const std::vector<TFieldLiteral>& literals) const {
  std::string out;
  AppendRow(out, literals);
  return out;
}

// --- TSqlCreator: set-up --------------------------------------------------------------

TSqlCreator::TSqlCreator() : FHelper(std::make_unique<TDBHelper>()) {}

TSqlCreator::~TSqlCreator() = default;

// Keeps the pointer without owning it, so the structure must outlive its use here. The helper is
// chosen now from the kind name; a kind that changes later takes effect with another call. Without
// a structure or a kind the generic helper is used.
void TSqlCreator::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  const std::string kind = tableStruct ? tableStruct->KindName() : std::string();
  FHelper = kind.empty() ? std::make_unique<TDBHelper>() : CreateDBHelper(kind);
}

TDBHelper& TSqlCreator::Helper() const {
  return *FHelper;
}

void TSqlCreator::Prepare() {
  if (!FTableStruct)
    throw Exception("The statement cannot be built: the destination table's columns were not read");
  // Parser caches and number state from an earlier run must not leak into this one. The parameter
  // names and classes are made before the value templates, which read both.
  if (TDateFormatParser* parser = FTableStruct->DateParser()) parser->ClearCaches();
  MakeParamNames();
  ClassifyFields();
  FNumbers.Reset(FFieldNames.size());
  MakeValueTemplates();
}

// --- parameter names ------------------------------------------------------------------

std::string TSqlCreator::MakeUniqueName(const std::string& name, size_t maxLength) {
  // Four characters are set aside for "_" and three digits. With maxLength 7, "ABC_007" keeps
  // "ABC", its cut tail "_007" is read as 7, and the result is "ABC_008". A name that fits uncut,
  // such as "AB", becomes "AB_001".
  const size_t keep = maxLength > 4 ? maxLength - 4 : 0;
  const std::string kept = CodePointLeft(name, keep);
  int64_t counter = 1;
  if (kept.size() < name.size()) {
    const std::string rest = name.substr(kept.size());
    if (rest.size() > 1 && rest[0] == '_') {
      // The tail must parse as a number and also consist of digits alone, so a tail like "_-5"
      // leaves the counter at 1.
      if (std::optional<int64_t> n = TryStrToInt64(rest.substr(1));
          n && rest.find_first_not_of("0123456789", 1) == std::string::npos)
        counter = *n + 1;
    }
  }
  std::string digits = IntToStr(counter);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return kept + "_" + digits;
}

// Binds are named by position (P1, P2 ...): a name made from a column name could hold
// characters Oracle refuses in a bind name (non-ASCII letters, blanks, signs), exceed
// its length, or collide with another column's name that differs only in case.
void TSqlCreator::MakeParamNames() {
  FFieldNames = FTableStruct->MappedFields();
  FParamNames.clear();
  for (size_t i = 0; i < FFieldNames.size(); ++i)
    FParamNames.push_back(PositionalParamName(static_cast<int>(i)));
}

std::string TSqlCreator::PositionalParamName(int i) {
  return "P" + IntToStr(i + 1);
}

// --- field classification -------------------------------------------------------------

void TSqlCreator::ClassifyFields() {
  if (!FTableStruct)
    throw Exception("The statement cannot be built: the destination table's columns were not read");
  // Everything is rebuilt from the current mapping. The sets answer questions by upper-cased name,
  // the two lists by field index.
  FFieldNames = FTableStruct->MappedFields();
  FHasBinaryLob = false;
  FDateFields.clear();
  FNumericFields.clear();
  FLobFields.clear();
  FFieldTypes.assign(FFieldNames.size(), TFieldType::ftUnknown);
  FFieldClasses.assign(FFieldNames.size(), TFieldClass::Other);
  // Known field types decide alone. Without them, the date formats and the numeric names stand in,
  // the types stay ftUnknown, and no field can become Boolean or Lob.
  if (FTableStruct->HasFieldTypes()) {
    for (size_t i = 0; i < FFieldNames.size(); ++i) {
      const std::string upper = UpperCase(FFieldNames[i]);
      const TFieldType type = FTableStruct->FieldType(FFieldNames[i]).value_or(TFieldType::ftUnknown);
      FFieldTypes[i] = type;
      if (IsDateType(type)) {
        FDateFields.insert(upper);
      } else if (IsNumericType(type)) {
        FNumericFields.insert(upper);
      } else if (IsLobType(type)) {
        FLobFields.insert(upper);
        if (IsBinaryLobType(type)) FHasBinaryLob = true;
      }
    }
  } else {
    for (const auto& [name, format] : FTableStruct->DateFormats()) FDateFields.insert(UpperCase(name));
    // The override replaces the structure's own numeric list and is not merged with it. An empty
    // override means none was set.
    const TStringList& numeric = FNumericOverride.empty() ? FTableStruct->NumericFields() : FNumericOverride;
    for (const std::string& name : numeric) FNumericFields.insert(UpperCase(name));
  }
  // The first match wins: in a table without types, a field that has a date format and is also
  // listed as numeric is treated as a date.
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    const std::string upper = UpperCase(FFieldNames[i]);
    if (FDateFields.count(upper))
      FFieldClasses[i] = TFieldClass::Date;
    else if (FFieldTypes[i] == TFieldType::ftBoolean)
      FFieldClasses[i] = TFieldClass::Boolean;
    else if (FNumericFields.count(upper))
      FFieldClasses[i] = TFieldClass::Numeric;
    else if (FLobFields.count(upper))
      FFieldClasses[i] = TFieldClass::Lob;
  }
}

bool TSqlCreator::IsDateField(const std::string& name) const {
  return FDateFields.count(UpperCase(name)) > 0;
}
bool TSqlCreator::IsNumericField(const std::string& name) const {
  return FNumericFields.count(UpperCase(name)) > 0;
}
bool TSqlCreator::IsLobField(const std::string& name) const {
  return FLobFields.count(UpperCase(name)) > 0;
}

// Answers even before ClassifyFields has filled the list, by asking the structure directly. An
// index out of range gives ftUnknown and does not raise.
TFieldType TSqlCreator::FieldType(int i) const {
  if (i >= 0 && static_cast<size_t>(i) < FFieldTypes.size()) return FFieldTypes[static_cast<size_t>(i)];
  if (!FTableStruct || i < 0 || static_cast<size_t>(i) >= FTableStruct->MappedFields().size())
    return TFieldType::ftUnknown;
  return FTableStruct->FieldType(FTableStruct->MappedFields()[static_cast<size_t>(i)])
      .value_or(TFieldType::ftUnknown);
}

// The comparison is exact, so letter case and blanks count, unlike in ColumnTypeOf.
bool TSqlCreator::HasDBColumnType(const std::string& typeText) const {
  if (!FTableStruct) return false;
  for (const auto& [column, type] : FTableStruct->ColumnTypes())
    if (type == typeText) return true;
  return false;
}

// Pairs names and types by position and ignores the surplus of the longer list. The result takes
// effect at the next ClassifyFields, and just for a table without field types.
void TSqlCreator::SetNumericOverrideFromFieldTypes(const TStringList& names,
                                                   const std::vector<TFieldType>& types) {
  FNumericOverride.clear();
  for (size_t i = 0; i < names.size() && i < types.size(); ++i)
    if (IsNumericType(types[i])) FNumericOverride.push_back(names[i]);
}

void TSqlCreator::SetNumericOverrideFromFieldTypes(const TTableStruct& source) {
  FNumericOverride.clear();
  // A source without a mapping offers its full field list instead.
  const TStringList& names = source.MappedFields().empty() ? source.FieldNames() : source.MappedFields();
  for (const std::string& name : names)
    if (std::optional<TFieldType> type = source.FieldType(name); type && IsNumericType(*type))
      FNumericOverride.push_back(name);
}

// --- value templates ------------------------------------------------------------------

void TSqlCreator::MakeValueTemplates() {
  // Each template is an SQL fragment holding ":" and the parameter name where the value belongs.
  // SplitStatement later looks for exactly that marker, so a template has to keep this spelling.
  FValueTemplates.clear();
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    const std::string& field = FFieldNames[i];
    const std::string& p = FParamNames[i];
    const std::string columnType = FTableStruct->ColumnTypes().Value(field);
    std::string tpl;
    if (FFieldClasses[i] == TFieldClass::Lob) {
      tpl = FHelper->LobTemplate(p, columnType);
    } else if (FFieldClasses[i] == TFieldClass::Date && FHelper->HasStringToDateFunction()) {
      // Without known types a date field is handled as date-time, which keeps the time of day.
      const TFieldType type = FTableStruct->HasFieldTypes() ? FFieldTypes[i] : TFieldType::ftDateTime;
      const std::string format = FTableStruct->DateFormats().Value(field);
      TDateFormatParser* parser = FTableStruct->DateParser();
      const std::string expression = parser ? parser->GetDBExpression(format, type) : std::string();
      const std::string trimmed = Trim(expression);
      // No usable mask: the value is passed bare and the session's date format applies, unless
      // FExplicitDateMasks asks for a mask written into the statement.
      if (trimmed.empty() || SameText(trimmed, "auto detect")) {
        tpl = FExplicitDateMasks ? NeutralDateTemplate(":" + p, type) : ":" + p;
      } else if (size_t pos = expression.find("ParamName"); pos != std::string::npos) {
        // The expression is a complete SQL fragment with a placeholder: "trunc(ParamName)" becomes
        // "trunc(:P1)" for the first field. The 9 is the length of "ParamName".
        tpl = expression;
        tpl.replace(pos, 9, ":" + p);
      } else {
        // What remains is a plain mask, so the conversion call is built around it: 'YYYY-MM-DD'
        // gives to_date(:P1,'YYYY-MM-DD') for the first field when the helper names to_date.
        const std::string function = FHelper->GetStringToDateFunction(type);
        tpl =
            function + "(:" + p + ",'" + expression + "'" + DateLanguageArgument(function, expression) + ")";
      }
    } else {
      // Despite its name this call also covers text and boolean fields, and dates when the helper
      // has no conversion function.
      tpl = FHelper->NumberTemplate(p, columnType);
    }
    FValueTemplates.push_back(tpl);
  }
}

// Fixed year-first masks free the statement from the session's format settings, but the value must
// arrive in that form, such as 2024-03-05 14:30:00. Types other than the two timestamps use
// TO_DATE, which has no fractional seconds.
std::string TSqlCreator::NeutralDateTemplate(const std::string& marker, TFieldType type) {
  if (type == TFieldType::ftTimeStampOffset)
    return "TO_TIMESTAMP_TZ(" + marker + ",'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM')";
  if (type == TFieldType::ftTimeStamp) return "TO_TIMESTAMP(" + marker + ",'YYYY-MM-DD HH24:MI:SS.FF6')";
  return "TO_DATE(" + marker + ",'YYYY-MM-DD HH24:MI:SS')";
}

// A mask with month or day names (MON, MONTH, DY, DAY outside quoted text) reads them in the
// session's date language; a script may run in a session set otherwise, so TO_DATE and
// TO_TIMESTAMP name the language themselves.
std::string TSqlCreator::DateLanguageArgument(const std::string& function, const std::string& mask) {
  if (!SameText(function, "to_date") && !SameText(function, "to_timestamp")) return "";
  // Quoted text is literal in a mask and is left out of the search: DD-MON-YYYY needs the language
  // argument, while YYYY"MON"MM does not.
  std::string bare;
  bool quoted = false;
  for (char c : mask) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted)
      bare += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (bare.find("MON") == std::string::npos && bare.find("DY") == std::string::npos &&
      bare.find("DAY") == std::string::npos)
    return "";
  // The language ends up inside a quoted literal, so characters other than letters, blanks, "-"
  // and "_" are replaced; a quote would end the literal early. An empty setting falls back to
  // AMERICAN.
  std::string language = UpperCase(Trim(TDatabaseSettings::Instance().SessionDateLanguage()));
  for (char& c : language)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_') c = '_';
  return ",'NLS_DATE_LANGUAGE=" + (language.empty() ? std::string("AMERICAN") : language) + "'";
}

// --- statement texts ------------------------------------------------------------------

std::string TSqlCreator::SlotMarker(int i) const {
  // The closing byte bounds the number, so slot 1 cannot be taken for the start of slot 12.
  return std::string(1, SlotOpen) + IntToStr(i) + SlotClose;
}

// Has one entry per value template in the same order, so it can stand in for FValueTemplates in
// the statement builders.
TStringList TSqlCreator::SlotTemplates() const {
  TStringList slots;
  for (size_t i = 0; i < FValueTemplates.size(); ++i) slots.push_back(SlotMarker(static_cast<int>(i)));
  return slots;
}

// Trimmed and upper-cased, so that callers can compare with upper-case constants. An index out of
// range gives an empty text, which matches none of them.
std::string TSqlCreator::ColumnTypeOf(int i) const {
  if (!FTableStruct || i < 0 || static_cast<size_t>(i) >= FFieldNames.size()) return "";
  return UpperCase(Trim(FTableStruct->ColumnTypes().Value(FFieldNames[static_cast<size_t>(i)])));
}

bool TSqlCreator::IsFixedCharField(int i) const {
  const std::string type = ColumnTypeOf(i);
  // rfind with position 0 matches at the start of the text alone, so VARCHAR2(10) is not taken for
  // CHAR.
  return type == "CHAR" || type == "NCHAR" || type.rfind("CHAR(", 0) == 0 || type.rfind("NCHAR(", 0) == 0;
}

bool TSqlCreator::IsNationalField(int i) const {
  const std::string type = ColumnTypeOf(i);
  return type.rfind("NCHAR", 0) == 0 || type.rfind("NVARCHAR2", 0) == 0 || type == "NCLOB";
}

bool TSqlCreator::IsLobColumnField(int i) const {
  const std::string type = ColumnTypeOf(i);
  return type == "CLOB" || type == "NCLOB" || type == "BLOB";
}

// Returns field indexes with LOB and LONG columns last, because Oracle refuses long bind data that
// follows a LONG or LOB column. Order within both groups is kept: ID, DOC (CLOB), NAME gives 0, 2,
// 1.
std::vector<size_t> TSqlCreator::BindOrder() const {
  std::vector<size_t> order, last;
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    const std::string type = ColumnTypeOf(static_cast<int>(i));
    // The column type is checked as well as the class, since a table without field types has no
    // Lob class.
    const bool lob = (i < FFieldClasses.size() && FFieldClasses[i] == TFieldClass::Lob) || type == "CLOB" ||
                     type == "NCLOB" || type == "BLOB" || type == "LONG" || type == "LONG RAW";
    (lob ? last : order).push_back(i);
  }
  order.insert(order.end(), last.begin(), last.end());
  return order;
}

// Names and values are collected in the same loop, so they stay paired whatever the bind order.
// The templates are indexed by field number and need an entry for each mapped field.
std::string TSqlCreator::InsertText(const TStringList& templates) const {
  TStringList quoted, values;
  for (size_t i : BindOrder()) {
    quoted.push_back(FHelper->QuoteName(FFieldNames[i]));
    values.push_back(templates[i]);
  }
  return "insert into " + FHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->Table()) + " (" +
         JoinStrings(quoted, ",") + ") " + CRLF + "  values (" + JoinStrings(values, ",") + ") ";
}

// The key must be among the mapped fields because its value fills the where clause. Names are
// compared without regard to case, and an empty or unmapped key raises.
int TSqlCreator::UpdateKeyIndex() const {
  const std::string key = Trim(FTableStruct->UpdateKey());
  if (key.empty())
    throw Exception("The update key is empty: Update and Upsert need the key field that matches the rows.");
  const std::string upperKey = UpperCase(key);
  for (size_t i = 0; i < FFieldNames.size(); ++i)
    if (UpperCase(FFieldNames[i]) == upperKey) return static_cast<int>(i);
  throw Exception("The update key \"" + key + "\" is not one of the mapped fields.");
}

std::string TSqlCreator::UpdateText(const TStringList& templates) const {
  const int key = UpdateKeyIndex();
  TStringList sets;
  // The key column is left out of the set list and used in the where clause. Parameter names stay
  // tied to the field position: with ID as key and NAME second, :P2 is set where ID equals :P1.
  for (size_t i : BindOrder())
    if (static_cast<int>(i) != key) sets.push_back(FHelper->QuoteName(FFieldNames[i]) + "=" + templates[i]);
  return "update " + FHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->Table()) + " set " +
         JoinStrings(sets, ",") + CRLF + "where " +
         FHelper->QuoteName(FFieldNames[static_cast<size_t>(key)]) + "=" +
         templates[static_cast<size_t>(key)] + " ";
}

// Names and templates are reordered together, and the key is passed by name, so its place in the
// list does not matter. The names go unquoted; the helper builds the dialect's statement.
std::string TSqlCreator::UpsertText(const TStringList& templates) const {
  const int key = UpdateKeyIndex();
  TStringList names, ordered;
  for (size_t i : BindOrder()) {
    names.push_back(FFieldNames[i]);
    ordered.push_back(templates[i]);
  }
  return FHelper->UpsertText(FTableStruct->Schema(), FTableStruct->Table(),
                             FFieldNames[static_cast<size_t>(key)], names, ordered);
}

// Without prepareFirst the templates of the last Prepare are used, so the structure must not have
// changed since.
std::string TSqlCreator::GetInsertSqlText(bool prepareFirst) {
  if (prepareFirst) Prepare();
  return InsertText(FValueTemplates);
}

// Does not prepare by itself: the templates must be current, as they are when GetSqlTextByLoadType
// calls it.
std::string TSqlCreator::GetUpdateSqlText() {
  return UpdateText(FValueTemplates);
}

std::string TSqlCreator::GetUpsertSqlText() {
  return UpsertText(FValueTemplates);
}

// An empty or unknown load type means insert. StatementTemplateByLoadType makes the same choice,
// and the two must stay in step.
std::string TSqlCreator::GetSqlTextByLoadType() {
  Prepare();
  const std::string loadType = LowerCase(FTableStruct->LoadType());
  if (loadType == "update") return GetUpdateSqlText();
  if (loadType == "upsert") return GetUpsertSqlText();
  return GetInsertSqlText();
}

// Needs a table structure but no Prepare, since it uses the table's name alone.
std::string TSqlCreator::GetTruncateSqlText() const {
  return "truncate table " + FHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->Table());
}

// Has no where clause, so it empties the table. In Oracle a delete can be rolled back, while a
// truncate commits at once.
std::string TSqlCreator::GetDeleteSqlText() const {
  return "delete from " + FHelper->QualifiedName(FTableStruct->Schema(), FTableStruct->Table());
}

TSqlStatementTemplate TSqlCreator::SplitStatement(const std::string& text) const {
  TSqlStatementTemplate result;
  // Value templates split at their own markers (whole parameter names only).
  for (size_t i = 0; i < FValueTemplates.size(); ++i) {
    TSqlStatementTemplate::TValueTemplate vt;
    vt.Whole = FValueTemplates[i];
    const std::string marker = ":" + FParamNames[i];
    std::string part;
    size_t pos = 0;
    while (pos < vt.Whole.size()) {
      size_t hit = vt.Whole.find(marker, pos);
      // A hit followed by another name character belongs to a longer name: ":P1" inside ":P10" is
      // passed over and the search goes on.
      while (hit != std::string::npos && hit + marker.size() < vt.Whole.size() &&
             IsNameChar(vt.Whole[hit + marker.size()]))
        hit = vt.Whole.find(marker, hit + 1);
      if (hit == std::string::npos) {
        part += vt.Whole.substr(pos);
        break;
      }
      part += vt.Whole.substr(pos, hit - pos);
      vt.Parts.push_back(part);
      part.clear();
      pos = hit + marker.size();
    }
    // The last part is stored even when empty, so there is one part more than there are
    // parameters. AppendSlot relies on this: the template ":P1" gives two empty parts with the
    // literal between them.
    vt.Parts.push_back(part);
    result.FValueTemplates.push_back(std::move(vt));
  }
  // The statement split at the slot markers.
  std::string constant;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find(SlotOpen, pos);
    if (open == std::string::npos) {
      constant += text.substr(pos);
      break;
    }
    const size_t close = text.find(SlotClose, open);
    std::optional<int64_t> field =
        close == std::string::npos ? std::nullopt : TryStrToInt64(text.substr(open + 1, close - open - 1));
    // The builders put these bytes into the text just as slot markers, so one that does not
    // enclose a valid field index must come from a name. Raising here stops a row from being built
    // with the wrong field.
    if (!field || *field < 0 || static_cast<size_t>(*field) >= FValueTemplates.size())
      throw Exception("A table or field name holds a control character");
    constant += text.substr(pos, open - pos);
    // Adjacent slots or a slot at the start would leave an empty constant, which is not stored.
    if (!constant.empty()) result.FPieces.push_back({constant, -1});
    constant.clear();
    result.FPieces.push_back({"", static_cast<int>(*field)});
    pos = close + 1;
  }
  if (!constant.empty()) result.FPieces.push_back({constant, -1});
  return result;
}

// Works on the templates of the last Prepare, unlike StatementTemplateByLoadType, which prepares
// first.
TSqlStatementTemplate TSqlCreator::InsertStatementTemplate() {
  return SplitStatement(InsertText(SlotTemplates()));
}

TSqlStatementTemplate TSqlCreator::StatementTemplateByLoadType() {
  Prepare();
  const std::string loadType = LowerCase(FTableStruct->LoadType());
  if (loadType == "update") return SplitStatement(UpdateText(SlotTemplates()));
  if (loadType == "upsert") return SplitStatement(UpsertText(SlotTemplates()));
  return SplitStatement(InsertText(SlotTemplates()));
}

// --- values ---------------------------------------------------------------------------

bool TSqlCreator::IsNullDateToken(const std::string& t) {
  return IsNullDateText(t);
}

bool TSqlCreator::IsNullDateText(std::string_view text) {
  // Trims blanks and control characters by index and lower-cases into a stack buffer, so the check
  // makes no string copy.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  // The longest token has 21 characters: anything longer is a date.
  char lower[24];
  // Up to 23 characters pass and fit the buffer. No terminator is needed because the view below
  // carries the length.
  if (e - b >= sizeof lower) return false;
  for (size_t k = b; k < e; ++k)
    lower[k - b] = (text[k] >= 'A' && text[k] <= 'Z') ? char(text[k] - 'A' + 'a') : text[k];
  // Blank text counts as null, and so do the days 1899-12-31 and 1900-01-01 when given without a
  // time or at midnight. The whole text must match: 1900-01-01 00:00:01 stays a date.
  static const std::string_view Tokens[] = {"",
                                            "-",
                                            "--",
                                            "null",
                                            "n/a",
                                            "1899-12-31",
                                            "1899-12-31 00:00:00",
                                            "1900-01-01",
                                            "1900-01-01 00:00:00",
                                            "0000-00-00 00:00:00.0",
                                            "00-00-0000",
                                            "0/0/0 0:0:0.0"};
  const std::string_view t(lower, e - b);
  for (std::string_view token : Tokens)
    if (token == t) return true;
  return false;
}

std::string TSqlCreator::QuotedLiteral(const std::string& text) {
  return "'" + ReplaceAll(text, "'", "''") + "'";
}

// Without a parser the value passes unchanged, so it must already suit the template's mask.
std::string TSqlCreator::GetDateText(const std::string& fieldName, const std::string& value) {
  TDateFormatParser* parser = FTableStruct ? FTableStruct->DateParser() : nullptr;
  if (!parser) return value;
  return parser->Normalise(value, FTableStruct->DateFormats().Value(fieldName));
}

TFieldLiteral TSqlCreator::GetFieldLiteral(int i, const std::string& value) {
  // Relies on the lists made by Prepare; an index beyond them raises through at().
  const size_t f = static_cast<size_t>(i);
  const std::string& field = FFieldNames.at(f);
  const TFieldClass fieldClass = FFieldClasses.at(f);
  if (fieldClass == TFieldClass::Boolean) {
    // The unchanged value: the null-if text does not apply to booleans.
    if (value.empty()) return {};
    const std::string number = FNumbers.ParseNumber(i, value, "SQL");
    std::optional<int64_t> n = TryStrToInt64(number);
    if (!n) {
      // A decimal text is accepted when its value is whole: "1.0" gives 1, while "1.5" raises.
      std::optional<double> d = TryStrToFloatDot(number);
      if (!d || *d != static_cast<double>(static_cast<int64_t>(*d)))
        throw Exception("'" + value + "' is not a valid integer value");
      n = static_cast<int64_t>(*d);
    }
    return {IntToStr(*n), false};
  }
  std::string v = value;
  // A null-if match ignores case and is turned into the text "null", which the branches below
  // recognise. An empty null-if text is skipped, so it does not turn empty values into null.
  if (std::optional<std::string> nullIf = FTableStruct->NullIfs().Find(field);
      nullIf && !nullIf->empty() && UpperCase(value) == UpperCase(*nullIf))
    v = "null";
  switch (fieldClass) {
    case TFieldClass::Date: {
      v = BlankLineBreaks(v);
      const std::string t = LowerCase(Trim(v));
      // The null replaces the whole template, conversion call included.
      if (IsNullDateToken(t)) return {"null", true};
      const std::string keyword = LowerCase(FHelper->CurrentDateKeyword());
      // The keyword is already a date, so it too replaces the whole template; inside to_date
      // Oracle would first convert it to text by the session's format.
      if (!keyword.empty() && t == keyword) return {t, true};
      return {QuotedLiteral(GetDateText(field, v)), false};
    }
    case TFieldClass::Numeric: {
      v = BlankLineBreaks(v);
      const std::string t = LowerCase(Trim(v));
      if (t.empty() || t == "-" || t == "--" || t == "null" || t == "n/a" || t == "na" || t == "nan")
        return {};
      // When there are parentheses, the number is taken from inside the first pair: "abc (15) def"
      // gives "15". Without a closing one, the rest of the text is used.
      if (size_t open = t.find('('); open != std::string::npos) {
        const size_t close = t.find(')', open + 1);
        v = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      }
      std::string number = FNumbers.ParseNumber(i, v, "SQL");
      // Only a checked number goes unquoted into the text.
      if (!IsNumericLiteral(number)) throw Exception("'" + value + "' is not a valid number");
      return {number, false};
    }
    case TFieldClass::Lob:
      // The test is case-sensitive and is not trimmed: "null" from the source or from a null-if
      // match becomes a null, while "NULL" is stored as text. Other text fields below follow the
      // same rule.
      if (v == "null") return {};
      if (IsCharacterLobType(FFieldTypes.at(f))) return {ClobLiteral(v), false};
      return {QuotedLiteral(v), false};
    default:
      if (v == "null") return {};
      return {QuotedLiteral(v), false};
  }
}

bool TSqlCreator::IsCharacterLobType(TFieldType type) {
  using enum TFieldType;
  return type == ftOraClob || type == ftMemo || type == ftFmtMemo || type == ftWideMemo;
}

std::string TSqlCreator::ClobLiteral(const std::string& text) {
  const std::string whole = QuotedLiteral(text);
  // Subtracting 2 removes the outer quotes; inner quotes count double, since the limit applies to
  // the escaped text.
  if (whole.size() - 2 <= MaxLiteralBytes) return whole;
  // Pieces of whole UTF-8 sequences whose quoted form stays within the limit.
  std::string out, piece;
  size_t pieceBytes = 0;
  // Each piece is wrapped in TO_CLOB so that the concatenation is a CLOB and not a string with the
  // string length limit.
  auto closePiece = [&] {
    if (!out.empty()) out += " || ";
    out += "TO_CLOB('" + piece + "')";
    piece.clear();
    pieceBytes = 0;
  };
  for (size_t k = 0; k < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[k]);
    // The sequence length is read from the lead byte, so a cut between pieces does not fall inside
    // a valid character. A stray continuation byte counts as one byte.
    size_t len = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 1;
    if (k + len > text.size()) len = text.size() - k;
    for (size_t m = 1; m < len; ++m)  // a broken sequence goes byte by byte
      if ((static_cast<unsigned char>(text[k + m]) & 0xC0) != 0x80) len = 1;
    const size_t quotedLen = lead == '\'' ? 2 : len;
    // The piece is closed before it would pass the limit, and a doubled quote is added as one
    // unit. With a limit of 4, ab'cd would give TO_CLOB('ab''') || TO_CLOB('cd').
    if (pieceBytes + quotedLen > MaxLiteralBytes) closePiece();
    if (lead == '\'')
      piece += "''";
    else
      piece.append(text, k, len);
    pieceBytes += quotedLen;
    k += len;
  }
  // The loop closes a piece just before adding more, so the last piece is still open here and
  // holds at least one character.
  closePiece();
  return out;
}

}  // namespace qm
