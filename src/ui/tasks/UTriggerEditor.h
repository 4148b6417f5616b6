// The trigger details of a scheduled task, one panel per kind: once, daily
// (every day or every n days, with an optional repetition), weekly (weeks
// interval and weekdays) and monthly (days of the month, or the first ... last
// of chosen weekdays, and the months). Shared by the task wizard and the task
// properties dialog.
#pragma once

#include <QWidget>

#include "tasks/UTaskTrigger.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace qm::ui {

class TTriggerEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TTriggerEditor(QWidget* parent = nullptr);
  // Shows the trigger's panel with its values.
  void SetTrigger(const TTaskTrigger& trigger);
  // The panel's values over the trigger given to SetTrigger.
  TTaskTrigger Trigger() const;
  // Weekly needs a weekday, monthly a month and a day (or weekday).
  bool IsComplete() const;

 signals:
  void Changed();

 private:
  void Sync();
  TTaskTrigger FTrigger;
  QStackedWidget* FPanels = nullptr;
  QTimeEdit* FTime = nullptr;
  QDateEdit* FDate = nullptr;
  QLabel* FDateLabel = nullptr;
  QRadioButton* FEveryDay = nullptr;
  QRadioButton* FEveryNDays = nullptr;
  QSpinBox* FDays = nullptr;
  QCheckBox* FRepeat = nullptr;
  QSpinBox* FRepeatCount = nullptr;
  QComboBox* FRepeatUnit = nullptr;
  QSpinBox* FWeeks = nullptr;
  QCheckBox* FWeekdays[7] = {};
  QRadioButton* FByDay = nullptr;
  QRadioButton* FByWeekday = nullptr;
  QListWidget* FMonthDays = nullptr;
  QComboBox* FWeekNumber = nullptr;
  QCheckBox* FMonthWeekdays[7] = {};
  QCheckBox* FMonths[12] = {};
};

}  // namespace qm::ui
