// The wizard's step page for a folder of workbooks: the folder, the file mask
// and subfolder switch, Preview with the count and first file it found, the
// file-name column switches and the folder loaded files are moved to. Its
// controls carry the names the folder choice package binds.
#pragma once

#include <QWidget>
#include <string>

namespace qm::ui {

class TOpenFolderDlg : public QWidget {
 public:
  explicit TOpenFolderDlg(QWidget* parent = nullptr);
  // Splits list at ";" (a double quote quotes) into the mask combo; selects the first.
  void SetFilterList(const std::string& list);
};

}  // namespace qm::ui
