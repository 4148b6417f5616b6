// Loading binary workbooks: generates .xls files of 100,000 rows x 10 columns and
// 1,000,000 rows x 5 columns (sheets of at most 65,536 rows; shared strings,
// integers, decimals, dates, booleans and empty cells), writes them to the
// temporary folder (for comparisons with other readers) and measures loading them
// from the file, and loading plus rendering every cell, in cells per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsReader.h"

namespace {

// --- a minimal BIFF8 writer ---------------------------------------------------------

void Put16(std::string& s, uint16_t v) {
  // Low byte first, as the file format stores its numbers. Put32 builds on the same order by
  // writing its low half first.
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, uint16_t(v));
  Put16(s, uint16_t(v >> 16));
}
// Copies the double in the byte order of the machine, which fits the format on a little-endian
// host.
void PutF64(std::string& s, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  s.append(b, 8);
}
// The length field has 16 bits, so a body must stay below 65,536 bytes. The string table, the one
// body here that could grow large, is split before it comes here.
void Record(std::string& out, uint16_t id, const std::string& body) {
  Put16(out, id);
  Put16(out, uint16_t(body.size()));
  out += body;
}
// The row is cut to 16 bits, so callers pass the row within its sheet, not the row within the
// workbook.
std::string CellHead(uint32_t row, uint32_t col, uint16_t xf) {
  std::string s;
  Put16(s, uint16_t(row));
  Put16(s, uint16_t(col));
  Put16(s, xf);
  return s;
}

constexpr uint32_t kRowsPerSheet = 65536;
constexpr uint32_t kUniqueStrings = 1000;
// Index of the last of the 17 XF records written below. The two must change together, or date
// cells point at a General format.
constexpr uint16_t kDateXF = 16;

// Builds the globals and the sheets as separate strings, because the globals hold the absolute
// offset of each sheet, and those are known only once the sheets have their final sizes.
std::string Biff8Workbook(uint32_t rows, uint32_t cols) {
  std::string globals;
  std::string bof;
  Put16(bof, 0x0600);
  Put16(bof, 0x0005);
  Put32(bof, 0);
  Put32(bof, 0);
  Put32(bof, 0);
  Record(globals, 0x0809, bof);
  for (int i = 0; i < 17; ++i) {  // 16 General formats, then one date (id 14)
    std::string xf;
    Put16(xf, 0);
    Put16(xf, i == kDateXF ? 14 : 0);
    xf.append(16, '\0');
    Record(globals, 0x00E0, xf);
  }
  // Shared strings, split over CONTINUE records at string boundaries.
  {
    std::string body;
    Put32(body, rows);
    Put32(body, kUniqueStrings);
    uint16_t id = 0x00FC;
    for (uint32_t i = 0; i < kUniqueStrings; ++i) {
      const std::string text = "item number " + std::to_string(i);
      // The 3 stands for the length and the flag byte before the text, and 8224 is the most a
      // BIFF8 record body may hold. Strings 0 to 461 fill 8214 bytes and number 462 would make it
      // 8232, so it opens the first CONTINUE. As no string is cut in two, no continued text needs
      // its flag byte repeated.
      if (body.size() + 3 + text.size() > 8224) {
        Record(globals, id, body);
        body.clear();
        id = 0x003C;
      }
      Put16(body, uint16_t(text.size()));
      // A zero flag byte means one byte per character, so the length above equals the bytes that
      // follow.
      body.push_back('\0');
      body += text;
    }
    Record(globals, id, body);
  }
  // Rounds up: 100,000 rows give 2 sheets and 1,000,000 give 16.
  const uint32_t sheetCount = (rows + kRowsPerSheet - 1) / kRowsPerSheet;
  std::vector<std::string> sheets(sheetCount);
  for (uint32_t s = 0; s < sheetCount; ++s) {
    std::string& out = sheets[s];
    std::string sbof = bof;
    // Turns the substream type from 0x0005, globals, into 0x0010, worksheet, by changing its low
    // byte. The rest of the BOF is shared.
    sbof[2] = 0x10;
    Record(out, 0x0809, sbof);
    const uint32_t first = s * kRowsPerSheet, last = std::min(rows, first + kRowsPerSheet);
    for (uint32_t r = first; r < last; ++r) {
      const uint32_t row = r - first;
      for (uint32_t c = 0; c < cols; ++c) {
        // Uses the workbook row, so the diagonal of gaps runs on across sheet borders. No record
        // is written for a gap.
        if ((r + c) % 7 == 6) continue;  // an empty cell
        std::string body = CellHead(row, c, 0);
        switch (c % 5) {
          case 0:  // LABELSST
            Put32(body, (r * 7 + c) % kUniqueStrings);
            Record(out, 0x00FD, body);
            break;
          case 1:  // RK integer
            // The two low bits of an RK value are flags and 2 marks an integer, so row 5 stores 5
            // * 4 + 2 = 22.
            Put32(body, uint32_t(r % 100000) << 2 | 2);
            Record(out, 0x027E, body);
            break;
          case 2:  // NUMBER decimal
            // r * 1.25 is whole for each fourth row, and the added 0.001 keeps those values
            // decimal too: row 4 gives 5.001.
            PutF64(body, r * 1.25 + 0.001);
            Record(out, 0x0203, body);
            break;
          case 3:  // NUMBER date
            // The head is built again because the format index is already inside the first one.
            body = CellHead(row, c, kDateXF);
            PutF64(body, 43861 + r % 3650);
            Record(out, 0x0203, body);
            break;
          default:  // BOOLERR
            // The first byte is the value, true in odd rows. The zero after it says that it is a
            // boolean and not an error code.
            body.push_back(char(r & 1));
            body.push_back('\0');
            Record(out, 0x0205, body);
            break;
        }
      }
    }
    Record(out, 0x000A, "");
  }
  // BOUNDSHEETs with the offsets of the substreams, then EOF and the sheets.
  size_t boundSize = 0;
  std::vector<std::string> names;
  for (uint32_t s = 0; s < sheetCount; ++s) {
    names.push_back("Data" + std::to_string(s + 1));
    // Must equal what the loop below writes: a 4-byte record header, 8 fixed bytes and the name,
    // so 17 for "Data1".
    boundSize += 4 + 8 + names.back().size();
  }
  // The first sheet starts after the globals so far, the BOUNDSHEET records and the 4-byte EOF.
  // Anything else added to the globals after this line would shift the offsets.
  uint32_t pos = uint32_t(globals.size() + boundSize + 4);
  for (uint32_t s = 0; s < sheetCount; ++s) {
    std::string b;
    Put32(b, pos);
    b.push_back('\0');
    b.push_back('\0');
    b.push_back(char(names[s].size()));
    b.push_back('\0');
    b += names[s];
    Record(globals, 0x0085, b);
    // Holds only while the sheets are appended below in this same order.
    pos += uint32_t(sheets[s].size());
  }
  Record(globals, 0x000A, "");
  for (auto& s : sheets) globals += s;
  return globals;
}

// A version 3 compound file (512-byte sectors, the form spreadsheet programs write)
// holding one "Workbook" stream; large streams need DIFAT sectors for their FAT.
std::string CompoundFile(const std::string& stream) {
  constexpr uint32_t kSector = 512, kPer = kSector / 4, kHeaderDifat = 109;
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
  const uint32_t streamSectors = uint32_t((stream.size() + kSector - 1) / kSector);
  const uint32_t dirSector = streamSectors;
  uint32_t fatCount = 1, difatCount = 0;
  // The FAT also has to list its own sectors and the DIFAT's, so the counts are repeated until
  // they stop changing. With 127 stream sectors, the first pass finds 129 sectors and so 2 FAT
  // sectors; the second finds 130, still 2, and ends.
  for (;;) {
    const uint32_t total = streamSectors + 1 + fatCount + difatCount;
    const uint32_t fat = (total + kPer - 1) / kPer;
    // A DIFAT sector names 127 FAT sectors and keeps its last slot for the link to the next one.
    // So 110 to 236 FAT sectors need one DIFAT sector, and 237 need two.
    const uint32_t difat = fat > kHeaderDifat ? (fat - kHeaderDifat + kPer - 2) / (kPer - 1) : 0;
    if (fat == fatCount && difat == difatCount) break;
    fatCount = fat;
    difatCount = difat;
  }
  // Sector numbers do not count the header. The order is stream from 0, directory, FAT, DIFAT, and
  // the appends below must follow it.
  const uint32_t fatStart = dirSector + 1, difatStart = fatStart + fatCount;
  std::vector<uint32_t> fat;
  for (uint32_t i = 0; i < streamSectors; ++i) fat.push_back(i + 1 == streamSectors ? kEnd : i + 1);
  fat.push_back(kEnd);  // directory
  for (uint32_t i = 0; i < fatCount; ++i) fat.push_back(kFatSect);
  for (uint32_t i = 0; i < difatCount; ++i) fat.push_back(kDifSect);
  // The counts found above leave room for all entries, so this only pads the last FAT sector.
  fat.resize(size_t(fatCount) * kPer, kFree);

  std::string h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h.append(16, '\0');
  Put16(h, 0x3E);
  Put16(h, 3);
  Put16(h, 0xFFFE);
  // Sector sizes are stored as powers of two: 2^9 = 512 must agree with kSector, and 2^6 = 64 is
  // the mini sector.
  Put16(h, 9);
  Put16(h, 6);
  h.append(6, '\0');
  Put32(h, 0);
  Put32(h, fatCount);
  Put32(h, dirSector);
  Put32(h, 0);
  // Shorter streams would have to live in the mini stream, which is not written here. The shared
  // strings alone take the workbook past this size.
  Put32(h, 4096);
  Put32(h, kEnd);
  Put32(h, 0);
  Put32(h, difatCount ? difatStart : kEnd);
  Put32(h, difatCount);
  // These 109 slots fill the header from byte 76 to exactly 512.
  for (uint32_t i = 0; i < kHeaderDifat; ++i) Put32(h, i < fatCount ? fatStart + i : kFree);

  std::string out = h + stream;
  // Pads the last stream sector so that the directory starts on a sector border.
  out.resize(size_t(kSector) * (1 + streamSectors), '\0');
  auto entry = [](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint64_t size) {
    std::string e(128, '\0');
    for (size_t i = 0; i < name.size(); ++i) {
      e[2 * i] = char(name[i] & 0xFF);
      e[2 * i + 1] = char(name[i] >> 8);
    }
    // The length counts bytes and includes the closing zero character: 18 for "Workbook".
    e[64] = char((name.size() + 1) * 2);
    e[66] = char(type);
    e[67] = 1;
    std::string links;
    Put32(links, kFree);
    Put32(links, kFree);
    Put32(links, child);
    std::memcpy(e.data() + 68, links.data(), 12);
    std::string tail;
    Put32(tail, start);
    Put32(tail, uint32_t(size));
    Put32(tail, 0);
    std::memcpy(e.data() + 116, tail.data(), 12);
    return e;
  };
  // The root's child is entry 1, the stream, which starts at sector 0. Two unused entries complete
  // the four of 128 bytes that fill the directory sector.
  std::string dir = entry(u"Root Entry", 5, 1, kEnd, 0) + entry(u"Workbook", 2, kFree, 0, stream.size()) +
                    entry(u"", 0, kFree, 0, 0) + entry(u"", 0, kFree, 0, 0);
  out += dir;
  for (uint32_t v : fat) Put32(out, v);
  for (uint32_t d = 0; d < difatCount; ++d) {
    for (uint32_t i = 0; i < kPer - 1; ++i) {
      const uint32_t n = kHeaderDifat + d * (kPer - 1) + i;
      Put32(out, n < fatCount ? fatStart + n : kFree);
    }
    Put32(out, d + 1 < difatCount ? difatStart + d + 1 : kEnd);
  }
  return out;
}

// The generated file for rows x cols, written once per run.
const std::string& XlsPath(uint32_t rows, uint32_t cols) {
  // References to map elements stay valid when more are added, so callers may keep the returned
  // path.
  static std::map<std::pair<uint32_t, uint32_t>, std::string> paths;
  auto key = std::make_pair(rows, cols);
  auto it = paths.find(key);
  if (it != paths.end()) return it->second;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("quillmet-bench-" + std::to_string(rows) + "x" + std::to_string(cols) + ".xls"))
                               .string();
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // benchmark opens it.
  std::ofstream(path, std::ios::binary) << CompoundFile(Biff8Workbook(rows, cols));
  std::cerr << "generated " << path << "\n";
  return paths.emplace(key, path).first->second;
}

// Linux gives the value in kilobytes. It is the peak of the whole process so far, so it includes
// generating the files and earlier benchmarks.
double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Takes the cells of one iteration; the counter multiplies them by the iterations and divides by
// the time.
void Report(benchmark::State& state, const qm::TWorkbook& wb, uint64_t cells) {
  state.counters["cells_per_s"] =
      benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["model_MB"] = double(wb.MemoryBytes()) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = PeakRssMb();
}

uint64_t StoredCells(const qm::TWorkbook& wb) {
  uint64_t n = 0;
  for (int i = 0; i < wb.SheetCount(); ++i) n += wb.Sheet(i).Cells().CellCount();
  return n;
}

void BM_XlsLoad(benchmark::State& state) {
  const std::string& path = XlsPath(uint32_t(state.range(0)), uint32_t(state.range(1)));
  qm::TWorkbook wb;
  for (auto _ : state) {
    // The workbook is reused, so clearing the previous load is part of the measured time.
    wb.Clear();
    qm::TXlsReader(wb).ReadFile(path);
    wb.Finish();
  }
  Report(state, wb, StoredCells(wb));
}

void BM_XlsLoadAndRender(benchmark::State& state) {
  const std::string& path = XlsPath(uint32_t(state.range(0)), uint32_t(state.range(1)));
  qm::TWorkbook wb;
  uint64_t cells = 0, bytes = 0;
  for (auto _ : state) {
    wb.Clear();
    qm::TXlsReader(wb).ReadFile(path);
    wb.Finish();
    // Starts again in each iteration so that Report gets the count of one pass. It counts
    // positions in the extents, gaps included, whereas BM_XlsLoad counts stored cells.
    cells = 0;
    for (int i = 0; i < wb.SheetCount(); ++i) {
      const qm::TXLSWorksheet& s = wb.Sheet(i);
      for (int r = 0; r <= s.LastRow(); ++r)
        for (int c = 0; c <= s.LastCol(); ++c, ++cells) bytes += s.GetAsFmtString(c, r).size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  Report(state, wb, cells);
}

BENCHMARK(BM_XlsLoad)->Args({100000, 10})->Args({1000000, 5})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsLoadAndRender)->Args({100000, 10})->Args({1000000, 5})->Unit(benchmark::kMillisecond);

}  // namespace
