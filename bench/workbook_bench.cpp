// Workbook loading and rendering on generated XLSX files of 100,000 rows x 10
// columns and 1,000,000 rows x 5 columns (shared strings, integers, decimals,
// dates, booleans and empty cells mixed; the same sheet with its strings written
// inline; a sheet of numbers), next to plain zlib inflating the same sheet part. The files are kept in
// $QUILLMET_BENCH_DIR (default /tmp) so that other readers can be timed on them:
//   workbook_bench --benchmark_filter='/100000/'   (one size per process for its peak memory)
// Counters: cells/s, model bytes per cell, peak resident memory of the process
// (and, for a sheet of numbers, the peak of one load above the process's base),
// the best CPU time of three loads, and for load and render that time next to
// zlib alone inflating the sheet parts in the same run (x_zlib is their ratio).
// Load and render runs twice: with large sheet parts inflated on a second thread
// while they are scanned (as the program does), and all on one thread. The CPU
// time counts every thread; the wall time (best_wall_ms, x_zlib_wall) is what a
// user waits. zlib alone runs on one thread, so its CPU and wall times agree.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchZip.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UXLSReadWriteII5.h"
#include "source/workbook/UZipReader.h"

namespace {

std::string BenchDir() {
  const char* d = std::getenv("QUILLMET_BENCH_DIR");
  std::string dir = d && *d ? d : "/tmp";
  std::filesystem::create_directories(dir);  // a folder named but not made yet
  return dir;
}

std::string ColName(int c) {
  std::string s;
  for (int n = c + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
  return s;
}

// What the generated sheet holds. Mixed: strings, integers, decimals, dates,
// booleans and empty cells, the strings in the shared strings part. Inline: the
// same cells with each string written in its cell (t="inlineStr"). Numeric:
// every cell a number with two decimals.
enum class TSheetKind { Mixed, Inline, Numeric };

// The workbook of rows x cols, written once and reused.
std::string Workbook(int rows, int cols, TSheetKind kind = TSheetKind::Mixed) {
  const bool numeric = kind == TSheetKind::Numeric, inlined = kind == TSheetKind::Inline;
  std::string path = BenchDir() + "/quillmet_bench_" + std::to_string(rows) + "x" + std::to_string(cols) +
                     (numeric   ? "_numeric"
                      : inlined ? "_inline"
                                : "") +
                     ".xlsx";
  if (std::filesystem::exists(path)) return path;
  const int distinctStrings = 2000;
  std::string sst =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\" count=\"" +
      std::to_string(inlined ? 0 : distinctStrings) + "\">";
  if (!inlined)
    for (int i = 0; i < distinctStrings; ++i)
      sst += "<si><t>Customer name " + std::to_string(i) + "</t></si>";
  sst += "</sst>";
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  sheet.reserve(size_t(rows) * cols * 32);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) & 0xFFFFFF; };
  for (int r = 1; r <= rows; ++r) {
    std::string rs = std::to_string(r);
    sheet += "<row r=\"" + rs + "\">";
    for (int c = 0; c < cols; ++c) {
      std::string ref = ColName(c) + rs;
      if (numeric) {
        const uint32_t cents = next() % 100;
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(next() % 1000000) + (cents < 10 ? ".0" : ".") +
                 std::to_string(cents) + "</v></c>";
        continue;
      }
      switch ((r + c) % 6) {
        case 0:
          if (inlined)
            sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>Customer name " +
                     std::to_string(next() % distinctStrings) + "</t></is></c>";
          else
            sheet +=
                "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(next() % distinctStrings) + "</v></c>";
          break;
        case 1:
          sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(next() % 100000) + "</v></c>";
          break;
        case 2:
          sheet += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(next() % 1000000) + "." +
                   std::to_string(next() % 100) + "</v></c>";
          break;
        case 3:
          sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(40000 + next() % 5000) + "</v></c>";
          break;
        case 4:
          sheet += "<c r=\"" + ref + "\" t=\"b\"><v>" + std::to_string(next() % 2) + "</v></c>";
          break;
        default:
          break;  // an empty cell
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  qm::bench::TBenchZip zip;
  zip.AddOneSheetSkeleton();
  zip.Add("xl/styles.xml",
          "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
          "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
          "<borders count=\"1\"><border/></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
          "</cellStyleXfs><cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
          "xfId=\"0\" applyNumberFormat=\"1\"/><xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
  zip.Add("xl/sharedStrings.xml", sst);
  zip.Add("xl/worksheets/sheet1.xml", sheet);
  std::ofstream(path, std::ios::binary) << zip.Finish();
  return path;
}

double PeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// A "Field:   123 kB" value of /proc/self/status, in bytes (0 when missing).
double StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) * 1024;
  return 0;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// zlib alone inflating the sheet part and the shared strings into a 256 KiB
// buffer (its best size here); returns the bytes inflated.
size_t InflateSheetParts(const std::string& bytes, const qm::TZipReader& zip, std::string& buf) {
  size_t total = 0;
  for (const char* name : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}) {
    const qm::TZipEntry* e = zip.Find(name);
    if (!e) continue;
    size_t start = e->LocalHeaderOffset + 30 + uint8_t(bytes[e->LocalHeaderOffset + 26]) +
                   (uint8_t(bytes[e->LocalHeaderOffset + 27]) << 8) +
                   uint8_t(bytes[e->LocalHeaderOffset + 28]) +
                   (uint8_t(bytes[e->LocalHeaderOffset + 29]) << 8);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + start));
    z.avail_in = static_cast<uInt>(e->CompressedSize);
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      rc = inflate(&z, Z_NO_FLUSH);
    }
    total += z.total_out;
    inflateEnd(&z);
  }
  return total;
}

// CPU seconds of zlib alone on the file's sheet parts, the best of five runs.
double InflateCpuSeconds(const std::string& path) {
  std::string bytes = FileBytes(path);
  qm::TZipReader zip(bytes);
  std::string buf(1 << 18, '\0');
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    double t0 = CpuSeconds();
    benchmark::DoNotOptimize(InflateSheetParts(bytes, zip, buf));
    best = std::min(best, CpuSeconds() - t0);
  }
  return best;
}

// Loading the file and rendering every cell of the sheet's extent as displayed.
// x_zlib: the best CPU time of three loads against zlib alone inflating the
// sheet parts (the best of five), both measured in this run; first_cpu_ms is
// the first load, which also pays for the process's first use of the memory.
void LoadAndRender(benchmark::State& state, TSheetKind kind) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  // Third argument: 1 inflates large parts on a second thread (the default), 0 on the loading thread.
  qm::TZipReader::SetThreadedInflate(state.range(2) != 0);
  state.SetLabel(state.range(2) ? "inflating thread" : "one thread");
  std::string path = Workbook(rows, cols, kind);
  qm::TScopedLocaleProfile profile(qm::TLocaleProfile::EnglishUS());
  const double zlibBefore = InflateCpuSeconds(path);
  size_t chars = 0;
  double modelBytes = 0, best = 1e30, first = 0, bestWall = 1e30;
  for (auto _ : state) {
    double t0 = CpuSeconds(), w0 = WallSeconds();
    qm::TXLSReadWriteII5 loader;
    loader.SetFilename(path);
    loader.Read();
    const qm::TXLSWorksheet& ws = loader.Workbook().Sheet(0);
    for (int r = 0; r <= ws.LastRow(); ++r)
      for (int c = 0; c <= ws.LastCol(); ++c) chars += ws.GetAsFmtString(c, r).size();
    modelBytes = double(loader.Workbook().MemoryBytes());
    const double took = CpuSeconds() - t0;
    bestWall = std::min(bestWall, WallSeconds() - w0);
    if (first == 0) first = took;
    best = std::min(best, took);
  }
  const double zlib = std::min(zlibBefore, InflateCpuSeconds(path));
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
  state.counters["model_B_per_cell"] = modelBytes / (double(rows) * cols);
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.counters["best_cpu_ms"] = best * 1000;
  state.counters["first_cpu_ms"] = first * 1000;
  state.counters["zlib_cpu_ms"] = zlib * 1000;
  state.counters["x_zlib"] = best / zlib;
  state.counters["best_wall_ms"] = bestWall * 1000;
  state.counters["x_zlib_wall"] = bestWall / zlib;
  qm::TZipReader::SetThreadedInflate(true);
}
void BM_LoadAndRender(benchmark::State& state) {
  LoadAndRender(state, TSheetKind::Mixed);
}
void BM_LoadAndRenderInline(benchmark::State& state) {
  LoadAndRender(state, TSheetKind::Inline);
}

// Loading alone (large parts inflated on a second thread, as the program does),
// with the same CPU and wall times against zlib alone as BM_LoadAndRender.
void LoadOnly(benchmark::State& state, TSheetKind kind) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  std::string path = Workbook(rows, cols, kind);
  const double zlibBefore = InflateCpuSeconds(path);
  double best = 1e30, bestWall = 1e30;
  for (auto _ : state) {
    double t0 = CpuSeconds(), w0 = WallSeconds();
    qm::TXLSReadWriteII5 loader;
    loader.SetFilename(path);
    loader.Read();
    benchmark::DoNotOptimize(loader.Workbook().Sheet(0).LastRow());
    best = std::min(best, CpuSeconds() - t0);
    bestWall = std::min(bestWall, WallSeconds() - w0);
  }
  const double zlib = std::min(zlibBefore, InflateCpuSeconds(path));
  state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.counters["best_cpu_ms"] = best * 1000;
  state.counters["zlib_cpu_ms"] = zlib * 1000;
  state.counters["x_zlib"] = best / zlib;
  state.counters["best_wall_ms"] = bestWall * 1000;
  state.counters["x_zlib_wall"] = bestWall / zlib;
}
void BM_LoadOnly(benchmark::State& state) {
  LoadOnly(state, TSheetKind::Mixed);
}
void BM_LoadOnlyInline(benchmark::State& state) {
  LoadOnly(state, TSheetKind::Inline);
}

// Peak memory of loading a sheet, above what the process held before: the
// kernel's record of the peak (VmHWM) is reset first, so the figure is this
// load's (cells, their texts, row index, read and inflate buffers), per cell.
// Run one sheet and size per process, after the file exists, for a clean base:
//   workbook_bench --benchmark_filter='PeakMemoryNumeric/1000000/'
void PeakMemory(benchmark::State& state, TSheetKind kind) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  const std::string path = Workbook(rows, cols, kind);
  double base = 0, peak = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the present RSS
    base = StatusBytes("VmRSS:");
    qm::TXLSReadWriteII5 loader;
    loader.SetFilename(path);
    loader.Read();
    benchmark::DoNotOptimize(loader.Workbook().Sheet(0).LastRow());
    peak = StatusBytes("VmHWM:");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
  state.counters["base_MB"] = base / (1024 * 1024);
  state.counters["peak_above_base_MB"] = (peak - base) / (1024 * 1024);
  state.counters["peak_B_per_cell"] = (peak - base) / (double(rows) * cols);
}
void BM_PeakMemoryNumeric(benchmark::State& state) {
  PeakMemory(state, TSheetKind::Numeric);
}
void BM_PeakMemoryShared(benchmark::State& state) {
  PeakMemory(state, TSheetKind::Mixed);
}
void BM_PeakMemoryInline(benchmark::State& state) {
  PeakMemory(state, TSheetKind::Inline);
}

// Rendering alone: the file is loaded once (outside the timing), then every
// cell of the sheet's extent is rendered per iteration, as displayed (range 2 =
// 0, GetAsFmtString) or as General text (range 2 = 1, GetAsString).
// time_per_cell is the CPU time per rendered cell.
void BM_RenderOnly(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  const bool formatted = state.range(2) == 0;
  std::string path = Workbook(rows, cols);
  qm::TScopedLocaleProfile profile(qm::TLocaleProfile::EnglishUS());
  qm::TXLSReadWriteII5 loader;
  loader.SetFilename(path);
  loader.Read();
  const qm::TXLSWorksheet& ws = loader.Workbook().Sheet(0);
  const int64_t cells = int64_t(ws.LastRow() + 1) * (ws.LastCol() + 1);
  size_t chars = 0;
  for (auto _ : state) {
    if (formatted) {
      for (int r = 0; r <= ws.LastRow(); ++r)
        for (int c = 0; c <= ws.LastCol(); ++c) chars += ws.GetAsFmtString(c, r).size();
    } else {
      for (int r = 0; r <= ws.LastRow(); ++r)
        for (int c = 0; c <= ws.LastCol(); ++c) chars += ws.GetAsString(c, r).size();
    }
  }
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * cells);
  state.SetLabel(formatted ? "GetAsFmtString" : "GetAsString");
  state.counters["time_per_cell"] = benchmark::Counter(
      double(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: zlib alone inflating the sheet part (plus the shared strings) into a 256 KiB buffer.
void InflateParts(benchmark::State& state, TSheetKind kind) {
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  std::string bytes = FileBytes(Workbook(rows, cols, kind));
  qm::TZipReader zip(bytes);
  std::string buf(1 << 18, '\0');
  for (auto _ : state) benchmark::DoNotOptimize(InflateSheetParts(bytes, zip, buf));
  state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
}
void BM_InflateSheetParts(benchmark::State& state) {
  InflateParts(state, TSheetKind::Mixed);
}
void BM_InflateSheetPartsInline(benchmark::State& state) {
  InflateParts(state, TSheetKind::Inline);
}

}  // namespace

BENCHMARK(BM_LoadAndRender)
    ->Args({100000, 10, 1})
    ->Args({100000, 10, 0})
    ->Args({1000000, 5, 1})
    ->Args({1000000, 5, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadAndRenderInline)
    ->Args({1000000, 5, 1})
    ->Args({1000000, 5, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadOnly)
    ->Args({100000, 10})
    ->Args({1000000, 5})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadOnlyInline)->Args({1000000, 5})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemoryNumeric)
    ->Args({100000, 10})
    ->Args({1000000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PeakMemoryShared)
    ->Args({1000000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PeakMemoryInline)
    ->Args({1000000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderOnly)
    ->Args({100000, 10, 0})
    ->Args({100000, 10, 1})
    ->Args({1000000, 5, 0})
    ->Args({1000000, 5, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateSheetParts)
    ->Args({100000, 10})
    ->Args({1000000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InflateSheetPartsInline)->Args({1000000, 5})->Unit(benchmark::kMillisecond)->UseRealTime();
