// Feeds arbitrary bytes to the INI reader as a session file and reads every
// key of every section back; then writes a key, which must round-trip.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/UMyIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quillmet-ini-fuzz-" + std::to_string(::getpid()) + ".ini";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  qm::TMyIniFile ini(path);
  for (const auto& section : ini.ReadSections()) {
    for (const auto& key : ini.ReadSection(section)) ini.ReadString(section, key, "");
  }
  std::string value(reinterpret_cast<const char*>(data), size > 64 ? 64 : size);
  const bool hadFuzzSection = ini.SectionExists("Fuzz");
  ini.WriteString("Fuzz", "Key", value);
  // A valid UTF-8 value in a section of its own reads back as written (line breaks become blanks).
  if (!hadFuzzSection && qm::IsValidUtf8(value) && value.find('\0') == std::string::npos) {
    std::string expected = value;
    for (char& c : expected) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    if (qm::TMyIniFile(path).ReadString("Fuzz", "Key", "<missing>") != expected) __builtin_trap();
  }
  return 0;
}
