#include "engine/UDataReader.h"

namespace qm {

std::string TDataReader::PositionText() const { return " Row " + IntToStr(RecNo()); }

std::string TDataReader::Description() const {
  return "DataReader class " + ClassName() + CRLF + " Desc: " + SourceDescription();
}

}  // namespace qm
