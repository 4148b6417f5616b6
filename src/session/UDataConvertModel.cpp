/*
 * Names a model by its class, and splits bar-separated text, empty text giving no entries.
 */
#include "session/UDataConvertModel.h"

namespace qm {

std::string TDataConvertModel::Description() const {
  return "DataConvertModel class " + ClassName();
}

TStringList SplitBar(const std::string& text) {
  if (text.empty()) return {};
  return SplitString(text, '|');
}

}  // namespace qm
