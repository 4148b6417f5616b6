// The scheduled-task windows rendered into PNG files next to the other
// screens ($QUILLMET_SCREENSHOT_DIR, default <build>/screenshots), over a fake
// crontab with three tasks: one that ran and failed with status 4, one
// disabled, one weekly. Each window is drawn under a caption strip with its
// title; each file is checked to be a real rendering.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

#include "tasks/TaskFixtures.h"
#include "ui/tasks/UTaskController.h"
#include "ui/tasks/UTaskListForm.h"
#include "ui/tasks/UTaskPropsDlg.h"
#include "ui/tasks/UTaskWizard.h"

namespace qm::ui {
namespace {

// The window under a caption strip with its title, as a window manager draws it.
QImage Framed(QWidget& window) {
  window.show();
  // Several rounds of events let the layout and the first paint finish before the window is
  // grabbed.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QImage content = window.grab().toImage();
  const int caption = 26;
  // The two extra pixels each way leave a border of one pixel. A grab of 980 by 300 gives 982 by
  // 328, and drawing it at (1, 27) ends one pixel before the right and bottom edges.
  QImage image(content.width() + 2, content.height() + caption + 2, QImage::Format_RGB32);
  image.fill(QColor(60, 64, 72));
  QPainter p(&image);
  p.setPen(Qt::white);
  QFont f = QApplication::font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(9, 0, content.width() - 16, caption), Qt::AlignVCenter | Qt::AlignLeft,
             window.windowTitle());
  p.drawImage(1, caption + 1, content);
  // The painter has to let go of the image before the image is returned.
  p.end();
  window.hide();
  return image;
}

TEST(Screenshots, ScheduledTaskWindows) {
  const char* env = std::getenv("QUILLMET_SCREENSHOT_DIR");
  // An empty variable counts as unset, so the files do not end up in the root folder.
  const QString dir = env && *env ? QString(env) : QString(QUILLMET_BINARY_DIR) + "/screenshots";
  QDir().mkpath(dir);
  qm::test::TFakeCrontab cron;
  TTaskController tasks(cron.Scheduler());
  TScheduledTask load = qm::test::ShellTask("Nightly orders", "");
  load.Application = "/usr/bin/quillmet";
  load.Parameters = "session=/srv/loads/orders.xlf logfile=/srv/loads/orders.log";
  load.Creator = "maria";
  load.Trigger.StartHour = 2;
  load.Trigger.StartMinute = 30;
  tasks.Scheduler().Save(load, false, "");
  // No task is run here. The state file is written by hand as the time in epoch seconds, a space
  // and the exit status, so the list shows a failure from five hours ago.
  qm::test::TFakeCrontab::WriteFile(tasks.Scheduler().StateBase(TaskIdOfName(load.Name)) + ".last",
                                    std::to_string(std::time(nullptr) - 5 * 3600) + " 4\n");
  TScheduledTask off = load;
  off.Name = "Quarterly prices";
  off.Parameters = "session=/srv/loads/prices.xlf";
  off.Enabled = false;
  off.Trigger.Type = TTriggerType::MonthlyDate;
  off.Trigger.DaysOfMonth = 1;
  // These are bits 0, 3, 6 and 9, four months three apart.
  off.Trigger.Months = 1 | 8 | 64 | 512;
  tasks.Scheduler().Save(off, false, "");
  TScheduledTask weekly = load;
  weekly.Name = "Weekly stock";
  weekly.Parameters = "workspace=/srv/loads/stock.txt";
  weekly.Trigger.Type = TTriggerType::Weekly;
  // Weekday n is bit n, so this is Monday, Wednesday and Friday.
  weekly.Trigger.DaysOfWeek = 2 | 8 | 32;
  weekly.Trigger.StartHour = 6;
  weekly.Trigger.StartMinute = 0;
  tasks.Scheduler().Save(weekly, false, "");

  // The pictures are collected as values, so each window can be destroyed before the files are
  // written.
  std::vector<std::pair<QString, QImage>> shots;
  {
    TTaskListForm list(tasks);
    list.resize(980, 300);
    shots.emplace_back("TaskList", Framed(list));
  }
  {
    TTaskWizard wizard(tasks, "/usr/bin/quillmet");
    wizard.findChild<QLineEdit*>("edtParameters")->setText("session=/srv/loads/returns.xlf");
    wizard.findChild<QLineEdit*>("edtWorkDir")->setText("/srv/loads");
    auto* next = wizard.findChild<QPushButton*>("btnNext");
    next->click();
    wizard.findChild<QLineEdit*>("edtTaskName")->setText("Monthly returns");
    wizard.findChild<QComboBox*>("cbTriggerType")->setCurrentIndex(3);
    next->click();
    // Next stays disabled on a monthly trigger until a month is ticked.
    for (const char* m : {"cbMonth1", "cbMonth4", "cbMonth7", "cbMonth10"})
      wizard.findChild<QCheckBox*>(m)->setChecked(true);
    shots.emplace_back("TaskWizard-Trigger-Monthly", Framed(wizard));
    next->click();
    // The wizard is left on its last page without Finish, so the crontab still holds three tasks
    // for the next block.
    shots.emplace_back("TaskWizard-Finish", Framed(wizard));
  }
  {
    const auto entries = tasks.List();
    TTaskPropsDlg props(tasks, entries.at(2));
    props.Tabs()->setCurrentIndex(1);
    shots.emplace_back("TaskProperties-Schedule", Framed(props));
  }
  for (const auto& [name, image] : shots) {
    SCOPED_TRACE(name.toStdString());
    const QString path = dir + "/" + name + ".png";
    ASSERT_TRUE(image.save(path, "PNG"));
    // The file is read back, so the checks cover what was written and not the picture in memory.
    const QImage back(path);
    EXPECT_GE(back.width(), 400);
    EXPECT_GE(back.height(), 300);
    // Every third pixel in both directions is sampled, 134 by 100 points for 400 by 300. More than
    // 16 colours rule out a blank picture.
    QSet<QRgb> colours;
    for (int y = 0; y < back.height(); y += 3)
      for (int x = 0; x < back.width(); x += 3) colours.insert(back.pixel(x, y));
    EXPECT_GT(colours.size(), 16);
  }
}

}  // namespace
}  // namespace qm::ui
