// UI packages: objects that find the controls of one page part by object name
// on whatever form they are bound to, so that one part can live on any form
// that carries controls of the right names and kinds. TConvertUIPackage is the
// set of part packages of one conversion type (it owns them).
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "ui/common/UControlLookup.h"

namespace qm::ui {

class TUIPackage : public TObject {
 public:
  // Looks up and keeps the package's controls on form (strict unless a package
  // says otherwise: "Can not find '<name>' in '<form>'", or the cast error).
  virtual void Bind(QWidget* form) { FForm = form; }
  QWidget* Form() const { return FForm; }

 private:
  QWidget* FForm = nullptr;
};

// The package of a part that has no controls on the chosen form.
class TPartUIPackage : public TUIPackage {};

// The part packages of one conversion type, in the order the view configuration
// hands them out. Made by the wizard's object factory.
class TConvertUIPackage : public TUIPackage {
 public:
  std::unique_ptr<TUIPackage> SourceArea, DestArea, ItemMap, FieldMap, Preview, RowsSelect, Misc, Execute;
  std::string ConvertType;

  // Binds every part to the same form.
  void Bind(QWidget* form) override;
};

}  // namespace qm::ui
