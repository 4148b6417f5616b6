// libFuzzer target: the compound-file reader on arbitrary bytes. Every input
// must end in a parsed directory or a qm::Exception; every stream it lists is
// read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/UException.h"
#include "source/workbook/UCompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    qm::TCompoundFile file(std::string(reinterpret_cast<const char*>(data), size));
    (void)file.FindRootStream("Workbook");  // walks the directory tree, whatever its links
    for (uint32_t i = 0; i < file.Entries().size(); ++i) {
      if (file.Entries()[i].Type != qm::cfb::kTypeStream) continue;
      try {
        file.ReadStream(i);
      } catch (const qm::Exception&) {
      }
    }
  } catch (const qm::Exception&) {
  }
  return 0;
}
