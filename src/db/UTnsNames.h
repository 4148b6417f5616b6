// Where the Oracle client lives and which net service names it knows: the
// Oracle home and TNS_ADMIN folders come from the environment, and the
// aliases from a scan of the client's tnsnames.ora (IFILE includes followed,
// bounded in depth, size and count).
#pragma once

#include <string>

#include "common/UTextUtils.h"

namespace qm {

// Limits that protect the scan against hostile or broken files.
inline constexpr size_t TnsMaxFileBytes = 4 * 1024 * 1024;
inline constexpr int TnsMaxIncludeDepth = 8;
inline constexpr size_t TnsMaxAliases = 10000;

// $ORACLE_HOME, or empty.
std::string OracleHome();
// $TNS_ADMIN, or empty.
std::string TnsAdminFolder();
// The tnsnames.ora the client reads: TNS_ADMIN/tnsnames.ora when it exists,
// else <home>/network/admin/tnsnames.ora, else <home>/net80/admin/tnsnames.ora;
// empty when none exists.
std::string TnsNamesFile();

// The net service names of the client's tnsnames.ora, in file order.
TStringList TnsAliases();
// The net service names of one file (empty when it cannot be read).
TStringList TnsAliasesOfFile(const std::string& path);
// The net service names of a file's text; IFILE entries are read relative to baseFolder.
TStringList TnsAliasesOfText(const std::string& text, const std::string& baseFolder = "");

}  // namespace qm
