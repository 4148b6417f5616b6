/*
 * Cuts a script into statements, fills in its "&name" macros and runs the statements one after
 * another on a connection. SetSQL keeps the text and its macro list, ExpandedSQL puts the values
 * in, and Execute splits the expanded text and sends each piece to the data set or to the session.
 * Since macros are replaced before the split, a value holding ";" can yield several statements,
 * and start lines count in the expanded text. The splitter works on offsets into one string view,
 * which must outlive the call; the statements it returns are copies.
 */
#include "db/access/UUniScript.h"

#include <cctype>

#include "common/UEngineHooks.h"
#include "common/ULog.h"
#include "db/access/UDbSession.h"
#include "db/access/USqlLexer.h"

namespace qm {

namespace {

// Bytes from 0x80 up count as word characters, so names with UTF-8 letters are not cut in the
// middle. The cast is needed because isalnum is undefined for a negative char.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80);
}

// The offset of the first character at or after i that is neither a blank
// nor part of a "--" or "/* */" comment.
size_t SkipBlanksAndComments(std::string_view s, size_t i) {
  const size_t n = s.size();
  while (i < n) {
    char c = s[i];
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      size_t j = s.find('\n', i);
      i = j == std::string_view::npos ? n : j;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t j = s.find("*/", i + 2);
      // A comment that is never closed runs to the end of the text, so the result is never past
      // s.size().
      i = j == std::string_view::npos ? n : j + 2;
    } else {
      break;
    }
  }
  return i;
}

// The first words of a statement, upper-cased, skipping blanks and comments.
TStringList LeadingWords(std::string_view s, size_t count) {
  TStringList words;
  const size_t n = s.size();
  for (size_t i = SkipBlanksAndComments(s, 0); i < n && words.size() < count;
       i = SkipBlanksAndComments(s, i)) {
    if (!IsWordChar(s[i])) break;
    size_t j = i;
    while (j < n && IsWordChar(s[j])) ++j;
    words.push_back(UpperCase(s.substr(i, j - i)));
    i = j;
  }
  return words;
}

// A PL/SQL block or program unit: its ";" do not end it, a "/" line does.
bool IsBlockStatement(std::string_view s) {
  // Six words cover the longest prefix looked at: CREATE OR REPLACE EDITIONABLE PACKAGE is five.
  // With "create or replace package p", k moves from 1 to 3 and w[3] is PACKAGE, so it is a block;
  // "create table t" stops at TABLE and is not.
  TStringList w = LeadingWords(s, 6);
  if (w.empty()) return false;
  if (w[0] == "DECLARE" || w[0] == "BEGIN") return true;
  if (w[0] != "CREATE") return false;
  size_t k = 1;
  if (k + 1 < w.size() && w[k] == "OR" && w[k + 1] == "REPLACE") k += 2;
  if (k < w.size() && (w[k] == "EDITIONABLE" || w[k] == "NONEDITIONABLE")) ++k;
  if (k >= w.size()) return false;
  const std::string& what = w[k];
  return what == "FUNCTION" || what == "PROCEDURE" || what == "PACKAGE" || what == "TRIGGER" ||
         what == "TYPE" || what == "LIBRARY" || what == "JAVA";
}

bool OnlyCommentsAndBlanks(std::string_view s) {
  return SkipBlanksAndComments(s, 0) == s.size();
}

// True when the line starting at pos holds only "/" and blanks; end receives the offset after the line.
bool IsSlashLine(std::string_view s, size_t pos, size_t& end) {
  size_t e = s.find('\n', pos);
  if (e == std::string_view::npos) e = s.size();
  std::string line = Trim(s.substr(pos, e - pos));
  end = e < s.size() ? e + 1 : e;
  return line == "/";
}

int LineAt(std::string_view s, size_t offset, size_t& scanned, int& line) {
  for (; scanned < offset && scanned < s.size(); ++scanned)
    if (s[scanned] == '\n') ++line;
  return line;
}

// A line that SQL*Plus runs itself (SET, PROMPT, REM, WHENEVER, SPOOL, EXIT...), not the
// server; SET TRANSACTION, SET ROLE and SET CONSTRAINT(S) are SQL. end gets the offset after
// the line.
bool IsSqlPlusCommandLine(std::string_view s, size_t pos, size_t& end) {
  size_t i = pos;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t w = i;
  while (w < s.size() && std::isalpha(static_cast<unsigned char>(s[w]))) ++w;
  const std::string word = UpperCase(std::string(s.substr(i, w - i)));
  // The word must end at a blank, a ";" or the end of the text: "EXIT;" passes, while "show_all"
  // or "set=1" does not.
  if (word.empty() || (w < s.size() && !std::isspace(static_cast<unsigned char>(s[w])) && s[w] != ';'))
    return false;
  static const char* const Commands[] = {"SET",    "PROMPT", "REM",    "REMARK",   "WHENEVER",
                                         "SPOOL",  "EXIT",   "QUIT",   "PAUSE",    "TTITLE",
                                         "BTITLE", "COLUMN", "DEFINE", "UNDEFINE", "SHOW"};
  bool command = false;
  for (const char* c : Commands) command = command || word == c;
  if (!command) return false;
  // SET is decided by the word after it on the same line: "set echo off" is a command to skip,
  // "set role r" goes to the server.
  if (word == "SET") {
    size_t v = w;
    while (v < s.size() && (s[v] == ' ' || s[v] == '\t')) ++v;
    size_t ve = v;
    while (ve < s.size() && std::isalpha(static_cast<unsigned char>(s[ve]))) ++ve;
    const std::string next = UpperCase(std::string(s.substr(v, ve - v)));
    if (next == "TRANSACTION" || next == "ROLE" || next == "CONSTRAINT" || next == "CONSTRAINTS")
      return false;
  }
  const size_t nl = s.find('\n', pos);
  end = nl == std::string_view::npos ? s.size() : nl + 1;
  return true;
}

}  // namespace

// Scans the text once from left to right, with start at the current statement and i at the next
// character to read. Every branch moves i forward, and whatever lies between start and a
// terminator goes to emit.
std::vector<TScriptStatement> SplitScript(std::string_view text) {
  std::vector<TScriptStatement> out;
  const size_t n = text.size();
  size_t start = 0;  // start of the current statement
  size_t scanned = 0;
  int line = 1;

  // Adds the piece from start to end, unless it has nothing to run. The line number is taken at
  // the first non-blank character, which may be a leading comment. A block keeps its last ";"
  // because "END;" needs it in PL/SQL; other statements lose theirs.
  auto emit = [&](size_t end, bool keepSemicolon) {
    std::string_view piece = text.substr(start, end - start);
    if (!OnlyCommentsAndBlanks(piece)) {
      size_t lead = 0;
      while (lead < piece.size() && static_cast<unsigned char>(piece[lead]) <= ' ') ++lead;
      std::string body = Trim(piece);
      if (!keepSemicolon) {
        while (!body.empty() && body.back() == ';') body = TrimRight(body.substr(0, body.size() - 1));
      }
      TScriptStatement st;
      st.Text = body;
      st.StartLine = LineAt(text, start + lead, scanned, line);
      out.push_back(std::move(st));
    }
  };

  size_t i = 0;
  bool atLineStart = true;
  while (i < n) {
    // Line-level checks run only here, so a "/" line inside a quoted text or a block comment ends
    // nothing: those are skipped whole below.
    if (atLineStart) {
      size_t after = 0;
      if (IsSlashLine(text, i, after)) {
        // After "select 1 from dual;" a following "/" line finds only blanks since start, so the
        // statement is not emitted twice.
        emit(i, IsBlockStatement(text.substr(start, i - start)));
        start = i = after;
        continue;
      }
      // SQL*Plus commands between statements are for SQL*Plus: skipped.
      if (OnlyCommentsAndBlanks(text.substr(start, i - start)) && IsSqlPlusCommandLine(text, i, after)) {
        // Reached only when nothing but blanks and comments precede the line. In "update t",
        // newline, "set a = 1", the second line is thus kept as part of the UPDATE.
        emit(i, false);
        start = i = after;
        continue;
      }
      atLineStart = false;
    }
    char c = text[i];
    if (c == '\n') {
      atLineStart = true;
      ++i;
      continue;
    }
    // Quoted texts and comments are skipped whole (they may hold ";" and newlines).
    if (c == '\'' || c == '"' || (c == '-' && i + 1 < n && text[i + 1] == '-') ||
        (c == '/' && i + 1 < n && text[i + 1] == '*') ||
        ((c == 'q' || c == 'Q') && i + 1 < n && text[i + 1] == '\'' &&
         (i == 0 || !IsWordChar(text[i - 1]) || text[i - 1] == 'n' || text[i - 1] == 'N'))) {
      size_t j = i;
      if (c == 'q' || c == 'Q') {
        // The closing delimiter mirrors the opening bracket, or is the same character for others.
        // In q'[a;b']' the quote after b does not end the text, as no "]" stands before it; the
        // scan stops at "]'" and j lands just after it.
        char open = i + 2 < n ? text[i + 2] : '\'';
        char close = open == '[' ? ']' : open == '{' ? '}' : open == '(' ? ')' : open == '<' ? '>' : open;
        j = i + 3;
        while (j + 1 < n && !(text[j] == close && text[j + 1] == '\'')) ++j;
        j = j + 1 < n ? j + 2 : n;
      } else if (c == '-') {
        j = text.find('\n', i);
        j = j == std::string_view::npos ? n : j;
      } else if (c == '/') {
        j = text.find("*/", i + 2);
        j = j == std::string_view::npos ? n : j + 2;
      } else {
        j = i + 1;
        while (j < n) {
          if (text[j] == c) {
            // A doubled quote is a quote character within the text, so 'it''s; ok' is skipped as
            // one piece. Without a closing quote the rest of the script is taken.
            if (j + 1 < n && text[j + 1] == c) {
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          ++j;
        }
      }
      i = j;  // a "--" comment stops before its newline; other pieces end mid-line
      continue;
    }
    if (IsWordChar(c)) {
      // Takes a word in one go, so that a q at the end of a name is not read as the start of a
      // q'...' text. The loop stops before q' after an n, which lets nq'[;]' reach the quote
      // branch on the next turn. Reading text[i - 1] needs i > 0: a q' at offset 0 was already
      // handled above.
      while (i < n && IsWordChar(text[i]) &&
             !((text[i] == 'q' || text[i] == 'Q') && i + 1 < n && text[i + 1] == '\'' &&
               (text[i - 1] == 'n' || text[i - 1] == 'N')))
        ++i;
      continue;
    }
    // Inside a block the ";" is passed over and stays in the text; the block is then ended by a
    // "/" line or by the end of the script.
    if (c == ';' && !IsBlockStatement(text.substr(start, i - start))) {
      emit(i, false);
      start = i + 1;
    }
    ++i;
  }
  // The last statement needs no terminator.
  if (start < n) emit(n, IsBlockStatement(text.substr(start)));
  return out;
}

// ---------------------------------------------------------------------------

namespace {

// A statement whose first word (after comments and blanks) is "select" or "with".
bool IsQueryStatement(std::string_view text) {
  size_t i = 0;
  for (;;) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // i never exceeds text.size(), which compare requires: it throws std::out_of_range for a
    // larger start.
    if (text.compare(i, 2, "--") == 0) {
      size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  size_t end = i;
  while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
  // The word holds letters only, so a statement opening with "(" gives an empty word and is not a
  // query.
  std::string word = LowerCase(text.substr(i, end - i));
  return word == "select" || word == "with";
}

}  // namespace

TUniScript::TUniScript() = default;
TUniScript::TUniScript(TUniConnection* connection) : FConnection(connection) {}

void TUniScript::SetSQL(const std::string& text) {
  FSQL = text;
  std::vector<TScriptMacro> macros;
  // Builds the new list beside the old one, since the old values are looked up in FMacros until
  // the final move. Going from "&a &b" to "&b &c", b keeps its value, c starts without one, and
  // the value of a is lost.
  for (const TSqlMarker& m : FindMacroMarkers(FSQL)) {
    bool seen = false;
    for (const TScriptMacro& x : macros)
      if (SameText(x.Name, m.Name)) seen = true;
    if (seen) continue;
    TScriptMacro macro;
    macro.Name = m.Name;
    for (const TScriptMacro& old : FMacros)
      if (SameText(old.Name, m.Name)) macro = old;
    macros.push_back(macro);
  }
  FMacros = std::move(macros);
}

TStringList TUniScript::MacroNames() const {
  TStringList names;
  for (const TScriptMacro& m : FMacros) names.push_back(m.Name);
  return names;
}

void TUniScript::SetMacroValue(const std::string& name, const std::string& value) {
  for (TScriptMacro& m : FMacros)
    if (SameText(m.Name, name)) {
      m.Value = value;
      m.HasValue = true;
      return;
    }
  throw Exception("Macro '" + name + "' not found");
}

std::string TUniScript::ExpandedSQL() const {
  std::string out;
  size_t last = 0;
  for (const TSqlMarker& m : FindMacroMarkers(FSQL)) {
    const TScriptMacro* macro = nullptr;
    for (const TScriptMacro& x : FMacros)
      if (SameText(x.Name, m.Name)) macro = &x;
    // last stays where it is, so the next append copies this marker as written.
    if (!macro || !macro->HasValue) continue;
    // Copies the text between the previous replaced marker and this one, which relies on markers
    // coming in rising offset order. For a marker at offset 5 with length 2, five characters are
    // copied, the value follows, and last becomes 7. Inserted values are not searched for further
    // macros.
    out.append(FSQL, last, m.Offset - last);
    out += macro->Value;
    last = m.Offset + m.Length;
  }
  out.append(FSQL, last, std::string::npos);
  return out;
}

void TUniScript::Execute() {
  // Count and results are reset before the checks, so a run that cannot start leaves them empty. A
  // failing Connect is outside the try below and does not call OnError.
  FExecutedCount = 0;
  FResults.clear();
  if (!FConnection) throw Exception("The script cannot run: no database connection");
  if (!FConnection->Connected()) FConnection->Connect();
  std::string text = ExpandedSQL();
  TUniParams noParams;
  // All statements are split before the first one runs, so a handler that changes the script text
  // does not affect this run. FConnection and FDataSet are read again for each statement.
  for (const TScriptStatement& st : SplitScript(text)) {
    ++FExecutedCount;
    try {
      // Statements of a script run as written: markers such as ":new" in a trigger body are not parameters.
      TScriptStatementResult result;
      result.Text = st.Text;
      result.StartLine = st.StartLine;
      result.ReturnsRows = IsQueryStatement(st.Text);
      if (result.ReturnsRows && FDataSet) {
        // RowsAffected stays 0 on this path.
        FDataSet->Close();
        FDataSet->SetSQL(st.Text);
        FDataSet->Open();
      } else {
        std::unique_ptr<TDbStatement> stmt = FConnection->Session().CreateStatement(st.Text, {});
        result.RowsAffected = stmt->Execute(noParams, 1, 0);
      }
      FResults.push_back(result);
    } catch (const std::exception& e) {
      std::string message = e.what();
      // By now the count is one more than the number of results. Nothing here rolls back the
      // statements that already ran. The caller gets a plain Exception with the message, whatever
      // type was caught.
      if (OnError) OnError(st.Text, message);
      throw Exception(message);
    }
    // Outside the try, so an exception from this handler leaves Execute directly, without OnError.
    if (OnStatementDone) OnStatementDone(FResults.back());
    ProcessPendingEvents();
  }
}

}  // namespace qm
