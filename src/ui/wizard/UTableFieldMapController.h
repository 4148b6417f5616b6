// The column map of the target page: one grid row per source column with
// Include, the column's name, the table field it feeds (a pick list of the
// table's fields), a date/number format and a NULLIF text. AutoMap matches
// columns to fields the same way the command-line session maker does.
// Rows count from 0, one per source column in sheet order.
#pragma once

#include <functional>
#include <string>

#include "common/UTextUtils.h"
#include "ui/wizard/UComboDelegate.h"
#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/UPartUIPackages.h"

namespace qm {
class TTableDestOptions;
}

namespace qm::ui {

class TFieldMapView : public TDataConvertView {
 public:
  explicit TFieldMapView(TFieldMapUIPackage& package);

  int RowCount() const { return FPackage.grdFields->rowCount(); }
  void SetRowCount(int n);
  bool Included(int row) const;
  void SetIncluded(int row, bool on);
  std::string CellText(int row, int column) const;
  void SetCellText(int row, int column, const std::string& text);
  void SetAllIncluded(bool on);
  void SetFieldChoices(const QStringList& fields);
  // Hides the format column when the list is empty.
  void SetFormatChoices(const QStringList& formats);
  bool Validate() override;

  // The table field of a row was edited by the user.
  std::function<void(int row)> OnTableFieldChanged;
  bool AllowEmptyFields = false;
  TFieldMapUIPackage& Package() const { return FPackage; }

 private:
  void ItemEdited();
  TFieldMapUIPackage& FPackage;
  TComboDelegate* FFields;
  TComboDelegate* FFormats;
  int FEditedRow = -1, FEditedColumn = -1;
};

class TTableFieldMapController : public TFieldMapController {
 public:
  void InitUI(TUIPackage* package) override;
  void SetDestOptions(TDestOptions* dest) override;
  std::string ProposeFormat(const std::string& fieldName, int column) override;
  void LoadSourceColumns() override;
  void LoadDestFields() override;
  void SourceChanged() override;
  void DestChanged() override;
  void SaveSessionOptions() override;
  void LoadSessionOptions() override;
  bool CheckOptions() override { return CheckUpdateKey(); }

  void AutoMap();
  void SuggestFormat(int row, const std::string& fieldName);
  // With Update or Upsert: the key must be one of the included rows' fields (case ignored).
  bool CheckUpdateKey();
  TFieldMapView& MapView() const { return *FView; }

 private:
  void RefreshFormatList();
  TStringList TableFields() const;
  bool MayAutoMap() const;

  TTableDestOptions* FTableDest = nullptr;
  TFieldMapView* FView = nullptr;
  TStringList FFormatList;
};

}  // namespace qm::ui
