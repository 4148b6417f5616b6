// libFuzzer target: loading a whole workbook from bytes (ZIP package or BIFF)
// and rendering every cell of its sheets' extents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/UException.h"
#include "source/workbook/UXLSReadWriteII5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::TXLSReadWriteII5 loader;
  try {
    loader.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size), ".xlsx");
    const qm::TWorkbook& wb = loader.Workbook();
    for (int s = 0; s < wb.SheetCount(); ++s) {
      const qm::TXLSWorksheet& ws = wb.Sheet(s);
      long budget = 200000;
      for (int r = 0; r <= ws.LastRow() && budget > 0; ++r)
        for (int c = 0; c <= ws.LastCol() && budget > 0; ++c, --budget) {
          ws.GetAsString(c, r);
          try {
            ws.GetAsFmtString(c, r);
          } catch (const qm::Exception&) {
          }
        }
    }
  } catch (const qm::Exception&) {
  }
  return 0;
}
