// libFuzzer target: loading a whole workbook from bytes (ZIP package or BIFF)
// and rendering every cell of its sheets' extents. ZIP packages are loaded a
// second time with every worksheet cell read through the general XML events;
// the two models must agree cell for cell (or both loads fail alike).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzLoadAndRender.h"
#include "common/UException.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace {

// The whole model as text, or the load's error.
std::string Model(const std::string& bytes, bool rawScan) {
  qm::TXLSReadWriteII5 loader;
  loader.SetRawCellScan(rawScan);
  std::string out;
  try {
    loader.LoadFromBytes(bytes, ".xlsx");
  } catch (const qm::Exception& e) {
    return std::string("error: ") + e.what();
  }
  const qm::TWorkbook& wb = loader.Workbook();
  out += "warnings " + std::to_string(loader.WarningCount()) + "\n";
  for (int s = 0; s < wb.SheetCount(); ++s) {
    const qm::TXLSWorksheet& ws = wb.Sheet(s);
    out += "# " + ws.Name() + " " + std::to_string(ws.LastRow()) + " " + std::to_string(ws.LastCol()) + "\n";
    ws.Cells().ForEach([&](int col, int row, const qm::TXLSCellValue& v) {
      uint64_t bits;
      std::memcpy(&bits, &v.Number, sizeof bits);
      out += std::to_string(col) + "," + std::to_string(row) + " " + std::to_string(int(v.Kind)) + " " +
             std::to_string(v.XF) + " " + std::to_string(bits) + " " + std::to_string(v.Boolean) + " " +
             std::to_string(int(v.Error)) + " [" + std::string(v.Text) + "]\n";
    });
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qm::fuzz::LoadAndRender(bytes, ".xlsx");
  if (size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0 && Model(bytes, true) != Model(bytes, false))
    std::abort();
  return 0;
}
