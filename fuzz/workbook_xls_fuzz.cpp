// libFuzzer target: loading a binary workbook from bytes (a compound file, or a
// raw record stream, which lets the fuzzer reach the records directly), then
// rendering the stored cells. Every input must load or end in a qm::Exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/UException.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::TWorkbook wb;
  try {
    wb.Clear();
    qm::TXlsReader(wb).ReadBytes(std::string(reinterpret_cast<const char*>(data), size));
    wb.Finish();
  } catch (const qm::Exception&) {
    return 0;
  }
  // Render what was stored (bounded, so that a large sheet does not slow the run down).
  int rendered = 0;
  for (int i = 0; i < wb.SheetCount(); ++i) {
    const qm::TXLSWorksheet& sheet = wb.Sheet(i);
    sheet.Cells().ForEach([&](int col, int row, const qm::TXLSCellValue&) {
      if (rendered++ > 2000) return;
      try {
        sheet.GetAsString(col, row);
        sheet.GetAsFmtString(col, row);
      } catch (const qm::Exception&) {
      }
    });
  }
  return 0;
}
