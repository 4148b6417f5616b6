// The parts of the summary step: the rows selection (all rows, or a part
// after skipped rows), the run options (errors to allow, the log file, which
// is checked by opening it for appending, never by emptying it) and the
// preview of the source's sample rows under the mapped table fields.
#pragma once

#include <string>

#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/UPartUIPackages.h"

namespace qm {
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
}  // namespace qm

namespace qm::ui {

class TConvertRowsSelectView : public TDataConvertView {
 public:
  explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage& package);
  // Shows the count and skip controls exactly when "Part" is chosen.
  void UpdatePartControls();
  TConvertRowsSelectUIPackage& Package() const { return FPackage; }

 private:
  TConvertRowsSelectUIPackage& FPackage;
};

class TConvertRowsSelectController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  void InitUI(TUIPackage* package) override;
  void SaveSessionOptions() override;
  void LoadSessionOptions() override;

 private:
  TConvertRowsSelectOptions* FRows = nullptr;
  TConvertRowsSelectView* FView = nullptr;
};

// The misc part has no view of its own: it works on its package's two controls.
class TConvertMiscController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  // The source whose workbook the log file must not be.
  void SetSourceOptions(TSourceOptions* source) { FSource = source; }
  void InitUI(TUIPackage* package) override;
  void SaveSessionOptions() override;
  void LoadSessionOptions() override;
  // Opens the box's file for appending (created when missing, never emptied); refuses
  // the source workbook. On failure says so and empties the box; false then.
  bool CheckLogFile();
  TConvertMiscUIPackage* Package() const { return FPackage; }

 private:
  TConvertMiscOptions* FMisc = nullptr;
  TSourceOptions* FSource = nullptr;
  TConvertMiscUIPackage* FPackage = nullptr;
};

class TGridPreviewController : public TPreviewController {
 public:
  static constexpr int MaxAutoWidth = 200;

  void InitUI(TUIPackage* package) override;
  void LoadSessionOptions() override;
  void SelectColumn(int column) override;
  void SourceChanged() override { FillData(); }
  void FieldMapChanged() override;

 private:
  void FillData();
  void FillHeader();
  void HideUnselected();
  void Widen(int column, const std::string& text);
  bool IsSelected(int sourceColumn) const;

  QTableWidget* FGrid = nullptr;
};

}  // namespace qm::ui
