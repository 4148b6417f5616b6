/*
 * Gives the answers of a database kind without a dialect of its own: raising for what it can not
 * do, and joining schema and table through the kind's own quoting.
 */
#include "db/UDBHelper.h"

namespace qm {

std::string TDBHelper::UpsertText(const std::string&, const std::string&, const std::string&,
                                  const TStringList&, const TStringList&) const {
  throw Exception("Class: " + ClassName() + " does not support upsert");
}

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
  if (HasStringToDateFunction())
    throw Exception("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  return "";
}

std::string TDBHelper::QualifiedName(const std::string& schema, const std::string& table) const {
  std::string s = Trim(schema);
  std::string t = QuoteName(Trim(table));
  // A blank schema leaves out the dot too.
  return s.empty() ? t : QuoteName(s) + "." + t;
}

}  // namespace qm
