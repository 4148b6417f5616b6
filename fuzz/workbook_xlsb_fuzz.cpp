// libFuzzer target: the binary workbook (.xlsb) reader. An input that is a ZIP
// package is loaded as it is (seed it with real .xlsb files); any other input
// becomes one part of a small valid package, chosen by its first byte
// (worksheet, shared strings, styles or workbook part), so that the record
// parser sees the fuzzer's bytes without the ZIP layer in between. Every cell
// of the loaded sheets is then rendered.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzLoadAndRender.h"
#include "common/UException.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace {

void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF), s += char((v >> 8) & 0xFF);
}
// The low half goes out before the high half, which keeps the whole number little-endian:
// 0x04034b50 becomes 50 4b 03 04, the "PK" bytes the entry point tests for.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF), Put16(s, v >> 16);
}

// A ZIP archive of stored entries.
class TStoredZip {
 public:
  // An entry is written twice: header, name and data go to FOut, and a matching directory record
  // goes to FCd for Finish to append. Sizes, CRC and name must agree in both.
  void Add(const std::string& name, const std::string& data) {
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Taken before anything is appended, because the directory record must point at the start of
    // this entry's local header.
    const uint32_t offset = static_cast<uint32_t>(FOut.size());
    Put32(FOut, 0x04034b50), Put16(FOut, 20), Put16(FOut, 0), Put16(FOut, 0), Put32(FOut, 0),
        Put32(FOut, crc);
    Put32(FOut, uint32_t(data.size())), Put32(FOut, uint32_t(data.size())),
        Put16(FOut, uint32_t(name.size()));
    Put16(FOut, 0);
    FOut += name + data;
    Put32(FCd, 0x02014b50), Put16(FCd, 20), Put16(FCd, 20), Put16(FCd, 0), Put16(FCd, 0), Put32(FCd, 0);
    Put32(FCd, crc), Put32(FCd, uint32_t(data.size())), Put32(FCd, uint32_t(data.size()));
    Put16(FCd, uint32_t(name.size())), Put16(FCd, 0), Put16(FCd, 0), Put16(FCd, 0), Put16(FCd, 0),
        Put32(FCd, 0);
    Put32(FCd, offset);
    FCd += name;
    ++FCount;
  }
  // The directory is placed right after the entries, so its offset equals FOut.size(). The members
  // stay unchanged, and with no entries the result is the end record alone.
  std::string Finish() const {
    std::string out = FOut + FCd;
    Put32(out, 0x06054b50), Put16(out, 0), Put16(out, 0), Put16(out, FCount), Put16(out, FCount);
    Put32(out, uint32_t(FCd.size())), Put32(out, uint32_t(FOut.size())), Put16(out, 0);
    return out;
  }

 private:
  std::string FOut, FCd;
  uint32_t FCount = 0;
};

// Both prefixes carry seven bits a byte, low bits first, with 0x80 meaning that another byte
// follows. Id 0x0269 becomes E9 04, and a body of 200 bytes gets the size C8 01.
std::string Rec(uint32_t id, const std::string& body = {}) {
  std::string r;
  r += static_cast<char>((id & 0x7F) | (id > 0x7F ? 0x80 : 0));
  if (id > 0x7F) r += static_cast<char>((id >> 7) & 0x7F);
  uint32_t size = static_cast<uint32_t>(body.size());
  do {
    const uint8_t b = size & 0x7F;
    size >>= 7;
    r += static_cast<char>(b | (size ? 0x80 : 0));
  } while (size);
  return r + body;
}

// Writes a 32-bit character count, then two bytes a character with a zero high byte, which is
// right only for ASCII. "rId1" gives 04 00 00 00 and eight bytes more.
std::string Wide(const std::string& ascii) {
  std::string s;
  Put32(s, uint32_t(ascii.size()));
  for (char c : ascii) s += c, s += '\0';
  return s;
}

// The four parts start as small defaults that fit each other, then one is replaced by the fuzzer's
// bytes, so the package around it stays well formed.
std::string Package(uint8_t which, const std::string& part) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string bookProp;
  Put32(bookProp, 0);
  std::string sheet;
  Put32(sheet, 0), Put32(sheet, 1);
  sheet += Wide("rId1") + Wide("S");
  std::string book = Rec(0x83) + Rec(0x99, bookProp) + Rec(0x8F) + Rec(0x9C, sheet) + Rec(0x90) + Rec(0x84);
  std::string xf, row, cell;
  Put16(xf, 0), Put16(xf, 14), xf += std::string(12, '\0');
  std::string styles = Rec(0x0269) + Rec(0x2F, xf) + Rec(0x026A);
  std::string item = std::string(1, '\0') + Wide("text");
  std::string sst = Rec(0x9F) + Rec(0x13, item) + Rec(0xA0);
  Put32(row, 0);
  Put32(cell, 0), Put32(cell, 0), Put32(cell, 0);
  std::string ws = Rec(0x91) + Rec(0x00, row) + Rec(0x07, cell) + Rec(0x92);
  // For instance, a first byte of 6 gives 6 % 4 = 2 and replaces the styles.
  switch (which % 4) {
    case 0:
      ws = part;
      break;
    case 1:
      sst = part;
      break;
    case 2:
      styles = part;
      break;
    default:
      book = part;
      break;
  }
  TStoredZip zip;
  zip.Add("_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  zip.Add("xl/_rels/workbook.bin.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                            "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
                                            "<Relationship Id=\"rS\" Type=\"" +
                                            rel +
                                            "styles\" Target=\"styles.bin\"/>"
                                            "<Relationship Id=\"rT\" Type=\"" +
                                            rel +
                                            "sharedStrings\" Target=\"sharedStrings.bin\"/></Relationships>");
  zip.Add("xl/workbook.bin", book);
  zip.Add("xl/styles.bin", styles);
  zip.Add("xl/sharedStrings.bin", sst);
  zip.Add("xl/worksheets/sheet1.bin", ws);
  return zip.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The length is tested first so that memcmp does not read past a short input. In the other case
  // the first byte only selects the part and is cut off; an empty input gives an empty worksheet
  // part.
  if (!(size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0))
    bytes = Package(size ? data[0] : 0, size ? bytes.substr(1) : std::string());
  qm::fuzz::LoadAndRender(bytes, ".xlsb");
  return 0;
}
