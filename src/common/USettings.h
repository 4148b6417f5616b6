// Program settings read from config.ini in the per-user folder. Each holder
// reads its keys once at start-up, only when the file exists; otherwise the
// defaults hold. The options dialog writes keys back one at a time.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

class TIniFile;

// [DBImport] DefaultFieldType: database type of text columns of created tables.
struct TDBImportSettings {
  std::string DefaultFieldType;
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  static TDBImportSettings& Instance();
};

// [DBRead] ReadBuffer: rows fetched per round trip (1 ... 65535, otherwise 50).
// When it reads as 50, [Unload] ReadBuffer is used instead.
struct TDBReadSettings {
  static constexpr int DefaultReadBuffer = 50;
  int ReadBuffer = DefaultReadBuffer;
  void Load(const TIniFile& ini);
  static TDBReadSettings& Instance();
};

// [DBExport] NotCreateEmptyExportFile: a source without rows is not converted.
struct TDBExportSettings {
  bool NotCreateEmptyExportFile = false;
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  static TDBExportSettings& Instance();
};

// [Oracle] NLS_DATE_LANGUAGE, falling back on [Load] NLS_DATE_LANGUAGE.
struct TOracleSettings {
  std::string NLS_DATE_LANGUAGE;
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  static TOracleSettings& Instance();
};

// [Load] CommitEvery: rows after which a load commits and goes on, for very large
// loads; 0 (the default) commits each item once, at its end, so that a failed
// or killed item leaves nothing behind. A value that is not a number from 0 up
// keeps the default.
// [Load] Connections: how many workbooks of a folder session load at once, each on
// a connection of its own (1, the default, loads them one after another); a value
// that is not a number keeps the default, one above MaxConnections is taken as it.
struct TLoadSettings {
  static constexpr int MaxConnections = 32;
  int64_t CommitEvery = 0;
  int Connections = 1;
  void Load(const TIniFile& ini);
  static TLoadSettings& Instance();
};

// The settings of one run: every holder copied when the run starts. While a
// scope of it is open on a thread, Instance() on that thread answers from the
// copy, so a change made meanwhile on another thread (the desktop's Options
// OK) applies to the next run, never to half of this one.
struct TRunSettings {
  TDBImportSettings Import;
  TDBReadSettings Read;
  TDBExportSettings Export;
  TOracleSettings Oracle;
  TLoadSettings Load;

  // A copy of the settings in force on the calling thread.
  static TRunSettings Current();

  class TScope {
   public:
    explicit TScope(TRunSettings& settings);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TRunSettings* FPrevious;
  };
};

// Loads every holder from the file when it exists (start-up).
void LoadSettings(const std::string& configIniPath);
// Resets every holder to its defaults (tests).
void ResetSettings();

}  // namespace qm
