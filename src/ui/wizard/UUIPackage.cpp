/*
 * Binds a conversion's packages to one form, first the base, then each part that is set.
 */
#include "ui/wizard/UUIPackage.h"

namespace qm::ui {

void TConvertUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  for (TUIPackage* part : {SourceArea.get(), DestArea.get(), ItemMap.get(), FieldMap.get(), Preview.get(),
                           RowsSelect.get(), Misc.get(), Execute.get()})
    if (part) part->Bind(form);
}

}  // namespace qm::ui
