// Classes made by name. A family member is registered under its qualified
// name "U" + name + ".T" + name (unit and class) and created from it; the
// result is checked against the base class the caller expects. Registration
// is explicit: each subsystem has one Register...Classes function that
// start-up (and tests) call, so nothing depends on static initialisation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/UException.h"

namespace qm {

// Root of every class that is created by name or asked for its class name.
class TObject {
 public:
  virtual ~TObject() = default;
  // The class name of the object's dynamic type without namespace ("TExcelReader").
  std::string ClassName() const;
};

// The unqualified class name of a type_info ("qm::TFoo" -> "TFoo").
std::string ClassNameOf(const std::type_info& type);

// "U" + name + ".T" + name: "ExcelReader" gives "UExcelReader.TExcelReader".
std::string QualifiedClassName(std::string_view name);
// The qualified name of a class name: "TExcelReader" gives "UExcelReader.TExcelReader".
std::string QualifiedNameOfClass(std::string_view className);

using TObjectCreator = std::function<std::unique_ptr<TObject>()>;

class TClassRegistry {
 public:
  // Registers (or replaces) the creator of a qualified class name.
  static void Register(const std::string& qualifiedName, TObjectCreator creator);
  static bool IsRegistered(const std::string& qualifiedName);
  // Raises "Can not find class type: " + qualifiedName (also logged at error level).
  static std::unique_ptr<TObject> Create(const std::string& qualifiedName);

  // Creates the class and checks it is a T (or descends from it); otherwise raises
  // "Cast Error: " + declaredType + " to " + expected class + ", Real type: " + actual.
  template <class T>
  static std::unique_ptr<T> CreateAs(const std::string& qualifiedName,
                                     std::string_view declaredType = "TObject") {
    std::unique_ptr<TObject> obj = Create(qualifiedName);
    return CheckedCast<T>(std::move(obj), declaredType);
  }

  template <class T>
  static std::unique_ptr<T> CheckedCast(std::unique_ptr<TObject> obj, std::string_view declaredType) {
    if (T* p = dynamic_cast<T*>(obj.get())) {
      obj.release();
      return std::unique_ptr<T>(p);
    }
    throw Exception(CastErrorText(declaredType, ClassNameOf(typeid(T)), obj ? obj->ClassName() : "nil"));
  }

  // Checked cast of a pointer that is not owned.
  template <class T, class U>
  static T* CheckedCast(U* obj, std::string_view declaredType) {
    if (T* p = dynamic_cast<T*>(obj)) return p;
    throw Exception(
        CastErrorText(declaredType, ClassNameOf(typeid(T)), obj ? ClassNameOf(typeid(*obj)) : "nil"));
  }

  static std::string CastErrorText(std::string_view declaredType, const std::string& expected,
                                   const std::string& actual);
};

// Registers T under the qualified name of its own class name.
template <class T>
void RegisterClass() {
  TClassRegistry::Register(QualifiedNameOfClass(ClassNameOf(typeid(T))),
                           [] { return std::unique_ptr<TObject>(std::make_unique<T>()); });
}

}  // namespace qm
