/*
 * Forwards loading, saving and comparing to one source options object, and for N-item sets also to
 * a choice object that knows the items. Loading ends by reading the source's structure, so a
 * loaded session already has its source's layout. During a run SelectItem repoints that same
 * object, so whatever an item leaves in it stays until the next selection replaces it.
 */
#include "session/USourceSetOptions.h"

#include <fstream>
#include <sstream>

#include "common/UFolders.h"
#include "engine/UConvertTypeOptions.h"

namespace qm {

TSourceSetOptions::TSourceSetOptions(std::string sourceType, std::unique_ptr<TSourceOptions> source)
    : FSourceType(std::move(sourceType)), FSource(std::move(source)) {}
TSourceSetOptions::~TSourceSetOptions() = default;

// ----------------------------------------------------------------- 1 item

void T1ItemSourceSetOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  SourceOptions().SaveToIni(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  SourceOptions().LoadFromIni(fileName, section);
  SourceOptions().ReadStructure();
}

bool T1ItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const T1ItemSourceSetOptions*>(&other);
  return o && SourceOptions().Equals(o->SourceOptions());
}

// ----------------------------------------------------------------- N items

TNItemSourceSetOptions::TNItemSourceSetOptions(std::string sourceType, std::string setType,
                                               std::unique_ptr<TSourceOptions> source,
                                               std::unique_ptr<TSourceSetChoiceOptions> choice)
    : TSourceSetOptions(std::move(sourceType), std::move(source)),
      FSetType(std::move(setType)),
      FChoice(std::move(choice)) {
  // The source options carry a copy of the set type; the branches below test FSetType itself.
  SourceOptions().SetType = FSetType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

namespace {
// Searches the raw bytes, case-sensitively and across all sections. A file that cannot be opened
// reads as empty text and gives false.
bool FileHoldsText(const std::string& fileName, const std::string& text) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str().find(text) != std::string::npos;
}
}  // namespace

void TNItemSourceSetOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  FChoice->SaveToIni(fileName, section);
  SourceOptions().SaveToIni(fileName, section);
}

void TNItemSourceSetOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  FChoice->LoadFromIni(fileName, section);
  // An N To N file without a MapColumns key skips the source options' keys, so they keep the
  // values they had.
  if (FSetType != std::string(SetTypeNToN) || FileHoldsText(fileName, "MapColumns="))
    SourceOptions().LoadFromIni(fileName, section);
  std::string first = FChoice->FirstItemPath();
  // A folder without a usable file gives a session with no items; there is
  // nothing to open then.
  if (!first.empty()) {
    SourceOptions().SetSourceFile(first);
    SourceOptions().ReadStructure();
  }
}

bool TNItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TNItemSourceSetOptions*>(&other);
  return o && FChoice->Equals(*o->FChoice) && SourceOptions().Equals(o->SourceOptions());
}

void TNItemSourceSetOptions::SelectItem(int i) {
  FChoice->ConfigItem(SourceOptions(), i);
  // Without column mapping, an N To N item must not inherit the column selection of the item
  // before it. Clearing precedes ReadStructure so that the structure is read with no selection
  // set.
  if (FSetType == std::string(SetTypeNToN) && !SourceOptions().MapColumns) {
    SourceOptions().Columns.clear();
    SourceOptions().SelectedColumnNames.clear();
  }
  SourceOptions().ReadStructure();
}

}  // namespace qm
