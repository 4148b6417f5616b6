// The source set of a session: one source options object (owned) that is
// pointed at each item in turn. 1 To 1 has one item; N To 1 asks its set
// choice (a folder of workbooks) for the items and points the one source
// options object at item i. Items are numbered from 0.
#pragma once

#include <memory>
#include <string>

#include "engine/USourceOptions.h"

namespace qm {

// Chooses the items of an N-item source (the folder source).
class TSourceSetChoiceOptions : public TDataConvertModel {
 public:
  virtual int ItemCount() const = 0;
  // Points the source options at item index.
  virtual void ConfigItem(TSourceOptions& source, int index) = 0;
  virtual std::string ItemDescription(int index) const = 0;
  // The source files of the items converted without error, in run order.
  virtual void AfterConvertAll(const TStringList& succeeded) = 0;
  // Path of the item that a loaded session opens to learn its columns; empty when none.
  virtual std::string FirstItemPath() const = 0;
  // The file of item index, for messages about that item; empty when it names none.
  virtual std::string ItemPath(int) const { return std::string(); }
  // Raises, before the first item runs, when what the set does after its items
  // (moving their files) cannot be done.
  virtual void CheckBeforeRun() const {}
  // What the last AfterConvertAll did with each file, one line each, for the run's log.
  virtual TStringList AfterConvertLines() const { return {}; }
  // The files of succeeded items that the last AfterConvertAll left in place, with the reason.
  virtual TStringList NotMovedFiles() const { return {}; }
};

class TSourceSetOptions : public TDataConvertModel {
 public:
  TSourceSetOptions(std::string sourceType, std::unique_ptr<TSourceOptions> source);
  ~TSourceSetOptions() override;

  virtual void AfterConvertAll(const TStringList&) {}
  // See TSourceSetChoiceOptions: checked before the first item; the last AfterConvertAll's outcome.
  virtual void CheckBeforeRun() const {}
  virtual TStringList AfterConvertLines() const { return {}; }
  virtual TStringList NotMovedFiles() const { return {}; }
  virtual void SelectItem(int i) = 0;
  virtual int ItemCount() const = 0;
  virtual std::string ItemDescription(int i) const = 0;
  // The file of item i, for messages about that item; empty when it names none.
  virtual std::string ItemPath(int) const { return std::string(); }

  const std::string& SourceType() const { return FSourceType; }
  TSourceOptions& SourceOptions() const { return *FSource; }

 private:
  std::string FSourceType;
  std::unique_ptr<TSourceOptions> FSource;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
 public:
  using TSourceSetOptions::TSourceSetOptions;
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // The source options' keys, then their ReadStructure (the source is opened).
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void SelectItem(int) override {}
  int ItemCount() const override { return 1; }
  std::string ItemDescription(int) const override { return SourceOptions().SourceDescription(); }
};

class TNItemSourceSetOptions : public TSourceSetOptions {
 public:
  TNItemSourceSetOptions(std::string sourceType, std::string setType, std::unique_ptr<TSourceOptions> source,
                         std::unique_ptr<TSourceSetChoiceOptions> choice);
  ~TNItemSourceSetOptions() override;

  // The set choice's keys first, then the source options'.
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // Ends by pointing the source options at the first item and reading its structure.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void AfterLoad() override { FChoice->AfterLoad(); }
  void AfterConvertAll(const TStringList& succeeded) override { FChoice->AfterConvertAll(succeeded); }
  void CheckBeforeRun() const override { FChoice->CheckBeforeRun(); }
  TStringList AfterConvertLines() const override { return FChoice->AfterConvertLines(); }
  TStringList NotMovedFiles() const override { return FChoice->NotMovedFiles(); }
  void SelectItem(int i) override;
  int ItemCount() const override { return FChoice->ItemCount(); }
  std::string ItemDescription(int i) const override { return FChoice->ItemDescription(i); }
  std::string ItemPath(int i) const override { return FChoice->ItemPath(i); }

  const std::string& SetTypeWord() const { return FSetType; }
  TSourceSetChoiceOptions& Choice() const { return *FChoice; }

 private:
  std::string FSetType;
  std::unique_ptr<TSourceSetChoiceOptions> FChoice;
};

}  // namespace qm
