/*
 * Builds a workbook in memory as a set of XML parts and writes it out in one go. WriteXlsx makes
 * the parts that list the sheets, SheetXml turns each grid into cells, and TStoredZip collects the
 * parts into an archive, whose directory Finish adds after the last Add. A sheet's one-based
 * position ties its entries in the different parts together.
 */
#include "UiWorkbooks.h"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace qm::ui::test {

namespace {

// Low byte first, as ZIP wants it, whatever the byte order of the host: 0x1234 becomes 34 12.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Keeps two buffers in step: FOut takes each entry's header and data, while FDir gathers the
// matching directory records, which can only follow the last entry.
class TStoredZip {
 public:
  void Add(const std::string& name, const std::string& data) {
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Taken before anything is appended, since the directory record must point at the start of
    // this entry's header.
    uint32_t offset = static_cast<uint32_t>(FOut.size());
    uint32_t size = static_cast<uint32_t>(data.size());
    Put32(FOut, 0x04034b50);
    Put16(FOut, 20), Put16(FOut, 0), Put16(FOut, 0), Put32(FOut, 0), Put32(FOut, crc);
    // The data is not compressed, so the packed and the plain size are the same number, here and
    // in the directory record.
    Put32(FOut, size), Put32(FOut, size), Put16(FOut, uint32_t(name.size())), Put16(FOut, 0);
    FOut += name + data;
    Put32(FDir, 0x02014b50);
    Put16(FDir, 20), Put16(FDir, 20), Put16(FDir, 0), Put16(FDir, 0), Put32(FDir, 0), Put32(FDir, crc);
    Put32(FDir, size), Put32(FDir, size), Put16(FDir, uint32_t(name.size()));
    Put16(FDir, 0), Put16(FDir, 0), Put16(FDir, 0), Put16(FDir, 0), Put32(FDir, 0), Put32(FDir, offset);
    FDir += name;
    ++FCount;
  }
  std::string Finish() {
    // The directory starts where the entries end, so this is read before FDir is appended. Finish
    // changes FOut and is meant to be called once, after the last Add.
    uint32_t at = static_cast<uint32_t>(FOut.size());
    FOut += FDir;
    Put32(FOut, 0x06054b50), Put16(FOut, 0), Put16(FOut, 0), Put16(FOut, FCount), Put16(FOut, FCount);
    Put32(FOut, uint32_t(FDir.size())), Put32(FOut, at), Put16(FOut, 0);
    return FOut;
  }

 private:
  std::string FOut, FDir;
  uint32_t FCount = 0;
};

// Goes over the source once, so the ampersands it writes are not escaped a second time.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The whole text has to parse, in the same way under any locale: "12.5" and "-3" are numbers,
// while "12 kg", "+3" and " 7" stay texts. A value out of double's range stays a text too.
bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string ColumnName(size_t c) {
  std::string name;
  // Letters have no zero digit, hence the n - 1 in each step: column 0 is A, 25 is Z, 26 is AA and
  // 702 is AAA.
  for (size_t n = c + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), char('A' + (n - 1) % 26));
  return name;
}

std::string SheetXml(const TGrid& grid) {
  std::string xml =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (size_t r = 0; r < grid.size(); ++r) {
    xml += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (size_t c = 0; c < grid[r].size(); ++c) {
      const std::string& v = grid[r][c];
      // An empty text writes no cell. The cells after it keep their place because each one carries
      // its own reference, built from c and r.
      if (v.empty()) continue;
      std::string ref = ColumnName(c) + std::to_string(r + 1);
      if (IsNumber(v))
        xml += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
      else
        xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + Escape(v) + "</t></is></c>";
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

}  // namespace

void WriteXlsx(const std::string& path, const TSheets& sheets) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  std::string workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rel +
      "\"><sheets>";
  std::string wbRels = "<Relationships xmlns=\"" + pkg + "\">";
  TStoredZip zip;
  for (size_t i = 0; i < sheets.size(); ++i) {
    // The same n names the part, the sheet id and the relationship id. The first sheet is
    // sheet1.xml, sheetId 1 and rId1; if these disagreed, the workbook would point at a part that
    // is not there.
    std::string n = std::to_string(i + 1);
    types +=
        "<Override PartName=\"/xl/worksheets/sheet" + n +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    workbook +=
        "<sheet name=\"" + Escape(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" +
              n + ".xml\"/>";
  }
  // The styles id ends in a letter, so it can not collide with a sheet's numbered id.
  wbRels += "<Relationship Id=\"rIdS\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>";
  zip.Add("[Content_Types].xml", types + "</Types>");
  zip.Add("_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  zip.Add("xl/workbook.xml", workbook + "</sheets></workbook>");
  zip.Add("xl/_rels/workbook.xml.rels", wbRels);
  zip.Add("xl/styles.xml",
          "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>");
  // Same order and numbering as the loop above, which has already announced these part names.
  for (size_t i = 0; i < sheets.size(); ++i)
    zip.Add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", SheetXml(sheets[i].second));
  std::ofstream out(path, std::ios::binary);
  out << zip.Finish();
  // A failed open leaves the stream in a failed state through the write, so this check reports a
  // bad path as well.
  if (!out) throw std::runtime_error("can not write " + path);
}

}  // namespace qm::ui::test
