// SQL text scanning shared by the query, the script runner and the
// PostgreSQL back end: finds ":name" parameter markers and "&name" macros
// outside string literals ('...', q'[...]'), quoted identifiers ("...") and
// comments (--, /* */). Offsets are byte offsets from 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/UTextUtils.h"

namespace qm {

struct TSqlMarker {
  size_t Offset = 0;  // of the ':' or '&'
  size_t Length = 0;  // the marker with its name
  std::string Name;
};

// ":name" markers in order. A name starts with a letter or "_" and goes on with
// letters, digits, "_", "$" and "#"; "::" (a cast) and ":=" (assignment) are no markers.
std::vector<TSqlMarker> FindParamMarkers(std::string_view sql);
// Distinct parameter names in order of first appearance (compared without regard to case).
TStringList ParamNames(std::string_view sql);
// "&name" macros in order (all occurrences).
std::vector<TSqlMarker> FindMacroMarkers(std::string_view sql);

// The text with each ":name" marker replaced by "$n", n being numberOffset plus
// the 1-based position of the name in names (compared without regard to case).
// A marker whose name is not in names is left as it is.
std::string TranslateParamsToDollar(std::string_view sql, const TStringList& names, size_t numberOffset = 0);

// For "INSERT ... VALUES (<tuple>)" with nothing but blanks or ";" after the tuple: the byte range
// of "(<tuple>)". False for any other statement (INSERT ... SELECT, several VALUES lists...).
bool FindInsertValuesTuple(std::string_view sql, size_t& tupleBegin, size_t& tupleEnd);

// Why Oracle refuses a bind variable name, as the server says it ("ORA-01036: ..." or
// "ORA-01745: ..."), or empty when the name is valid: a number (":1") or an unquoted
// identifier of ASCII letters, digits, "_", "$" and "#" that starts with a letter, has
// at most 30 bytes and is no reserved word.
std::string BindNameError(std::string_view name);

// The text with each string literal that is empty ('' standing alone, not inside a
// longer literal) replaced by NULL, as Oracle reads it.
std::string EmptyLiteralsToNull(std::string_view sql);

// The text with each bare SYSDATE keyword (not part of an identifier, not
// quoted, not followed by "(") replaced by replacement.
std::string ReplaceBareKeyword(std::string_view sql, std::string_view keyword, std::string_view replacement);

// True when the statement (after leading comments and blanks) begins with one of the words (any case).
bool StatementStartsWith(std::string_view sql, std::initializer_list<std::string_view> words);

}  // namespace qm
