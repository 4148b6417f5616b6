// A read-only viewer of one text file (an SQL file the wizard wrote, a batch
// file): modal, fixed font, SQL highlighted for .sql files. The file is read
// and decoded on a thread of its own (UTF-8, UTF-16 with its BOM, otherwise
// Windows-1252 when the bytes are not UTF-8) and handed to the editor in
// slices from the GUI thread's event loop, so that a large file never
// freezes the window. At most Limit() bytes are shown; the status line says
// when the file is longer.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <thread>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace qm::ui {

class TFileViewer : public QDialog {
  Q_OBJECT

 public:
  static constexpr qint64 DefaultLimit = 32LL * 1024 * 1024;
  // Characters handed to the editor per turn of the event loop.
  static constexpr int SliceChars = 128 * 1024;

  explicit TFileViewer(QWidget* parent = nullptr);
  // Stops a read in progress and waits for its thread.
  ~TFileViewer() override;

  // Shows path modally; a missing file is reported ("Can not find file: ") and nothing opens.
  static void View(const QString& path, QWidget* parent);

  // Starts reading path; the text fills in as it arrives (loaded() when complete).
  void Open(const QString& path);
  void SetLimit(qint64 bytes) { FLimit = bytes; }
  qint64 Limit() const { return FLimit; }

  bool Loaded() const { return FLoaded; }
  QString Text() const;
  // "UTF-8", "UTF-16LE", "UTF-16BE" or "Windows-1252".
  QString Encoding() const { return FEncoding; }
  // Empty, or why the file could not be read.
  QString Error() const { return FError; }
  bool Truncated() const { return FTruncated; }
  QString Status() const;

 signals:
  void loaded();

 private:
  void Stop();
  void Received(QString text, QString encoding, QString error, bool truncated, qint64 size);
  void AppendSlice();
  void Finish();

  QPlainTextEdit* FMemo;
  QLabel* FStatus;
  QTimer* FFeed;
  std::thread FReader;
  std::atomic<bool> FCancel{false};
  qint64 FLimit = DefaultLimit;
  QString FPath;
  QString FPending;
  qsizetype FFed = 0;
  QString FEncoding;
  QString FError;
  bool FTruncated = false;
  bool FLoaded = false;
  qint64 FSize = 0;
  qsizetype FLines = 0;
};

}  // namespace qm::ui
