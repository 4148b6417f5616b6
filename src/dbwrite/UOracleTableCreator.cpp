/*
 * Supplies the Oracle side of table creation: the helper, the DEFAULT clause of a column and the
 * type lists. A default text reaches the statement unquoted only after IsNumberText has accepted
 * it.
 */
#include "dbwrite/UOracleTableCreator.h"

#include <cctype>

#include "db/UOracleDBHelper.h"

namespace qm {

namespace {
// A plain decimal number ("5", "-1.5", "2e3"): nothing else may stand unquoted in the statement.
bool IsNumberText(const std::string& text) {
  // The character test shuts out words such as "inf"; the parse then shuts out misplaced signs, as
  // in "1-2".
  const std::string t = Trim(text);
  if (t.empty()) return false;
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
          c == 'E'))
      return false;
  return TryStrToFloatDot(t).has_value();
}
}  // namespace

std::unique_ptr<TDBHelper> TOracleTableCreator::CreateHelper() const {
  return std::make_unique<TOracleDBHelper>();
}

std::string TOracleTableCreator::DefaultClause(const std::string& type,
                                               const std::string& defaultText) const {
  // For dates and timestamps the given default text is ignored. Only the exact type number(1)
  // turns true and false into 1 and 0; plain "number" with default 5 gets the quoted form.
  const std::string t = Trim(type);
  if (SameText(t, "date")) return " DEFAULT sysdate ";
  if (PosText("timestamp", t) != std::string::npos) return " DEFAULT CURRENT_TIMESTAMP ";
  if (SameText(t, "number(1)")) {
    const std::string d = LowerCase(defaultText);
    if (d == "false") return " DEFAULT 0 ";
    if (d == "true") return " DEFAULT 1 ";
    // A number goes in as it is; any other text only as a quoted literal.
    if (IsNumberText(defaultText)) return " DEFAULT " + Trim(defaultText) + " ";
  }
  return " DEFAULT " + QuotedDefault(defaultText) + " ";
}

void TOracleTableCreator::FillTypeList(TStringList& list) const {
  list = {"binary_double",
          "binary_float",
          "blob",
          "clob",
          "char(255)",
          "date",
          "long",
          "long raw",
          "nclob",
          "number",
          "nvarchar2(255)",
          "raw(2000)",
          "timestamp",
          "timestamp with local time zone",
          "timestamp with time zone",
          "varchar2(255)"};
}

void TOracleTableCreator::FillLobTypes(TStringList& list) const {
  // Each entry also stands in FillTypeList, spelled alike; keep the two in step.
  list = {"blob", "clob", "long", "long raw", "nclob"};
}

}  // namespace qm
