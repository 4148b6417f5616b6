/*
 * Moves one file from disk to the editor in stages. Open stops any earlier read, resets the
 * per-file state and starts the reader thread, which reads, picks the encoding, decodes and posts
 * the result to Received on the GUI thread. Received stores the text and starts a timer whose
 * ticks run AppendSlice until Finish shows the status and emits loaded(). The thread works on
 * copies of the path and limit and shares only FCancel with the GUI side, so widgets and the other
 * fields need no lock.
 */
#include "ui/common/UFileViewer.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "common/UTextUtils.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/USqlHighlighter.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

namespace {

// The encoding the bytes are read in, by the same rules as DecodeTextFile.
QString EncodingName(const std::string& bytes) {
  auto starts = [&](const char* bom, size_t n) {
    return bytes.size() >= n && bytes.compare(0, n, bom, n) == 0;
  };
  if (starts("\xEF\xBB\xBF", 3)) return "UTF-8";
  if (starts("\xFF\xFE", 2)) return "UTF-16LE";
  if (starts("\xFE\xFF", 2)) return "UTF-16BE";
  return IsValidUtf8(bytes) ? "UTF-8" : "Windows-1252";
}

// Keeps a cut off file decodable: a UTF-16 text ends on a whole unit, a UTF-8 one on a whole sequence.
void CutAtCharacter(std::string& bytes, const QString& encoding) {
  if (encoding.startsWith("UTF-16")) {
    if (bytes.size() % 2) bytes.pop_back();
    return;
  }
  // Steps back over trailing continuation bytes to the byte before them, then compares the length
  // that byte announces with what is there. For 41 E2 82, end is 3 and lead stops at 2; E2 needs 3
  // bytes but only 2 are present, so the text is cut to the single byte 41.
  size_t end = bytes.size();
  size_t lead = end;
  while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    unsigned char c = static_cast<unsigned char>(bytes[lead - 1]);
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (end - (lead - 1) < need) bytes.resize(lead - 1);
  }
}

}  // namespace

TFileViewer::TFileViewer(QWidget* parent) : QDialog(parent) {
  setObjectName("FileViewer");
  resize(800, 560);
  FMemo = new QPlainTextEdit;
  FMemo->setObjectName("memText");
  FMemo->setReadOnly(true);
  // setReadOnly sets the interaction flags itself, so this call has to follow it.
  FMemo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FMemo->setUndoRedoEnabled(false);
  FStatus = new QLabel;
  FStatus->setObjectName("lblStatus");
  FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* close = new QPushButton("&Close");
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FStatus, 1);
  bottom->addWidget(close);
  auto* main = new QVBoxLayout(this);
  main->addWidget(FMemo, 1);
  main->addLayout(bottom);
  FFeed = new QTimer(this);
  // A zero interval fires once per turn of the event loop, so input and painting get their turn
  // between slices.
  FFeed->setInterval(0);
  connect(FFeed, &QTimer::timeout, this, [this] { Guard([this] { AppendSlice(); }); });
  FMemo->setFocus();
}

TFileViewer::~TFileViewer() {
  Stop();
}

// The join must come before the flag is cleared, or the thread could miss the request. It also
// leaves FReader free to be assigned again: assigning to or destroying a joinable std::thread ends
// the process. The wait can last as long as the piece being read.
void TFileViewer::Stop() {
  FCancel = true;
  if (FReader.joinable()) FReader.join();
  FCancel = false;
}

void TFileViewer::View(const QString& path, QWidget* parent) {
  if (!QFileInfo(path).isFile()) {
    Prompts().Error("Can not find file: " + path.toStdString());
    return;
  }
  // Open returns at once; the result is delivered by the event loop that exec runs.
  TFileViewer viewer(parent);
  viewer.Open(path);
  viewer.exec();
}

void TFileViewer::Open(const QString& path) {
  Stop();
  FFeed->stop();
  FMemo->clear();
  FPath = path;
  FPending.clear();
  FFed = 0;
  FEncoding.clear();
  FError.clear();
  FTruncated = false;
  FLoaded = false;
  FSize = 0;
  FLines = 0;
  setWindowTitle(QFileInfo(path).fileName() + " - View");
  // The highlighter is looked up among the document's children, so opening a second .sql file does
  // not stack another one.
  if (path.endsWith(".sql", Qt::CaseInsensitive) && !FMemo->document()->findChild<TSqlHighlighter*>())
    new TSqlHighlighter(FMemo->document());
  FStatus->setText("Reading " + path + " ...");

  const std::string file = path.toStdString();
  const qint64 limit = FLimit;
  FReader = std::thread([this, file, limit] {
    std::string bytes, error;
    bool truncated = false;
    qint64 size = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = "Can not open file: " + file + " (" + std::strerror(errno) + ")";
    } else {
      in.seekg(0, std::ios::end);
      size = static_cast<qint64>(in.tellg());
      in.seekg(0);
      const qint64 wanted = std::min(size, limit);
      bytes.resize(static_cast<size_t>(wanted));
      // In pieces, so that closing the viewer stops a slow read.
      const size_t piece = 1 << 20;
      size_t got = 0;
      while (got < bytes.size() && !FCancel) {
        in.read(bytes.data() + got, static_cast<std::streamsize>(std::min(piece, bytes.size() - got)));
        if (in.gcount() <= 0) break;
        got += static_cast<size_t>(in.gcount());
      }
      // Drops the zero-filled tail when the read ended early.
      bytes.resize(got);
      truncated = size > static_cast<qint64>(got);
      if (in.bad()) error = "Can not read file: " + file;
    }
    if (FCancel) return;
    QString encoding = EncodingName(bytes);
    if (truncated) CutAtCharacter(bytes, encoding);
    QString text = QString::fromStdString(DecodeTextFile(bytes));
    text.replace("\r\n", "\n");
    // Queued, because the editor may be touched only from the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, text = std::move(text), encoding, error = QString::fromStdString(error), truncated,
         size]() mutable { Received(std::move(text), encoding, error, truncated, size); },
        Qt::QueuedConnection);
  });
}

void TFileViewer::Received(QString text, QString encoding, QString error, bool truncated, qint64 size) {
  // Posting was the thread's last step, so this join hardly waits.
  if (FReader.joinable()) FReader.join();
  // A last line without a newline still counts: "a\nb" and "a\nb\n" both give 2, an empty text 0.
  FLines = text.count(QLatin1Char('\n')) + (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) ? 1 : 0);
  FPending = std::move(text);
  FEncoding = std::move(encoding);
  FError = std::move(error);
  FTruncated = truncated;
  FSize = size;
  FFed = 0;
  if (!FError.isEmpty()) {
    FPending.clear();
    Finish();
    return;
  }
  // Started before the first slice, since a short text reaches Finish inside that call and Finish
  // has to stop the timer.
  FFeed->start();
  AppendSlice();
}

void TFileViewer::AppendSlice() {
  if (FFed >= FPending.size()) {
    Finish();
    return;
  }
  // A text of 300000 characters goes in as 131072, 131072 and 37856.
  qsizetype n = std::min<qsizetype>(SliceChars, FPending.size() - FFed);
  // Never between the two halves of a surrogate pair.
  if (FFed + n < FPending.size() && FPending[FFed + n - 1].isHighSurrogate()) --n;
  QTextCursor cursor(FMemo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(FPending.mid(FFed, n));
  FFed += n;
  if (FFed >= FPending.size()) Finish();
}

void TFileViewer::Finish() {
  FFeed->stop();
  // Keeps loaded() to one emission per Open.
  if (FLoaded) return;
  FLoaded = true;
  FPending.clear();
  FMemo->moveCursor(QTextCursor::Start);
  FStatus->setText(Status());
  FStatus->setStyleSheet(FError.isEmpty() ? QString() : QString("color: #b00000"));
  emit loaded();
}

QString TFileViewer::Text() const {
  return FMemo->toPlainText();
}

QString TFileViewer::Status() const {
  if (!FError.isEmpty()) return FError;
  QString status = FPath + "   " + FEncoding + ", " + QString::number(FSize) + " bytes, " +
                   QString::number(FLines) + (FLines == 1 ? " line" : " lines");
  if (FTruncated)
    status = FPath + "   " + FEncoding + ", the first " + QString::number(FLimit) + " of " +
             QString::number(FSize) + " bytes are shown";
  return status;
}

}  // namespace qm::ui
