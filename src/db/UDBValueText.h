// Texts of fetched database values for places that show or write them
// without the locale: a field's value by its type, and the name of a
// connection. Dates use the neutral forms yyyy-mm-dd, hh:nn:ss and
// yyyy-mm-dd hh:nn:ss(.zzz[ hh:mm]).
#pragma once

#include <string>

namespace qm {

class TUniField;
class TDBLogon;

// Date, time, date-time, timestamp and timestamp-with-offset fields in the
// neutral forms; every other type as its display text; NULL as an empty text.
std::string FieldValueText(const TUniField& field);
// The connection's name as saved connections and logs know it.
std::string ConnectionText(const TDBLogon& logon);

}  // namespace qm
