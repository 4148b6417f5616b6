// Oracle's answers to table creation: upper-case names of at most 30
// characters, index names made per table, the Oracle column types and LOB
// types offered by the dialog, and DEFAULT clauses (sysdate for dates,
// CURRENT_TIMESTAMP for timestamps, 0/1 for number(1) booleans).
#pragma once

#include "dbwrite/UTableCreator.h"

namespace qm {

class TOracleTableCreator : public TTableCreator {
 public:
  std::unique_ptr<TDBHelper> CreateHelper() const override;
  std::string DefaultClause(const std::string& type, const std::string& defaultText) const override;
  bool IndexNamesAreGlobal() const override { return false; }
  void FillTypeList(TStringList& list) const override;
  void FillLobTypes(TStringList& list) const override;
  size_t MaxTableNameLength() const override { return 30; }
  size_t MaxFieldNameLength() const override { return 30; }
  std::string NormalizeName(const std::string& name) const override { return UpperCase(name); }
  std::string BaseDefaultType() const override { return "nvarchar2(255)"; }
};

}  // namespace qm
