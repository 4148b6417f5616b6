/*
 * Decides which option, set and class objects make up a session, working from a conversion type
 * and from tables filled once at start. Initialize fills the tables; until then look-ups by type
 * throw and no extension is recognised. CreateSession is the main path: the file's text or
 * extension gives the conversion type, NewSession builds a session whose parts come back here for
 * their objects, and the session then reads its own options. The set type (1 To 1, N To 1, N To N)
 * picks the set and item map classes, while the source and destination types pick the classes
 * inside them by role.
 */
#include "session/UConvertSessionObjectFactory.h"

#include <fstream>
#include <sstream>

#include "common/UFolders.h"
#include "engine/UOutputer.h"
#include "session/UConvertSessionExecutor.h"

namespace qm {

TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

void TConvertSessionObjectFactory::Initialize() {
  RegisterExtensions();
  RegisterSessionFileSettings();
  RegisterForms();
  RegisterClasses();
}

// ------------------------------------------------------------ registrations

void TConvertSessionObjectFactory::RegisterExtension(const std::string& ext, const std::string& convertType) {
  // Entries are kept in order and never replaced; when an extension is registered twice, the
  // look-ups return the first one.
  FExtensions.emplace_back(ext, convertType);
}

void TConvertSessionObjectFactory::RegisterSessionFileSetting(const std::string& convertType,
                                                              const TSessionFileSetting& setting) {
  // Unlike extensions, a second registration for the same conversion type replaces the first.
  FSettings[convertType] = setting;
}

void TConvertSessionObjectFactory::RegisterSourceType(const std::string& type, const std::string& role,
                                                      const std::string& className) {
  // The class name is stored per type and role, and the last registration wins. An empty name
  // counts as no registration, because LookUp refuses it.
  FSourceClasses[type][role] = className;
}

void TConvertSessionObjectFactory::RegisterDestType(const std::string& type, const std::string& role,
                                                    const std::string& className) {
  FDestClasses[type][role] = className;
}

// ------------------------------------------------------------ look-ups

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& path) const {
  // The comparison is exact and the registered extensions carry their dot (".xlf"), so a bare
  // "xlf" would not match.
  std::string ext = ExtractFileExt(path);
  for (const auto& [e, type] : FExtensions)
    if (e == ext) return true;
  return false;
}

std::string TConvertSessionObjectFactory::ConvertTypeOfExtension(const std::string& ext) const {
  for (const auto& [e, type] : FExtensions)
    if (e == ext) return type;
  // An empty result means unknown; this look-up does not throw, so callers have to cope with an
  // empty conversion type.
  return "";
}

// Returns null for a type without settings. The pointer leads into this factory's own table, so it
// must not be kept longer than the factory.
const TSessionFileSetting* TConvertSessionObjectFactory::SessionFileSetting(
    const std::string& convertType) const {
  auto it = FSettings.find(convertType);
  return it == FSettings.end() ? nullptr : &it->second;
}

// Shared by the source and destination look-ups. It never returns an empty name: an unknown type
// and a known type lacking the role raise different messages, and typeWord tells the user which
// key of the session is meant.
std::string TConvertSessionObjectFactory::LookUp(const std::map<std::string, TRoleMap>& registry,
                                                 const std::string& type, const std::string& role,
                                                 const char* operation, const char* typeWord) {
  (void)operation;
  auto it = registry.find(type);
  if (it == registry.end())
    throw Exception(std::string("The session's ") + typeWord + " \"" + type +
                    "\" is not known to this program");
  auto r = it->second.find(role);
  if (r == it->second.end() || r->second.empty())
    throw Exception(std::string("The session's ") + typeWord + " \"" + type + "\" has no " + role +
                    " in this program");
  return r->second;
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& type,
                                                             const std::string& role) const {
  // Csv and Tsv have no entries of their own: they share the classes registered for Txt. A failed
  // look-up for "Csv" therefore names "Txt" in its message.
  std::string t = (type == "Csv" || type == "Tsv") ? "Txt" : type;
  return LookUp(FSourceClasses, t, role, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& type,
                                                           const std::string& role) const {
  return LookUp(FDestClasses, type, role, "GetDestTypeClass", "DestType");
}

// Finds the conversion type before any session exists, since the type decides which objects the
// session is built from. The file's own SourceType and DestType win over its extension. A file
// that cannot be read yields no section marker and so is judged by its extension.
TConvertTypeOptions TConvertSessionObjectFactory::ConvertTypeOfFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Lower-cased so that a section header is found in any letter case, which is why the markers
  // below are written in lower case.
  std::string text = LowerCase(DecodeTextFile(bytes.str()));
  // The order matters, as the first marker found is the one used. The opening bracket is part of
  // the marker, so "[load]" is not found inside "[unload]".
  static const std::pair<const char*, const char*> Sections[] = {{"[load]", "Load"},
                                                                 {"[unload]", "Unload"},
                                                                 {"[import]", "Import"},
                                                                 {"[export]", "Export"},
                                                                 {"[convert]", "Convert"}};
  for (const auto& [marker, section] : Sections) {
    if (text.find(marker) == std::string::npos) continue;
    TMyIniFile ini(path);
    // Both keys are needed. With only SourceType given, the section is not used and the extension
    // decides.
    if (!ini.ReadString(section, "SourceType", "").empty() &&
        !ini.ReadString(section, "DestType", "").empty()) {
      TConvertTypeOptions cto;
      cto.LoadFromIni(path, section);
      return cto;
    }
    // Only the first section found is considered. If [Load] lacks a key, a complete [Export]
    // further on is not tried.
    break;
  }
  return TConvertTypeOptions(ConvertTypeOfExtension(ExtractFileExt(path)));
}

// ------------------------------------------------------------ creation by name

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceTypeObject(const std::string& type,
                                                                           const std::string& role) const {
  return TClassRegistry::Create(QualifiedClassName(GetSourceTypeClass(type, role)));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestTypeObject(const std::string& type,
                                                                         const std::string& role) const {
  return TClassRegistry::Create(QualifiedClassName(GetDestTypeClass(type, role)));
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(
    const std::string& type) const {
  // The role text must be spelled as in RegisterClasses, because it is the key of the look-up. For
  // "Excel" the registered name is "ExcelSourceOptions".
  return TClassRegistry::CreateAs<TSourceOptions>(
      QualifiedClassName(GetSourceTypeClass(type, "SourceOptions")), "TSourceOptions");
}

std::unique_ptr<TSourceSetChoiceOptions> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(
    const std::string& type) const {
  return TClassRegistry::CreateAs<TSourceSetChoiceOptions>(
      QualifiedClassName(GetSourceTypeClass(type, "SourceSetChoiceOptions")), "TSourceSetChoiceOptions");
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& type) const {
  return TClassRegistry::CreateAs<TDestOptions>(QualifiedClassName(GetDestTypeClass(type, "DestOptions")),
                                                "TDestOptions");
}

// ------------------------------------------------------------ set types

Exception TConvertSessionObjectFactory::ConvertTypeError(const std::string& operation,
                                                         const TConvertTypeOptions& cto) {
  (void)operation;
  // Returns the exception instead of throwing it, so that callers write the throw themselves and
  // their functions visibly end there.
  return Exception("The session's conversion type is not one this program runs: " + cto.FieldsText());
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(
    const TConvertTypeOptions& cto) const {
  std::string setType = cto.SetType();
  if (setType == SetType1To1)
    return std::make_unique<T1ItemSourceSetOptions>(cto.SourceType, NewSourceOptions(cto.SourceType));
  // Both N types take the same source set class, which is told the set type. The base type name is
  // used for the look-ups because classes are registered per item type, such as "Excel".
  if (setType == SetTypeNTo1 || setType == SetTypeNToN) {
    std::string base = BaseTypeName(cto.SourceType);
    return std::make_unique<TNItemSourceSetOptions>(base, setType, NewSourceOptions(base),
                                                    NewSourceSetChoiceOptions(base));
  }
  throw ConvertTypeError("NewSourceSetOptions", cto);
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(
    const TConvertTypeOptions& cto) const {
  std::string setType = cto.SetType();
  // N To 1 has many sources but one destination, so it shares the single-item destination set with
  // 1 To 1.
  if (setType == SetType1To1 || setType == SetTypeNTo1)
    return std::make_unique<T1ItemDestSetOptions>(cto.DestType, NewDestOptions(cto.DestType));
  if (setType == SetTypeNToN) {
    std::string base = BaseTypeName(cto.DestType);
    return std::make_unique<TNItemDestSetOptions>(base, NewDestOptions(base));
  }
  throw ConvertTypeError("NewDestSetOptions", cto);
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(
    const TConvertTypeOptions& cto) const {
  // Keep these three cases in step with the two methods above: a set type handled there but not
  // here would still end in the exception.
  std::string setType = cto.SetType();
  if (setType == SetType1To1) return std::make_unique<T1To1ItemMapOptions>();
  if (setType == SetTypeNTo1) return std::make_unique<TNTo1ItemMapOptions>();
  if (setType == SetTypeNToN) return std::make_unique<TNToNItemMapOptions>();
  throw ConvertTypeError("NewItemMapOptions", cto);
}

// Names the class for one part of the session's user interface or control, by operation and set
// type. Operation names are matched letter for letter with the table. For a 1 To 1 Excel source,
// "NewSourceAreaUIPackage" has an empty entry, so the result is "T" + "ExcelSourceUIPackage".
std::string TConvertSessionObjectFactory::SetTypeClassName(const std::string& operation,
                                                           const TConvertTypeOptions& cto) const {
  struct TRow {
    const char* Operation;
    const char* OneToOne;
    const char* NToOne;
    const char* NToN;
  };
  // An empty entry means "the type's own class" (looked up by role).
  static const TRow Rows[] = {
      {"NewSourceAreaUIPackage", "", "TNItemSourceSetUIPackage", "TNItemSourceSetUIPackage"},
      {"NewDestAreaUIPackage", "", "", "TNItemDestSetUIPackage"},
      {"NewSourceSetController", "T1ItemSourceSetController", "TNItemSourceSetController",
       "TNItemSourceSetController"},
      {"NewDestSetController", "T1ItemDestSetController", "T1ItemDestSetController",
       "TNItemDestSetController"},
      {"NewExecuteUIPackage", "TConvertExecuteUIPackage", "TNItemConvertExecuteUIPackage",
       "TNItemConvertExecuteUIPackage"},
      {"NewExcuteController", "TConvertSessionExecuteController", "TNItemConvertSessionExecuteController",
       "TNItemConvertSessionExecuteController"},
      {"NewItemMapUIPackage", "TNullItemMapUIPackage", "TNullItemMapUIPackage", "TItemMapUIPackage"},
      {"NewItemMapController", "TNullItemMapController", "TNullItemMapController", "TNToNItemMapController"},
      {"NewConvertUIPackage", "TConvertUIPackage", "TConvertUIPackage", "TBatchConvertUIPackage"},
  };
  std::string setType = cto.SetType();
  for (const TRow& row : Rows) {
    if (operation != row.Operation) continue;
    if (setType == SetType1To1) {
      if (*row.OneToOne) return row.OneToOne;
      // Any empty 1 To 1 entry other than the source area is resolved as a destination package, so
      // a new row left empty here would get the destination's class.
      return "T" + (operation == "NewSourceAreaUIPackage"
                        ? GetSourceTypeClass(cto.SourceType, "SourceUIPackage")
                        : GetDestTypeClass(cto.DestType, "DestUIPackage"));
    }
    if (setType == SetTypeNTo1) {
      if (*row.NToOne) return row.NToOne;
      // An empty N To 1 entry always means the destination's own package; for Table this gives
      // "TTableDestUIPackage".
      return "T" + GetDestTypeClass(cto.DestType, "DestUIPackage");
    }
    // Returned without a test for empty, so every row must fill its N To N entry.
    if (setType == SetTypeNToN) return row.NToN;
    throw ConvertTypeError(operation, cto);
  }
  throw Exception("No class is registered for the session part " + operation);
}

bool TConvertSessionObjectFactory::HasSourceFirst(const std::string& itemType) const {
  // Exact names only: "Excel" is accepted, while "Table" or a set type's name gives false.
  for (const char* fileType : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
    if (itemType == fileType) return true;
  return false;
}

// ------------------------------------------------------------ sessions

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(const TConvertTypeOptions& cto) {
  // The session keeps a reference to this factory and calls it to create its sets and item map, so
  // the factory must outlive the session.
  auto session = std::make_unique<TConvertSession>(cto, *this);
  // A type without settings still gives a session; its list key, filter, extension and section
  // then stay as constructed.
  if (const TSessionFileSetting* s = SessionFileSetting(cto.ConvertType)) {
    session->RecentFiles().SetListKey(s->ListKey);
    session->FileFilter = s->Filter;
    session->DefaultExt = s->DefaultExt;
    // An empty section in the settings keeps the session's own section name.
    if (!s->Section.empty()) session->SectionName = s->Section;
  }
  return session;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::CreateSession(const std::string& path) {
  if (!FileExists(path)) throw Exception("Can not find file: " + path);
  // The type must be settled first: NewSession creates the option objects from it, and
  // LoadFromFile then fills those objects. Errors from either step reach the caller, and the
  // unfinished session is freed.
  auto session = NewSession(ConvertTypeOfFile(path));
  session->LoadFromFile(path);
  return session;
}

std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::CreateExecutor(const std::string&) {
  // The type argument is ignored. The executor comes without a session, and its Execute throws
  // until SetSession has been called.
  return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TOutputer> TConvertSessionObjectFactory::CreateOutputer(const std::string&,
                                                                        const std::string& logFile) {
  return std::make_unique<TLogConvertOutputer>(logFile);
}

// ------------------------------------------------------------ this program

void TTarnwikSessionObjectFactory::RegisterExtensions() {
  // The conversion types must match the keys in RegisterSessionFileSettings, or NewSession finds
  // no settings for them.
  RegisterExtension(".xlf", "ExcelToTable");
  RegisterExtension(".xln", "ExcelSetToTable");
}

void TTarnwikSessionObjectFactory::RegisterSessionFileSettings() {
  // The extension stands here without its dot, unlike in RegisterExtension: the executor builds
  // "recent." + "xlf" from it.
  RegisterSessionFileSetting("ExcelToTable",
                             {"SessionList", "1 To 1 Excel Load Session (*.xlf)|*.xlf", "xlf", "Load"});
  RegisterSessionFileSetting("ExcelSetToTable",
                             {"NTo1SessionList", "N To 1 Excel Load Session (*.xln)|*.xln", "xln", "Load"});
}

void TTarnwikSessionObjectFactory::RegisterClasses() {
  // Excel is the one source type and Table the one destination type registered here; other names
  // make LookUp throw. Names are given without the leading "T" that SetTypeClassName puts in
  // front, so the first letter of "TableDestOptions" belongs to the name itself.
  RegisterSourceType("Excel", "SourceUIPackage", "ExcelSourceUIPackage");
  RegisterSourceType("Excel", "SourceOptions", "ExcelSourceOptions");
  RegisterSourceType("Excel", "SourceController", "ExcelSourceController");
  RegisterSourceType("Excel", "SourceSetChoiceUIPackage", "FolderChoiceUIPackage");
  RegisterSourceType("Excel", "SourceSetChoiceOptions", "FolderChoiceOptions");
  RegisterSourceType("Excel", "SourceSetChoiceController", "FolderChoiceController");
  RegisterDestType("Table", "DestUIPackage", "TableDestUIPackage");
  RegisterDestType("Table", "DestOptions", "TableDestOptions");
  RegisterDestType("Table", "DestController", "TableDestController");
  RegisterDestType("Table", "FieldMapUIPackage", "FieldMapUIPackage");
  RegisterDestType("Table", "FieldMapController", "TableFieldMapController");
  RegisterDestType("Table", "PreviewUIPackage", "GridPreviewUIPackage");
  RegisterDestType("Table", "PreviewController", "GridPreviewController");
}

// ------------------------------------------------------------ process-wide

namespace {
// A plain pointer that owns nothing and is null until set. Whoever sets it keeps the factory
// alive, and should set it before other threads read it.
TConvertSessionObjectFactory* ProcessFactory = nullptr;
}

TConvertSessionObjectFactory* SessionObjectFactory() {
  return ProcessFactory;
}
void SetSessionObjectFactory(TConvertSessionObjectFactory* factory) {
  ProcessFactory = factory;
}

// The item maps are also built directly by NewItemMapOptions; this makes them known by class name.
// The Excel and Table classes named in RegisterClasses are not in this list, and creating those by
// name depends on their own registration.
void RegisterSessionClasses() {
  RegisterClass<TConvertTypeOptions>();
  RegisterClass<TConvertRowsSelectOptions>();
  RegisterClass<TConvertMiscOptions>();
  RegisterClass<T1To1ItemMapOptions>();
  RegisterClass<TNTo1ItemMapOptions>();
  RegisterClass<TNToNItemMapOptions>();
  RegisterClass<TTarnwikSessionObjectFactory>();
}

}  // namespace qm
