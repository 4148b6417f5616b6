/*
 * Builds .xls files in memory from the bottom up and reads them back for comparison. Little-endian
 * field helpers feed the record builders, Biff8Stream joins records into a workbook stream,
 * EncryptBiff8 can then encrypt that stream, and CompoundFile wraps it in a container. Encryption
 * has to come before wrapping, because it inserts a record and shifts sheet offsets. LoadXls
 * passes the bytes to the reader and GridIs compares the resulting sheet with the expected texts.
 * The builders do little checking of their input, which lets tests write damaged records on
 * purpose.
 */
#include "xls_writer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsReader.h"

namespace qm::test {

// --- fields and records ---------------------------------------------------------

std::string U8(uint8_t v) {
  return std::string(1, char(v));
}
std::string U16(uint16_t v) {
  return {char(v & 0xFF), char(v >> 8)};
}
std::string U32(uint32_t v) {
  return U16(uint16_t(v)) + U16(uint16_t(v >> 16));
}
// Copies the double in the machine's own byte order, which matches the file format on
// little-endian hosts.
std::string F64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

// The size field has 16 bits and nothing is split here: a body must stay below 65536 bytes, and a
// caller that wants CONTINUE records writes them itself.
std::string Rec(uint16_t id, std::string_view body) {
  return U16(id) + U16(uint16_t(body.size())) + std::string(body);
}

// The body is 16 bytes, the whole record 20. Tests that need an odd BOF strip the first 4 bytes
// and wrap the body again.
std::string Bof8(uint16_t type) {
  return Rec(0x0809, U16(0x0600) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(0x06));
}

// Writes the length in UTF-16 units, a width flag and the characters. The narrow form keeps the
// low byte of each unit, so it suits characters up to U+00FF: U+00E7 becomes the byte E7.
std::string Str16(std::u16string_view text, bool wide) {
  std::string s = U16(uint16_t(text.size())) + U8(wide ? 1 : 0);
  for (char16_t c : text) s += wide ? U16(uint16_t(c)) : U8(uint8_t(c));
  return s;
}

std::string Cell(uint16_t row, uint16_t col, uint16_t xf) {
  return U16(row) + U16(col) + U16(xf);
}

std::string NumberRec(uint16_t row, uint16_t col, uint16_t xf, double v) {
  return Rec(0x0203, Cell(row, col, xf) + F64(v));
}
std::string RkRec(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
  return Rec(0x027E, Cell(row, col, xf) + U32(rk));
}
std::string LabelSstRec(uint16_t row, uint16_t col, uint16_t xf, uint32_t index) {
  return Rec(0x00FD, Cell(row, col, xf) + U32(index));
}
std::string BoolErrRec(uint16_t row, uint16_t col, uint16_t xf, uint8_t value, bool isError) {
  return Rec(0x0205, Cell(row, col, xf) + U8(value) + U8(isError ? 1 : 0));
}
// The 3 is the length of the formula tokens: the byte 0x1E and its 16-bit operand. The formula
// itself would give 1, so a test expecting 2.5 proves that the cached value is used.
std::string FormulaNumberRec(uint16_t row, uint16_t col, uint16_t xf, double v) {
  // Cached value, flags, cache id, then a one-token formula (tInt 1).
  return Rec(0x0006, Cell(row, col, xf) + F64(v) + U16(0) + U32(0) + U16(3) + U8(0x1E) + U16(1));
}
// The 0xFFFF at the end of the 8-byte result marks it as not a number; as a double it would be a
// NaN. The type byte then says what it is: 0 a string that follows in a STRING record, 1 a
// boolean, 2 an error code, 3 an empty string.
std::string FormulaSpecialRec(uint16_t row, uint16_t col, uint16_t xf, uint8_t type, uint8_t value) {
  const std::string result = U8(type) + U8(0) + U8(value) + U8(0) + U8(0) + U8(0) + U16(0xFFFF);
  return Rec(0x0006, Cell(row, col, xf) + result + U16(0) + U32(0) + U16(3) + U8(0x1E) + U16(1));
}
std::string XfRec(uint16_t numFmtId) {
  return Rec(0x00E0, U16(0) + U16(numFmtId) + std::string(16, '\0'));
}

// Each byte of a string is written as one 8-bit character, and everything goes into a single
// record, so this is for short, narrow texts.
std::string SstRec(const std::vector<std::string>& strings) {
  std::string body = U32(uint32_t(strings.size())) + U32(uint32_t(strings.size()));
  for (const auto& s : strings) body += U16(uint16_t(s.size())) + U8(0) + s;
  return Rec(0x00FC, body);
}

std::vector<std::string> DefaultXfs() {
  std::vector<std::string> v;
  for (int i = 0; i < 16; ++i) v.push_back(XfRec(0));
  return v;
}

// Lays out BOF, globals, one BOUNDSHEET per sheet, EOF and then the sheets. Each BOUNDSHEET holds
// its sheet's offset, which depends on the size of all of them, so they are first measured with
// offset 0; the offset has a fixed width and does not alter the size. With no globals and one
// sheet "S" the first sheet starts at 20 + 13 + 4 = 37.
std::string Biff8Stream(const std::vector<std::string>& globals, const std::vector<TTestSheet>& sheets) {
  auto boundSheet = [](uint32_t pos, const TTestSheet& s) {
    std::string name = U8(uint8_t(s.Name.size())) + U8(0) + s.Name;
    return Rec(0x0085, U32(pos) + U8(s.State) + U8(s.Type) + name);
  };
  std::string head = Bof8(0x0005);
  for (const auto& g : globals) head += g;
  size_t boundSize = 0;
  for (const auto& s : sheets) boundSize += boundSheet(0, s).size();
  const std::string eof = Rec(0x000A, "");
  uint32_t pos = uint32_t(head.size() + boundSize + eof.size());
  std::string bounds, bodies;
  // Offsets and bodies are built in the same pass: pos is written before the sheet's size is
  // added, so it points to that sheet's BOF.
  for (const auto& s : sheets) {
    bounds += boundSheet(pos, s);
    std::string sub = Bof8(s.BofType);
    for (const auto& r : s.Records) sub += r;
    sub += eof;
    bodies += sub;
    pos += uint32_t(sub.size());
  }
  return head + bounds + eof + bodies;
}

// --- compound files -----------------------------------------------------------------

std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams,
                         TCfbOptions options) {
  // The sectors are laid out as large streams, mini stream, mini FAT, directory and finally the
  // FAT. The header fills one sector's length in front, so sector n starts at (n + 1) * sectorSize
  // in the file.
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
  const uint32_t sectorSize = options.Version4 ? 4096 : 512;
  const uint32_t perSector = sectorSize / 4;
  std::vector<std::string> sectors;
  std::vector<uint32_t> fat;
  // Lays data out in new sectors chained in the FAT; returns the first sector.
  auto place = [&](const std::string& data) -> uint32_t {
    if (data.empty()) return kEnd;
    const uint32_t first = uint32_t(sectors.size());
    for (size_t o = 0; o < data.size(); o += sectorSize) {
      std::string s = data.substr(o, sectorSize);
      s.resize(sectorSize, '\0');
      sectors.push_back(s);
      // The size after the push is the number of the next sector, so each entry links to its
      // successor and the last is then overwritten with the end mark. 1100 bytes placed at sector
      // 4 take sectors 4 to 6 with entries 5, 6 and end. This relies on fat and sectors growing
      // together.
      fat.push_back(uint32_t(sectors.size()));
    }
    fat.back() = kEnd;
    return first;
  };

  struct TEntry {
    std::string Name;
    uint8_t Type;
    uint32_t Start;
    uint64_t Size;
  };
  std::vector<TEntry> entries;
  std::string mini;
  std::vector<uint32_t> miniFat;
  for (const auto& [name, data] : streams) {
    // Streams below the cutoff share the mini stream in 64-byte pieces with their own chain table;
    // their start is a mini sector number, not a sector number. Empty ones take no space and start
    // at the end mark.
    if (data.size() < options.MiniCutoff) {
      const uint32_t first = data.empty() ? kEnd : uint32_t(mini.size() / 64);
      for (size_t o = 0; o < data.size(); o += 64) {
        std::string s = data.substr(o, 64);
        s.resize(64, '\0');
        mini += s;
        miniFat.push_back(uint32_t(mini.size() / 64));
      }
      if (!data.empty()) miniFat.back() = kEnd;
      entries.push_back({name, 2, first, data.size()});
    } else {
      entries.push_back({name, 2, place(data), data.size()});
    }
  }
  // Must wait until all small streams are collected. The mini stream is stored like a large one,
  // and the root directory entry records its start and size.
  const uint32_t miniStart = place(mini);
  std::string miniFatBytes;
  for (uint32_t v : miniFat) miniFatBytes += U32(v);
  const uint32_t miniFatStart = place(miniFatBytes);
  const uint32_t miniFatSectors = uint32_t((miniFatBytes.size() + sectorSize - 1) / sectorSize);

  std::string dir;
  auto dirEntry = [&](const std::string& name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                      uint64_t size) {
    std::string e(128, '\0');
    const std::string n = Utf8ToUtf16LE(name);
    // The name field has 64 bytes, so 31 characters and a terminator fit. The length stored after
    // it includes the terminator, hence the + 2.
    std::memcpy(e.data(), n.data(), std::min<size_t>(n.size(), 62));
    const std::string len = U16(uint16_t(n.size() + 2));
    std::memcpy(e.data() + 64, len.data(), 2);
    e[66] = char(type);
    e[67] = 1;  // black
    const std::string links = U32(kFree) + U32(right) + U32(child);
    std::memcpy(e.data() + 68, links.data(), 12);
    const std::string tail = U32(start) + U32(uint32_t(size)) + U32(uint32_t(size >> 32));
    std::memcpy(e.data() + 116, tail.data(), 12);
    return e;
  };
  dir += dirEntry("Root Entry", 5, kFree, entries.empty() ? kFree : 1, miniStart, mini.size());
  // The root is entry 0, so stream i is entry i + 1 and its right sibling i + 2. The root's child
  // is entry 1 and the rest hang off it as a plain chain; the last has no sibling.
  for (size_t i = 0; i < entries.size(); ++i)
    dir += dirEntry(entries[i].Name, entries[i].Type, i + 1 < entries.size() ? uint32_t(i + 2) : kFree, kFree,
                    entries[i].Start, entries[i].Size);
  while (dir.size() % sectorSize) dir += dirEntry("", 0, kFree, kFree, 0, 0);
  const uint32_t dirStart = place(dir);
  const uint32_t dirSectors = uint32_t(dir.size() / sectorSize);

  // FAT sectors come last; they describe themselves too.
  uint32_t fatCount = 1;
  while (uint64_t(fatCount) * perSector < sectors.size() + fatCount) ++fatCount;
  // The FAT needs entries for its own sectors, which is why the count above is found by trial.
  // With 512-byte sectors one FAT sector holds 128 entries: 127 sectors fit with one, but 128 need
  // two. The rest is padded with free marks.
  const uint32_t fatStart = uint32_t(sectors.size());
  for (uint32_t i = 0; i < fatCount; ++i) fat.push_back(kFatSect);
  fat.resize(size_t(fatCount) * perSector, kFree);
  std::string fatBytes;
  for (uint32_t v : fat) fatBytes += U32(v);
  for (uint32_t i = 0; i < fatCount; ++i)
    sectors.push_back(fatBytes.substr(size_t(i) * sectorSize, sectorSize));

  std::string h;
  h += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
  // Sector sizes are stored as powers of two: 9 for 512, 12 for 4096 and 6 for the 64-byte mini
  // sectors.
  h += U16(0x003E) + U16(options.Version4 ? 4 : 3) + U16(0xFFFE) + U16(options.Version4 ? 12 : 9) + U16(6);
  h += std::string(6, '\0');
  h += U32(options.Version4 ? dirSectors : 0) + U32(fatCount) + U32(dirStart) + U32(0) +
       U32(options.MiniCutoff);
  h += U32(miniFat.empty() ? kEnd : miniFatStart) + U32(miniFatSectors) + U32(kEnd) + U32(0);
  // The header lists FAT sectors in 109 slots and no further list is written, so with 512-byte
  // sectors a file can have about 7 MB of sectors.
  for (uint32_t i = 0; i < 109; ++i) h += U32(i < fatCount ? fatStart + i : kFree);
  h.resize(sectorSize, '\0');
  for (const auto& s : sectors) h += s;
  return h;
}

// --- encryption -------------------------------------------------------------------------

namespace {

// Returns the raw digest bytes, not hex text: 16 for MD5 and 20 for SHA-1. The keys below are cut
// from them.
std::string Hash(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// RC4 key stream of n bytes for key.
std::string KeyStream(const std::string& key, size_t n) {
  // Sets up the cipher state afresh on each call, so the same key gives the same bytes from the
  // start. The key must not be empty, as its length is the divisor.
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + uint8_t(key[i % key.size()])) % 256;
    std::swap(s[i], s[j]);
  }
  std::string out;
  int i = 0, j = 0;
  for (size_t k = 0; k < n; ++k) {
    i = (i + 1) % 256;
    j = (j + s[i]) % 256;
    std::swap(s[i], s[j]);
    out.push_back(char(s[(s[i] + s[j]) % 256]));
  }
  return out;
}

}  // namespace

// Encrypts a plain BIFF8 stream with RC4, by the older MD5 scheme or the CryptoAPI one with SHA-1.
// Each branch prepares the FILEPASS body and blockKey, which derives the key of a 1024-byte block;
// the record loop afterwards is common to both. The stream must start with its BOF.
std::string EncryptBiff8(const std::string& stream, bool cryptoApi, const std::string& password) {
  const std::string pwd = Utf8ToUtf16LE(password);
  // Salt and verifier are fixed 16-byte texts, so the same input gives the same file in each run.
  const std::string salt = "0123456789abcdef";
  const std::string verifier = "verifier-16bytes";
  std::string filepass;
  std::function<std::string(uint32_t)> blockKey;
  if (!cryptoApi) {
    // This scheme keeps 5 bytes of the password hash, hashes them with the salt 16 times over (336
    // bytes) and again keeps 5. The block number is mixed in last.
    const std::string h0 = Hash(EVP_md5(), pwd).substr(0, 5);
    std::string buf;
    for (int i = 0; i < 16; ++i) buf += h0 + salt;
    const std::string base = Hash(EVP_md5(), buf).substr(0, 5);
    blockKey = [base](uint32_t b) { return Hash(EVP_md5(), base + U32(b)); };
    // Verifier and hash are encrypted as one run with the key of block 0, so the hash uses key
    // bytes 16 onwards. A reader decrypts both and compares them to test a password.
    const std::string plain = verifier + Hash(EVP_md5(), verifier);
    std::string enc = KeyStream(blockKey(0), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) enc[i] ^= plain[i];
    filepass = U16(1) + U16(1) + U16(1) + salt + enc;
  } else {
    const std::string h0 = Hash(EVP_sha1(), salt + pwd);
    // The first 16 bytes of the hash form the key, in agreement with the 128 bits stated in the
    // header below.
    blockKey = [h0](uint32_t b) { return Hash(EVP_sha1(), h0 + U32(b)).substr(0, 16); };
    const std::string plain = verifier + Hash(EVP_sha1(), verifier);
    std::string enc = KeyStream(blockKey(0), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) enc[i] ^= plain[i];
    const std::string csp = Utf8ToUtf16LE("Microsoft Enhanced Cryptographic Provider v1.0") + U16(0);
    const std::string header =
        U32(4) + U32(0) + U32(0x6801) + U32(0x8004) + U32(128) + U32(1) + U32(0) + U32(0) + csp;
    filepass = U16(1) + U16(4) + U16(2) + U32(4) + U32(uint32_t(header.size())) + header + U32(16) + salt +
               enc.substr(0, 16) + U32(20) + enc.substr(16);
  }

  // Insert FILEPASS after the first BOF and move the BOUNDSHEET offsets by its size.
  const std::string fp = Rec(0x002F, filepass);
  const size_t bofEnd = 4 + (uint8_t(stream[2]) | uint8_t(stream[3]) << 8);
  // Encryption works on the stream with FILEPASS already in it, because the key depends on the
  // final position of each byte.
  std::string out = stream.substr(0, bofEnd) + fp + stream.substr(bofEnd);
  std::map<uint32_t, std::string> keys;  // key stream of each 1024-byte block
  // Picks the key byte by absolute position: 1030 is byte 6 of block 1. Positions left in plain
  // text, such as record headers, still use up their key byte.
  auto keyByte = [&](uint64_t pos) {
    const uint32_t block = uint32_t(pos / 1024);
    auto it = keys.find(block);
    if (it == keys.end()) it = keys.emplace(block, KeyStream(blockKey(block), 1024)).first;
    return it->second[pos % 1024];
  };
  size_t pos = bofEnd + fp.size();
  while (pos + 4 <= out.size()) {
    const uint16_t id = uint16_t(uint8_t(out[pos]) | uint8_t(out[pos + 1]) << 8);
    const uint16_t size = uint16_t(uint8_t(out[pos + 2]) | uint8_t(out[pos + 3]) << 8);
    const size_t body = pos + 4;
    size_t from = body;
    // The sheet offset stays readable and grows by the size of the inserted record; the type,
    // state and name after it are encrypted.
    if (id == 0x0085) {
      uint32_t lb;
      std::memcpy(&lb, out.data() + body, 4);
      const std::string moved = U32(lb + uint32_t(fp.size()));
      std::memcpy(out.data() + body, moved.data(), 4);
      from = body + 4;
    }
    // The bodies of these three record types stay plain, and so do all record headers, so a reader
    // can walk the records before it has a key.
    if (id != 0x0809 && id != 0x002F && id != 0x00E1)
      for (size_t p = from; p < body + size; ++p) out[p] ^= keyByte(p);
    pos = body + size;
  }
  return out;
}

// --- reading back -----------------------------------------------------------------------

void LoadXls(TWorkbook& wb, const std::string& bytes) {
  // An exception from ReadBytes passes through to the test and Finish is then not reached.
  wb.Clear();
  TXlsReader(wb).ReadBytes(bytes);
  wb.Finish();
}

::testing::AssertionResult GridIs(const TXLSWorksheet& sheet,
                                  const std::vector<std::vector<std::string>>& rows, bool fmt) {
  // Covers the larger of the expected and actual extents, so surplus cells fail as well. Expected
  // rows may be ragged: a missing cell or row means empty text.
  const int rowCount = std::max<int>(int(rows.size()), sheet.LastRow() + 1);
  for (int r = 0; r < rowCount; ++r) {
    const int want = r < int(rows.size()) ? int(rows[r].size()) : 0;
    const int colCount = std::max(want, sheet.LastCol() + 1);
    for (int c = 0; c < colCount; ++c) {
      const std::string expected = c < want ? rows[r][c] : "";
      const std::string got = fmt ? sheet.GetAsFmtString(c, r) : sheet.GetAsString(c, r);
      if (got != expected)
        return ::testing::AssertionFailure()
               << CellAddressText(c, r) << ": expected \"" << expected << "\", got \"" << got << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qm::test
