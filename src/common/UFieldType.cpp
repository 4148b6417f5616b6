/*
 * Converts field types to their names and back through one table indexed by the enumerator's
 * numeric value. Both directions read the same table, so a name written by one is found again by
 * the other.
 */
#include "common/UFieldType.h"

#include "common/UTextUtils.h"

namespace qm {

namespace {
// The entries must stand in the order of TFieldType: ftFixedChar has the value 23 and so reads
// entry 23.
constexpr const char* FieldTypeNames[FieldTypeCount] = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle"};
}  // namespace

// A value outside the table, such as one cast from a stored number, gives "ftUnknown" instead of
// reading past the end.
std::string FieldTypeName(TFieldType type) {
  int i = static_cast<int>(type);
  return i >= 0 && i < FieldTypeCount ? FieldTypeNames[i] : "ftUnknown";
}

std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
  for (int i = 0; i < FieldTypeCount; ++i) {
    if (SameText(name, FieldTypeNames[i])) return static_cast<TFieldType>(i);
  }
  return std::nullopt;
}

}  // namespace qm
