/*
 * Finds and rewrites pieces of SQL text without parsing it: markers, bare keywords, empty literals
 * and the value tuple of a single-row INSERT. FindMarkers, EmptyLiteralsToNull, ReplaceBareKeyword
 * and FindInsertValuesTuple share one loop: SkipQuotedOrComment first steps over a literal, quoted
 * identifier or comment, then a word is taken whole, and only then is punctuation looked at. The
 * rewriters copy the text between replacements unchanged, tracking in "last" where the uncopied
 * part begins. No state is kept between calls.
 */
#include "db/access/USqlLexer.h"

#include <cctype>

namespace qm {

namespace {

// Bytes with the high bit set count as letters, which keeps a multi-byte UTF-8 name in one piece.
// The cast matters because isalpha is undefined for negative char values.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80);
}

// Closing delimiter of an Oracle q-quote opening delimiter.
char QuoteCloser(char open) {
  // Only the four bracket pairs have a different closer; other delimiters close themselves, as in
  // q'!it's!'.
  switch (open) {
    case '[':
      return ']';
    case '{':
      return '}';
    case '(':
      return ')';
    case '<':
      return '>';
    default:
      return open;
  }
}

// Length of the quoted literal, identifier or comment that starts at i, or 0 when none does.
size_t SkipQuotedOrComment(std::string_view s, size_t i) {
  // The caller must pass i below the length, since s[i] is read at once. Anything left
  // unterminated runs to the end of the text, so no part of it is scanned as code.
  const size_t n = s.size();
  char c = s[i];
  if (c == '-' && i + 1 < n && s[i + 1] == '-') {
    size_t j = s.find('\n', i);
    // The newline is not part of the length; the caller meets it next as an ordinary blank.
    return (j == std::string_view::npos ? n : j) - i;
  }
  if (c == '/' && i + 1 < n && s[i + 1] == '*') {
    // The search starts behind the opening pair, so its star cannot also serve as the closing one.
    // Comments do not nest.
    size_t j = s.find("*/", i + 2);
    return (j == std::string_view::npos ? n : j + 2) - i;
  }
  // q'<delim>...<closer>' and nq'...' (only when q does not end a longer identifier)
  if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'' &&
      (i == 0 || !IsIdentChar(s[i - 1]) ||
       ((s[i - 1] == 'n' || s[i - 1] == 'N') && (i < 2 || !IsIdentChar(s[i - 2]))))) {
    // A quote inside ends nothing unless the closer stands before it: for q'[it's]' the loop
    // passes the quote at 5, finds the closer at 7 and returns 9.
    char closer = QuoteCloser(s[i + 2]);
    for (size_t j = i + 3; j + 1 < n; ++j)
      if (s[j] == closer && s[j + 1] == '\'') return j + 2 - i;
    return n - i;
  }
  if (c == '\'' || c == '"') {
    size_t j = i + 1;
    while (j < n) {
      // A doubled quote stands for one quote character and the literal goes on, so 'it''s' is a
      // single literal of length 7.
      if (s[j] == c) {
        if (j + 1 < n && s[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return n - i;
  }
  return 0;
}

std::vector<TSqlMarker> FindMarkers(std::string_view sql, char lead) {
  std::vector<TSqlMarker> out;
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    if (size_t skip = SkipQuotedOrComment(sql, i)) {
      i += skip;
      continue;
    }
    char c = sql[i];
    if (IsIdentChar(c)) {  // a whole word (so that q in "seq'" or n in "an" are not misread)
      while (i < n && IsIdentChar(sql[i])) {
        // Stops before the q of nq'...' so that the outer loop can skip that literal as a whole.
        // For the q in seq'...' SkipQuotedOrComment returns 0 and the word goes on.
        if ((sql[i] == 'q' || sql[i] == 'Q') && i + 1 < n && sql[i + 1] == '\'' &&
            SkipQuotedOrComment(sql, i))
          break;
        ++i;
      }
      continue;
    }
    if (c == lead) {
      // Keeps the cast in "a::text" and the assignment in "x := 1" from being read as markers.
      bool doubled = (i + 1 < n && sql[i + 1] == lead) || (i > 0 && sql[i - 1] == lead);
      bool assign = lead == ':' && i + 1 < n && sql[i + 1] == '=';
      size_t j = i + 1;
      // A digit may follow the lead although no identifier starts with one, which admits
      // positional markers such as ":1".
      if (!doubled && !assign && j < n &&
          (IsIdentStart(sql[j]) || std::isdigit(static_cast<unsigned char>(sql[j])))) {
        while (j < n && IsIdentChar(sql[j])) ++j;
        // Offset and Length include the lead character, Name does not: "where a = :id" gives
        // offset 10, length 3 and name "id".
        out.push_back({i, j - i, std::string(sql.substr(i + 1, j - i - 1))});
        i = j;
        continue;
      }
      // skip a run of the lead character ("::" casts, "&&" defines)
      while (i < n && sql[i] == lead) ++i;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace

std::vector<TSqlMarker> FindParamMarkers(std::string_view sql) {
  return FindMarkers(sql, ':');
}

std::vector<TSqlMarker> FindMacroMarkers(std::string_view sql) {
  return FindMarkers(sql, '&');
}

// A repeated name keeps the place and spelling of its first appearance; that order decides the
// numbers TranslateParamsToDollar gives when handed this list.
TStringList ParamNames(std::string_view sql) {
  TStringList names;
  for (const TSqlMarker& m : FindParamMarkers(sql)) {
    bool seen = false;
    for (const std::string& n : names)
      if (SameText(n, m.Name)) {
        seen = true;
        break;
      }
    if (!seen) names.push_back(m.Name);
  }
  return names;
}

// The number comes from the name's place in names, so a repeated marker reuses its number: with
// names x, y and offset 0, ":x + :y + :x" becomes "$1 + $2 + $1"; with offset 2 it becomes "$3 +
// $4 + $3".
std::string TranslateParamsToDollar(std::string_view sql, const TStringList& names, size_t numberOffset) {
  std::string out;
  out.reserve(sql.size() + 16);
  size_t last = 0;
  for (const TSqlMarker& m : FindParamMarkers(sql)) {
    size_t index = 0;
    for (; index < names.size(); ++index)
      if (SameText(names[index], m.Name)) break;
    // An unlisted marker stays as written: last is not moved, so the next append copies it along
    // with the text around it.
    if (index == names.size()) continue;
    out.append(sql.substr(last, m.Offset - last));
    out += '$';
    out += std::to_string(numberOffset + index + 1);
    last = m.Offset + m.Length;
  }
  out.append(sql.substr(last));
  return out;
}

// Returns an empty string for a usable name, else the message text. The tests run from character
// set to length to reserved words, so a name with several defects gets the message of the first.
std::string BindNameError(std::string_view name) {
  // Oracle's reserved words (SQL Language Reference, "Oracle SQL Reserved Words").
  static const char* const Reserved[] = {
      "ACCESS",    "ADD",      "ALL",        "ALTER",      "AND",      "ANY",        "AS",
      "ASC",       "AUDIT",    "BETWEEN",    "BY",         "CHAR",     "CHECK",      "CLUSTER",
      "COLUMN",    "COMMENT",  "COMPRESS",   "CONNECT",    "CREATE",   "CURRENT",    "DATE",
      "DECIMAL",   "DEFAULT",  "DELETE",     "DESC",       "DISTINCT", "DROP",       "ELSE",
      "EXCLUSIVE", "EXISTS",   "FILE",       "FLOAT",      "FOR",      "FROM",       "GRANT",
      "GROUP",     "HAVING",   "IDENTIFIED", "IMMEDIATE",  "IN",       "INCREMENT",  "INDEX",
      "INITIAL",   "INSERT",   "INTEGER",    "INTERSECT",  "INTO",     "IS",         "LEVEL",
      "LIKE",      "LOCK",     "LONG",       "MAXEXTENTS", "MINUS",    "MLSLABEL",   "MODE",
      "MODIFY",    "NOAUDIT",  "NOCOMPRESS", "NOT",        "NOWAIT",   "NULL",       "NUMBER",
      "OF",        "OFFLINE",  "ON",         "ONLINE",     "OPTION",   "OR",         "ORDER",
      "PCTFREE",   "PRIOR",    "PRIVILEGES", "PUBLIC",     "RAW",      "RENAME",     "RESOURCE",
      "REVOKE",    "ROW",      "ROWID",      "ROWNUM",     "ROWS",     "SELECT",     "SESSION",
      "SET",       "SHARE",    "SIZE",       "SMALLINT",   "START",    "SUCCESSFUL", "SYNONYM",
      "SYSDATE",   "TABLE",    "THEN",       "TO",         "TRIGGER",  "UID",        "UNION",
      "UNIQUE",    "UPDATE",   "USER",       "VALIDATE",   "VALUES",   "VARCHAR",    "VARCHAR2",
      "VIEW",      "WHENEVER", "WHERE",      "WITH"};
  const std::string illegal = "ORA-01036: illegal variable name/number (:" + std::string(name) + ")";
  if (name.empty()) return illegal;
  auto ascii = [](char c) { return (c & 0x80) == 0; };
  if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    for (char c : name)
      if (!std::isdigit(static_cast<unsigned char>(c))) return illegal;
    // An all-digit name may have up to five digits: "12345" passes, "123456" and "1a" do not.
    return name.size() <= 5 ? std::string() : illegal;
  }
  // Stricter than the marker scan: "_x" and names with non-ASCII letters are found as markers but
  // refused here.
  if (!ascii(name[0]) || !std::isalpha(static_cast<unsigned char>(name[0]))) return illegal;
  for (char c : name)
    if (!ascii(c) || !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'))
      return illegal;
  if (name.size() > 30) return "ORA-00972: identifier is too long (:" + std::string(name) + ")";
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Whole names are compared, so "date" is refused while "date1" passes.
  for (const char* word : Reserved)
    if (upper == word) return "ORA-01745: invalid host/bind variable name (:" + std::string(name) + ")";
  return "";
}

// Turns "a = ''" into "a = NULL". A literal holding one quote, '''', has length 4 and is left
// alone.
std::string EmptyLiteralsToNull(std::string_view sql) {
  std::string out;
  const size_t n = sql.size();
  size_t i = 0, last = 0;
  while (i < n) {
    if (size_t skip = SkipQuotedOrComment(sql, i)) {
      // A literal of two quotes, not a prefix's (n'', q'') and not part of a word.
      if (skip == 2 && sql[i] == '\'' && (i == 0 || !IsIdentChar(sql[i - 1]))) {
        out.append(sql.substr(last, i - last));
        out += "NULL";
        last = i + 2;
      }
      i += skip;
      continue;
    }
    if (IsIdentChar(sql[i])) {
      while (i < n && IsIdentChar(sql[i])) {
        if ((sql[i] == 'q' || sql[i] == 'Q') && i + 1 < n && sql[i + 1] == '\'' &&
            SkipQuotedOrComment(sql, i))
          break;
        ++i;
      }
      continue;
    }
    ++i;
  }
  // A replacement always leaves last at 2 or more, so 0 means nothing was replaced.
  if (last == 0) return std::string(sql);
  out.append(sql.substr(last));
  return out;
}

// For keyword SYSDATE and replacement "now()", "select sysdate from t" becomes "select now() from
// t": the word spans 7 to 14 and copying resumes at 14.
std::string ReplaceBareKeyword(std::string_view sql, std::string_view keyword, std::string_view replacement) {
  std::string out;
  const size_t n = sql.size();
  size_t i = 0, last = 0;
  while (i < n) {
    if (size_t skip = SkipQuotedOrComment(sql, i)) {
      i += skip;
      continue;
    }
    if (IsIdentChar(sql[i])) {
      size_t start = i;
      while (i < n && IsIdentChar(sql[i])) ++i;
      std::string_view word = sql.substr(start, i - start);
      if (!SameText(word, keyword)) continue;
      // A name after a dot is a column or member, and one after ":" or "&" is a marker; replacing
      // either would change what the statement refers to.
      bool qualified = start > 0 && (sql[start - 1] == '.' || sql[start - 1] == ':' || sql[start - 1] == '&');
      size_t k = i;
      while (k < n && (sql[k] == ' ' || sql[k] == '\t')) ++k;
      // Blanks may stand between a function's name and its parenthesis, so they are passed over
      // before the test; i itself stays at the end of the word.
      bool call = k < n && sql[k] == '(';
      bool member = i < n && sql[i] == '.';
      if (qualified || call || member) continue;
      out.append(sql.substr(last, start - last));
      out.append(replacement);
      last = i;
      continue;
    }
    ++i;
  }
  out.append(sql.substr(last));
  return out;
}

// The range is half-open and includes both parentheses: "insert into t values (:a)" gives 21 and
// 25. Read the two outputs only after a true result, since they are not set on every path that
// returns false.
bool FindInsertValuesTuple(std::string_view sql, size_t& tupleBegin, size_t& tupleEnd) {
  if (!StatementStartsWith(sql, {"insert"})) return false;
  const size_t n = sql.size();
  size_t i = 0;
  int depth = 0;
  bool found = false;
  while (i < n) {
    if (size_t skip = SkipQuotedOrComment(sql, i)) {
      i += skip;
      continue;
    }
    char c = sql[i];
    if (c == '(') {
      if (found && depth == 0 && tupleBegin == std::string_view::npos) tupleBegin = i;
      ++depth;
    } else if (c == ')') {
      // A closing parenthesis without an opening one makes the depth meaningless, so the text is
      // rejected.
      if (--depth < 0) return false;
      if (found && depth == 0 && tupleEnd == std::string_view::npos && tupleBegin != std::string_view::npos) {
        tupleEnd = i + 1;
      }
    } else if (IsIdentChar(c)) {
      size_t start = i;
      while (i < n && IsIdentChar(sql[i])) {
        if ((sql[i] == 'q' || sql[i] == 'Q') && i + 1 < n && sql[i + 1] == '\'' &&
            SkipQuotedOrComment(sql, i))
          break;
        ++i;
      }
      std::string_view word = sql.substr(start, i - start);
      // Words inside parentheses are ignored, so a column list or a subquery within the tuple
      // cannot end the search.
      if (depth == 0) {
        if (SameText(word, "values")) {
          if (found) return false;  // a second VALUES at the top level
          found = true;
          // npos means "not seen yet"; the parenthesis branches rely on it to record only the
          // first tuple after VALUES.
          tupleBegin = tupleEnd = std::string_view::npos;
        } else if (found) {
          return false;  // words after VALUES at the top level (RETURNING, a second list...)
        }
      }
      continue;
    } else if (found && depth == 0 && tupleEnd != std::string_view::npos && c != ';' &&
               static_cast<unsigned char>(c) > ' ') {
      return false;  // anything but blanks and ";" after the tuple (a "," before a second row)
    } else if (found && depth == 0 && tupleBegin == std::string_view::npos &&
               static_cast<unsigned char>(c) > ' ') {
      return false;  // VALUES not followed by "("
    }
    ++i;
  }
  // The depth test rejects text that ends inside an open parenthesis.
  return found && tupleBegin != std::string_view::npos && tupleEnd != std::string_view::npos && depth == 0;
}

// Compares only the first word after leading blanks and comments. A statement that opens with "("
// has an empty first word and so matches no keyword.
bool StatementStartsWith(std::string_view sql, std::initializer_list<std::string_view> words) {
  size_t i = 0;
  const size_t n = sql.size();
  for (;;) {
    while (i < n && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
    if (i + 1 < n && ((sql[i] == '-' && sql[i + 1] == '-') || (sql[i] == '/' && sql[i + 1] == '*'))) {
      // Always advances, as the test above has already seen a comment opener; the loop then goes
      // round for further blanks or comments.
      i += SkipQuotedOrComment(sql, i);
      continue;
    }
    break;
  }
  size_t j = i;
  while (j < n && IsIdentChar(sql[j])) ++j;
  std::string_view first = sql.substr(i, j - i);
  for (std::string_view w : words)
    if (SameText(first, w)) return true;
  return false;
}

}  // namespace qm
