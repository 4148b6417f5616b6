// Making a session file without the desktop program (quillmet-session): reads
// the sheet's column names and sample rows and the table's columns, maps
// columns to fields, proposes the date formats of date fields from the
// samples, optionally creates the table from the sampled columns first, and
// writes the session file (.xlf for one workbook, .xln for a folder). Prints
// the mapping it wrote and every column it could not map.
// Source columns and table fields count from 0 here; the session file's
// Columns key counts from 1.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/UTextUtils.h"
#include "session/UColumnMapping.h"

namespace qm {

// Exit statuses of the session maker.
enum TSessionMakerStatus : int {
  SessionMade = 0,
  SessionBadParameters = 1,  // a parameter is missing, unknown or wrong, or the session exists
                             // and replace=yes is absent; nothing was written
  SessionLogonFailed = 2,    // the logon did not connect; nothing was written
  SessionSourceFailed = 3,   // the workbook, sheet or table could not be read, or the table not created
  SessionWriteFailed = 4,    // the session file could not be written
};

// Runs the session maker for the parameters; messages go to out and err.
int MakeSessionFile(const TStringList& params, std::ostream& out, std::ostream& err);

}  // namespace qm
