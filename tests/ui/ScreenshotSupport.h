// What the screenshot tests share: the output folder, letting Qt draw, one
// screen rendered as the main window with a dialog over its centre under a
// caption strip, and a count of an image's colours (a blank image has few).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace qm::ui::test {

// $QUILLMET_SCREENSHOT_DIR, default <build>/screenshots (created).
QString OutputDir();
void Settle();
QImage Render(QWidget& main, QWidget* dialog);
// Distinct colours of an image, counted up to limit.
int Colours(const QImage& image, int limit);

}  // namespace qm::ui::test
