// The keys a session file may hold in its session section, and the check that
// runs before a session is loaded: a value outside an enumerated key's values
// (LoadType, SaveTo, SqlToSqlEncoding, LoadRowsType, the yes/no keys) or a
// count that is not a whole number from 0 is refused with a message naming the
// key, the value and the valid values; an unknown key within two edits of a
// known one is refused as a typing slip of it ("did you mean LoadType?"); any
// other key that no option reads is warned about in the log.
#pragma once

#include <string>

#include "common/UTextUtils.h"

namespace qm {

// Raises for the first invalid value or slipped key name; returns the unknown key names (also logged as
// warnings).
TStringList CheckSessionKeys(const std::string& path, const std::string& section);

// The load type named by a session value: "0".."3" or a name (any case); empty when neither.
std::string LoadTypeOfSessionValue(const std::string& value);

}  // namespace qm
