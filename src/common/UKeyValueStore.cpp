/*
 * Keeps a tree of keys and values in memory and mirrors it in a line-based text file. Reads are
 * answered from the tree as it was last loaded; a change goes through Mutate, which locks, reloads
 * the file, applies the change and saves. Transaction does the same around a whole callback, and
 * Mutate calls made inside it only mark the store as dirty. Find and Ensure walk the tree by
 * upper-case names, while the names as written are kept beside them for listing and saving.
 */
#include "common/UKeyValueStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "common/UException.h"
#include "common/UFolders.h"

namespace qm {

// File format, one record a line, fields separated by tabs, "\\", "\t", "\n"
// and "\r" escaped:  K <path>  |  S <path> <name> <text>  |  I <path> <name> <number>.

namespace {

// Load splits lines at raw tabs and newlines, so these must not survive inside a field. The
// backslash is escaped too, otherwise a stored "\t" typed as two characters would come back as a
// tab.
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // An unknown escape yields the character after the backslash, which is also how a doubled
      // backslash becomes one. A lone backslash at the end of the text is kept.
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Empty parts are dropped, so a leading, trailing or doubled backslash makes no difference, and an
// empty key has no parts and means the root.
TStringList SplitKey(const std::string& key) {
  TStringList parts;
  for (auto& p : SplitString(key, '\\')) {
    if (!p.empty()) parts.push_back(p);
  }
  return parts;
}

// Holds the exclusive lock of a store file while it lives. A lock file of its
// own (never renamed) is locked, because the store file itself is replaced by
// a rename on every write.
class TStoreLock {
 public:
  explicit TStoreLock(const std::string& storePath) {
    std::string path = storePath + ".lock";
    FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) throw Exception("Cannot write file \"" + path + "\"");
    // A signal can interrupt the wait for the lock; only that case is tried again.
    while (::flock(FFd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(FFd);
        throw Exception("Cannot lock file \"" + path + "\"");
      }
    }
  }
  ~TStoreLock() {
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
  }
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;

 private:
  int FFd = -1;
};

}  // namespace

TKeyValueStore::TKeyValueStore() : TKeyValueStore(DefaultPath()) {}

TKeyValueStore::TKeyValueStore(std::string filePath) : FFilePath(std::move(filePath)) {
  Load();
}

std::string TKeyValueStore::DefaultPath() {
  return GetUserFolder() + "store.dat";
}

// Returns null as soon as one part is missing, and creates nothing. The pointer is good only until
// the next Load, which replaces the tree.
const TKeyValueStore::TNode* TKeyValueStore::Find(const std::string& key) const {
  const TNode* node = &FRoot;
  for (const auto& part : SplitKey(key)) {
    auto it = node->Children.find(UpperCase(part));
    if (it == node->Children.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

TKeyValueStore::TNode& TKeyValueStore::Ensure(const std::string& key) {
  TNode* node = &FRoot;
  for (const auto& part : SplitKey(key)) {
    auto [it, inserted] = node->Children.try_emplace(UpperCase(part));
    // The spelling is taken only when the node is new, so a later caller using another case does
    // not rename the key.
    if (inserted) it->second.Name = part;
    node = &it->second;
  }
  return *node;
}

bool TKeyValueStore::KeyExists(const std::string& key) const {
  return Find(key) != nullptr;
}

// The change runs after the reload, so it must look its nodes up itself; a node found earlier
// would belong to the discarded tree.
void TKeyValueStore::Mutate(const std::function<bool()>& change) {
  // The transaction already holds the lock. Locking again through a second descriptor would wait
  // for the first one, that is, for this same thread.
  if (FTransactionDepth > 0) {
    if (change()) FTransactionDirty = true;
    return;
  }
  TStoreLock lock(FFilePath);
  Load();
  if (change()) Save();
}

void TKeyValueStore::Transaction(const std::function<void(TKeyValueStore&)>& fn) {
  // A nested transaction joins the outer one: its changes are saved, or dropped, when the outer
  // one ends.
  if (FTransactionDepth > 0) {
    fn(*this);
    return;
  }
  TStoreLock lock(FFilePath);
  Load();
  FTransactionDepth = 1;
  FTransactionDirty = false;
  try {
    fn(*this);
  } catch (...) {
    FTransactionDepth = 0;
    Load();  // the half-made changes are dropped
    throw;
  }
  FTransactionDepth = 0;
  // The lock object is still alive here, so the save happens before another writer can get in.
  if (FTransactionDirty) Save();
}

void TKeyValueStore::CreateKey(const std::string& key) {
  Mutate([&] {
    if (KeyExists(key)) return false;
    Ensure(key);
    return true;
  });
}

void TKeyValueStore::DeleteKey(const std::string& key) {
  TStringList parts = SplitKey(key);
  // An empty key would mean the root, which cannot be deleted.
  if (parts.empty()) return;
  std::string last = parts.back();
  parts.pop_back();
  Mutate([&] {
    // Ensure creates what it does not find, so the parent is checked first; otherwise deleting
    // below a missing key would add that key.
    if (!Find(JoinStrings(parts, "\\"))) return false;
    TNode& parent = Ensure(JoinStrings(parts, "\\"));
    return parent.Children.erase(UpperCase(last)) > 0;
  });
}

// A missing key gives an empty list. The order is that of the upper-case names in the map.
TStringList TKeyValueStore::GetKeyNames(const std::string& key) const {
  TStringList out;
  if (const TNode* node = Find(key)) {
    for (const auto& [upper, child] : node->Children) out.push_back(child.Name);
  }
  return out;
}

TStringList TKeyValueStore::GetValueNames(const std::string& key) const {
  TStringList out;
  if (const TNode* node = Find(key)) {
    for (const auto& [upper, entry] : node->Values) out.push_back(entry.first);
  }
  return out;
}

bool TKeyValueStore::ValueExists(const std::string& key, const std::string& name) const {
  const TNode* node = Find(key);
  return node && node->Values.count(UpperCase(name)) > 0;
}

std::optional<std::string> TKeyValueStore::ReadString(const std::string& key, const std::string& name) const {
  const TNode* node = Find(key);
  if (!node) return std::nullopt;
  auto it = node->Values.find(UpperCase(name));
  if (it == node->Values.end()) return std::nullopt;
  // The variant holds either a string or an integer, so once this test fails the get below cannot
  // throw.
  if (auto* s = std::get_if<std::string>(&it->second.second)) return *s;
  return IntToStr(std::get<int64_t>(it->second.second));
}

std::optional<int64_t> TKeyValueStore::ReadInteger(const std::string& key, const std::string& name) const {
  const TNode* node = Find(key);
  if (!node) return std::nullopt;
  auto it = node->Values.find(UpperCase(name));
  if (it == node->Values.end()) return std::nullopt;
  if (auto* i = std::get_if<int64_t>(&it->second.second)) return *i;
  return TryStrToInt64(std::get<std::string>(it->second.second));
}

void TKeyValueStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  Mutate([&] {
    // Replaces the whole entry, so the name takes the new spelling and an integer stored under it
    // becomes a string.
    Ensure(key).Values[UpperCase(name)] = {name, value};
    return true;
  });
}

void TKeyValueStore::WriteInteger(const std::string& key, const std::string& name, int64_t value) {
  Mutate([&] {
    Ensure(key).Values[UpperCase(name)] = {name, value};
    return true;
  });
}

void TKeyValueStore::DeleteValue(const std::string& key, const std::string& name) {
  // Find guards Ensure here as well, so deleting from a missing key does not create it.
  Mutate([&] { return Find(key) && Ensure(key).Values.erase(UpperCase(name)) > 0; });
}

// Starts from an empty tree, so a file that does not exist yet reads as an empty store. Ensure
// builds missing parents, so the order of the lines matters only when a value occurs twice: the
// later one wins.
void TKeyValueStore::Load() {
  FRoot = TNode{};
  std::ifstream in(FFilePath, std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    TStringList f = SplitString(line, '\t');
    if (f.size() == 2 && f[0] == "K") {
      Ensure(Unescape(f[1]));
    } else if (f.size() == 4 && f[0] == "S") {
      std::string name = Unescape(f[2]);
      Ensure(Unescape(f[1])).Values[UpperCase(name)] = {name, Unescape(f[3])};
    } else if (f.size() == 4 && f[0] == "I") {
      std::string name = Unescape(f[2]);
      // The number is parsed before Ensure runs, so a bad one leaves no empty key behind.
      if (auto v = TryStrToInt64(f[3])) Ensure(Unescape(f[1])).Values[UpperCase(name)] = {name, *v};
    }
    // Anything else is a damaged line and is skipped.
  }
}

// Walks the tree from the root, each key before its values and subkeys. The K line is what
// preserves a key that has no values; the root has an empty path and gets none.
void TKeyValueStore::Save() const {
  std::ostringstream out;
  auto walk = [&](auto&& self, const TNode& node, const std::string& path) -> void {
    if (!path.empty()) out << "K\t" << Escape(path) << "\n";
    for (const auto& [upper, entry] : node.Values) {
      if (auto* s = std::get_if<std::string>(&entry.second)) {
        out << "S\t" << Escape(path) << "\t" << Escape(entry.first) << "\t" << Escape(*s) << "\n";
      } else {
        out << "I\t" << Escape(path) << "\t" << Escape(entry.first) << "\t" << std::get<int64_t>(entry.second)
            << "\n";
      }
    }
    for (const auto& [upper, child] : node.Children) {
      self(self, child, path.empty() ? child.Name : path + "\\" + child.Name);
    }
  };
  walk(walk, FRoot, "");
  std::string text = out.str();

  // Written to a private temporary file and renamed over the store, so a crash
  // never leaves half a store and nobody else can read saved connections.
  std::string tmp = FFilePath + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw Exception("Cannot write file \"" + tmp + "\"");
  ::fchmod(fd, 0600);
  size_t done = 0;
  // A single write may take only part of the text, so the loop continues from the bytes already
  // written.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw Exception("Cannot write file \"" + tmp + "\"");
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // The temporary file lies in the same folder as the store, so the rename replaces it in one
  // step.
  if (::rename(tmp.c_str(), FFilePath.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw Exception("Cannot write file \"" + FFilePath + "\"");
  }
}

std::string RegReadString(const std::string& key, const std::string& name) {
  try {
    TKeyValueStore store;
    if (auto v = store.ReadString(key, name)) return *v;
    store.WriteString(key, name, "");
  } catch (const std::exception&) {
    // A store that cannot be used reads as empty.
  }
  return "";
}

// Unlike RegReadString, this lets a failure reach the caller, so a value that was not saved does
// not go unnoticed.
void RegWriteString(const std::string& key, const std::string& name, const std::string& value) {
  TKeyValueStore store;
  store.WriteString(key, name, value);
}

}  // namespace qm
