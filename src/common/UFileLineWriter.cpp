/*
 * Appends stamped lines to a file, opening and closing it inside one mutex that all callers in the
 * process share.
 */
#include "common/UFileLineWriter.h"

#include <cstdio>
#include <mutex>

#include "common/UDateTimeUtils.h"
#include "common/ULocaleProfile.h"

namespace qm {

namespace {
std::mutex& LineWriterLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void WriteLineToFile(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  std::string line =
      "[" + FormatDateTime(LogTimeFormat, Now(), TLocaleProfile::EnglishUS()) + "] " + text + "\r\n";
  std::lock_guard guard(LineWriterLock());
  // Append mode creates a missing file and puts the line after whatever is already there.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace qm
