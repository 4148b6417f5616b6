// Finding a form's controls by name, scoped to one form or wizard page: the
// strict lookup raises "Can not find '<name>' in '<form>'" for a missing name
// and "Cast Error: <declared> to <expected>, Real type: <actual>" for a
// control of another kind; the lenient lookup gives nullptr for a missing name.
#pragma once

#include <QWidget>
#include <string>

#include "common/UException.h"

namespace qm::ui {

// The direct or nested child of that object name, or nullptr.
QWidget* FindNamedControl(QWidget* scope, const std::string& name);
[[noreturn]] void RaiseControlNotFound(QWidget* scope, const std::string& name);
[[noreturn]] void RaiseControlCast(QWidget* control, const char* expectedClass);

template <class T>
T* FindControlAs(QWidget* control, bool strict, QWidget* scope, const std::string& name) {
  if (!control) {
    if (strict) RaiseControlNotFound(scope, name);
    return nullptr;
  }
  T* typed = qobject_cast<T*>(control);
  if (!typed) RaiseControlCast(control, T::staticMetaObject.className());
  return typed;
}

// Strict: the control must exist and be a T.
template <class T>
T* FindControl(QWidget* scope, const std::string& name) {
  return FindControlAs<T>(FindNamedControl(scope, name), true, scope, name);
}

// Lenient: nullptr when missing; a control of another kind still raises the cast error.
template <class T>
T* FindControlOrNull(QWidget* scope, const std::string& name) {
  return FindControlAs<T>(FindNamedControl(scope, name), false, scope, name);
}

}  // namespace qm::ui
