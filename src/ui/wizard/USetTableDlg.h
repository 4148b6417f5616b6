// The wizard's target step page: schema, table (with New Table and Refresh),
// load type and update key, database table or SQL file with its encoding, and
// the column map grid with Select All / Select None.
#pragma once

#include <QWidget>

namespace qm::ui {

class TSetTableDlg : public QWidget {
 public:
  explicit TSetTableDlg(QWidget* parent = nullptr);
};

}  // namespace qm::ui
