// The file viewer offscreen: each encoding it reads, a cut-off file that
// keeps its last whole character, a missing file, and a large file that
// fills in while a 50 ms GUI timer stays on time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <fstream>
#include <string>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "ui/common/UFileViewer.h"

namespace qm::ui {
namespace {

// Binary mode keeps line ends and zero bytes as given. The unnamed stream is closed at the end of
// its statement, so the file is complete before the path is returned.
std::string Write(const qm::test::TTempDir& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir.Path() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Open returns before the text is there, so this turns the event loop until loading has finished,
// and gives false after 20 seconds.
bool Load(TFileViewer& viewer, const std::string& path) {
  viewer.Open(QString::fromStdString(path));
  return test::WaitUntil([&] { return viewer.Loaded(); }, 20000);
}

TEST(FileViewer, DecodesEachEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
    const char* text;
  };
  // The UTF-16 samples contain zero bytes, so their length of 8 is given; without it the string
  // would end at the first zero. In little-endian order AC 20 is U+20AC, the euro sign, and
  // big-endian swaps each pair. A lone FC byte is not valid UTF-8, which is why that sample is
  // read as Windows-1252. CR LF comes out as a single line feed.
  const Case cases[] = {
      {"utf-8", "Z\xC3\xBCrich\r\n\xE2\x82\xAC 5", "UTF-8", "Z\u00FCrich\n\u20AC 5"},
      {"utf-8 with bom", "\xEF\xBB\xBFZ\xC3\xBCrich", "UTF-8", "Z\u00FCrich"},
      {"utf-16le with bom", std::string("\xFF\xFEZ\0\xFC\0\xAC\x20", 8), "UTF-16LE", "Z\u00FC\u20AC"},
      {"utf-16be with bom", std::string("\xFE\xFF\0Z\0\xFC\x20\xAC", 8), "UTF-16BE", "Z\u00FC\u20AC"},
      {"windows-1252", "Z\xFCrich \x80 5", "Windows-1252", "Z\u00FCrich \u20AC 5"},
      {"empty", "", "UTF-8", ""},
  };
  qm::test::TTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileViewer viewer;
    ASSERT_TRUE(Load(viewer, Write(dir, "f.txt", c.bytes)));
    EXPECT_EQ(viewer.Encoding().toStdString(), c.encoding);
    EXPECT_EQ(viewer.Text().toStdString(), c.text);
    EXPECT_TRUE(viewer.Error().isEmpty());
    auto* memo = viewer.findChild<QPlainTextEdit*>("memText");
    EXPECT_TRUE(memo->isReadOnly());
    // The first test asks what the font requests, the second what the system really supplied;
    // either will do.
    EXPECT_TRUE(memo->font().fixedPitch() || QFontInfo(memo->font()).fixedPitch());
  }
}

TEST(FileViewer, ACutFileEndsOnAWholeCharacterAndSaysSo) {
  qm::test::TTempDir dir;
  // "ab€€": the limit of 6 bytes falls inside the second euro sign.
  TFileViewer viewer;
  viewer.SetLimit(6);
  ASSERT_TRUE(Load(viewer, Write(dir, "cut.txt", "ab\xE2\x82\xAC\xE2\x82\xAC")));
  EXPECT_EQ(viewer.Text().toStdString(), "ab\u20AC");
  EXPECT_TRUE(viewer.Truncated());
  // The status counts the 6 bytes of the limit, though the text kept is only 5 bytes long: two
  // letters and one euro sign of three bytes.
  EXPECT_NE(viewer.Status().toStdString().find("the first 6 of 8 bytes are shown"), std::string::npos)
      << viewer.Status().toStdString();
}

TEST(FileViewer, AMissingFileIsReportedAndNothingOpens) {
  test::TScriptedPrompts prompts;
  TFileViewer::View("/nonexistent/q.sql", nullptr);
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0], "error: Can not find file: /nonexistent/q.sql");
}

TEST(FileViewer, ALargeFileFillsInWithoutBlockingTheWindow) {
  qm::test::TTempDir dir;
  std::string bytes;
  const int lines = 300000;
  bytes.reserve(lines * 60);
  for (int i = 0; i < lines; ++i)
    bytes += "insert into \"T\" values (" + std::to_string(i) + ", 'row text with a few words');\n";
  const std::string path = Write(dir, "big.sql", bytes);

  TFileViewer viewer;
  // Shown so that layout and painting count towards the measured gaps.
  viewer.show();
  test::TTimerGapProbe probe;
  // Started before Open, so time spent inside that call is measured as well.
  probe.Start();
  viewer.Open(QString::fromStdString(path));
  ASSERT_TRUE(test::WaitUntil([&] { return viewer.Loaded(); }, 60000));
  probe.Stop();
  EXPECT_LT(probe.WorstGap(), test::GuiGapLimitMs()) << "the GUI thread was blocked";
  // The text ends with a line break, which gives the document one more, empty block than the
  // status counts as lines.
  EXPECT_EQ(viewer.findChild<QPlainTextEdit*>("memText")->document()->blockCount(), lines + 1);
  EXPECT_FALSE(viewer.Truncated());
  EXPECT_NE(viewer.Status().toStdString().find(", 300000 lines"), std::string::npos)
      << viewer.Status().toStdString();
}

}  // namespace
}  // namespace qm::ui
