/*
 * Draws what a user would see into an image without needing a window manager: Render grabs the
 * main window, then paints the dialog's own grab over it under a caption strip it draws itself.
 * Each grab follows a Settle, so that pending layout and paint events have run by then.
 */
#include "ScreenshotSupport.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cstdlib>

namespace qm::ui::test {

QString OutputDir() {
  const char* env = std::getenv("QUILLMET_SCREENSHOT_DIR");
  QString dir = env && *env ? QString(env) : QString(QUILLMET_BINARY_DIR) + "/screenshots";
  QDir().mkpath(dir);
  return dir;
}

void Settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

QImage Render(QWidget& main, QWidget* dialog) {
  main.show();
  Settle();
  QImage image = main.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (!dialog) return image;
  dialog->show();
  Settle();
  QImage top = dialog->grab().toImage();
  const int caption = 26;
  // An 800x600 window and a 400x300 dialog put the dialog at (200, 163). With a dialog taller than
  // the window, y stays at 30, which keeps the caption inside the image.
  QPoint at((image.width() - top.width()) / 2,
            std::max(caption + 4, (image.height() - top.height() - caption) / 2 + caption));
  QPainter p(&image);
  p.fillRect(QRect(0, 0, image.width(), image.height()), QColor(0, 0, 0, 60));
  QRect frame(at.x() - 1, at.y() - caption - 1, top.width() + 2, top.height() + caption + 2);
  p.fillRect(frame.adjusted(3, 3, 3, 3), QColor(0, 0, 0, 70));
  p.fillRect(frame, QColor(60, 64, 72));
  p.setPen(Qt::white);
  QFont f = QApplication::font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(at.x() + 8, at.y() - caption, top.width() - 16, caption), Qt::AlignVCenter | Qt::AlignLeft,
             dialog->windowTitle());
  p.drawImage(at, top);
  p.end();
  dialog->hide();
  return image;
}

int Colours(const QImage& image, int limit) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      seen.insert(image.pixel(x, y));
      // Stops early on a rich image, so a result of limit + 1 means "more than limit".
      if (seen.size() > limit) return seen.size();
    }
  }
  return seen.size();
}

}  // namespace qm::ui::test
