#include "engine/UDataConvertModel.h"

namespace qm {

std::string TDataConvertModel::Description() const {
  // The option kind in words ("excel source options"), for the debug log.
  const std::string name = ClassName();
  std::string words;
  for (size_t i = name.size() > 1 && name[0] == 'T' ? 1 : 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      if (!words.empty()) words += ' ';
      words += static_cast<char>(c - 'A' + 'a');
    } else {
      words += c;
    }
  }
  return "Session part: " + words;
}

TStringList SplitBar(const std::string& text) {
  if (text.empty()) return {};
  return SplitString(text, '|');
}

}  // namespace qm
