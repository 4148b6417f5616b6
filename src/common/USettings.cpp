/*
 * Reads the groups of settings from an INI file and decides which copy a caller sees. Each
 * Instance returns the group of the run that a TScope has bound to the calling thread, or else one
 * process-wide object. Loading and resetting also go through Instance, so inside a scope they
 * change that run's settings and leave the process-wide ones alone.
 */
#include "common/USettings.h"

#include <algorithm>

#include "common/UFolders.h"
#include "common/UMyIniFile.h"

namespace qm {

namespace {
// The run whose settings this thread reads (TRunSettings::TScope), or nullptr for the settings in force.
thread_local TRunSettings* RunSettings = nullptr;
}  // namespace

void TDBImportSettings::Load(const TIniFile& ini) {
  DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType", "");
}

void TDBImportSettings::Save(TIniFile& ini) const {
  ini.WriteString("DBImport", "DefaultFieldType", DefaultFieldType);
}

TDBImportSettings& TDBImportSettings::Instance() {
  if (RunSettings) return RunSettings->Import;
  static TDBImportSettings settings;
  return settings;
}

void TDBReadSettings::Load(const TIniFile& ini) {
  int64_t value = ini.ReadInteger("DBRead", "ReadBuffer", DefaultReadBuffer);
  // A DBRead value equal to the default counts as not set, and the Unload section then decides.
  if (value == DefaultReadBuffer) value = ini.ReadInteger("Unload", "ReadBuffer", DefaultReadBuffer);
  // Out of range falls back to the default, not to the nearest limit: 70000 gives
  // DefaultReadBuffer, not 65535.
  if (value < 1 || value > 65535) value = DefaultReadBuffer;
  ReadBuffer = static_cast<int>(value);
}

TDBReadSettings& TDBReadSettings::Instance() {
  if (RunSettings) return RunSettings->Read;
  static TDBReadSettings settings;
  return settings;
}

void TDBExportSettings::Load(const TIniFile& ini) {
  NotCreateEmptyExportFile = ini.ReadBool("DBExport", "NotCreateEmptyExportFile", false);
}

void TDBExportSettings::Save(TIniFile& ini) const {
  ini.WriteBool("DBExport", "NotCreateEmptyExportFile", NotCreateEmptyExportFile);
}

TDBExportSettings& TDBExportSettings::Instance() {
  if (RunSettings) return RunSettings->Export;
  static TDBExportSettings settings;
  return settings;
}

void TOracleSettings::Load(const TIniFile& ini) {
  NLS_DATE_LANGUAGE = ini.ReadString("Oracle", "NLS_DATE_LANGUAGE", "");
  // An empty value counts as missing, so the Load section is asked next.
  if (NLS_DATE_LANGUAGE.empty()) NLS_DATE_LANGUAGE = ini.ReadString("Load", "NLS_DATE_LANGUAGE", "");
}

void TOracleSettings::Save(TIniFile& ini) const {
  ini.WriteString("Oracle", "NLS_DATE_LANGUAGE", NLS_DATE_LANGUAGE);
}

TOracleSettings& TOracleSettings::Instance() {
  if (RunSettings) return RunSettings->Oracle;
  static TOracleSettings settings;
  return settings;
}

void TLoadSettings::Load(const TIniFile& ini) {
  int64_t value = ini.ReadInteger("Load", "CommitEvery", 0);
  CommitEvery = value < 0 ? 0 : value;
  const int64_t connections = ini.ReadInteger("Load", "Connections", 1);
  // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast; 0 or -3 gives 1.
  Connections = static_cast<int>(std::clamp<int64_t>(connections, 1, MaxConnections));
}

TLoadSettings& TLoadSettings::Instance() {
  if (RunSettings) return RunSettings->Load;
  static TLoadSettings settings;
  return settings;
}

TRunSettings TRunSettings::Current() {
  // Inside a scope this yields the settings of that scope's run.
  return {TDBImportSettings::Instance(), TDBReadSettings::Instance(), TDBExportSettings::Instance(),
          TOracleSettings::Instance(), TLoadSettings::Instance()};
}

// Remembers the outer run so that scopes can nest. Only the address of settings is kept, so it
// must outlive the scope, and the scope must end on the thread that opened it. Another thread
// starts without a run and needs its own scope.
TRunSettings::TScope::TScope(TRunSettings& settings) : FPrevious(RunSettings) {
  RunSettings = &settings;
}

TRunSettings::TScope::~TScope() {
  RunSettings = FPrevious;
}

void ResetSettings() {
  TDBImportSettings::Instance() = TDBImportSettings();
  TDBReadSettings::Instance() = TDBReadSettings();
  TDBExportSettings::Instance() = TDBExportSettings();
  TOracleSettings::Instance() = TOracleSettings();
  TLoadSettings::Instance() = TLoadSettings();
}

void LoadSettings(const std::string& configIniPath) {
  // Resetting first means a missing file leaves the defaults, not values from an earlier load.
  ResetSettings();
  if (!FileExists(configIniPath)) return;
  TIniFile ini(configIniPath);
  TDBImportSettings::Instance().Load(ini);
  TDBReadSettings::Instance().Load(ini);
  TDBExportSettings::Instance().Load(ini);
  TOracleSettings::Instance().Load(ini);
  TLoadSettings::Instance().Load(ini);
}

}  // namespace qm
