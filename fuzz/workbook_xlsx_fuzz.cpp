// libFuzzer target: loading a whole workbook from bytes (ZIP package or BIFF)
// and rendering every cell of its sheets' extents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLoadAndRender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::fuzz::LoadAndRender(std::string(reinterpret_cast<const char*>(data), size), ".xlsx");
  return 0;
}
