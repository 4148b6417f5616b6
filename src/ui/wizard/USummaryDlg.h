// The wizard's summary step page: the session summary, a preview of the
// source rows under the table field names, the rows to convert and skip,
// the errors to allow and the log file.
#pragma once

#include <QWidget>
#include <string>

namespace qm::ui {

class TPreviewSummaryDlg : public QWidget {
 public:
  explicit TPreviewSummaryDlg(QWidget* parent = nullptr);
  void ShowSummary(const std::string& text);
};

}  // namespace qm::ui
