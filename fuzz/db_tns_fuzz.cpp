// Feeds arbitrary text to the tnsnames.ora alias scan (no include folder, so
// IFILE entries resolve to nothing on disk).
#include <cstdint>
#include <string>

#include "db/UTnsNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  qm::TnsAliasesOfText(text, "/nonexistent-quillmet-fuzz");
  return 0;
}
