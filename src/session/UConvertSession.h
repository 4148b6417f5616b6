// One configured import. TTaskSession keeps the file side (file name, recent
// list, dialog filter, default extension, section); TConvertSession holds the
// six option objects (conversion type, source set, destination set, item
// map, rows selection, misc), saved and loaded in that order into one INI
// section, and the conversion item the loop uses. Items count from 0.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "session/UDestSetOptions.h"
#include "session/UItemMapOptions.h"
#include "session/URecentFileList.h"
#include "session/USourceSetOptions.h"

namespace qm {

class TConvertItem;
class TConvertSessionObjectFactory;

class TTaskSession : public TObject {
 public:
  // Backup (an existing file is copied to path + ".bak"), recent list, then SaveToIni.
  virtual void SaveToFile(const std::string& path);
  // File name and recent list; sessions then read their options.
  virtual void LoadFromFile(const std::string& path);
  virtual bool Equals(const TTaskSession& other) const = 0;
  virtual void SaveToIni(const std::string& path) = 0;
  virtual void LoadFromIni(const std::string& path) = 0;
  virtual bool IsBlank() const = 0;
  virtual std::unique_ptr<TTaskSession> NewOfSameType() const = 0;
  virtual std::string Summary(int itemIndex) const = 0;

  // True without a file name or file; otherwise whether an option's text differs from the
  // file's (the options are written to a scratch file and compared key by key).
  bool IsChanged();
  // The file name, or the summary of item 0 when there is none.
  std::string DisplayName() const;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& path) { FFileName = path; }
  TRecentFileList& RecentFiles() { return FRecentFiles; }
  std::string FileFilter;
  std::string DefaultExt;
  std::string SectionName;

 private:
  TRecentFileList FRecentFiles;
  std::string FFileName;
};

class TConvertSession : public TTaskSession {
 public:
  // Creates the sets and the item map through the factory (not owned, must outlive the session).
  TConvertSession(const TConvertTypeOptions& convertType, TConvertSessionObjectFactory& factory);
  ~TConvertSession() override;

  // Each model's LoadFromIni and AfterLoad in order; an empty ConvertType is
  // then taken from the file's extension.
  void LoadFromFile(const std::string& path) override;
  struct TLoadFailure {
    const TDataConvertModel* Model;
    std::string Message;
  };
  // As LoadFromFile, except that a model that fails (a workbook that moved, a table
  // not reachable) does not keep the later ones from loading: every model reads its
  // keys, and each failure is returned in model order. A file whose keys are refused
  // still raises.
  std::vector<TLoadFailure> LoadFromFileKeepingOn(const std::string& path);
  void SaveToIni(const std::string& path) override;
  void LoadFromIni(const std::string&) override {}
  bool Equals(const TTaskSession& other) const override;
  // Not blank once it has a file; otherwise blank without a destination or items.
  bool IsBlank() const override;
  std::unique_ptr<TTaskSession> NewOfSameType() const override;
  // "From : " + item description + CR LF + "To : " + destination description.
  std::string Summary(int itemIndex) const override;

  // Truncates the file and writes every option into it (no backup, no recent list).
  void SaveToTemplate(const std::string& path);

  int ItemCount() const { return FItemMap->ItemCount(); }
  // Selects item i and points the conversion item at its options.
  void ConfigOne(int i);
  bool IsConvertible() const;
  void AfterConvertOne(int i) { FItemMap->AfterConvertOne(i); }
  void AfterConvertAll(const TStringList& succeeded) { FSourceSet->AfterConvertAll(succeeded); }
  // Raises when the session cannot run as it is set (its move folder is missing, say).
  void CheckBeforeRun() const { FSourceSet->CheckBeforeRun(); }
  TStringList AfterConvertLines() const { return FSourceSet->AfterConvertLines(); }
  TStringList NotMovedFiles() const { return FSourceSet->NotMovedFiles(); }
  std::string ItemDescription(int i) const { return FSourceSet->ItemDescription(i); }
  std::string ItemPath(int i) const { return FSourceSet->ItemPath(i); }
  std::string DestDescription() const { return FDestSet->DestDescription(); }

  TConvertTypeOptions& ConvertTypeOptions() const { return *FConvertType; }
  TSourceSetOptions& SourceSet() const { return *FSourceSet; }
  TDestSetOptions& DestSet() const { return *FDestSet; }
  TItemMapOptions& ItemMap() const { return *FItemMap; }
  TConvertRowsSelectOptions& RowsSelect() const { return *FRowsSelect; }
  TConvertMiscOptions& Misc() const { return *FMisc; }
  TSourceOptions& CurrentSourceOptions() const { return FSourceSet->SourceOptions(); }
  TDestOptions& DestOptions() const { return FDestSet->DestOptions(); }
  TConvertItem& ConvertItem() const { return *FConvertItem; }
  const std::vector<TDataConvertModel*>& Models() const { return FModels; }
  TConvertSessionObjectFactory& Factory() const { return FFactory; }

 private:
  std::vector<TLoadFailure> LoadModels(const std::string& path, bool keepOn);

  TConvertSessionObjectFactory& FFactory;
  std::vector<TDataConvertModel*> FModels;
  std::unique_ptr<TConvertTypeOptions> FConvertType;
  std::unique_ptr<TSourceSetOptions> FSourceSet;
  std::unique_ptr<TDestSetOptions> FDestSet;
  std::unique_ptr<TItemMapOptions> FItemMap;
  std::unique_ptr<TConvertRowsSelectOptions> FRowsSelect;
  std::unique_ptr<TConvertMiscOptions> FMisc;
  std::unique_ptr<TConvertItem> FConvertItem;
};

}  // namespace qm
