// A minimal ZIP writer of deflated entries (sizes below 4 GiB), shared by the
// benchmarks that generate their own workbooks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace qm::bench {

// Builds a ZIP archive in memory. Each Add appends a local header and the deflated bytes to one
// string and the matching directory record to a second; Finish joins the two and closes them with
// the end record. The Put helpers write header numbers low byte first, whatever the host's byte
// order. The offsets in the directory are positions in the first string, so nothing may be put in
// front of it. Call Finish once, after the last Add, because it appends the directory to that same
// string.
inline void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF), s += char((v >> 8) & 0xFF);
}
// The low half goes first: 0x04034b50 comes out as the bytes 50 4B 03 04.
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF), Put16(s, v >> 16);
}

class TBenchZip {
 public:
  void Add(const std::string& name, const std::string& data) {
    z_stream z{};
    // Negative window bits give a raw deflate stream without zlib's own header and trailer, which
    // is the form ZIP method 8 stores.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case for this input size, so one deflate call with Z_FINISH
    // has room for the whole stream; the resize then cuts the string to the bytes produced.
    std::string packed(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    // ZIP wants the checksum of the uncompressed data, and raw deflate carries none.
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Taken before the header is appended, so it points at this entry's local header: 0 for the
    // first entry, and 30 + name + packed bytes further on for each later one.
    const uint32_t offset = static_cast<uint32_t>(FOut.size());
    // Version 2.0, no flags, method 8 (deflate), then time and date as one zero field. Sizes and
    // checksum are already known, so no data descriptor has to follow the data.
    Put32(FOut, 0x04034b50), Put16(FOut, 20), Put16(FOut, 0), Put16(FOut, 8), Put32(FOut, 0),
        Put32(FOut, crc);
    Put32(FOut, uint32_t(packed.size())), Put32(FOut, uint32_t(data.size())),
        Put16(FOut, uint32_t(name.size()));
    Put16(FOut, 0);
    FOut += name + packed;
    // The directory repeats the local header's values, which must agree with it; 20 appears twice
    // here, as the version made by and the version needed.
    Put32(FCd, 0x02014b50), Put16(FCd, 20), Put16(FCd, 20), Put16(FCd, 0), Put16(FCd, 8), Put32(FCd, 0);
    Put32(FCd, crc), Put32(FCd, uint32_t(packed.size())), Put32(FCd, uint32_t(data.size()));
    Put16(FCd, uint32_t(name.size())), Put16(FCd, 0), Put16(FCd, 0), Put16(FCd, 0), Put16(FCd, 0),
        Put32(FCd, 0);
    Put32(FCd, offset);
    FCd += name;
    ++FCount;
  }
  // The parts every one-sheet package needs besides its styles, shared strings and
  // sheet: content types, relationships and a workbook listing the sheet "Data".
  void AddOneSheetSkeleton() {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    Add("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
        "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd."
        "openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd."
        "openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd."
        "openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd."
        "openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    Add("_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>");
    // The r namespace is the same URI without its final slash, hence the substr. The sheet's r:id
    // is looked up in the relationships part added next.
    Add("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
            rel.substr(0, rel.size() - 1) +
            "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    Add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"" +
            rel +
            "styles\" Target=\"styles.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"" +
            rel +
            "sharedStrings\" Target=\"sharedStrings.xml\"/>"
            "</Relationships>");
  }
  std::string Finish() {
    // The directory's start, read before the directory is appended.
    const uint32_t at = static_cast<uint32_t>(FOut.size());
    FOut += FCd;
    // The entry count is written twice, for this disk and for the whole archive, in 16 bits each.
    Put32(FOut, 0x06054b50), Put16(FOut, 0), Put16(FOut, 0), Put16(FOut, FCount), Put16(FOut, FCount);
    Put32(FOut, uint32_t(FCd.size())), Put32(FOut, at), Put16(FOut, 0);
    return FOut;
  }

 private:
  std::string FOut, FCd;
  uint32_t FCount = 0;
};

}  // namespace qm::bench
