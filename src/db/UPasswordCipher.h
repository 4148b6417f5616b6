// The stored-password cipher: passwords kept in the key/value store and in
// session files are enciphered with single DES (ECB, one 8-byte block per 8
// characters, NUL padded) under a key derived by MD5 from a pass phrase, and
// written as uppercase hexadecimal text. The pass phrase is a setting
// ([Security] PasswordPassPhrase in config.ini) with a 5-digit default.
#pragma once

#include <string>

namespace qm {

class TIniFile;

struct TPasswordCipherSettings {
  static constexpr const char* Section = "Security";
  static constexpr const char* Key = "PasswordPassPhrase";
  static constexpr const char* DefaultPassPhrase = "20841";

  std::string PassPhrase = DefaultPassPhrase;
  // An empty value keeps the default.
  void Load(const TIniFile& ini);
  // The process-wide holder; on first use it reads config.ini of the per-user
  // folder when that file exists.
  static TPasswordCipherSettings& Instance();
};

// The 8 key bytes for a pass phrase: the first 8 characters of the uppercase
// hexadecimal MD5 digest of the first L bytes of the phrase's UTF-16LE form,
// L being the phrase's length in UTF-16 units.
std::string PasswordCipherKey(const std::string& passPhrase);

// Uppercase hexadecimal text, 2 x (length padded to a multiple of 8) digits;
// empty for an empty text. Raises "Error: the last char is NULL char." when
// the text ends with NUL, and an error for a character above U+00FF (only one
// byte per character is stored, so such a password could not come back).
std::string EncryptPassword(const std::string& text);
std::string EncryptPassword(const std::string& text, const std::string& passPhrase);

// The plain text of EncryptPassword's output (trailing NULs removed). Raises
// "Error: not a Hex String" for any character that is not a hexadecimal digit;
// a rest shorter than 8 bytes is ignored.
std::string DecryptPassword(const std::string& hex);
std::string DecryptPassword(const std::string& hex, const std::string& passPhrase);

}  // namespace qm
