/*
 * Keeps one process-wide map from upper-cased qualified names to creator functions, guarded by a
 * mutex, and derives the short class names behind those keys from C++ type information.
 * Registering, looking up and creating fold the name the same way, so they match without regard to
 * case.
 */
#include "common/UClassRegistry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "common/ULog.h"
#include "common/UTextUtils.h"

namespace qm {

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  // The demangler allocates with malloc, so its buffer goes back through free, which also accepts
  // null.
  std::free(demangled);
  // Drop namespaces, keeping template arguments intact.
  size_t templ = name.find('<');
  // Searching backwards from the first "<" leaves the arguments alone: ns::TBox<ns::TItem> gives
  // TBox<ns::TItem>.
  size_t cut = name.rfind("::", templ == std::string::npos ? std::string::npos : templ);
  return cut == std::string::npos ? name : name.substr(cut + 2);
}

std::string TObject::ClassName() const {
  return ClassNameOf(typeid(*this));
}

std::string QualifiedClassName(std::string_view name) {
  return "U" + std::string(name) + ".T" + std::string(name);
}

std::string QualifiedNameOfClass(std::string_view className) {
  std::string_view base = className;
  // Only one leading T is dropped, so "TTable" gives "UTable.TTable".
  if (!base.empty() && base.front() == 'T') base.remove_prefix(1);
  return QualifiedClassName(base);
}

namespace {
struct TRegistryState {
  std::mutex Lock;
  std::map<std::string, TObjectCreator, std::less<>> Creators;  // key: upper-case qualified name
};
TRegistryState& State() {
  static TRegistryState state;
  return state;
}
}  // namespace

void TClassRegistry::Register(const std::string& qualifiedName, TObjectCreator creator) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  s.Creators[UpperCase(qualifiedName)] = std::move(creator);
}

bool TClassRegistry::IsRegistered(const std::string& qualifiedName) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return s.Creators.count(UpperCase(qualifiedName)) > 0;
}

std::unique_ptr<TObject> TClassRegistry::Create(const std::string& qualifiedName) {
  // The creator is copied under the lock and run after it is released, so a constructor may itself
  // use the registry without deadlocking on the mutex.
  TObjectCreator creator;
  {
    auto& s = State();
    std::lock_guard lock(s.Lock);
    auto it = s.Creators.find(UpperCase(qualifiedName));
    if (it != s.Creators.end()) creator = it->second;
  }
  if (!creator) {
    std::string message = "Can not find class type: " + qualifiedName;
    TLog::Global().Error(message);
    throw Exception(message);
  }
  return creator();
}

std::string TClassRegistry::CastErrorText(std::string_view declaredType, const std::string& expected,
                                          const std::string& actual) {
  return "Cast Error: " + std::string(declaredType) + " to " + expected + ", Real type: " + actual;
}

}  // namespace qm
