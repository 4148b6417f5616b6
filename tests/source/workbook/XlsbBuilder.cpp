/*
 * Turns a TXlsbSpec into the bytes of a binary workbook: little-endian fields are joined into
 * record bodies, Brt frames each body, and runs of framed records become the parts that TZipWriter
 * packs. The sheet loop feeds the sheet parts, the workbook records and the relationships
 * together, so the workbook part and its .rels are added only after it. Cell records come
 * ready-made in the spec.
 */
#include "XlsbBuilder.h"

#include "XlsxBuilder.h"
#include "common/UTextUtils.h"

namespace qm::test {

namespace {
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  // Shifting keeps the order little-endian on any host: 0x01020304 gives 04 03 02 01.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string Le16(uint16_t v) {
  // Braces pick the initializer-list constructor, so these are two bytes and not a count with a
  // fill character.
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}
}  // namespace

// The id takes one byte up to 0x7F and two above it, so it must fit in 14 bits: 0x9C becomes 9C
// 01, and 0x0116 becomes 96 02.
std::string Brt(uint32_t id, const std::string& body) {
  std::string r;
  r += static_cast<char>((id & 0x7F) | (id > 0x7F ? 0x80 : 0));
  if (id > 0x7F) r += static_cast<char>((id >> 7) & 0x7F);
  uint32_t size = static_cast<uint32_t>(body.size());
  // The loop body runs at least once, so an empty body still gets its size byte 0. A size of 300
  // becomes AC 02.
  do {
    uint8_t b = size & 0x7F;
    size >>= 7;
    r += static_cast<char>(b | (size ? 0x80 : 0));
  } while (size);
  return r + body;
}

std::string WideStr(std::string_view utf8) {
  const std::string units = Utf8ToUtf16LE(utf8);
  // The count is in UTF-16 units, neither bytes nor characters: a character outside the BMP counts
  // as two.
  return Le32(static_cast<uint32_t>(units.size() / 2)) + units;
}

std::string CellHead(uint32_t col, uint32_t xf) {
  return Le32(col) + Le32(xf);
}

std::string BuildXlsb(const TXlsbSpec& spec) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  TZipWriter zip;
  zip.Add("[Content_Types].xml", "<Types/>");
  zip.Add("_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  std::string rels = "<Relationships><Relationship Id=\"rS\" Type=\"" + rel +
                     "styles\" Target=\"styles.bin\"/><Relationship Id=\"rT\" Type=\"" + rel +
                     "sharedStrings\" Target=\"sharedStrings.bin\"/>";
  // Workbook: BrtBeginBook, BrtWbProp, BrtBeginBundleShs, one BrtBundleSh per sheet, ends.
  std::string book =
      Brt(0x83) + Brt(0x99, Le32(spec.Date1904 ? 1 : 0) + Le32(0) + Le32(0) + WideStr("")) + Brt(0x8F);
  for (size_t i = 0; i < spec.Sheets.size(); ++i) {
    const TXlsbSheet& s = spec.Sheets[i];
    // The same id goes into the relationship and the sheet's record, which is what ties a sheet to
    // its part: the first sheet gets rId10 and sheet1.bin.
    const std::string id = "rId" + std::to_string(i + 10);
    const std::string part =
        (s.Chart ? "chartsheets/sheet" : "worksheets/sheet") + std::to_string(i + 1) + ".bin";
    rels += "<Relationship Id=\"" + id + "\" Type=\"" + rel + (s.Chart ? "chartsheet" : "worksheet") +
            "\" Target=\"" + part + "\"/>";
    book += Brt(0x9C, Le32(s.State) + Le32(static_cast<uint32_t>(i + 1)) + WideStr(id) + WideStr(s.Name));
    if (s.Chart) {
      zip.Add("xl/" + part, Brt(0x81) + Brt(0x82));
    } else {
      // BrtBeginSheet, BrtWsDim, BrtBeginSheetData ... BrtEndSheetData, BrtEndSheet
      zip.Add("xl/" + part,
              Brt(0x81) + Brt(0x94, std::string(16, '\0')) + Brt(0x91) + s.Records + Brt(0x92) + Brt(0x82),
              true);
    }
  }
  book += Brt(0x90) + Brt(0x84);
  zip.Add("xl/workbook.bin", book);
  zip.Add("xl/_rels/workbook.bin.rels", rels + "</Relationships>");
  // Styles: formats, one style XF (read past), then the cell XFs.
  std::string styles = Brt(0x0116);
  styles += Brt(0x0267, Le32(static_cast<uint32_t>(spec.NumFmts.size())));
  for (const auto& [id, text] : spec.NumFmts) styles += Brt(0x2C, Le16(id) + WideStr(text));
  styles += Brt(0x0268);
  // Twelve zero bytes, which complete a 16-byte XF body after the two leading 16-bit fields.
  const std::string xfTail = Le16(0) + Le16(0) + Le16(0) + std::string(6, '\0');
  // A reader that counted this XF among the cell XFs would shift each style index by one and give
  // index 0 the format 14.
  styles += Brt(0x0272, Le32(1)) + Brt(0x2F, Le16(0xFFFF) + Le16(14) + xfTail) + Brt(0x0273);
  styles += Brt(0x0269, Le32(static_cast<uint32_t>(spec.CellXfs.size())));
  // The position in CellXfs is the index that CellHead takes as xf.
  for (uint16_t f : spec.CellXfs) styles += Brt(0x2F, Le16(0) + Le16(f) + xfTail);
  styles += Brt(0x026A) + Brt(0x0117);
  zip.Add("xl/styles.bin", styles);
  // Shared strings: plain RichStr items.
  std::string sst = Brt(0x9F, Le32(static_cast<uint32_t>(spec.SharedStrings.size())) +
                                  Le32(static_cast<uint32_t>(spec.SharedStrings.size())));
  // The leading zero is the flags byte: no formatting runs or phonetic data follow the text.
  for (const auto& s : spec.SharedStrings) sst += Brt(0x13, std::string(1, '\0') + WideStr(s));
  sst += Brt(0xA0);
  zip.Add("xl/sharedStrings.bin", sst);
  return zip.Finish();
}

}  // namespace qm::test
