/*
 * Turns an encryption header and a password into an RC4 state and decrypts a workbook stream with
 * it in place. Create derives the key base for either of two header variants and tests the
 * password on the stored verifier. DecryptRecords then walks the records and hands their encrypted
 * parts to Decrypt, which takes a new key from BlockKey for each block and ties every key byte to
 * an absolute stream offset. Ascending offsets continue the running key stream, while a step back
 * restarts the block.
 */
#include "source/workbook/UBiffCrypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UBiffConstants.h"

namespace qm {

namespace {

// OpenSSL can refuse an algorithm, MD5 for example, depending on its configuration. That raises,
// because callers slice the result and rely on its full length.
std::vector<unsigned char> Digest(const EVP_MD* md, const std::vector<unsigned char>& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1)
    throw Exception("The digest for decrypting the workbook is not available");
  return {out, out + len};
}

// Low byte first: 0x0102 is appended as 02 01 00 00. The bytes are hashed into the block key, so
// another order would give another key.
void AppendU32(std::vector<unsigned char>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// Does no bounds check; the caller must have made sure that o + 4 bytes exist.
uint32_t ReadU32(std::string_view s, size_t o) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + o;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Plain RC4 over a buffer with a fresh key, for checking the verifier.
void Rc4(const std::vector<unsigned char>& key, unsigned char* data, size_t len) {
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  uint8_t i = 0, j = 0;
  for (size_t k = 0; k < len; ++k) {
    i = uint8_t(i + 1);
    j = uint8_t(j + s[i]);
    std::swap(s[i], s[j]);
    data[k] ^= s[uint8_t(s[i] + s[j])];
  }
}

[[noreturn]] void UnknownEncryption() {
  throw Exception("E1002: Unknown type of encryption");
}

}  // namespace

std::unique_ptr<TBiffRc4Decryptor> TBiffRc4Decryptor::Create(std::string_view header,
                                                             std::string_view password) {
  if (header.size() < 4) UnknownEncryption();
  const uint16_t major = uint16_t(uint8_t(header[0]) | uint8_t(header[1]) << 8);
  const uint16_t minor = uint16_t(uint8_t(header[2]) | uint8_t(header[3]) << 8);
  std::vector<unsigned char> pwd;
  {
    const std::string utf16 = Utf8ToUtf16LE(password);
    pwd.assign(utf16.begin(), utf16.end());
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<TBiffRc4Decryptor> d(new TBiffRc4Decryptor());

  std::vector<unsigned char> verifier;  // encrypted verifier followed by its encrypted hash
  size_t hashSize = 0;
  if (major == 1 && minor == 1) {
    // RC4: salt, verifier and MD5 hash of the verifier, 16 bytes each.
    if (header.size() < 4 + 48) UnknownEncryption();
    const auto* salt = reinterpret_cast<const unsigned char*>(header.data()) + 4;
    std::vector<unsigned char> h0 = Digest(EVP_md5(), pwd);
    std::vector<unsigned char> buf;
    // Sixteen rounds of 5 hash bytes and 16 salt bytes make 336 bytes, hashed once; only the first
    // 5 bytes of that digest become the key base.
    for (int i = 0; i < 16; ++i) {
      buf.insert(buf.end(), h0.begin(), h0.begin() + 5);
      buf.insert(buf.end(), salt, salt + 16);
    }
    std::vector<unsigned char> h1 = Digest(EVP_md5(), buf);
    d->FKeyBase.assign(h1.begin(), h1.begin() + 5);
    verifier.assign(salt + 16, salt + 48);
    hashSize = 16;
  } else if ((major == 2 || major == 3 || major == 4) && minor == 2) {
    // CryptoAPI RC4: flags, header size, header (key size at offset 16), then the verifier:
    // salt size, salt, encrypted verifier, hash size, encrypted SHA-1 hash.
    if (header.size() < 12) UnknownEncryption();
    const uint32_t headerSize = ReadU32(header, 8);
    // The minimum of 20 keeps the key size field, bytes 16 to 19 of the inner header, inside it.
    // The subtraction cannot wrap, since at least 12 bytes were checked above.
    if (headerSize < 20 || headerSize > header.size() - 12) UnknownEncryption();
    uint32_t keyBits = ReadU32(header, 12 + 16);
    // A key size of 0 stands for 40 bits.
    if (keyBits == 0) keyBits = 40;
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0) UnknownEncryption();
    size_t o = 12 + headerSize;
    if (header.size() < o + 4 + 16 + 16 + 4 + 20) UnknownEncryption();
    const uint32_t saltSize = ReadU32(header, o);
    if (saltSize != 16) UnknownEncryption();
    const auto* salt = reinterpret_cast<const unsigned char*>(header.data()) + o + 4;
    std::vector<unsigned char> buf(salt, salt + 16);
    buf.insert(buf.end(), pwd.begin(), pwd.end());
    d->FKeyBase = Digest(EVP_sha1(), buf);
    d->FCryptoApi = true;
    d->FKeyBytes = keyBits / 8;
    const auto* ev = salt + 16;
    verifier.assign(ev, ev + 16);
    const uint32_t hs = ReadU32(header, o + 4 + 16 + 16);
    if (hs != 20) UnknownEncryption();
    // The hash starts 20 bytes after ev: 16 bytes of verifier, then the 4-byte hash size, which is
    // not encrypted and must stay out of the RC4 run.
    verifier.insert(verifier.end(), ev + 20, ev + 40);
    hashSize = 20;
  } else {
    UnknownEncryption();
  }

  // The verifier and its hash are encrypted with the key of block 0 as one RC4 run.
  Rc4(d->BlockKey(0), verifier.data(), verifier.size());
  const std::vector<unsigned char> plain(verifier.begin(), verifier.begin() + 16);
  const std::vector<unsigned char> hash = Digest(d->FCryptoApi ? EVP_sha1() : EVP_md5(), plain);
  // A mismatch means a wrong password and returns null, unlike a malformed header, which raises;
  // the caller can try another password.
  if (hash.size() < hashSize || !std::equal(verifier.begin() + 16, verifier.end(), hash.begin()))
    return nullptr;
  return d;
}

// The MD5 variant hashes 5 + 4 bytes and uses all 16 digest bytes as the key. CryptoAPI hashes 20
// + 4 bytes with SHA-1 and keeps FKeyBytes of them, at most 16.
std::vector<unsigned char> TBiffRc4Decryptor::BlockKey(uint32_t block) const {
  std::vector<unsigned char> buf = FKeyBase;
  AppendU32(buf, block);
  if (!FCryptoApi) return Digest(EVP_md5(), buf);
  std::vector<unsigned char> h = Digest(EVP_sha1(), buf);
  h.resize(FKeyBytes);
  // A 40-bit key is used as 128 bits whose last 88 are zero.
  if (FKeyBytes == 5) h.resize(16, 0);
  return h;
}

void TBiffRc4Decryptor::Rekey(uint32_t block) {
  const std::vector<unsigned char> key = BlockKey(block);
  for (int i = 0; i < 256; ++i) FS[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + FS[i] + key[i % key.size()]) & 0xFF;
    std::swap(FS[i], FS[j]);
  }
  FI = FJ = 0;
  FBlock = block;
  // The first key byte after a rekey belongs to the start of the block: block 3 starts at 3072.
  FNextPos = uint64_t(block) * biff::kRc4BlockSize;
}

unsigned char TBiffRc4Decryptor::NextKeyByte() {
  FI = uint8_t(FI + 1);
  FJ = uint8_t(FJ + FS[FI]);
  std::swap(FS[FI], FS[FJ]);
  // Counts discarded key bytes too, which keeps FNextPos in step with the RC4 state.
  ++FNextPos;
  return FS[uint8_t(FS[FI] + FS[FJ])];
}

void TBiffRc4Decryptor::Decrypt(unsigned char* data, uint64_t streamOffset, size_t len) {
  for (size_t k = 0; k < len; ++k) {
    const uint64_t pos = streamOffset + k;
    const uint32_t block = uint32_t(pos / biff::kRc4BlockSize);
    // RC4 cannot run backwards, so an earlier position in the same block also needs a rekey. For
    // offset 1030 in a new block 1, the state restarts at 1024, six key bytes are dropped and the
    // seventh is used.
    if (block != FBlock || pos < FNextPos) Rekey(block);
    while (FNextPos < pos) NextKeyByte();
    data[k] ^= NextKeyByte();
  }
}

// The parameter from must point at a record header and not exceed the stream size, or the unsigned
// subtraction in the loop condition would wrap.
void TBiffRc4Decryptor::DecryptRecords(std::string& stream, uint64_t from) {
  auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
  uint64_t pos = from;
  while (stream.size() - pos >= biff::kRecordHeaderSize) {
    const uint16_t id = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
    const uint16_t size = uint16_t(bytes[pos + 2] | bytes[pos + 3] << 8);
    const uint64_t body = pos + biff::kRecordHeaderSize;
    if (stream.size() - body < size) break;  // the record reader reports the damage
    switch (id) {
      case biff::rtBof:           // BOF
      case biff::rtFilePass:      // FILEPASS
      case biff::rtUsrExcl:       // USREXCL
      case biff::rtFileLock:      // FILELOCK
      case biff::rtInterfaceHdr:  // INTERFACEHDR
      case biff::rtRrdInfo:       // RRDINFO
      case biff::rtRrdHead:       // RRDHEAD
        // Plain bodies still use up key stream, as do record headers: the next Decrypt call skips
        // over their positions by offset.
        break;
      case biff::rtBoundSheet:  // BOUNDSHEET: the substream offset stays plain
        // The offset moves on with the data pointer, so the key bytes of the four plain bytes are
        // skipped, not applied to what follows.
        if (size > 4) Decrypt(bytes + body + 4, body + 4, size - 4);
        break;
      default:
        Decrypt(bytes + body, body, size);
        break;
    }
    pos = body + size;
  }
}

}  // namespace qm
