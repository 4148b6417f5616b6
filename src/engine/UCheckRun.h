// A check runs an item exactly as a load would (every value converted, every
// row sent to the server inside the item's transaction) and then rolls the
// transaction back. This unit holds what a check words or names differently
// from a load: the file its refused rows go to and the account line.
#pragma once

#include <string>

namespace qm {

struct TItemAccount;

// The check's counterpart of a bad file: ".check" before the extension
// ("/in/orders_bad.csv" -> "/in/orders_bad.check.csv"), so that the real bad
// file and its ".bak" stay as the last load left them.
std::string CheckFileName(const std::string& badFilePath);

// The written count of an account, with the inserted and updated rows of an
// Upsert when they are known: "5 (inserted: 2, updated: 3)".
std::string AccountWrittenText(const TItemAccount& account);

// "Rows read: R; would be written: W; would be refused: B", followed by the
// other terms of the account that apply (not reached, rolled back, keys that
// match no row).
std::string CheckAccountLine(const TItemAccount& account);

}  // namespace qm
