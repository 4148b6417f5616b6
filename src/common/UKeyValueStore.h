// The per-user key/value store that holds GUI state, recent-file lists and
// saved connections. Keys are hierarchical paths separated by "\"
// ("Software\Vornhale\Quillmet\SessionList"), compared without regard to
// case; each key holds named string or integer values and subkeys. The store
// is one file in the per-user folder (mode 0600), loaded when the object is
// made and written whole (through a temporary file) after every change.
// Every change holds an exclusive lock (flock on "<file>.lock") while it
// re-reads the file, applies itself and writes the file back, so two
// processes (a cron run and the desktop program) or two threads with their
// own store objects never lose each other's updates. One object is used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "common/UTextUtils.h"

namespace qm {

class TKeyValueStore {
 public:
  // The store in the product's per-user folder.
  TKeyValueStore();
  explicit TKeyValueStore(std::string filePath);

  static std::string DefaultPath();

  bool KeyExists(const std::string& key) const;
  void CreateKey(const std::string& key);
  // Removes the key, its values and all its subkeys.
  void DeleteKey(const std::string& key);
  // Names of the direct subkeys, in the case they were created with, sorted.
  TStringList GetKeyNames(const std::string& key) const;
  // Names of the values of the key, sorted.
  TStringList GetValueNames(const std::string& key) const;

  bool ValueExists(const std::string& key, const std::string& name) const;
  // A string value; an integer value is returned as its decimal text.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
  std::optional<int64_t> ReadInteger(const std::string& key, const std::string& name) const;
  void WriteString(const std::string& key, const std::string& name, const std::string& value);
  void WriteInteger(const std::string& key, const std::string& name, int64_t value);
  void DeleteValue(const std::string& key, const std::string& name);

  // Runs fn on the file's current content with the lock held throughout, and
  // writes the changes fn made once at its end: a read-modify-write (a recent
  // list moving an entry to its top) that no other writer can interleave with.
  void Transaction(const std::function<void(TKeyValueStore&)>& fn);

  const std::string& FilePath() const { return FFilePath; }

 private:
  using TValue = std::variant<std::string, int64_t>;
  struct TNode {
    std::string Name;
    std::map<std::string, std::pair<std::string, TValue>> Values;  // upper-case name -> (name, value)
    std::map<std::string, TNode> Children;                         // upper-case name -> node
  };
  const TNode* Find(const std::string& key) const;
  TNode& Ensure(const std::string& key);
  void Load();
  void Save() const;
  // Applies a change under the lock on the current file content; change
  // returns whether it changed anything (then the file is written).
  void Mutate(const std::function<bool()>& change);

  int FTransactionDepth = 0;
  bool FTransactionDirty = false;

  std::string FFilePath;
  TNode FRoot;
};

// The registry string helpers: reading opens (creating) the key and returns the
// value, creating it empty when it is missing; a store that cannot be used gives
// an empty string and is not written.
std::string RegReadString(const std::string& key, const std::string& name);
void RegWriteString(const std::string& key, const std::string& name, const std::string& value);

// Root key of the product's values.
inline constexpr const char* ProductRegistryKey = "Software\\Vornhale\\Quillmet";

}  // namespace qm
