/*
 * Pins down how TIniFile and TMyIniFile read, edit and decode ini files. Tests put exact bytes
 * into a temporary file or let a write create it, then look at the raw bytes or read through a new
 * object, so that the result has passed through the disk. Names match in any letter case, edits
 * leave the rest of the file alone, and the encoding is worked out from the bytes. The two classes
 * differ in how long a value they return.
 */
#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UMyIniFile.h"

namespace qm {
namespace {

TEST(TIniFile, ReadsWithProfileStringRules) {
  test::TTempDir dir(false);
  // The second section differs only in case, so it is the same name again; the first one wins and
  // its SourceFile is returned.
  std::string path = dir.Write("s.xlf",
                               "; comment\r\n[Load]\r\nSourceFile = \"C:\\data\\a.xlsx\" \r\n"
                               "Sheet='Sheet 1'\r\nHalf=\"open\r\nEmpty=\r\n"
                               "[load]\r\nSourceFile=second section ignored\r\n");
  TIniFile ini(path);
  struct Case {
    const char* name;
    const char* key;
    const char* expected;
  } cases[] = {
      {"double quotes stripped, blanks trimmed", "SOURCEFILE", "C:\\data\\a.xlsx"},
      {"single quotes stripped", "sheet", "Sheet 1"},
      {"unbalanced quote kept", "Half", "\"open"},
      {"empty value", "Empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ini.ReadString("LOAD", c.key, "default"), c.expected);
  }
  // The default is for absent keys only. Empty= exists, so it reads as an empty string and
  // ValueExists reports it.
  EXPECT_EQ(ini.ReadString("Load", "Missing", "default"), "default");
  EXPECT_TRUE(ini.ValueExists("load", "empty"));
  EXPECT_FALSE(ini.SectionExists("TargetDB"));
}

TEST(TIniFile, WritesInPlaceAppendsInOrderAndKeepsEverythingElse) {
  test::TTempDir dir(false);
  std::string path = dir.Write("s.xlf", "[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  {
    TIniFile ini(path);
    // Lower-case a and upper-case Y still find [A] and y; the value changes in place and the file
    // keeps its own spelling of the key.
    ini.WriteString("a", "Y", "20");
    // New keys go after the last key of the section and before the blank line, so the gap in front
    // of [B] survives.
    ini.WriteString("A", "new1", "n1");
    ini.WriteString("A", "new2", "n2");
    ini.WriteString("C", "c", "c");
  }
  EXPECT_EQ(test::ReadFileBytes(path),
            "[A]\r\nx=1\r\n; note\r\ny=20\r\nnew1=n1\r\nnew2=n2\r\n\r\n[B]\r\nz=3\r\n[C]\r\nc=c\r\n");
  TIniFile again(path);
  EXPECT_EQ(again.ReadSection("A"), (TStringList{"x", "y", "new1", "new2"}));
  EXPECT_EQ(again.ReadSections(), (TStringList{"A", "B", "C"}));
}

TEST(TIniFile, ValuesRoundTripWhateverTheirQuotesAndBlanks) {
  test::TTempDir dir(false);
  std::string path = dir.File("r.ini");
  // Reading strips outer blanks and one pair of quotes, so writing has to protect values that
  // carry their own: otherwise " leading" would lose its blank and "quoted" its quotes.
  const char* values[] = {"plain", " leading", "trailing ", "\"quoted\"", "'single'", "\"", "a=b;c", ""};
  {
    TIniFile ini(path);
    for (size_t i = 0; i < std::size(values); ++i) ini.WriteString("S", "k" + std::to_string(i), values[i]);
  }
  TIniFile ini(path);
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i]);
    // The question mark as default tells a lost key from the last value, which is truly empty.
    EXPECT_EQ(ini.ReadString("S", "k" + std::to_string(i), "?"), values[i]);
  }
}

TEST(TIniFile, LineBreaksInAValueCannotAddKeys) {
  test::TTempDir dir(false);
  std::string path = dir.File("r.ini");
  // Written raw, this value would start a [TargetDB] section with a Password key; it has to stay
  // inside the single key k.
  TIniFile(path).WriteString("S", "k", "x\r\n[TargetDB]\r\nPassword=1");
  TIniFile ini(path);
  EXPECT_FALSE(ini.SectionExists("TargetDB"));
  EXPECT_EQ(ini.ReadSection("S").size(), 1u);
}

TEST(TIniFile, SessionReaderReadsLongValuesWholeOthersAreCut) {
  test::TTempDir dir(false);
  std::string longValue(300000, 'x');
  // The value is 300,002 bytes long, and ending on a two-byte character shows up a cut of even one
  // byte.
  longValue += "\xC3\xA9";  // one two-byte character at the end
  std::string overLong(TMyIniFile::MaxSessionValueLength + 10, 'y');
  std::string path = dir.Write("long.xlf", "[Load]\nDestFields=" + longValue + "\nOver=" + overLong + "\n");
  TMyIniFile session(path);
  EXPECT_EQ(session.ReadString("Load", "DestFields", ""), longValue);
  EXPECT_EQ(session.ReadString("Load", "Over", "").size(), TMyIniFile::MaxSessionValueLength);
  TIniFile plain(path);
  // The plain reader stops at 2,047 bytes, so long field lists need TMyIniFile.
  EXPECT_EQ(plain.ReadString("Load", "DestFields", "").size(), 2047u);
}

TEST(TIniFile, WindowsFileInCp1252Reads) {
  test::TTempDir dir(false);
  // The bytes E4 and 80 are not valid UTF-8 here and there is no byte order mark, so the file is
  // read as CP1252, giving ä and €.
  std::string path = dir.Write("win.xlf", "[Load]\r\nSheet=Bl\xE4tter \x80\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Load", "Sheet", ""), "Bl\xC3\xA4tter \xE2\x82\xAC");
}

TEST(TIniFile, FileWithBomAndInvalidBytesKeepsNewValuesIntactAfterWriting) {
  test::TTempDir dir(false);
  // The byte order mark settles the encoding as UTF-8 in spite of the bad byte BB. Falling back to
  // CP1252 would turn each é written below into two characters; instead only the bad byte becomes
  // U+FFFD.
  std::string path = dir.Write("bom.ini", "\xEF\xBB\xBF[A]\nx=bad\xBB byte\n");
  TIniFile(path).WriteString("B", "k", "\xC3\xA9t\xC3\xA9");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("B", "k", ""), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "bad\xEF\xBF\xBD byte");
}

TEST(TIniFile, IntegersAndBooleans) {
  test::TTempDir dir(false);
  std::string path = dir.Write("n.ini", "[S]\nn= 42 \nbad=4x\nt=1\nf=0\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 42);
  // A number with trailing text is rejected whole: 4x gives the default 7, not 4.
  EXPECT_EQ(ini.ReadInteger("S", "bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("S", "t", false));
  // The defaults are the opposite of the stored values, so a read that failed would show.
  EXPECT_FALSE(ini.ReadBool("S", "f", true));
  EXPECT_TRUE(ini.ReadBool("S", "missing", true));
}

TEST(TIniFile, UnwritableFileRaises) {
  TIniFile ini("/nonexistent-folder/x.ini");
  // Opening a path that cannot exist is accepted; the error comes with the write.
  EXPECT_THROW(ini.WriteString("S", "k", "v"), Exception);
}

}  // namespace
}  // namespace qm
