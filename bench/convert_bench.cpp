// Per-value costs of date and number conversion: Normalise under a fixed column
// format, under "detect per record", detection alone, and number conversion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert/UNumberFormatParser.h"
#include "convert/UOracleDateFormatParser.h"

namespace {

using namespace qm;

// Times single calls of the date and number parsers. Each benchmark builds its parser or detector
// and its input before the loop, so construction is not measured and the calls share one object.
// DoNotOptimize keeps the compiler from dropping results that nothing reads. Number conversion and
// number classification are timed apart, so their costs can be compared.
void BM_NormaliseFixedFormat(benchmark::State& state) {
  TOracleDateFormatParser parser;
  const std::string value = "2020-01-31 10:20:30", format = "YYYY-MM-DD HH24:MI:SS";
  for (auto _ : state) benchmark::DoNotOptimize(parser.Normalise(value, format));
}
BENCHMARK(BM_NormaliseFixedFormat);

void BM_NormaliseMonthNameFormat(benchmark::State& state) {
  TOracleDateFormatParser parser;
  const std::string value = "31-Jan-20", format = "DD-MON-YY";
  for (auto _ : state) benchmark::DoNotOptimize(parser.Normalise(value, format));
}
BENCHMARK(BM_NormaliseMonthNameFormat);

// The serial counts days, with the time as a fraction: 43861.5 is noon on 2020-01-31.
void BM_NormaliseExcelSerial(benchmark::State& state) {
  TOracleDateFormatParser parser;
  const std::string value = "43861.5", format = "EXCEL DATETIME";
  for (auto _ : state) benchmark::DoNotOptimize(parser.Normalise(value, format));
}
BENCHMARK(BM_NormaliseExcelSerial);

// A mix of layouts from early, middle and late table entries, and one that matches nothing.
const std::vector<std::string>& MixedDates() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<std::string> values = {
      "1/31/2020", "2020-01-31 10:20:30", "31-Jan-20", "2020-01-31T10:20:30.123Z",
      "43861.5",   "31.01.2020",          "not a date"};
  return values;
}

// One value per iteration, in turn: i runs 0 to 6 and wraps to 0. The reported time is thus an
// average over the mix, the text that matches nothing included.
void BM_NormaliseDetectPerRecord(benchmark::State& state) {
  TOracleDateFormatParser parser;
  const auto& values = MixedDates();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.Normalise(values[i], "detect per record"));
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_NormaliseDetectPerRecord);

// Uses the same unmatched text as the mixed list, but calls the detector directly, without
// Normalise around it.
void BM_DetectNoMatch(benchmark::State& state) {
  TDateFormatDetector detector;
  const std::string value = "not a date";
  for (auto _ : state) benchmark::DoNotOptimize(detector.Detect(value));
}
BENCHMARK(BM_DetectNoMatch);

void BM_NumberConvert(benchmark::State& state, const char* text, const char* target) {
  TNumberFormatParser parser(".");
  // Classified once before the loop, so only Convert is timed; the format must come from the same
  // text that is converted.
  const TNumberFormat format = parser.Classify(text);
  for (auto _ : state) benchmark::DoNotOptimize(parser.Convert(text, format, target));
}
BENCHMARK_CAPTURE(BM_NumberConvert, plain_sql, "1234.56", "SQL");
// This case and the next differ only in the target, so the gap between them is the target's cost.
BENCHMARK_CAPTURE(BM_NumberConvert, grouped_sql, "1,234,567.89", "SQL");
BENCHMARK_CAPTURE(BM_NumberConvert, grouped_db, "1,234,567.89", "DB");
BENCHMARK_CAPTURE(BM_NumberConvert, decimal_comma_sql, "1.234,56", "SQL");

void BM_NumberClassify(benchmark::State& state) {
  TNumberFormatParser parser(".");
  const std::string text = "1,234,567.89";
  for (auto _ : state) benchmark::DoNotOptimize(parser.Classify(text));
}
BENCHMARK(BM_NumberClassify);

}  // namespace
