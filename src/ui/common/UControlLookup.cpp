/*
 * Finds widgets below a scope by object name through Qt's recursive child search, and words the
 * exceptions for a failed lookup.
 */
#include "ui/common/UControlLookup.h"

namespace qm::ui {

QWidget* FindNamedControl(QWidget* scope, const std::string& name) {
  if (!scope) return nullptr;
  return scope->findChild<QWidget*>(QString::fromStdString(name));
}

void RaiseControlNotFound(QWidget* scope, const std::string& name) {
  // A null scope gives an empty form name, as in "Can not find 'x' in ''".
  std::string form = scope ? scope->objectName().toStdString() : "";
  throw Exception("Can not find '" + name + "' in '" + form + "'");
}

void RaiseControlCast(QWidget* control, const char* expectedClass) {
  throw Exception(std::string("Cast Error: QWidget to ") + expectedClass +
                  ", Real type: " + control->metaObject()->className());
}

}  // namespace qm::ui
