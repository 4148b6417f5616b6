/*
 * Scans one line of SQL from left to right and colours the tokens it recognises. Each branch of
 * the scan takes a whole token and moves i past it, so a key word inside a comment, a literal or a
 * quoted name is not coloured. No state is kept from one line to the next.
 */
#include "ui/common/USqlHighlighter.h"

#include <QSet>
#include <QTextCharFormat>

namespace qm::ui {

namespace {

const QSet<QString>& KeyWords() {
  static const QSet<QString> words = {
      "ADD",        "ALTER",  "AND",     "AS",        "BY",       "CHECK",     "COLUMN",  "COMMIT",
      "CONSTRAINT", "CREATE", "DATE",    "DEFAULT",   "DELETE",   "DROP",      "FOREIGN", "FROM",
      "INDEX",      "INSERT", "INTO",    "IS",        "KEY",      "NOT",       "NULL",    "ON",
      "OR",         "ORDER",  "PRIMARY", "SELECT",    "SET",      "TABLE",     "UNIQUE",  "UPDATE",
      "VALUES",     "VIEW",   "WHERE",   "NUMBER",    "VARCHAR2", "NVARCHAR2", "CHAR",    "NCHAR",
      "CLOB",       "NCLOB",  "BLOB",    "TIMESTAMP", "INTEGER",  "MERGE"};
  return words;
}

// $ and # belong to a word, so DATE$ is read as one name and not as the key word DATE.
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

}  // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TSqlHighlighter::highlightBlock(const QString& text) {
  QTextCharFormat keyword;
  keyword.setForeground(QColor(0, 0, 160));
  keyword.setFontWeight(QFont::Bold);
  QTextCharFormat literal;
  literal.setForeground(QColor(160, 0, 0));
  QTextCharFormat comment;
  comment.setForeground(QColor(110, 110, 110));

  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
      setFormat(i, n - i, comment);
      return;
    }
    if (c == QLatin1Char('\'')) {
      // '' inside a literal is an escaped quote.
      int j = i + 1;
      while (j < n) {
        if (text[j] == QLatin1Char('\'')) {
          if (j + 1 < n && text[j + 1] == QLatin1Char('\'')) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unclosed literal colours the rest of the line. For 'a''b' at i = 0 the pair at 2 and 3
      // is skipped, j stops at 5 and end is 6.
      int end = j < n ? j + 1 : n;
      setFormat(i, end - i, literal);
      i = end;
      continue;
    }
    if (c == QLatin1Char('"')) {
      // A quoted identifier is a name, whatever word it spells.
      int j = text.indexOf(QLatin1Char('"'), i + 1);
      i = j < 0 ? n : j + 1;
      continue;
    }
    if (IsWordChar(c)) {
      int j = i;
      while (j < n && IsWordChar(text[j])) ++j;
      // The whole word is compared in upper case: "select" matches, "selected" does not.
      if (KeyWords().contains(text.mid(i, j - i).toUpper())) setFormat(i, j - i, keyword);
      i = j;
      continue;
    }
    ++i;
  }
}

}  // namespace qm::ui
