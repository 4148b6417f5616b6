// libFuzzer target: the ZIP container reader (central directory, entries, inflate).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/UException.h"
#include "source/workbook/UZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    qm::TZipReader zip(bytes);
    char buf[4096];
    for (const auto& e : zip.Entries()) {
      // A damaged entry ends only its own read; the entries after it are still opened.
      try {
        auto src = zip.Open(e);
        size_t total = 0;
        // Stops once 16 MiB (1 << 24) have been counted, so that a small entry that inflates to a
        // huge size cannot stall the run.
        for (size_t n; (n = src->Read(buf, sizeof buf)) > 0 && total < (size_t{1} << 24);) total += n;
      } catch (const qm::Exception&) {
      }
    }
  } catch (const qm::Exception&) {
  }
  return 0;
}
