// Highlighting of SQL text in read-only editors (the create-table dialog's
// statement view, the file viewer for .sql files): key words in bold blue,
// quoted strings in dark red, "--" line comments in grey; "quoted" names stay plain. One line at a
// time; a string or comment never spans lines here.
#pragma once

#include <QSyntaxHighlighter>

class QTextDocument;

namespace qm::ui {

class TSqlHighlighter : public QSyntaxHighlighter {
 public:
  explicit TSqlHighlighter(QTextDocument* document);

 protected:
  void highlightBlock(const QString& text) override;
};

}  // namespace qm::ui
