// The Excel source page: TExcelSourceView lists the sheets of the chosen
// workbook, guesses whether row 1 holds the column names, shows the row count
// and a preview of at most 10 rows (cells cut to 600 characters); it reads
// through the source options' own reader, so a pick opens the workbook once.
// TExcelSourceController moves file, sheet and header between the page and
// the options; T1ItemSourceSetController holds it for a 1 To 1 session.
#pragma once

#include <string>

#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/UExcelSourceUIPackage.h"

namespace qm {
class TExcelSourceOptions;
}

namespace qm::ui {

class TExcelSourceView : public TDataConvertView {
 public:
  static constexpr int PreviewRowLimit = 10;
  static constexpr size_t PreviewCellLimit = 600;  // characters of a preview cell
  static constexpr int PreviewColumnMaxWidth = 300;

  TExcelSourceView(TExcelSourceUIPackage& package, TExcelSourceOptions& options);

  // Empties the sheet list, the header switch, the row count and the grid.
  void Clear();
  // Lists the sheets of the file box's workbook ("All" first) and selects the first sheet.
  void OpenFile();
  // The same for the workbook the reader has just opened (file is its path).
  void ListSheets(const std::string& file);
  void SheetChanged();
  void RefreshPreview();
  void SetDataFile(const std::string& path);
  // Puts the path into the file box without opening it.
  void ShowFileName(const std::string& path);
  // Selects name, or name with "$" added or removed; otherwise says so.
  void SelectSheet(const std::string& name);
  void SetHeader(bool header);
  bool Validate() override;

  std::string DataFile() const;
  std::string SheetText() const;
  bool Header() const;

 private:
  void FileChanged();
  void HeaderClicked();
  bool FileBoxInUse() const;

  TExcelSourceUIPackage& FPackage;
  TExcelSourceOptions& FOptions;
  std::string FShownFile;  // the workbook whose sheets are listed
};

class TExcelSourceController : public TSourceController {
 public:
  using TSourceController::TSourceController;
  void SetOptions(TDataConvertModel* model) override;
  void InitUI(TUIPackage* package) override;
  void SaveSessionOptions() override;
  // Reads file, sheet and header from the options first, then fills the page with events off.
  void LoadSessionOptions() override;
  void SetDataFile(const std::string& path) override;
  TExcelSourceView& ExcelView() const { return *FView; }

 private:
  TExcelSourceOptions* FExcelOptions = nullptr;
  TExcelSourceView* FView = nullptr;
};

class T1ItemSourceSetController : public TSourceSetController {
 public:
  T1ItemSourceSetController();
  ~T1ItemSourceSetController() override;
  void SetOptions(TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  TSourceController& SourceController() const { return *FSource; }

 private:
  std::unique_ptr<TSourceController> FSource;
};

}  // namespace qm::ui
