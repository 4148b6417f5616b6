/*
 * Builds the two texts in which a check differs from a load from its arguments alone, keeping no
 * state between calls.
 */
#include "engine/UCheckRun.h"

#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "engine/UGridDataConverter.h"

namespace qm {

std::string CheckFileName(const std::string& badFilePath) {
  const std::string ext = ExtractFileExt(badFilePath);
  // An empty extension puts ".check" at the very end of the path.
  return badFilePath.substr(0, badFilePath.size() - ext.size()) + ".check" + ext;
}

std::string AccountWrittenText(const TItemAccount& a) {
  std::string written = IntToStr(a.Written);
  // A negative Inserted means the split is unknown; 0 still prints it: Written 7 gives "7
  // (inserted: 0, updated: 7)".
  if (a.Inserted >= 0)
    written += " (inserted: " + IntToStr(a.Inserted) + ", updated: " + IntToStr(a.Written - a.Inserted) + ")";
  return written;
}

std::string CheckAccountLine(const TItemAccount& a) {
  std::string line = "Rows read: " + IntToStr(a.Read) + "; would be written: " + AccountWrittenText(a) +
                     "; would be refused: " + IntToStr(a.InBadFile);
  if (a.NotReached > 0) line += "; not reached: " + IntToStr(a.NotReached);
  if (a.RolledBack > 0) line += "; rolled back: " + IntToStr(a.RolledBack);
  if (a.Unmatched > 0) line += "; no row with their key (not updated): " + IntToStr(a.Unmatched);
  return line;
}

}  // namespace qm
