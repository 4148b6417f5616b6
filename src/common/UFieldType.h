// The field (column) data types that queries report and that structure
// sampling assigns to source columns. The order of the members is fixed:
// stored files and type maps rely on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
  ftOraTimeStamp,
  ftOraInterval,
  ftLongWord,
  ftShortint,
  ftByte,
  ftExtended,
  ftConnection,
  ftParams,
  ftStream,
  ftTimeStampOffset,
  ftObject,
  ftSingle
};

inline constexpr int FieldTypeCount = static_cast<int>(TFieldType::ftSingle) + 1;

// "ftString" and so on.
std::string FieldTypeName(TFieldType type);
// The member of a name ("ftString", compared without regard to case).
std::optional<TFieldType> FieldTypeFromName(std::string_view name);

}  // namespace qm
