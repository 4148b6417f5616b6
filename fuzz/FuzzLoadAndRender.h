// Shared by the package fuzz targets: loads a workbook from bytes and renders
// every cell of its sheets' extents, within a budget per sheet so that a huge
// extent does not slow the run down. Load and rendering errors are expected.
#pragma once

#include <string>

#include "common/UException.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace qm::fuzz {

inline void LoadAndRender(const std::string& bytes, const char* extension) {
  TXLSReadWriteII5 loader;
  try {
    loader.LoadFromBytes(bytes, extension);
    const TWorkbook& wb = loader.Workbook();
    for (int s = 0; s < wb.SheetCount(); ++s) {
      const TXLSWorksheet& ws = wb.Sheet(s);
      long budget = 200000;
      for (int r = 0; r <= ws.LastRow() && budget > 0; ++r)
        for (int c = 0; c <= ws.LastCol() && budget > 0; ++c, --budget) {
          ws.GetAsString(c, r);
          try {
            ws.GetAsFmtString(c, r);
          } catch (const Exception&) {
          }
        }
    }
  } catch (const Exception&) {
  }
}

}  // namespace qm::fuzz
