#include "ui/tasks/UTriggerEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace qm::ui {

namespace {

const char* const DayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
// Weekday boxes in Monday-first order, each with its bit index (Sunday 0).
const int WeekOrder[7] = {1, 2, 3, 4, 5, 6, 0};

}  // namespace

TTriggerEditor::TTriggerEditor(QWidget* parent) : QWidget(parent) {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(new QLabel("Select the time and day you want this task to start.", this));
  auto* when = new QFormLayout;
  FTime = new QTimeEdit(this);
  FTime->setObjectName("dtpStartTime");
  FTime->setDisplayFormat("HH:mm");
  FDate = new QDateEdit(this);
  FDate->setObjectName("dtpStartDate");
  FDate->setCalendarPopup(true);
  FDate->setDisplayFormat("yyyy-MM-dd");
  auto* timeLabel = new QLabel("Start &time:", this);
  timeLabel->setBuddy(FTime);
  FDateLabel = new QLabel("Start &date:", this);
  FDateLabel->setBuddy(FDate);
  when->addRow(timeLabel, FTime);
  when->addRow(FDateLabel, FDate);
  top->addLayout(when);

  FPanels = new QStackedWidget(this);
  top->addWidget(FPanels, 1);
  FPanels->addWidget(new QWidget(FPanels));  // once: time and date only

  // Daily.
  auto* daily = new QWidget(FPanels);
  auto* dl = new QGridLayout(daily);
  FEveryDay = new QRadioButton("Every d&ay", daily);
  FEveryDay->setObjectName("rbEveryDay");
  FEveryNDays = new QRadioButton("&Every", daily);
  FEveryNDays->setObjectName("rbEveryNDays");
  FDays = new QSpinBox(daily);
  FDays->setObjectName("seDays");
  FDays->setRange(2, 365);
  FRepeat = new QCheckBox("Repeat task every ", daily);
  FRepeat->setObjectName("cbRepeat");
  FRepeatCount = new QSpinBox(daily);
  FRepeatCount->setObjectName("seRepeat");
  FRepeatCount->setRange(1, 60);
  FRepeatCount->setValue(5);
  FRepeatUnit = new QComboBox(daily);
  FRepeatUnit->setObjectName("cbRepeatUnit");
  FRepeatUnit->addItems({"minute(s)", "hour(s)"});
  dl->addWidget(FEveryDay, 0, 0);
  dl->addWidget(FRepeat, 0, 1);
  dl->addWidget(FRepeatCount, 0, 2);
  dl->addWidget(FRepeatUnit, 0, 3);
  dl->addWidget(FEveryNDays, 1, 0);
  dl->addWidget(FDays, 1, 1);
  dl->addWidget(new QLabel("days", daily), 1, 2);
  dl->setRowStretch(2, 1);
  dl->setColumnStretch(4, 1);
  FPanels->addWidget(daily);

  // Weekly.
  auto* weekly = new QWidget(FPanels);
  auto* wl = new QGridLayout(weekly);
  FWeeks = new QSpinBox(weekly);
  FWeeks->setObjectName("seWeeks");
  FWeeks->setRange(1, 52);
  auto* everyRow = new QHBoxLayout;
  everyRow->addWidget(new QLabel("Every", weekly));
  everyRow->addWidget(FWeeks);
  everyRow->addWidget(new QLabel("weeks on:", weekly));
  everyRow->addStretch(1);
  wl->addLayout(everyRow, 0, 0, 1, 4);
  for (int i = 0; i < 7; ++i) {
    const int bit = WeekOrder[i];
    FWeekdays[bit] = new QCheckBox(DayNames[bit], weekly);
    FWeekdays[bit]->setObjectName(QString("cbWeekday%1").arg(bit));
    wl->addWidget(FWeekdays[bit], 1 + i / 4, i % 4);
  }
  wl->setRowStretch(3, 1);
  FPanels->addWidget(weekly);

  // Monthly.
  auto* monthly = new QWidget(FPanels);
  auto* ml = new QGridLayout(monthly);
  FByDay = new QRadioButton("&Day", monthly);
  FByDay->setObjectName("rbDay");
  FByWeekday = new QRadioButton("T&he", monthly);
  FByWeekday->setObjectName("rbThe");
  FMonthDays = new QListWidget(monthly);
  FMonthDays->setObjectName("lbMonthDays");
  FMonthDays->setFlow(QListView::LeftToRight);
  FMonthDays->setWrapping(true);
  FMonthDays->setUniformItemSizes(true);
  FMonthDays->setGridSize(QSize(46, 22));
  FMonthDays->setMaximumHeight(100);
  for (int d = 1; d <= 31; ++d) {
    auto* item = new QListWidgetItem(QString::number(d), FMonthDays);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  FWeekNumber = new QComboBox(monthly);
  FWeekNumber->setObjectName("cbWeek");
  FWeekNumber->addItems({"First", "Second", "Third", "Fourth", "Last"});
  ml->addWidget(FByDay, 0, 0);
  ml->addWidget(FMonthDays, 0, 1, 1, 4);
  ml->addWidget(FByWeekday, 1, 0);
  ml->addWidget(FWeekNumber, 1, 1);
  auto* wdBox = new QHBoxLayout;
  for (int i = 0; i < 7; ++i) {
    const int bit = WeekOrder[i];
    FMonthWeekdays[bit] = new QCheckBox(QString(DayNames[bit]).left(3), monthly);
    FMonthWeekdays[bit]->setObjectName(QString("cbMonthWeekday%1").arg(bit));
    wdBox->addWidget(FMonthWeekdays[bit]);
  }
  ml->addLayout(wdBox, 1, 2, 1, 3);
  auto* months = new QGroupBox("Of the months:", monthly);
  auto* mg = new QGridLayout(months);
  for (int m = 0; m < 12; ++m) {
    FMonths[m] = new QCheckBox(MonthNames[m], months);
    FMonths[m]->setObjectName(QString("cbMonth%1").arg(m + 1));
    mg->addWidget(FMonths[m], m / 4, m % 4);
  }
  ml->addWidget(months, 2, 0, 1, 5);
  FPanels->addWidget(monthly);
  FPanels->addWidget(new QWidget(FPanels));  // at start-up: nothing

  auto changed = [this] {
    Sync();
    emit Changed();
  };
  for (QRadioButton* r : {FEveryDay, FEveryNDays, FByDay, FByWeekday})
    connect(r, &QRadioButton::toggled, this, changed);
  connect(FRepeat, &QCheckBox::toggled, this, changed);
  for (QCheckBox* c : FWeekdays) connect(c, &QCheckBox::toggled, this, changed);
  for (QCheckBox* c : FMonthWeekdays) connect(c, &QCheckBox::toggled, this, changed);
  for (QCheckBox* c : FMonths) connect(c, &QCheckBox::toggled, this, changed);
  connect(FMonthDays, &QListWidget::itemChanged, this, changed);
  SetTrigger(FTrigger);
}

void TTriggerEditor::SetTrigger(const TTaskTrigger& t) {
  FTrigger = t;
  const QSignalBlocker block(this);
  FTime->setTime(QTime(t.StartHour, t.StartMinute));
  FDate->setDate(QDate(t.BeginYear, t.BeginMonth, t.BeginDay));
  int panel = 0;
  switch (t.Type) {
    case TTriggerType::Once:
      panel = 0;
      break;
    case TTriggerType::Daily:
      panel = 1;
      break;
    case TTriggerType::Weekly:
      panel = 2;
      break;
    case TTriggerType::MonthlyDate:
    case TTriggerType::MonthlyDow:
      panel = 3;
      break;
    case TTriggerType::AtStartup:
      panel = 4;
      break;
  }
  FPanels->setCurrentIndex(panel);
  (t.DaysInterval > 1 ? FEveryNDays : FEveryDay)->setChecked(true);
  FDays->setValue(std::max(2, t.DaysInterval));
  FRepeat->setChecked(t.Repeats());
  if (t.Repeats()) {
    const bool hours = t.RepeatInterval % 60 == 0;
    FRepeatUnit->setCurrentIndex(hours ? 1 : 0);
    FRepeatCount->setValue(hours ? t.RepeatInterval / 60 : t.RepeatInterval);
  }
  FWeeks->setValue(std::max(1, t.WeeksInterval));
  for (int i = 0; i < 7; ++i) {
    FWeekdays[i]->setChecked(t.Type == TTriggerType::Weekly && (t.DaysOfWeek & (1u << i)));
    FMonthWeekdays[i]->setChecked(t.Type == TTriggerType::MonthlyDow && (t.DaysOfWeek & (1u << i)));
  }
  (t.Type == TTriggerType::MonthlyDow ? FByWeekday : FByDay)->setChecked(true);
  FWeekNumber->setCurrentIndex(std::clamp(t.WeekNumber, 1, 5) - 1);
  for (int d = 0; d < 31; ++d)
    FMonthDays->item(d)->setCheckState(
        t.Type == TTriggerType::MonthlyDate && (t.DaysOfMonth & (1u << d)) ? Qt::Checked : Qt::Unchecked);
  for (int m = 0; m < 12; ++m) FMonths[m]->setChecked(t.Months & (1u << m));
  Sync();
}

void TTriggerEditor::Sync() {
  const bool onceOrDaily = FPanels->currentIndex() <= 1;
  FDate->setVisible(onceOrDaily);
  FDateLabel->setVisible(onceOrDaily);
  FTime->setEnabled(FPanels->currentIndex() != 4);
  FDays->setEnabled(FEveryNDays->isChecked());
  // A repetition runs on every day only.
  FRepeat->setEnabled(FEveryDay->isChecked());
  FRepeatCount->setEnabled(FEveryDay->isChecked() && FRepeat->isChecked());
  FRepeatUnit->setEnabled(FRepeatCount->isEnabled());
  FMonthDays->setEnabled(FByDay->isChecked());
  FWeekNumber->setEnabled(FByWeekday->isChecked());
  for (QCheckBox* c : FMonthWeekdays) c->setEnabled(FByWeekday->isChecked());
}

TTaskTrigger TTriggerEditor::Trigger() const {
  TTaskTrigger t = FTrigger;
  t.StartHour = FTime->time().hour();
  t.StartMinute = FTime->time().minute();
  if (FDate->isVisibleTo(this)) {
    t.BeginYear = FDate->date().year();
    t.BeginMonth = FDate->date().month();
    t.BeginDay = FDate->date().day();
  }
  switch (FPanels->currentIndex()) {
    case 1:
      t.Type = TTriggerType::Daily;
      t.DaysInterval = FEveryNDays->isChecked() ? FDays->value() : 1;
      if (FEveryDay->isChecked() && FRepeat->isChecked()) {
        t.RepeatInterval = FRepeatCount->value() * (FRepeatUnit->currentIndex() == 1 ? 60 : 1);
        if (t.RepeatDuration <= t.RepeatInterval || t.RepeatDuration > 1440) t.RepeatDuration = 1440;
      } else {
        t.RepeatInterval = 0;
        t.RepeatDuration = 0;
      }
      break;
    case 2:
      t.Type = TTriggerType::Weekly;
      t.WeeksInterval = FWeeks->value();
      t.DaysOfWeek = 0;
      for (int i = 0; i < 7; ++i)
        if (FWeekdays[i]->isChecked()) t.DaysOfWeek |= 1u << i;
      break;
    case 3:
      t.Months = 0;
      for (int m = 0; m < 12; ++m)
        if (FMonths[m]->isChecked()) t.Months |= 1u << m;
      if (FByDay->isChecked()) {
        t.Type = TTriggerType::MonthlyDate;
        t.DaysOfMonth = 0;
        for (int d = 0; d < 31; ++d)
          if (FMonthDays->item(d)->checkState() == Qt::Checked) t.DaysOfMonth |= 1u << d;
      } else {
        t.Type = TTriggerType::MonthlyDow;
        t.WeekNumber = FWeekNumber->currentIndex() + 1;
        t.DaysOfWeek = 0;
        for (int i = 0; i < 7; ++i)
          if (FMonthWeekdays[i]->isChecked()) t.DaysOfWeek |= 1u << i;
      }
      break;
    default:
      break;
  }
  return t;
}

bool TTriggerEditor::IsComplete() const {
  const TTaskTrigger t = Trigger();
  switch (t.Type) {
    case TTriggerType::Weekly:
      return (t.DaysOfWeek & 0x7F) != 0;
    case TTriggerType::MonthlyDate:
      return (t.Months & 0xFFF) != 0 && t.DaysOfMonth != 0;
    case TTriggerType::MonthlyDow:
      return (t.Months & 0xFFF) != 0 && (t.DaysOfWeek & 0x7F) != 0;
    default:
      return true;
  }
}

}  // namespace qm::ui
