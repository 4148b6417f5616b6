// The query window's substitution language, without Qt: "DEFINE name=value"
// lines define values, "&&name" refers to a defined value; and the verdict on
// a text (run as one query or as a script, count its rows or not).
// Lines count from 0; names are compared exactly as written.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qm::ui {

class TDefinedValuesParser {
 public:
  // Reads the definitions of text. A line defines only when "DEFINE" (in
  // capitals) is its first word and the line does not start inside a quoted
  // string or a "/* */" comment; words after it split as a command line does
  // (blanks separate, double quotes group), and a word "name=value" defines
  // name. Blanks around "=" are allowed.
  void CollectDefines(std::string_view text);
  // Replaces every "&&name" whose whole name is defined by its value; an
  // undefined name stays as written. The DEFINE lines stay in the text.
  std::string SubstituteDefines(std::string_view text) const;

  const std::map<std::string, std::string>& Values() const { return FValues; }

 private:
  std::map<std::string, std::string> FValues;
};

// How the query window runs a text: as one query (it returns rows) or as a
// script of statements; and whether the query's rows may be counted first.
struct TSqlTextKind {
  bool IsQuery = false;
  bool CountRows = false;
};

// A text whose first word is "select", "with" or "pragma" (any case, after
// blanks) is a query; "pragma" and a text holding " pivot" are not counted.
// canCount: the catalog's verdict on the text.
TSqlTextKind ClassifySqlText(std::string_view text, bool canCount);

// Milliseconds as seconds in a plain decimal ("1.2", "0.05", "3").
std::string SecondsText(long long milliseconds);

}  // namespace qm::ui
