/*
 * Builds a SpreadsheetML package from XML strings and writes its ZIP container by hand. Add
 * settles the checksum, sizes and stored bytes of an entry, so Finish only has to lay them out:
 * local entries first, then the central directory it gathered in the same pass, then the end
 * record. BuildXlsx pastes the texts of the spec into the XML as they are, so names, format codes
 * and cell content must already be escaped.
 */
#include "XlsxBuilder.h"

#include <zlib.h>

#include "source/workbook/UWorkbook.h"

namespace qm::test {

namespace {
void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
// The low half goes first, so the signature 0x04034b50 comes out as 50 4B 03 04, which starts with
// the letters PK.
void Put32(std::string& s, uint32_t v) {
  Put16(s, uint16_t(v & 0xFFFF));
  Put16(s, uint16_t(v >> 16));
}
}  // namespace

void TZipWriter::Add(const std::string& name, const std::string& data, bool compress) {
  TEntry e;
  e.Name = name;
  e.Size = data.size();
  // Checksum and Size describe the data before compression, whichever way the entry is stored.
  e.Crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  if (compress) {
    z_stream z{};
    // Negative window bits give a raw deflate stream. ZIP entries hold no zlib header or trailer,
    // and readers would fail on them.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after the init. With this
    // much room a single Z_FINISH call can write the whole stream, and no output loop is needed.
    e.Stored.resize(deflateBound(&z, data.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(e.Stored.data());
    z.avail_out = static_cast<uInt>(e.Stored.size());
    ::deflate(&z, Z_FINISH);
    // The bound is usually larger than the result, and Finish takes the compressed size from the
    // length of this string.
    e.Stored.resize(z.total_out);
    deflateEnd(&z);
    // Method 8 is deflate in ZIP; stored entries keep the default 0.
    e.Method = 8;
  } else {
    e.Stored = data;
  }
  FEntries.push_back(std::move(e));
}

std::string TZipWriter::Finish() const {
  std::string out, cd;
  for (const auto& e : FEntries) {
    // Taken before the local header is written, because the central directory must point at the
    // header and not at the data.
    uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    // The zero flags field says that checksum and sizes stand in this header and not in a
    // descriptor after the data. Time and date are left zero.
    Put16(out, 20), Put16(out, 0), Put16(out, e.Method), Put16(out, 0), Put16(out, 0);
    // The compressed size comes before the original one; for a stored entry the two are equal.
    Put32(out, e.Crc), Put32(out, uint32_t(e.Stored.size())), Put32(out, uint32_t(e.Size));
    Put16(out, uint16_t(e.Name.size())), Put16(out, 0);
    out += e.Name;
    out += e.Stored;
    Put32(cd, 0x02014b50);
    Put16(cd, 20), Put16(cd, 20), Put16(cd, 0), Put16(cd, e.Method), Put16(cd, 0), Put16(cd, 0);
    Put32(cd, e.Crc), Put32(cd, uint32_t(e.Stored.size())), Put32(cd, uint32_t(e.Size));
    Put16(cd, uint16_t(e.Name.size())), Put16(cd, 0), Put16(cd, 0), Put16(cd, 0), Put16(cd, 0);
    Put32(cd, 0), Put32(cd, offset);
    cd += e.Name;
  }
  // The directory starts where the last entry ends, so this is read before cd is appended.
  uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out += cd;
  Put32(out, 0x06054b50);
  // Both disk numbers are zero, and the entry count is written twice, for this disk and in total.
  // The field is 16 bits wide, so an archive can hold at most 65535 entries.
  Put16(out, 0), Put16(out, 0), Put16(out, uint16_t(FEntries.size())), Put16(out, uint16_t(FEntries.size()));
  Put32(out, uint32_t(cd.size())), Put32(out, cdOffset), Put16(out, 0);
  return out;
}

std::string BuildXlsx(const TXlsxSpec& spec) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  TZipWriter zip;
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>",
          spec.Deflate);
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
          "Type=\"" +
              rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
          spec.Deflate);
  // The r: namespace is the relationship type prefix without its final slash, hence the substr.
  std::string book = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"" + ns +
                     "\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\">";
  if (spec.Date1904) book += "<workbookPr date1904=\"1\"/>";
  book += "<sheets>";
  // The ids rIdS and rIdT cannot collide with the sheets' rId1, rId2 and so on.
  std::string bookRels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdS\" Type=\"" +
      rel +
      "styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rIdT\" Type=\"" +
      rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  for (size_t i = 0; i < spec.Sheets.size(); ++i) {
    const TSheetSpec& s = spec.Sheets[i];
    // One number serves as sheetId, relationship id and part name, and chart sheets use it up too:
    // a worksheet after one chart sheet is worksheets/sheet2.xml.
    std::string n = std::to_string(i + 1);
    book += "<sheet name=\"" + s.Name + "\" sheetId=\"" + n + "\"" +
            (s.State.empty() ? "" : " state=\"" + s.State + "\"") + " r:id=\"rId" + n + "\"/>";
    if (s.Chart) {
      bookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                  "chartsheet\" Target=\"chartsheets/sheet" + n + ".xml\"/>";
      zip.Add("xl/chartsheets/sheet" + n + ".xml", "<chartsheet xmlns=\"" + ns + "\"/>", spec.Deflate);
    } else {
      bookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                  "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      // The dimension says A1 whatever SheetData holds, so a reader cannot learn the real extent
      // from it.
      zip.Add("xl/worksheets/sheet" + n + ".xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                  "\"><dimension ref=\"A1\"/>"
                  "<sheetData>" +
                  s.SheetData + "</sheetData></worksheet>",
              spec.Deflate);
    }
  }
  book += "</sheets></workbook>";
  bookRels += "</Relationships>";
  zip.Add("xl/workbook.xml", book, spec.Deflate);
  zip.Add("xl/_rels/workbook.xml.rels", bookRels, spec.Deflate);
  std::string styles = "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns + "\"><numFmts>";
  for (const auto& [id, code] : spec.NumFmts)
    styles += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
  styles += "</numFmts><cellStyleXfs><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs>";
  // The position in CellXfs is the index a cell names in its s attribute.
  for (int id : spec.CellXfs) styles += "<xf numFmtId=\"" + std::to_string(id) + "\" xfId=\"0\"/>";
  styles += "</cellXfs></styleSheet>";
  zip.Add("xl/styles.xml", styles, spec.Deflate);
  std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">";
  for (const auto& si : spec.SharedStrings) sst += "<si>" + si + "</si>";
  sst += "</sst>";
  // A given part replaces the generated one whole, and SharedStrings then has no effect.
  zip.Add("xl/sharedStrings.xml", spec.SharedStringsPart.empty() ? sst : spec.SharedStringsPart,
          spec.Deflate);
  return zip.Finish();
}

std::string BuildXlsx(const std::string& sheetData) {
  TXlsxSpec spec;
  // The fields follow TSheetSpec's order: name, content, state (empty for visible), chart. The
  // rest of the spec keeps its defaults, so the entries are stored uncompressed.
  spec.Sheets.push_back({"Sheet1", sheetData, "", false});
  return BuildXlsx(spec);
}

}  // namespace qm::test
