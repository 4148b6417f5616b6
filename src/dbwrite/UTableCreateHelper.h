// What the destination page hands the create-table dialog: the proposed
// table name, the plain field names, and the field type list (field name =
// proposed column type) mapped from the source's sampled field types through
// TFieldTypeColumnMap for the destination kind.
#pragma once

#include <string>

#include "common/UTextUtils.h"

namespace qm {

class TTableCreateHelper {
 public:
  // fieldTypeNames: "field=ftString" lines in column order; kindName: "Oracle".
  void SetSourceFieldTypes(const TStringList& fieldTypeNames, const std::string& kindName);

  // field name = column type, in column order.
  const TStringList& FieldTypeList() const { return FFieldTypeList; }
  void ClearFieldTypeList() { FFieldTypeList.clear(); }

  std::string TableName;
  TStringList FieldNames;

 private:
  TStringList FFieldTypeList;
};

}  // namespace qm
