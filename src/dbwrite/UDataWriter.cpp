/*
 * Builds the log text through the virtual Description of the derived writer.
 */
#include "dbwrite/UDataWriter.h"

namespace qm {

std::string TDataWriter::WriterDescription() const {
  return "Writer: " + Description();
}

}  // namespace qm
