/*
 * Builds the Oracle forms of identifiers, upserts and date conversions. Names pass through
 * QuoteName before they enter the column lists of the MERGE, while value templates are inserted as
 * given, so the caller must supply them as valid SQL expressions.
 */
#include "db/UOracleDBHelper.h"

namespace qm {

namespace {
// "..." with every inner double quote doubled: already a quoted identifier.
bool IsQuotedIdentifier(const std::string& name) {
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return false;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] != '"') continue;
    // A quote inside must be followed by a second one that is not the closing quote, hence the
    // bound i + 2. "a""b" passes, but "a"b" does not.
    if (i + 2 < name.size() && name[i + 1] == '"') {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}
}  // namespace

// Quoting twice is harmless: a"b becomes "a""b", which a second call returns unchanged. Oracle
// compares quoted names with regard to case, so the name must have the spelling stored in the
// catalog.
std::string TOracleDBHelper::QuoteName(const std::string& name) const {
  if (IsQuotedIdentifier(name)) return name;
  return "\"" + ReplaceAll(name, "\"", "\"\"") + "\"";
}

std::string TOracleDBHelper::UpsertText(const std::string& schema, const std::string& table,
                                        const std::string& keyField, const TStringList& fieldNames,
                                        const TStringList& valueTemplates) const {
  if (valueTemplates.size() < fieldNames.size())
    throw Exception("UpsertText: " + IntToStr(static_cast<int64_t>(fieldNames.size())) + " fields but " +
                    IntToStr(static_cast<int64_t>(valueTemplates.size())) + " value templates");
  // The key is the mapped field it names, found without regard to case.
  size_t key = fieldNames.size();
  for (size_t i = 0; i < fieldNames.size(); ++i)
    if (SameText(fieldNames[i], Trim(keyField))) {
      key = i;
      break;
    }
  // An empty field list ends here too, since no key can be found in it.
  if (key == fieldNames.size())
    throw Exception("The update key \"" + keyField +
                    "\" is not one of the mapped fields: the upsert cannot be built");

  TStringList columns, values, sets;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    columns.push_back(QuoteName(fieldNames[i]));
    values.push_back(valueTemplates[i]);
    // Oracle does not allow a column used in the ON condition to be updated, so the key is left
    // out of SET but stays in the INSERT. Each other template appears twice in the statement, once
    // in SET and once in VALUES.
    if (i != key) sets.push_back(QuoteName(fieldNames[i]) + "=" + valueTemplates[i]);
  }
  std::string text = "MERGE INTO " + QualifiedName(schema, table) + " USING dual ON (" +
                     QuoteName(fieldNames[key]) + "=" + valueTemplates[key] + ")" + CRLF;
  // With the key as the only field there is nothing to update: MERGE then only inserts.
  if (!sets.empty()) text += "WHEN MATCHED THEN UPDATE SET " + JoinStrings(sets, ",") + CRLF;
  text += "WHEN NOT MATCHED THEN INSERT (" + JoinStrings(columns, ",") + ")" + CRLF;
  text += "VALUES (" + JoinStrings(values, ",") + ")";
  return text;
}

// Oracle's DATE also holds the time of day, so to_date serves times too; fractions of a second
// need to_timestamp.
std::string TOracleDBHelper::GetStringToDateFunction(TFieldType fieldType) const {
  switch (fieldType) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return "to_date";
    case TFieldType::ftTimeStamp:
      return "to_timestamp";
    case TFieldType::ftTimeStampOffset:
      return "to_timestamp_tz";
    default:
      return "";
  }
}

bool TOracleDBHelper::CanCountQuery(const std::string& text) const {
  std::string lower = LowerCase(text);
  // Both searches are needed, because " unpivot" does not contain " pivot" with its leading blank.
  return lower.find(" pivot") == std::string::npos && lower.find(" unpivot") == std::string::npos;
}

}  // namespace qm
