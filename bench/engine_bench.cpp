// The conversion loop's own cost per row: a generated source of 20 columns
// (100k and 1M rows) into a writer that keeps only a checksum, with the
// progress event attached as the run page attaches it and the
// process-events hook installed.
#include <benchmark/benchmark.h>

#include "common/UEngineHooks.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestOptions.h"
#include "engine/UGridDataConverter.h"
#include "engine/USourceOptions.h"

namespace qm {
namespace {

constexpr int Columns = 20;

class TGeneratedReader : public TDataReader {
 public:
  explicit TGeneratedReader(int rows) : FRows(rows) {
    for (int c = 0; c < Columns; ++c) FValues.push_back("value " + IntToStr(c));
  }
  void Open() override { SetRecNo(0); }
  void Close() override {}
  void GotoIndex(int row) override { SetRecNo(row); }
  // Records count from 1, and Open leaves the position at 0, so this is false until GotoIndex or
  // Next moves onto a row. With FRows = 3, records 1 to 3 give true and the Next that reaches 4
  // ends the data.
  bool HasNext() override { return RecNo() >= 1 && RecNo() <= FRows; }
  void Next() override { SetRecNo(RecNo() + 1); }
  std::string ColumnName(int i) const override { return "C" + IntToStr(i); }
  // The text depends on the column alone, so making a row costs only string copies. The index is
  // unchecked and must lie in 0..Columns - 1.
  std::string Value(int i) const override { return FValues[static_cast<size_t>(i)]; }
  int RowCount() const override { return FRows; }
  int ColumnCount() const override { return Columns; }
  std::string SourceDescription() const override { return "generated"; }
  std::string BadFileName() const override { return "/nonexistent/bench_bad.csv"; }

 private:
  int FRows;
  TStringList FValues;
};

class TChecksumWriter : public TDataWriter {
 public:
  TStringList DestFieldNames() const override {
    TStringList names;
    for (int c = 0; c < Columns; ++c) names.push_back("F" + IntToStr(c));
    return names;
  }
  // Adds lengths, not contents: a row whose texts arrive unchanged adds 10 * 7 ("value 0" to
  // "value 9") + 10 * 8 = 150.
  void SetValue(int, const std::string& text) override { Sum += text.size(); }
  void Write() override { ++Rows; }
  size_t Sum = 0;
  int64_t Rows = 0;
};

class TBenchSource : public TSourceOptions {
 public:
  explicit TBenchSource(int rows) : FRows(rows) {}
  void CreateReader() override { SetReader(std::make_unique<TGeneratedReader>(FRows)); }
  void OpenReader() override { EnsureReader(); }
  std::string SourceDescription() const override { return "generated"; }
  std::string ItemFileName(int) const override { return ""; }
  void SetSourceFile(const std::string&) override {}
  void SetParam(const std::string&, const std::string&) override {}
  std::string GetParam(const std::string&) const override { return ""; }

 private:
  int FRows;
};

class TBenchDest : public TDestOptions {
 public:
  void SaveToIni(const std::string&, const std::string&) override {}
  void LoadFromIni(const std::string&, const std::string&) override {}
  void CreateObjects() override {}
  // Each new writer starts with Sum and Rows at zero.
  void CreateWriter() override { SetWriter(std::make_unique<TChecksumWriter>()); }
  void RefreshAfterNTo1First(const TStringList&) override {}
  std::string DestDescription() const override { return "checksum"; }
  std::string DestName() const override { return "checksum"; }
  void AddAllFields() override {}
};

void BM_ConversionLoop(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  TBenchSource source(rows);
  TBenchDest dest;
  TConvertTypeOptions type("BenchToBench");
  TConvertRowsSelectOptions select;
  TConvertMiscOptions misc;
  TConvertItem item;
  // The item holds plain pointers to these locals, so they are declared before the converter and
  // outlive it.
  item.ConvertTypeOptions = &type;
  item.SourceOptions = &source;
  item.DestOptions = &dest;
  item.RowsSelectOptions = &select;
  item.MiscOptions = &misc;
  TGridDataConverter converter;
  converter.SetItem(&item);
  int64_t progress = 0;
  converter.Status().OnProgress = [&](TConvertStatus& s) {
    if (s.SucceededRows % 1000 == 0) ++progress;
  };
  int pumped = 0;
  SetProcessEventsHook([&] { ++pumped; });
  for (auto _ : state) {
    converter.Execute();
    benchmark::DoNotOptimize(converter.Status().SucceededRows);
  }
  // The hook refers to the local pumped, so it must be removed before this function returns.
  SetProcessEventsHook(nullptr);
  state.SetItemsProcessed(state.iterations() * rows);
  // kIsRate divides the total by elapsed time, CPU time here as UseRealTime is not set: 3
  // iterations of 100,000 rows in 0.5 s show 600,000.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConversionLoop)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
