// Loading binary workbooks (.xlsb) generated with the same cells as the XLSX
// benchmark (workbook_bench: 100,000 rows x 10 columns and 1,000,000 rows x 5;
// shared strings, integers, decimals of format 4, dates of format 14, booleans and
// empty cells in the same places and with the same values), so that cells per
// second compare with its BM_LoadOnly and BM_LoadAndRender. The files are kept in
// $QUILLMET_BENCH_DIR (default /tmp):
//   workbook_xlsb_bench --benchmark_filter='/100000/'
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchZip.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UXLSReadWriteII5.h"
#include "source/workbook/UXlsbConstants.h"

namespace {

using qm::bench::Put16;
using qm::bench::Put32;

std::string BenchDir() {
  const char* d = std::getenv("QUILLMET_BENCH_DIR");
  // A variable that is set but empty counts as unset.
  std::string dir = d && *d ? d : "/tmp";
  std::filesystem::create_directories(dir);
  return dir;
}

// The id takes one byte up to 0x7F and otherwise two, low seven bits first: 156 becomes 0x9C 0x01.
// The size uses the same seven-bit groups, with the high bit set while more follow: 300 becomes
// 0xAC 0x02.
void Rec(std::string& out, uint32_t id, const std::string& body) {
  out += static_cast<char>((id & 0x7F) | (id > 0x7F ? 0x80 : 0));
  if (id > 0x7F) out += static_cast<char>((id >> 7) & 0x7F);
  uint32_t size = static_cast<uint32_t>(body.size());
  // Runs at least once, as an empty body still needs its zero size byte.
  do {
    const uint8_t b = size & 0x7F;
    size >>= 7;
    out += static_cast<char>(b | (size ? 0x80 : 0));
  } while (size);
  out += body;
}

// Writes the count of characters, then two bytes for each. The zero high byte is right for ASCII
// only.
std::string Wide(const std::string& ascii) {
  std::string s;
  Put32(s, uint32_t(ascii.size()));
  for (char c : ascii) s += c, s += '\0';
  return s;
}

// Holds no row: a cell belongs to the last row header written before it.
std::string Cell(uint32_t col, uint32_t xf) {
  std::string s;
  Put32(s, col), Put32(s, xf);
  return s;
}

// The workbook of rows x cols, written once and reused.
std::string Workbook(int rows, int cols) {
  using namespace qm::xlsb;
  std::string path =
      BenchDir() + "/quillmet_bench_" + std::to_string(rows) + "x" + std::to_string(cols) + ".xlsb";
  // An existing file is taken as it is, so a change to the generator shows only after the old file
  // is deleted.
  if (std::filesystem::exists(path)) return path;
  const int distinctStrings = 2000;
  std::string sst;
  Rec(sst, brtBeginSst, std::string(8, '\0'));
  for (int i = 0; i < distinctStrings; ++i)
    Rec(sst, brtSSTItem, std::string(1, '\0') + Wide("Customer name " + std::to_string(i)));
  Rec(sst, brtEndSst, "");
  std::string sheet;
  Rec(sheet, brtBeginSheetData, "");
  // The fixed seed gives the same values in each run.
  uint32_t seed = 12345;
  // The product wraps at 32 bits by design. The low eight bits, the least random of such a
  // generator, are dropped, which leaves 0 to 16,777,215. Values depend on the order of the calls,
  // so one call more or less changes all the cells after it.
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) & 0xFFFFFF; };
  for (int r = 1; r <= rows; ++r) {
    std::string rw;
    // The loop counts rows from 1 but the file from 0. The kind of cell below follows the 1-based
    // row, so the first row begins with a whole number, not a string.
    Put32(rw, uint32_t(r - 1));
    rw += std::string(13, '\0');
    Rec(sheet, brtRowHdr, rw);
    for (int c = 0; c < cols; ++c) {
      std::string b;
      switch ((r + c) % 6) {
        case 0:  // a shared string
          b = Cell(c, 0), Put32(b, next() % distinctStrings);
          Rec(sheet, brtCellIsst, b);
          break;
        case 1: {  // a whole number, as Excel writes it: RK
          // Shifted past the two flag bits, with 2 marking an integer: 7 is stored as 30.
          b = Cell(c, 0), Put32(b, ((next() % 100000) << 2) | 2);
          Rec(sheet, brtCellRk, b);
          break;
        }
        case 2: {  // a decimal of two places, format 4
          // Two draws in a fixed order, the whole part first.
          const uint32_t whole = next() % 1000000, cents = next() % 100;
          const std::string text = std::to_string(whole) + "." + std::to_string(cents);
          // Parsing the text gives the double nearest to the written decimal, with no rounding
          // from a separate division.
          const double v = std::strtod(text.c_str(), nullptr);
          // The last argument is a position in the list of cell formats written below, not a
          // format id: 2 is format 4 and, for the dates, 1 is format 14.
          b = Cell(c, 2);
          b.append(reinterpret_cast<const char*>(&v), 8);
          Rec(sheet, brtCellReal, b);
          break;
        }
        case 3:  // a date, format 14
          b = Cell(c, 1), Put32(b, ((40000 + next() % 5000) << 2) | 2);
          Rec(sheet, brtCellRk, b);
          break;
        case 4:
          b = Cell(c, 0), b += char(next() % 2);
          Rec(sheet, brtCellBool, b);
          break;
        default:
          // Neither writes a record nor draws a number.
          break;  // an empty cell
      }
    }
  }
  Rec(sheet, brtEndSheetData, "");
  std::string book, bundle;
  Put32(bundle, 0), Put32(bundle, 1);
  // The relationship id must match the one that points to sheet1.bin in the workbook's
  // relationships below.
  bundle += Wide("rId1") + Wide("Data");
  Rec(book, brtBundleSh, bundle);
  std::string styles;
  Rec(styles, brtBeginCellXFs, "");
  // The order sets the indexes 0, 1 and 2 that the cells use.
  for (uint16_t f : {0, 14, 4}) {
    std::string xf;
    Put16(xf, 0), Put16(xf, f);
    xf += std::string(12, '\0');
    Rec(styles, brtXF, xf);
  }
  Rec(styles, brtEndCellXFs, "");
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  qm::bench::TBenchZip zip;
  zip.Add("[Content_Types].xml", "<Types/>");
  zip.Add("_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                             "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  zip.Add("xl/workbook.bin", book);
  zip.Add("xl/_rels/workbook.bin.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                            "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
                                            "<Relationship Id=\"rId2\" Type=\"" +
                                            rel +
                                            "styles\" Target=\"styles.bin\"/>"
                                            "<Relationship Id=\"rId3\" Type=\"" +
                                            rel +
                                            "sharedStrings\" Target=\"sharedStrings.bin\"/></Relationships>");
  zip.Add("xl/styles.bin", styles);
  zip.Add("xl/sharedStrings.bin", sst);
  zip.Add("xl/worksheets/sheet1.bin", sheet);
  // The file is written and closed within this statement, before the caller loads it.
  std::ofstream(path, std::ios::binary) << zip.Finish();
  return path;
}

// Processor time of all threads of the process, so waiting for the disk does not count.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double PeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Loading, and with range 2 = 1 also rendering every cell as displayed.
void BM_XlsbLoad(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  const bool render = state.range(2) == 1;
  // Generating the file happens before the loop and stays out of the timing.
  const std::string path = Workbook(rows, cols);
  qm::TScopedLocaleProfile profile(qm::TLocaleProfile::EnglishUS());
  double best = 1e9;
  size_t chars = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    // A new loader in each iteration makes each load start from nothing. It is destroyed after the
    // processor time is taken, so best_cpu_ms leaves its release out, while the real time includes
    // it.
    qm::TXLSReadWriteII5 loader;
    loader.SetFilename(path);
    loader.Read();
    const qm::TXLSWorksheet& ws = loader.Workbook().Sheet(0);
    if (render)
      for (int r = 0; r <= ws.LastRow(); ++r)
        for (int c = 0; c <= ws.LastCol(); ++c) chars += ws.GetAsFmtString(c, r).size();
    benchmark::DoNotOptimize(ws.LastRow());
    best = std::min(best, CpuSeconds() - t0);
  }
  benchmark::DoNotOptimize(chars);
  // Counts all positions of the grid, empty cells included, for loading as well as rendering.
  state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
  state.SetLabel(render ? "load and render" : "load only");
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.counters["best_cpu_ms"] = best * 1000;
}

}  // namespace

// The third argument switches rendering on. The rate follows real time over three iterations,
// while best_cpu_ms is the lowest processor time among them.
BENCHMARK(BM_XlsbLoad)
    ->Args({100000, 10, 0})
    ->Args({100000, 10, 1})
    ->Args({1000000, 5, 0})
    ->Args({1000000, 5, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
