/*
 * Forwards saving, loading and comparing of a destination set to the options object it owns;
 * loading runs that object's AfterLoad once its keys are read.
 */
#include "session/UDestSetOptions.h"

namespace qm {

TDestSetOptions::TDestSetOptions(std::string destType, std::unique_ptr<TDestOptions> dest)
    : FDestType(std::move(destType)), FDest(std::move(dest)) {}
TDestSetOptions::~TDestSetOptions() = default;

void TDestSetOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  FDest->SaveToIni(fileName, section);
}

void TDestSetOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  FDest->LoadFromIni(fileName, section);
  FDest->AfterLoad();
}

// The class names must match too, because the cast alone also accepts a derived set.
bool TDestSetOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TDestSetOptions*>(&other);
  return o && o->ClassName() == ClassName() && FDest->Equals(*o->FDest);
}

}  // namespace qm
