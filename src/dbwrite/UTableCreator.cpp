#include "dbwrite/UTableCreator.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "common/ULog.h"
#include "common/USettings.h"
#include "db/UDBHelper.h"
#include "db/UUniSqlExecutor.h"

namespace qm {

namespace {

const char* const RemovedQuoteChars[] = {"\"", "[", "]"};
const char* const RemovedChars[] = {"(", ")", "'", "#", "$"};
const char* const UnderscoreChars[] = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
// Each of these is a three-byte UTF-8 sequence, so it has to be replaced as a string and not byte
// by byte.
const char* const FullWidthUnderscoreChars[] = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // full-width ( and )

// Flags are kept as text: "-1", "1" and "true" count as set, anything else, an empty text
// included, as not set. RecomputeNotNull writes "-1" for this reason.
bool IsFlagSet(const std::string& v) {
  std::string t = Trim(v);
  return t == "-1" || t == "1" || SameText(t, "true");
}

// "name=value" lines of an ordered list split into pairs.
std::vector<std::pair<std::string, std::string>> Pairs(const TNameValueStrings& list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : list.Text()) {
    // Only the first "=" separates, so "IX=A=B" gives the name "IX" and the value "A=B".
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      out.emplace_back(line, "");
    else
      out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

bool ContainsText(const TStringList& list, const std::string& name) {
  for (const auto& n : list)
    if (SameText(n, name)) return true;
  return false;
}

// The first bytes of a UTF-8 text, at most limit of them, never cutting a sequence.
std::string Utf8Prefix(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Letters of the scripts workbook headers are written in: Latin (with its
// extensions), Greek, Cyrillic, Armenian, Hebrew, Arabic, the Indic scripts,
// Thai, Georgian, Hangul, kana and the CJK ideographs. Signs, punctuation and
// symbols of those blocks are not letters.
bool IsNameLetter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  struct TRange {
    char32_t First, Last;
  };
  static constexpr TRange Letters[] = {
      {0xAA, 0xAA},     {0xB5, 0xB5},     {0xBA, 0xBA},     {0xC0, 0xD6},     {0xD8, 0xF6},
      {0xF8, 0x2AF},    {0x370, 0x373},   {0x376, 0x377},   {0x37B, 0x37D},   {0x386, 0x386},
      {0x388, 0x3FF},   {0x400, 0x481},   {0x48A, 0x52F},   {0x531, 0x556},   {0x561, 0x587},
      {0x5D0, 0x5EA},   {0x620, 0x64A},   {0x671, 0x6D3},   {0x904, 0x939},   {0x985, 0x9B9},
      {0xE01, 0xE30},   {0x10A0, 0x10FF}, {0x1100, 0x11FF}, {0x1E00, 0x1FBC}, {0x3041, 0x3096},
      {0x30A1, 0x30FA}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
  };
  for (const TRange& r : Letters)
    if (c >= r.First && c <= r.Last) return true;
  return false;
}

// The capital of a letter where it has one in Latin-1, Latin Extended-A,
// Latin Extended Additional, Greek or Cyrillic; the letter itself otherwise
// (the sharp s keeps its one form, as the database's UPPER does).
char32_t UpperLetter(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  // Latin Extended-A pairs capital/small as even/odd, apart from the runs that pair odd/even.
  const bool oddPaired = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F)
    return oddPaired ? (c % 2 == 0 ? c - 1 : c) : (c % 2 == 1 ? c - 1 : c);
  if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && c % 2 == 1) return c - 1;
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// Words the database keeps for its own syntax: a field of that name would
// have to be quoted in every statement a user writes.
const char* const ReservedWords[] = {
    "ACCESS",     "ADD",      "ALL",        "ALTER",    "AND",        "ANY",        "AS",        "ASC",
    "AUDIT",      "BETWEEN",  "BY",         "CHAR",     "CHECK",      "CLUSTER",    "COLUMN",    "COMMENT",
    "COMPRESS",   "CONNECT",  "CREATE",     "CURRENT",  "DATE",       "DECIMAL",    "DEFAULT",   "DELETE",
    "DESC",       "DISTINCT", "DROP",       "ELSE",     "EXCLUSIVE",  "EXISTS",     "FILE",      "FLOAT",
    "FOR",        "FROM",     "GRANT",      "GROUP",    "HAVING",     "IDENTIFIED", "IMMEDIATE", "IN",
    "INCREMENT",  "INDEX",    "INITIAL",    "INSERT",   "INTEGER",    "INTERSECT",  "INTO",      "IS",
    "LEVEL",      "LIKE",     "LOCK",       "LONG",     "MAXEXTENTS", "MINUS",      "MLSLABEL",  "MODE",
    "MODIFY",     "NOAUDIT",  "NOCOMPRESS", "NOT",      "NOWAIT",     "NULL",       "NUMBER",    "OF",
    "OFFLINE",    "ON",       "ONLINE",     "OPTION",   "OR",         "ORDER",      "PCTFREE",   "PRIOR",
    "PUBLIC",     "RAW",      "RENAME",     "RESOURCE", "REVOKE",     "ROW",        "ROWID",     "ROWNUM",
    "ROWS",       "SELECT",   "SESSION",    "SET",      "SHARE",      "SIZE",       "SMALLINT",  "START",
    "SUCCESSFUL", "SYNONYM",  "SYSDATE",    "TABLE",    "THEN",       "TO",         "TRIGGER",   "UID",
    "UNION",      "UNIQUE",   "UPDATE",     "USER",     "VALIDATE",   "VALUES",     "VARCHAR",   "VARCHAR2",
    "VIEW",       "WHENEVER", "WHERE",      "WITH",
};

// The longest field name in bytes that the database takes unquoted.
constexpr size_t MaxFieldNameBytes = 128;

// The first code points of a name that fit in both limits.
std::string FitName(const std::string& name, size_t maxCodePoints, size_t maxBytes) {
  std::string out;
  size_t pos = 0, count = 0;
  while (pos < name.size() && count < maxCodePoints) {
    const size_t start = pos;
    NextCodePoint(name, pos);
    if (pos > maxBytes) break;
    out.append(name, start, pos - start);
    ++count;
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------ names

std::string SchemaObjectName(const std::string& base, TStringList& used) {
  std::string name;
  for (unsigned char c : base) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == ' ') continue;
    name.push_back(static_cast<char>(c < 0x80 ? std::toupper(c) : c));
  }
  if (!IsValidUtf8(name)) name = Cp1252ToUtf8(name);
  if (name.empty()) name = "IX";
  std::string unique = Utf8Prefix(name, MaxObjectNameBytes);
  for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    unique = Utf8Prefix(name, MaxObjectNameBytes - suffix.size()) + suffix;
  }
  used.push_back(unique);
  return "\"" + unique + "\"";
}

std::string SimplifyDottedPath(const std::string& name) {
  TStringList parts = SplitString(name, '.');
  std::string result = name;
  // Neighbours are compared in the original parts while the edits go to result, so positions are
  // searched again in result for each edit.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& p = parts[i];
    const std::string& q = parts[i + 1];
    if (p == q + "s") {
      // A plural followed by its singular: "Orders.Order" keeps "Order".
      size_t at = result.find(p + ".");
      // Erasing from the start also drops the parts before the plural: "Root.Orders.Order" becomes
      // "Order".
      if (at != std::string::npos) result.erase(0, at + p.size() + 1);
    } else if (size_t dash = p.find('-'); dash != std::string::npos) {
      // "Item-Code.CodeValue": the part after the dash repeats in the next part.
      std::string after = p.substr(dash + 1);
      if (q.compare(0, after.size(), after) == 0) {
        size_t at = result.find(p);
        if (at != std::string::npos) result.replace(at, p.size(), p.substr(0, dash));
      }
    }
  }
  return result;
}

// Scans once, tracking whether a parenthesis is open. "number(10,2)" passes; "number(10" fails
// because the parenthesis is still open at the end, "int, x int" fails at the comma outside
// parentheses, and a text of blanks fails because no letter, digit or "_" was seen.
bool IsPlainColumnType(const std::string& type) {
  bool inParens = false;
  bool any = false;
  for (unsigned char c : type) {
    if (std::isalnum(c) || c == '_' || c == ' ') {
      any = any || c != ' ';
      continue;
    }
    if (c == '(' && !inParens)
      inParens = true;
    else if (c == ')' && inParens)
      inParens = false;
    else if (c == ',' && inParens)
      continue;
    else
      return false;
  }
  return any && !inParens;
}

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

// The order matters: dotted paths are simplified while the dots still exist, since the next step
// turns them into "_". For example "Unit Price (USD)" loses its parentheses and becomes
// "Unit_Price_USD", and the field name "Orders.Order" becomes "Order".
std::string TTableCreator::CleanCommon(std::string name, bool dottedPaths, size_t maxLength) const {
  name = Trim(name);
  for (const char* c : RemovedQuoteChars) name = ReplaceAll(name, c, "");
  for (const char* c : RemovedChars) name = ReplaceAll(name, c, "");
  if (dottedPaths) name = SimplifyDottedPath(name);
  // Entry by entry in list order: "<br/>" never matches once "/" became "_".
  for (const char* c : UnderscoreChars) name = ReplaceAll(name, c, "_");
  for (const char* c : FullWidthUnderscoreChars) name = ReplaceAll(name, c, "_");
  // The limit counts code points, so the cut does not split a UTF-8 character. NormalizeName comes
  // last and sees the name already cut.
  if (CodePointCount(name) > maxLength) name = CodePointLeft(name, maxLength);
  return NormalizeName(name);
}

std::string TTableCreator::CleanTableName(const std::string& name) const {
  return CleanCommon(name, false, MaxTableNameLength());
}

std::string TTableCreator::CleanFieldName(const std::string& name) const {
  // Header texts first lose quotes and brackets and turn separators into "_";
  // what is left must be a name that can be typed unquoted: letters (upper
  // case), digits and "_", beginning with a letter, not a reserved word.
  const std::string cleaned = CleanCommon(name, true, std::string::npos);
  std::string out;
  for (size_t pos = 0; pos < cleaned.size();) {
    const char32_t c = NextCodePoint(cleaned, pos);
    if (IsNameLetter(c))
      AppendUtf8(out, UpperLetter(c));
    else if ((c >= '0' && c <= '9') || c == '_')
      out.push_back(static_cast<char>(c));
    else
      out.push_back('_');
  }
  if (out.empty()) out = "FIELD";
  size_t first = 0;
  if (!IsNameLetter(NextCodePoint(out, first))) out = "F_" + out;
  out = FitName(out, MaxFieldNameLength(), MaxFieldNameBytes);
  for (const char* word : ReservedWords)
    if (out == word) return FitName(out, MaxFieldNameLength() - 1, MaxFieldNameBytes - 1) + "_";
  return out;
}

TStringList TTableCreator::CleanFieldNames(const TStringList& names) const {
  TStringList cleaned;
  for (const std::string& name : names) cleaned.push_back(CleanFieldName(name));
  return UniqueFieldNames(cleaned);
}

std::string TTableCreator::CheckName(const std::string& what, const std::string& name,
                                     size_t maxLength) const {
  // Length is tested first, so a name that is too long and also holds a refused character gets the
  // length message only.
  if (CodePointCount(name) > maxLength)
    return what + " length can not > " + IntToStr(static_cast<int64_t>(maxLength)) + ".";
  std::string offending;
  for (const char* c : RemovedChars)
    if (name.find(c) != std::string::npos) offending += std::string(c) + " ";
  for (const char* c : UnderscoreChars)
    if (name.find(c) != std::string::npos) offending += std::string(c) + " ";
  if (offending.empty()) return "";
  return what + " can not contain char \" " + offending + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) const {
  return CheckName("Table Name", name, MaxTableNameLength());
}
std::string TTableCreator::CheckFieldName(const std::string& name) const {
  return CheckName("Field Name", name, MaxFieldNameLength());
}
std::string TTableCreator::CheckIndexName(const std::string& name) const {
  return CheckName("Index Name", name, MaxFieldNameLength());
}

// ------------------------------------------------------------ kind answers

std::unique_ptr<TDBHelper> TTableCreator::CreateHelper() const {
  return std::make_unique<TDBHelper>();
}

// The helper is made on first use and not in the constructor, where the virtual CreateHelper would
// not yet reach a derived class's override. FHelper is mutable so that const methods can trigger
// this.
const TDBHelper& TTableCreator::HelperRef() const {
  if (!FHelper) FHelper = CreateHelper();
  return *FHelper;
}

TDBHelper& TTableCreator::Helper() {
  HelperRef();
  return *FHelper;
}

std::string TTableCreator::QualifiedTableName(const std::string& schema, const std::string& table) {
  return Helper().QualifiedName(schema, table);
}

std::string TTableCreator::QuotedDefault(const std::string& defaultText) const {
  return "'" + HelperRef().EscapeText(defaultText) + "'";
}

// The default is written as quoted text whatever the column type, so 0 becomes DEFAULT '0'. The
// type is passed so that an override can decide by it.
std::string TTableCreator::DefaultClause(const std::string&, const std::string& defaultText) const {
  return " DEFAULT " + QuotedDefault(defaultText) + " ";
}

std::string TTableCreator::DefaultType() const {
  std::string setting = Trim(TDBImportSettings::Instance().DefaultFieldType);
  return setting.empty() ? BaseDefaultType() : setting;
}

const TStringList& TTableCreator::TypeList() {
  // An empty list means not filled yet, so for a kind that offers no types the fill runs again on
  // each call.
  if (FTypeList.empty()) FillTypeList(FTypeList);
  return FTypeList;
}

const TStringList& TTableCreator::LobTypes() {
  if (FLobTypes.empty()) FillLobTypes(FLobTypes);
  return FLobTypes;
}

TStringList TTableCreator::FieldTypeChoices() {
  return {LowerCase(DefaultType()), LowerCase(Helper().TextLobTypeName())};
}

// ------------------------------------------------------------ build

void TTableCreator::RecomputeNotNull(TTableInfo& info) const {
  // Flags set earlier in the definition are discarded here; what remains follows from the keys and
  // indexes alone.
  info.NotNulls.Clear();
  for (const auto& name : info.FieldNames)
    if (IsFlagSet(info.PrimaryKeys.Values(name))) info.NotNulls.SetValues(name, "-1");
  for (const auto& [index, columns] : Pairs(info.Indexes)) {
    TStringList cols = SplitString(columns, ',');
    // A unique index over several columns, such as "A,B", does not make its columns not null.
    if (cols.size() == 1 && SameText(Trim(info.Kinds.Values(index)), "UNIQUE"))
      info.NotNulls.SetValues(Trim(cols[0]), "-1");
  }
}

// Returns one name per input in the same order, which Build relies on when it pairs both lists by
// index. The first of several equal names stays as it is, apart from the length cut; later ones
// get "_2", "_3" and so on.
TStringList TTableCreator::UniqueFieldNames(const TStringList& names) const {
  const size_t max = MaxFieldNameLength();
  TStringList out;
  for (const auto& original : names) {
    std::string name = CodePointLeft(original, max);
    if (ContainsText(out, name)) {
      // Makes room for a two-character suffix. With a limit of 30, a repeated 30-character name is
      // cut to 28 and gets "_2"; if the count reaches "_10", the base below shrinks to 27 so the
      // total stays 30.
      if (CodePointCount(name) == max) name = CodePointLeft(name, max - 2);
      for (int n = 2;; ++n) {
        std::string suffix = "_" + IntToStr(n);
        // The suffix never pushes the name past the limit.
        std::string base =
            CodePointCount(name) + suffix.size() > max ? CodePointLeft(name, max - suffix.size()) : name;
        if (!ContainsText(out, base + suffix)) {
          name = base + suffix;
          break;
        }
      }
    }
    out.push_back(name);
  }
  return out;
}

void TTableCreator::Build(TTableInfo& info) {
  FObjectNames.clear();
  RecomputeNotNull(info);
  FUniqueFieldNames = UniqueFieldNames(info.FieldNames);
  const TDBHelper& helper = HelperRef();
  const std::string qualified = QualifiedTableName(info.Schema, info.TableName);

  std::string text = "create table " + qualified + " (" + CRLF;
  std::string keyList;
  bool typeHasPrimaryKey = false;
  for (size_t i = 0; i < info.FieldNames.size(); ++i) {
    const std::string& original = info.FieldNames[i];
    const std::string& unique = FUniqueFieldNames[i];
    // The definition is keyed by the names the dialog gave; a name cut or made unique
    // here still finds its own type, flags and default.
    auto value = [&](const TNameValueStrings& list) {
      return list.Contains(original) ? list.Values(original) : list.Values(unique);
    };
    FCurrentField = TFieldInfo{};
    FCurrentField.Name = unique;
    FCurrentField.FieldType = Trim(value(info.FieldTypes));
    FCurrentField.NotNull = IsFlagSet(value(info.NotNulls));
    FCurrentField.PrimaryKey = IsFlagSet(value(info.PrimaryKeys));
    FCurrentField.AutoInc = IsFlagSet(value(info.AutoIncs));
    FCurrentField.Default = Trim(value(info.Defaults));
    if (FCurrentField.FieldType.empty()) FCurrentField.FieldType = DefaultType();
    if (!IsPlainColumnType(FCurrentField.FieldType))
      throw Exception("Invalid column type for field " + unique + ": " + FCurrentField.FieldType);
    if (PosText("PRIMARY KEY", FCurrentField.FieldType) != std::string::npos) typeHasPrimaryKey = true;

    std::string line = helper.QuoteName(unique) + " " + ColumnTypeText(FCurrentField.FieldType);
    if (!FCurrentField.Default.empty()) line += DefaultClause(FCurrentField.FieldType, FCurrentField.Default);
    if (FCurrentField.NotNull) line += " not null ";
    if (FCurrentField.AutoInc) line += AutoIncSuffix();
    text += line + "," + CRLF;
    if (FCurrentField.PrimaryKey) keyList += helper.QuoteName(unique) + ",";
  }
  // A key declared inside a column type stands; otherwise the key columns get one constraint.
  if (!keyList.empty() && !typeHasPrimaryKey) {
    keyList.pop_back();
    text += "CONSTRAINT " + SchemaObjectName("pk_" + info.TableName, FObjectNames) + " PRIMARY KEY(" +
            keyList + ")";
  } else {
    text = Trim(text);
    if (!text.empty() && text.back() == ',') text.pop_back();
  }
  text += std::string(CRLF) + ")" + TableSuffix();
  FCreateText = text;
  BuildIndexTexts(info, qualified);
}

void TTableCreator::BuildIndexTexts(const TTableInfo& info, const std::string& qualified) {
  FIndexTexts.clear();
  const TDBHelper& helper = HelperRef();
  // The primary key's index has the constraint's name: index names stay apart from it.
  TStringList& used = FObjectNames;
  for (const auto& [index, columns] : Pairs(info.Indexes)) {
    TStringList cols = SplitString(columns, ',');
    bool hasKey = false;
    for (auto& c : cols) {
      c = Trim(c);
      if (IsFlagSet(info.PrimaryKeys.Values(c))) hasKey = true;
    }
    // The primary key already indexes its columns.
    if (hasKey || cols.empty()) continue;
    // Index names are the schema's: the table's name keeps them apart from other tables'.
    std::string base = index;
    if (!IndexNamesAreGlobal() && base != info.TableName) base += "_" + info.TableName;
    const std::string name = SchemaObjectName(base, used);
    TStringList quoted;
    for (const auto& c : cols) quoted.push_back(helper.QuoteName(c));
    std::string kind = SameText(Trim(info.Kinds.Values(index)), "UNIQUE") ? "unique " : "";
    FIndexTexts.push_back("create " + kind + "index " + name + " on " + qualified + " (" +
                          JoinStrings(quoted, ",") + ")");
  }
}

// The texts are built before the runner is checked, so CreateText can be read even when the
// missing connection raises. BeforeCreate comes after Build, so changes it makes to the definition
// do not reach the statements.
bool TTableCreator::Create(TTableInfo& info) {
  Build(info);
  if (!FScriptRunner)
    throw Exception("Cannot create the table: no database connection to run the statement on.");
  BeforeCreate(info);
  bool ok = FScriptRunner->Run(FCreateText);
  if (ok) {
    for (const auto& text : FIndexTexts)
      FScriptRunner->Run(text);  // a failure raises; later ones are not run
  }
  // Also runs when the create text reported failure by returning false, but not when a statement
  // raised.
  AfterCreate(info);
  return ok;
}

}  // namespace qm
