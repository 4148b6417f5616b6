// Stored-password cipher. The expected texts were computed outside the
// program with the openssl command line: the key is the first 8 characters of
// `printf '2\0''0\0''8' | openssl md5` in uppercase (3B7932C3), and each text,
// NUL padded to 8 bytes, went through
// `openssl enc -des-ecb -K 3342373933324333 -nopad -provider legacy -provider default`.
#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UMyIniFile.h"
#include "db/UPasswordCipher.h"

namespace qm {
namespace {

TEST(PasswordCipher, KnownVectors) {
  struct Case {
    const char* name;
    std::string plain;
    const char* passPhrase;
    const char* hex;
  };
  const Case cases[] = {
      {"8 characters give one block", "tiger123", "20841", "AF2D903778C38BD7"},
      {"9 characters give two blocks", "tiger1234", "20841", "AF2D903778C38BD742116584BA6C5B78"},
      {"one character is NUL padded", "a", "20841", "8E31B04F5A4C54CA"},
      {"Latin-1 character stored as one byte", "\xC3\xA9x", "20841", "F47252C5ADFCA1BD"},
      {"another pass phrase gives another key", "tiger123", "12345", "9AB6BFE148C58CD0"},
      {"empty text", "", "20841", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncryptPassword(c.plain, c.passPhrase), c.hex);
    EXPECT_EQ(DecryptPassword(c.hex, c.passPhrase), c.plain);
  }
  EXPECT_EQ(PasswordCipherKey("20841"), "3B7932C3");
}

TEST(PasswordCipher, DecryptAcceptsLowerCaseAndIgnoresShortRest) {
  EXPECT_EQ(DecryptPassword("af2d903778c38bd7", "20841"), "tiger123");
  // A rest shorter than one block (and an odd last digit) is ignored.
  EXPECT_EQ(DecryptPassword("AF2D903778C38BD742116584", "20841"), "tiger123");
  EXPECT_EQ(DecryptPassword("AF2D903778C38BD7A", "20841"), "tiger123");
}

TEST(PasswordCipher, Errors) {
  struct Case {
    const char* name;
    std::string input;
    bool encrypt;
    const char* message;
  };
  const Case cases[] = {
      {"letter outside A-F", "AF2D903778C38BDG", false, "Error: not a Hex String"},
      {"blank inside", "AF2D9037 8C38BD7", false, "Error: not a Hex String"},
      {"odd last character is still checked", "AF2D903778C38BD7Z", false, "Error: not a Hex String"},
      {"trailing NUL", std::string("abc\0", 4), true, "Error: the last char is NULL char."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.encrypt)
        EncryptPassword(c.input, "20841");
      else
        DecryptPassword(c.input, "20841");
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Only one byte per character is stored: a character above U+00FF would come
  // back as another one, so it is refused instead of being stored wrong.
  EXPECT_THROW(EncryptPassword("pa\xE2\x82\xACss", "20841"), Exception);
}

TEST(PasswordCipher, PassPhraseSetting) {
  test::TTempDir dir;
  TPasswordCipherSettings s;
  EXPECT_EQ(s.PassPhrase, "20841");
  TIniFile ini(dir.File("config.ini"));
  ini.WriteString("Security", "PasswordPassPhrase", "12345");
  s.Load(ini);
  EXPECT_EQ(s.PassPhrase, "12345");
  ini.WriteString("Security", "PasswordPassPhrase", "");
  s.Load(ini);
  EXPECT_EQ(s.PassPhrase, "20841");
}

}  // namespace
}  // namespace qm
