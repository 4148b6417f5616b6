/*
 * Turns a password into hexadecimal text and back with DES. Both directions get their key from
 * PasswordCipherKey and run through DesEcb, so text written under one pass phrase is readable only
 * under a phrase that gives the same key. The overloads without a pass phrase take it from the
 * process-wide settings. The OpenSSL objects are created once, on first use, and shared by all
 * calls.
 */
#include "db/UPasswordCipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "common/UTextUtils.h"

namespace qm {

// --- settings ---------------------------------------------------------------

void TPasswordCipherSettings::Load(const TIniFile& ini) {
  std::string value = ini.ReadString(Section, Key, "");
  PassPhrase = value.empty() ? std::string(DefaultPassPhrase) : value;
}

TPasswordCipherSettings& TPasswordCipherSettings::Instance() {
  // Initialised once, on the first call, so later edits of config.ini are not seen by the running
  // process. Reading into a local copy first lets a failure end in a usable object.
  static TPasswordCipherSettings settings = [] {
    TPasswordCipherSettings s;
    try {
      std::string path = ConfigIniPath();
      if (FileExists(path)) s.Load(TIniFile(path));
    } catch (const std::exception&) {
      // An unreadable config.ini leaves the default, like every other setting.
    }
    return s;
  }();
  return settings;
}

// --- OpenSSL ----------------------------------------------------------------

namespace {

// Single DES lives in OpenSSL 3's legacy provider. It is loaded into a library
// context of our own, so the legacy algorithms never become visible to the
// other users of libcrypto in the process (TLS, SSH).
struct TCryptoContext {
  OSSL_LIB_CTX* Ctx = nullptr;
  EVP_MD* Md5 = nullptr;
  EVP_CIPHER* Des = nullptr;
  std::string Error;
};

const TCryptoContext& CryptoContext() {
  static TCryptoContext context;
  static std::once_flag once;
  // Failures are recorded in Error instead of thrown: an exception leaving call_once would make
  // the next call run the setup again. This way later calls raise the same message.
  std::call_once(once, [] {
    context.Ctx = OSSL_LIB_CTX_new();
    if (!context.Ctx) {
      context.Error = "Can not create the OpenSSL library context.";
      return;
    }
    // Loading one provider explicitly switches off OpenSSL's automatic loading of the default one,
    // so both are named: DES comes from legacy, MD5 from default.
    if (!OSSL_PROVIDER_load(context.Ctx, "legacy") || !OSSL_PROVIDER_load(context.Ctx, "default")) {
      context.Error =
          "Can not load the OpenSSL legacy provider (needed for DES): check that ossl-modules/legacy.so "
          "is installed.";
      return;
    }
    context.Md5 = EVP_MD_fetch(context.Ctx, "MD5", nullptr);
    context.Des = EVP_CIPHER_fetch(context.Ctx, "DES-ECB", nullptr);
    if (!context.Md5 || !context.Des) context.Error = "OpenSSL offers no MD5 or DES-ECB.";
  });
  if (!context.Error.empty()) throw Exception(context.Error);
  return context;
}

const char* const HexDigits = "0123456789ABCDEF";

std::string ToHex(const unsigned char* data, size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += HexDigits[data[i] >> 4];
    out += HexDigits[data[i] & 0x0F];
  }
  return out;
}

// -1 marks a character that is no hexadecimal digit; DecryptPassword relies on it for its check.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs DES-ECB without padding over data (a multiple of 8 bytes).
std::string DesEcb(const std::string& key, const std::string& data, bool encrypt) {
  const TCryptoContext& crypto = CryptoContext();
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // OpenSSL takes the key as a bare pointer and reads 8 bytes from it, so key must hold at least
  // that many. PasswordCipherKey returns exactly 8.
  if (!ctx || !EVP_CipherInit_ex2(ctx.get(), crypto.Des, reinterpret_cast<const unsigned char*>(key.data()),
                                  nullptr, encrypt ? 1 : 0, nullptr)) {
    throw Exception("Can not initialise the DES cipher.");
  }
  // With padding left on, encrypting 8 bytes would give 16, and decrypting would reject blocks
  // that do not end in valid padding.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One spare block beyond the input, cut below to the bytes really written.
  std::string out(data.size() + 8, '\0');
  int n = 0, tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (!EVP_CipherUpdate(ctx.get(), dst, &n, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) ||
      !EVP_CipherFinal_ex(ctx.get(), dst + n, &tail)) {
    throw Exception("DES cipher failed.");
  }
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

}  // namespace

// --- cipher -----------------------------------------------------------------

std::string PasswordCipherKey(const std::string& passPhrase) {
  const TCryptoContext& crypto = CryptoContext();
  std::string utf16 = Utf8ToUtf16LE(passPhrase);
  // The digest covers as many bytes as the phrase has characters (half of its
  // UTF-16 form): that is how stored passwords were always keyed.
  size_t length = utf16.size() / 2;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLen = 0;
  if (!EVP_Digest(utf16.data(), length, digest, &digestLen, crypto.Md5, nullptr)) {
    throw Exception("MD5 digest failed.");
  }
  // The key is made of hexadecimal characters, not raw digest bytes: 16 digest bytes become 32
  // digits, of which the first 8 are used.
  return ToHex(digest, digestLen).substr(0, 8);
}

std::string EncryptPassword(const std::string& text) {
  return EncryptPassword(text, TPasswordCipherSettings::Instance().PassPhrase);
}

std::string EncryptPassword(const std::string& text, const std::string& passPhrase) {
  if (text.empty()) return "";
  // DecryptPassword strips trailing NULs as padding, so a password ending in one would come back
  // shorter.
  if (text.back() == '\0') throw Exception("Error: the last char is NULL char.");
  std::string bytes;
  bytes.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    if (cp > 0xFF) {
      throw Exception("Error: the password holds a character above U+00FF, which can not be stored.");
    }
    // The UTF-8 input shrinks to one byte per character: U+00E9 takes two bytes in text and
    // becomes the single byte E9.
    bytes += static_cast<char>(cp);
  }
  // Rounds up to whole DES blocks: 5 bytes become 8, 8 stay 8 and 9 become 16.
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  std::string cipher = DesEcb(PasswordCipherKey(passPhrase), bytes, true);
  return ToHex(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size());
}

std::string DecryptPassword(const std::string& hex) {
  return DecryptPassword(hex, TPasswordCipherSettings::Instance().PassPhrase);
}

std::string DecryptPassword(const std::string& hex, const std::string& passPhrase) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  // All characters are checked before any is converted, so the -1 of HexValue never enters the
  // arithmetic below.
  for (size_t i = 0; i < hex.size(); ++i) {
    if (HexValue(hex[i]) < 0) throw Exception("Error: not a Hex String");
  }
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  }
  // Without padding DES accepts whole blocks only. 20 digits give 10 bytes, of which 8 are kept;
  // an odd last digit was already left out by the loop.
  bytes.resize(bytes.size() / 8 * 8);
  // Text without a full block ends here, before the OpenSSL context is needed.
  if (bytes.empty()) return "";
  std::string plain = DesEcb(PasswordCipherKey(passPhrase), bytes, false);
  while (!plain.empty() && plain.back() == '\0') plain.pop_back();
  // One byte per character: bytes above 0x7F are the Latin-1 characters.
  std::string out;
  out.reserve(plain.size());
  for (unsigned char c : plain) AppendUtf8(out, c);
  return out;
}

}  // namespace qm
