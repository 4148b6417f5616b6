/*
 * Joins a writer's class name and its own Description for the log.
 */
#include "engine/UDataWriter.h"

namespace qm {

std::string TDataWriter::WriterDescription() const {
  return "DataWriter class " + ClassName() + CRLF + " Desc: " + Description();
}

}  // namespace qm
