/*
 * Brings up the process in a fixed sequence, giving one config path to both the settings load and
 * the locale profile.
 */
#include "app/UStartup.h"

#include "app/URegisterClasses.h"
#include "common/UFolders.h"
#include "common/ULocaleProfile.h"
#include "common/ULog.h"
#include "common/USettings.h"

namespace qm {

void InitProcess() {
  TDebugHelper::Attach();
  RegisterAllClasses();
  const std::string config = ConfigIniPath();
  LoadSettings(config);
  InstallLocaleProfile(BuildStartupLocaleProfile(config));
}

}  // namespace qm
