// The wizard's step page for one workbook: the file box, the sheet list with
// its row count, the header switch and a preview grid of the first rows.
// Its controls carry the names the Excel source package binds.
#pragma once

#include <QWidget>

namespace qm::ui {

class TOpenExcelDlg : public QWidget {
 public:
  explicit TOpenExcelDlg(QWidget* parent = nullptr);
};

}  // namespace qm::ui
