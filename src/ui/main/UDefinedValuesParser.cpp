/*
 * Reads DEFINE lines into a name-to-value map, puts those values in place of "&&name", and judges
 * how an SQL text is to be run. CollectDefines has to run before SubstituteDefines, which only
 * looks names up in the map. A small scanner finds the lines that begin inside a string or block
 * comment, so that their text is not taken for a definition. The functions below the parser class
 * are independent of it.
 */
#include "ui/main/UDefinedValuesParser.h"

#include <cctype>
#include <vector>

namespace qm::ui {

namespace {

bool IsNameChar(char c) {
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where each line starts, and whether it starts inside a string or a block comment.
struct TLineStart {
  size_t Offset;
  bool InsideText;
};

// A one-pass scanner. For "a '", a line break and "b'" it returns offset 0 outside and offset 4
// inside text. The list starts with one entry, so an empty text still has a line.
std::vector<TLineStart> LineStarts(std::string_view text) {
  enum class TState { Code, Quote, Block, LineComment } state = TState::Code;
  std::vector<TLineStart> lines{{0, false}};
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case TState::Code:
        if (c == '\'')
          state = TState::Quote;
        else if (c == '-' && next == '-')
          state = TState::LineComment, ++i;
        else if (c == '/' && next == '*')
          state = TState::Block, ++i;
        break;
      case TState::Quote:
        if (c == '\'') state = TState::Code;  // '' re-enters at once
        break;
      case TState::Block:
        if (c == '*' && next == '/') state = TState::Code, ++i;
        break;
      case TState::LineComment:
        if (c == '\n') state = TState::Code;
        break;
    }
    // Tested after the switch, so a "--" comment has already ended and the next line counts as
    // code.
    if (text[i] == '\n') lines.push_back({i + 1, state == TState::Quote || state == TState::Block});
  }
  return lines;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search goes on behind the replacement, so inserted text is not matched again and the loop
  // ends.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

// Splits as a command line: blanks separate words, double quotes group and are removed.
std::vector<std::string> SplitWords(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the word's length so that a pair of quotes alone still yields an
  // empty word; name="" thus defines an empty value.
  bool inWord = false, quoted = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string LowerTrimmed(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  std::string s(text.substr(b));
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWithWord(const std::string& s, std::string_view word) {
  // The next character must not continue a name: "select*" passes, "selection" does not.
  return s.compare(0, word.size(), word) == 0 && (s.size() == word.size() || !IsNameChar(s[word.size()]));
}

}  // namespace

void TDefinedValuesParser::CollectDefines(std::string_view text) {
  // Definitions of an earlier text do not carry over.
  FValues.clear();
  for (const TLineStart& start : LineStarts(text)) {
    if (start.InsideText) continue;
    size_t end = text.find('\n', start.Offset);
    std::string_view line = text.substr(
        start.Offset, end == std::string_view::npos ? std::string_view::npos : end - start.Offset);
    size_t b = 0;
    while (b < line.size() && IsBlank(line[b])) ++b;
    line.remove_prefix(b);
    if (line.substr(0, 6) != "DEFINE" || (line.size() > 6 && !IsBlank(line[6]))) continue;
    // Joins name and value before splitting: " a = 1" becomes " a= 1", then " a=1", which is one
    // word.
    std::string body = ReplaceAll(ReplaceAll(std::string(line.substr(6)), " =", "="), "= ", "=");
    for (const std::string& word : SplitWords(body)) {
      size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      // Cut at the first "=", so "a=b=c" gives a the value "b=c". A name defined twice keeps the
      // later value.
      FValues[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
}

std::string TDefinedValuesParser::SubstituteDefines(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      // Takes the longest run of name characters, so with only "a" defined "&&ab" stays as
      // written. An inserted value is not searched for further references.
      size_t n = i + 2;
      while (n < text.size() && IsNameChar(text[n])) ++n;
      auto it = n > i + 2 ? FValues.find(std::string(text.substr(i + 2, n - i - 2))) : FValues.end();
      if (it != FValues.end()) {
        out += it->second;
        i = n;
        continue;
      }
      out.append(text.substr(i, n - i));
      i = n;
      continue;
    }
    out += text[i++];
  }
  return out;
}

TSqlTextKind ClassifySqlText(std::string_view text, bool canCount) {
  std::string s = LowerTrimmed(text);
  TSqlTextKind kind;
  bool pragma = StartsWithWord(s, "pragma");
  kind.IsQuery = StartsWithWord(s, "select") || StartsWithWord(s, "with") || pragma;
  kind.CountRows = kind.IsQuery && canCount && !pragma && s.find(" pivot") == std::string::npos;
  return kind;
}

std::string SecondsText(long long milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  std::string text = std::to_string(milliseconds / 1000);
  // Adding 1000 keeps the leading zeros: for 1050 the rest 50 becomes "1050", then "050", and
  // trimmed "05", giving "1.05". For 3000 nothing is left of the fraction and the text is "3".
  std::string frac = std::to_string(1000 + milliseconds % 1000).substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) text += "." + frac;
  return text;
}

}  // namespace qm::ui
