// A checker for the SQL scripts the SQL file destination writes: what SQL*Plus
// (and SQLcl) need to run a script unchanged. Used by the tests on every script
// they write.
#pragma once

#include <string>
#include <vector>

namespace qm::test {

// The problems of a script (empty when SQL*Plus runs it as written), each naming its line
// from 1: bytes that are not UTF-8; a byte-order mark; a line over 2,499 characters; inside a statement a
// blank line, a line ending in ";", a line holding only "/" or ".", or a line starting with "#"; an "&"
// before SET DEFINE OFF; a script that does not end with COMMIT.
std::vector<std::string> SqlPlusScriptProblems(const std::string& utf8Script);

}  // namespace qm::test
