// RC4 decryption of encrypted binary workbooks: the FILEPASS record's two RC4
// variants (RC4 with MD5 key derivation, and CryptoAPI RC4 with SHA-1), the
// password check against the stored verifier, and the in-place decryption of
// the record bodies that follow FILEPASS. The stream is keyed in blocks of 1024
// bytes counted from offset 0 of the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TBiffRc4Decryptor {
 public:
  // Reads the encryption header that follows the 16-bit encryption type in a FILEPASS body.
  // Nothing (null) when password does not verify. Raises qm::Exception for a header that is too
  // short or of a version that is not RC4.
  static std::unique_ptr<TBiffRc4Decryptor> Create(std::string_view header, std::string_view password);

  // Decrypts len bytes at data, which sit at streamOffset in the workbook stream.
  void Decrypt(unsigned char* data, uint64_t streamOffset, size_t len);

  // Decrypts, in place, every record body of stream from offset `from` on, except the bodies
  // that stay plain (BOF, FILEPASS, INTERFACEHDR, and a few others) and the sheet offset at the
  // start of BOUNDSHEET. Record headers are never encrypted.
  void DecryptRecords(std::string& stream, uint64_t from);

 private:
  TBiffRc4Decryptor() = default;
  std::vector<unsigned char> BlockKey(uint32_t block) const;
  void Rekey(uint32_t block);
  unsigned char NextKeyByte();

  bool FCryptoApi = false;
  std::vector<unsigned char> FKeyBase;  // truncated MD5 (RC4) or SHA-1 of salt and password (CryptoAPI)
  uint32_t FKeyBytes = 16;              // CryptoAPI: bytes of the key taken from the hash
  // RC4 state and the stream position the next key byte belongs to.
  unsigned char FS[256] = {};
  uint8_t FI = 0, FJ = 0;
  uint32_t FBlock = 0xFFFFFFFF;
  uint64_t FNextPos = 0;
};

}  // namespace qm
