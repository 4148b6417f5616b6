// Turns the names of a session into objects: which option class serves a
// source type ("Excel") or a destination type ("Table"), which set and map
// classes serve a set type (1 To 1, N To 1, N To N), which conversion type a
// session file extension stands for, and the file settings of each
// conversion type. Classes are created by name through TClassRegistry.
// The GUI's own factory (packages, controllers, step dialogs) uses the same
// look-ups; this one creates no widgets.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/UConvertSession.h"

namespace qm {

class TSessionExecutor;
class TOutputer;

struct TSessionFileSetting {
  std::string ListKey;  // recent list key below the product key
  std::string Filter;
  std::string DefaultExt;
  std::string Section;
};

class TConvertSessionObjectFactory : public TObject {
 public:
  TConvertSessionObjectFactory() = default;
  ~TConvertSessionObjectFactory() override;

  // Runs the four registrations (call once after construction).
  void Initialize();

  // The extension (with its dot) equals a registered one, letter case included.
  virtual bool IsSessionFile(const std::string& path) const;
  // The conversion type from the file's own section, or from its extension; then loaded.
  virtual std::unique_ptr<TConvertSession> CreateSession(const std::string& path);
  virtual std::unique_ptr<TSessionExecutor> CreateExecutor(const std::string& path);
  virtual std::unique_ptr<TOutputer> CreateOutputer(const std::string& path, const std::string& logFile);
  virtual void RegisterExtensions() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  virtual void RegisterForms() = 0;
  virtual void RegisterClasses() = 0;

  // --- registrations
  void RegisterExtension(const std::string& ext, const std::string& convertType);
  void RegisterSessionFileSetting(const std::string& convertType, const TSessionFileSetting& setting);
  void RegisterSourceType(const std::string& type, const std::string& role, const std::string& className);
  void RegisterDestType(const std::string& type, const std::string& role, const std::string& className);

  // --- look-ups
  // The conversion type registered for an extension (with its dot); empty when none.
  std::string ConvertTypeOfExtension(const std::string& ext) const;
  const TSessionFileSetting* SessionFileSetting(const std::string& convertType) const;
  // Class name (without "T") of a source type's role; "Csv" and "Tsv" are looked up as "Txt".
  std::string GetSourceTypeClass(const std::string& type, const std::string& role) const;
  std::string GetDestTypeClass(const std::string& type, const std::string& role) const;
  // The conversion type of a session file (section text first, then the extension).
  TConvertTypeOptions ConvertTypeOfFile(const std::string& path) const;

  // --- creation by name
  std::unique_ptr<TObject> NewSourceTypeObject(const std::string& type, const std::string& role) const;
  std::unique_ptr<TObject> NewDestTypeObject(const std::string& type, const std::string& role) const;
  std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& type) const;
  std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string& type) const;
  std::unique_ptr<TDestOptions> NewDestOptions(const std::string& type) const;

  // --- chosen by set type
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& cto) const;
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& cto) const;
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& cto) const;
  // The class of a set-type operation of the GUI side ("NewExecuteUIPackage" ...)
  // for the set type of cto; raises the conversion-type error for an unknown set type.
  std::string SetTypeClassName(const std::string& operation, const TConvertTypeOptions& cto) const;

  // Whether an N To 1 session of this item type ("Excel", without "Set") has a step
  // that configures the folder's first file: true for the file types.
  virtual bool HasSourceFirst(const std::string& itemType) const;

  // --- sessions
  std::unique_ptr<TConvertSession> NewSession(const TConvertTypeOptions& cto);

  // "TConvertSessionObjectFactory." + operation + " Error ConvertTypeOptions: " + fields.
  static Exception ConvertTypeError(const std::string& operation, const TConvertTypeOptions& cto);

 private:
  using TRoleMap = std::map<std::string, std::string>;
  static std::string LookUp(const std::map<std::string, TRoleMap>& registry, const std::string& type,
                            const std::string& role, const char* operation, const char* typeWord);

  std::vector<std::pair<std::string, std::string>> FExtensions;
  std::map<std::string, TSessionFileSetting> FSettings;
  std::map<std::string, TRoleMap> FSourceClasses;
  std::map<std::string, TRoleMap> FDestClasses;
};

// This program's registrations: .xlf / .xln, the Excel source and the table destination.
class TTarnwikSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  TTarnwikSessionObjectFactory() { Initialize(); }
  void RegisterExtensions() override;
  void RegisterSessionFileSettings() override;
  void RegisterForms() override {}
  void RegisterClasses() override;
};

// The process-wide factory (set by the application object; not owned).
TConvertSessionObjectFactory* SessionObjectFactory();
void SetSessionObjectFactory(TConvertSessionObjectFactory* factory);

// Registers the session module's classes that are created by name.
void RegisterSessionClasses();

}  // namespace qm
