/*
 * Keeps the single application object in a file-local owner, which is filled only after Initialize
 * has returned.
 */
#include "app/UQuillmet.h"

#include <memory>

#include "common/UException.h"

namespace qm {

namespace {
std::unique_ptr<TQuillmet> GInstance;
}

TQuillmet& TQuillmet::Instance(const std::string& exePath, const std::vector<std::string>& args) {
  if (GInstance) return *GInstance;
  if (TApp::IsRegistered()) throw EAbort();
  auto app = std::make_unique<TQuillmet>(exePath, args);
  app->Initialize();
  // Stored last: an exception from Initialize leaves GInstance empty.
  GInstance = std::move(app);
  return *GInstance;
}

void TQuillmet::FreeInstance() {
  GInstance.reset();
}

}  // namespace qm
