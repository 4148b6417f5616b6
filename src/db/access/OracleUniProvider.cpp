#include "db/access/OracleUniProvider.h"

#include <dlfcn.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "common/ULog.h"
#include "db/access/UOciApi.h"

namespace qm {

namespace {

// --- the client library -----------------------------------------------------------

struct TOciApi {
  void* Library = nullptr;
  std::string Path;
  OCIEnvNlsCreate_fn EnvNlsCreate = nullptr;
  OCIHandleAlloc_fn HandleAlloc = nullptr;
  OCIHandleFree_fn HandleFree = nullptr;
  OCIDescriptorAlloc_fn DescriptorAlloc = nullptr;
  OCIDescriptorFree_fn DescriptorFree = nullptr;
  OCIAttrSet_fn AttrSet = nullptr;
  OCIAttrGet_fn AttrGet = nullptr;
  OCIErrorGet_fn ErrorGet = nullptr;
  OCIServerAttach_fn ServerAttach = nullptr;
  OCIServerDetach_fn ServerDetach = nullptr;
  OCISessionBegin_fn SessionBegin = nullptr;
  OCISessionEnd_fn SessionEnd = nullptr;
  OCIServerVersion_fn ServerVersion = nullptr;
  OCIStmtPrepare2_fn StmtPrepare2 = nullptr;
  OCIStmtRelease_fn StmtRelease = nullptr;
  OCIBindByName2_fn BindByName2 = nullptr;
  OCIDefineByPos2_fn DefineByPos2 = nullptr;
  OCIStmtExecute_fn StmtExecute = nullptr;
  OCIStmtFetch2_fn StmtFetch2 = nullptr;
  OCIParamGet_fn ParamGet = nullptr;
  OCITransCommit_fn TransCommit = nullptr;
  OCITransRollback_fn TransRollback = nullptr;
  OCILobGetLength2_fn LobGetLength2 = nullptr;
  OCILobRead2_fn LobRead2 = nullptr;
  OCIBreak_fn Break = nullptr;
  OCILobCreateTemporary_fn LobCreateTemporary = nullptr;
  OCILobWrite2_fn LobWrite2 = nullptr;
  OCILobFreeTemporary_fn LobFreeTemporary = nullptr;
  OCIClientVersion_fn ClientVersion = nullptr;

  // The client's release as "major.minor" and its major number.
  std::string VersionText(int* major = nullptr) const {
    sword v[5] = {0, 0, 0, 0, 0};
    ClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
    if (major) *major = v[0];
    return std::to_string(v[0]) + "." + std::to_string(v[1]);
  }
};

// Features of the client that a setting needs: the first release that has them.
struct TClientRelease {
  int Major;
  const char* Name;
};
constexpr TClientRelease CallTimeoutClient{18, "18.1"};  // OCI_ATTR_CALL_TIMEOUT
constexpr TClientRelease ExpireTimeClient{19, "19c"};    // EXPIRE_TIME inside a connect descriptor

template <class F>
void Resolve(TOciApi& api, F& target, const char* name) {
  // The type F comes from the member passed in, so each symbol is cast to the signature declared
  // for it. A missing name raises at once, before the table is stored.
  target = reinterpret_cast<F>(dlsym(api.Library, name));
  if (!target)
    throw Exception("The Oracle client library " + api.Path + " has no " + name +
                    ": install Oracle Instant Client 12.1 or later");
}

// The client library, loaded once per path and kept for the life of the process.
std::shared_ptr<const TOciApi> LoadClientLibrary() {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const TOciApi>> loaded;
  std::lock_guard<std::mutex> guard(lock);
  std::string reasons;
  for (const std::string& path : TOracleUniProvider::ClientLibraryCandidates()) {
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      reasons += std::string("\n  ") + (why ? why : path);
      continue;
    }
    auto api = std::make_shared<TOciApi>();
    api->Library = library;
    api->Path = path;
    Resolve(*api, api->EnvNlsCreate, "OCIEnvNlsCreate");
    Resolve(*api, api->HandleAlloc, "OCIHandleAlloc");
    Resolve(*api, api->HandleFree, "OCIHandleFree");
    Resolve(*api, api->DescriptorAlloc, "OCIDescriptorAlloc");
    Resolve(*api, api->DescriptorFree, "OCIDescriptorFree");
    Resolve(*api, api->AttrSet, "OCIAttrSet");
    Resolve(*api, api->AttrGet, "OCIAttrGet");
    Resolve(*api, api->ErrorGet, "OCIErrorGet");
    Resolve(*api, api->ServerAttach, "OCIServerAttach");
    Resolve(*api, api->ServerDetach, "OCIServerDetach");
    Resolve(*api, api->SessionBegin, "OCISessionBegin");
    Resolve(*api, api->SessionEnd, "OCISessionEnd");
    Resolve(*api, api->ServerVersion, "OCIServerVersion");
    Resolve(*api, api->StmtPrepare2, "OCIStmtPrepare2");
    Resolve(*api, api->StmtRelease, "OCIStmtRelease");
    Resolve(*api, api->BindByName2, "OCIBindByName2");
    Resolve(*api, api->DefineByPos2, "OCIDefineByPos2");
    Resolve(*api, api->StmtExecute, "OCIStmtExecute");
    Resolve(*api, api->StmtFetch2, "OCIStmtFetch2");
    Resolve(*api, api->ParamGet, "OCIParamGet");
    Resolve(*api, api->TransCommit, "OCITransCommit");
    Resolve(*api, api->TransRollback, "OCITransRollback");
    Resolve(*api, api->LobGetLength2, "OCILobGetLength2");
    Resolve(*api, api->LobRead2, "OCILobRead2");
    Resolve(*api, api->Break, "OCIBreak");
    Resolve(*api, api->LobCreateTemporary, "OCILobCreateTemporary");
    Resolve(*api, api->LobWrite2, "OCILobWrite2");
    Resolve(*api, api->LobFreeTemporary, "OCILobFreeTemporary");
    Resolve(*api, api->ClientVersion, "OCIClientVersion");
    TLog::Global().Info("Oracle client library " + path + ", release " + api->VersionText());
    loaded[path] = api;
    return api;
  }
  throw Exception("Can not load the Oracle client library (libclntsh.so)." + reasons +
                  "\nInstall the Oracle Instant Client (Basic or Basic Light package) and add its folder to "
                  "LD_LIBRARY_PATH, "
                  "or set ORACLE_HOME to an Oracle client installation whose lib folder holds libclntsh.so.");
}

// --- the session's handles ----------------------------------------------------------

struct TOciLink {
  std::shared_ptr<const TOciApi> Api;
  OCIEnv* Env = nullptr;
  OCIError* Err = nullptr;
  OCIServer* Server = nullptr;
  OCISvcCtx* Svc = nullptr;
  OCISession* Session = nullptr;
  OCIError* BreakErr = nullptr;  // for OCIBreak from another thread while Err is in use
  bool Attached = false;
  bool SessionBegun = false;
  bool InTransaction = false;
  int CallTimeout = 0;        // seconds, as set on the service context (0 = none)
  mutable bool Dead = false;  // an error said the session is gone: nothing more is sent

  // Undoes Connect in reverse: the logon ends while the server is still attached, and the
  // environment, parent of the other handles, goes last. The flags and null tests let a link that
  // failed half-way through Connect release just what it had reached.
  ~TOciLink() {
    if (!Api) return;
    if (SessionBegun) Api->SessionEnd(Svc, Err, Session, OCI_DEFAULT);
    if (Attached) Api->ServerDetach(Server, Err, OCI_DEFAULT);
    if (Session) Api->HandleFree(Session, OCI_HTYPE_SESSION);
    if (BreakErr) Api->HandleFree(BreakErr, OCI_HTYPE_ERROR);
    if (Svc) Api->HandleFree(Svc, OCI_HTYPE_SVCCTX);
    if (Server) Api->HandleFree(Server, OCI_HTYPE_SERVER);
    if (Err) Api->HandleFree(Err, OCI_HTYPE_ERROR);
    if (Env) Api->HandleFree(Env, OCI_HTYPE_ENV);
  }

  // The error text of a failed call: the server's "ORA-nnnnn: ..." message; code
  // gets the error number (0 when there is none).
  std::string ErrorText(sword status, const char* call, sb4* code = nullptr) const {
    if (code) *code = 0;
    if (status == OCI_INVALID_HANDLE) return std::string("OCI: invalid handle in ") + call;
    char buffer[3072] = {0};
    sb4 number = 0;
    // Until the error handle exists, errors are read from the environment handle. This serves the
    // failure to allocate Err itself during Connect.
    void* handle = Err ? static_cast<void*>(Err) : static_cast<void*>(Env);
    ub4 type = Err ? OCI_HTYPE_ERROR : OCI_HTYPE_ENV;
    // One byte less than the buffer is offered, so the zero fill leaves a terminator even after a
    // message of full length.
    if (handle && Api->ErrorGet(handle, 1, nullptr, &number, reinterpret_cast<OraText*>(buffer),
                                sizeof buffer - 1, type) == OCI_SUCCESS) {
      if (code) *code = number;
      return Trim(buffer);
    }
    return std::string("OCI: ") + call + " failed with status " + std::to_string(status);
  }

  // Raises the error of a failed call; success with information counts as success.
  void Check(sword status, const char* call) const {
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) return;
    sb4 code = 0;
    std::string text = ErrorText(status, call, &code);
    RaiseIfSessionGone(code, text);
    throw Exception(text);
  }

  // A call that outlived CallTimeout raises ECallTimeout; an error that means the session
  // is gone (by its code, or because the server handle is no longer connected) raises
  // EConnectionLost and marks the session dead, so that nothing more is written through it.
  // Any other error returns.
  void RaiseIfSessionGone(sb4 code, const std::string& text) const {
    if (CallTimeout > 0 && IsCallTimeoutCode(code)) throw ECallTimeout(CallTimeout);
    // A cancelled call ends the item like a lost connection, but the session itself lives on
    // (the desktop's Stop keeps its connection).
    if (code == 1013 && ServerConnected()) throw EConnectionLost(text);
    if (IsConnectionLostCode(code) || !ServerConnected()) {
      Dead = true;
      throw EConnectionLost(text);
    }
  }

  // The server handle's own view of the connection, read after a failed call.
  bool ServerConnected() const {
    if (!Attached || !Server) return true;
    ub4 status = OCI_SERVER_NORMAL;
    if (Api->AttrGet(Server, OCI_HTYPE_SERVER, &status, nullptr, OCI_ATTR_SERVER_STATUS, Err) != OCI_SUCCESS)
      return true;
    return status != OCI_SERVER_NOT_CONNECTED;
  }

  // Errors after which the session is gone: end of file on the channel, not connected,
  // session killed or marked for kill, instance shut down or starting, idle limit, fatal
  // server-side errors, network faults; and a cancelled call (ORA-01013: Stop, a stop
  // signal), which ends the item like them: no row is at fault (see RaiseIfSessionGone).
  static bool IsConnectionLostCode(sb4 code) {
    switch (code) {
      case 22:     // invalid session ID
      case 28:     // session killed
      case 31:     // session marked for kill
      case 45:     // session terminated with no replay
      case 378:    // buffer pools cannot be created
      case 602:    // internal programming exception
      case 603:    // server session terminated by fatal error
      case 609:    // could not attach to incoming connection
      case 1012:   // not logged on
      case 1033:   // initialization or shutdown in progress
      case 1034:   // ORACLE not available
      case 1041:   // hostdef extension does not exist
      case 1043:   // user side memory corruption
      case 1089:   // immediate shutdown in progress
      case 1092:   // instance terminated, disconnection forced
      case 2396:   // exceeded maximum idle time
      case 3113:   // end-of-file on communication channel
      case 3114:   // not connected
      case 3122:   // attempt to close ORACLE-side window on user side
      case 3135:   // connection lost contact
      case 12152:  // TNS: unable to send break message
      case 12153:  // TNS: not connected
      case 12537:  // TNS: connection closed
      case 12547:  // TNS: lost contact
      case 12570:  // TNS: packet reader failure
      case 12571:  // TNS: packet writer failure
      case 12583:  // TNS: no reader
      case 27146:  // post/wait initialization failed
      case 28511:  // lost RPC connection
      case 56600:  // an illegal OCI function call was issued
        return true;
      default:
        return false;
    }
  }

  // Errors a call ends with when the client's call timeout stopped it.
  static bool IsCallTimeoutCode(sb4 code) { return code == 3136 || code == 3156 || code == 12161; }

  // Runs a statement without binds or results (session settings, savepoints).
  void Run(const std::string& sql, ub4 mode = OCI_DEFAULT) {
    OCIStmt* stmt = nullptr;
    Check(Api->StmtPrepare2(Svc, &stmt, Err, reinterpret_cast<const OraText*>(sql.data()),
                            static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
          "OCIStmtPrepare2");
    // The status is judged inside the try so that the message is read from Err before StmtRelease
    // uses the same handle, and so that the statement is released on failure too.
    sword status = Api->StmtExecute(Svc, stmt, Err, 1, 0, nullptr, nullptr, mode);
    try {
      Check(status, "OCIStmtExecute");
    } catch (...) {
      Api->StmtRelease(stmt, Err, nullptr, 0, OCI_DEFAULT);
      throw;
    }
    Api->StmtRelease(stmt, Err, nullptr, 0, OCI_DEFAULT);
  }
};

// --- binds ---------------------------------------------------------------------------------

bool IsBinaryLob(TFieldType t) {
  // Wider than LOB columns: byte-array types count as well. Values of these types are bound as raw
  // bytes, with no character conversion, even when they look like text.
  return t == TFieldType::ftBlob || t == TFieldType::ftOraBlob || t == TFieldType::ftGraphic ||
         t == TFieldType::ftVarBytes || t == TFieldType::ftBytes || t == TFieldType::ftTypedBinary;
}

bool IsCharacterLob(TFieldType t) {
  return t == TFieldType::ftMemo || t == TFieldType::ftFmtMemo || t == TFieldType::ftOraClob ||
         t == TFieldType::ftWideMemo;
}

// Text of a string or character-LOB value in the session's character set (UTF-8).
std::string SessionText(const TParamValue& v, TFieldType type) {
  // Byte values of the wide types are taken as UTF-16LE; the other kinds go through AsString.
  if (v.Kind() == TParamValue::TKind::Bytes &&
      (type == TFieldType::ftWideMemo || type == TFieldType::ftFixedWideChar))
    return Utf16LEToUtf8(v.Text());
  std::string text = v.AsString();
  // Text that is not valid UTF-8 is read as Windows-1252: the single byte E9 becomes C3 A9 ("é"),
  // while a text already holding C3 A9 passes unchanged.
  return IsValidUtf8(text) ? text : Cp1252ToUtf8(text);
}

// Temporary LOBs made for one parameter's values, freed when the execution is over.
struct TTempLobs {
  TOciLink* Link = nullptr;
  std::vector<OCILobLocator*> Locators;   // one per row
  std::vector<OCILobLocator*> Temporary;  // those holding a temporary LOB
  ~TTempLobs() {
    for (OCILobLocator* loc : Temporary) Link->Api->LobFreeTemporary(Link->Svc, Link->Err, loc);
    for (OCILobLocator* loc : Locators)
      if (loc) Link->Api->DescriptorFree(loc, OCI_DTYPE_LOB);
  }
};

// The longest value a VARCHAR2, NVARCHAR2 or RAW bind carries (a database with
// MAX_STRING_SIZE=EXTENDED stores that much; others refuse the row with ORA-12899).
constexpr size_t MaxStringBindBytes = 32767;

// How one parameter's values travel: numbers as 8-byte values, LOB columns as temporary
// LOBs, LONG and LONG RAW columns as LONG data, everything else as VARCHAR2/CHAR text or
// RAW bytes. The kind depends on the column, never on a value's length.
enum class TBindKind { Number, Lob, Long, LongRaw, Text, Raw };

TBindKind TextBindKind(const TUniParam& p) {
  const TFieldType dt = p.DataType();
  if (p.LobColumn()) return TBindKind::Lob;
  if (IsBinaryLob(dt))
    return dt == TFieldType::ftVarBytes || dt == TFieldType::ftBytes ? TBindKind::Raw : TBindKind::LongRaw;
  return IsCharacterLob(dt) ? TBindKind::Long : TBindKind::Text;
}

// The bytes a text or binary value of the parameter has in the session's character set.
std::string BindBytes(const TUniParam& p, const TParamValue& v) {
  return IsBinaryLob(p.DataType()) ? v.Text() : SessionText(v, p.DataType());
}

// Why a value cannot be bound to its column, or "" when it can: a VARCHAR2 or RAW value
// longer than any such column holds.
std::string BindRefusal(const TUniParam& p, const TParamValue& v) {
  const TBindKind kind = TextBindKind(p);
  if (v.IsNull() || (kind != TBindKind::Text && kind != TBindKind::Raw)) return "";
  if (v.Kind() == TParamValue::TKind::Integer || v.Kind() == TParamValue::TKind::Float ||
      v.Kind() == TParamValue::TKind::Boolean)
    return "";
  const size_t bytes = BindBytes(p, v).size();
  if (bytes <= MaxStringBindBytes) return "";
  return "Value of " + std::to_string(bytes) + " bytes for :" + p.Name() + " is longer than the " +
         std::to_string(MaxStringBindBytes) + " bytes a " + (kind == TBindKind::Raw ? "RAW" : "VARCHAR2") +
         " column can hold";
}

// The value arrays of one parameter for the given rows (positions in the parameter's
// values), in one OCI data type.
struct TOciBindBuffer {
  ub2 Type = SQLT_CHR;
  sb8 Width = 1;
  std::vector<char> Data;
  std::vector<sb2> Indicators;
  std::vector<ub4> Lengths;
  std::unique_ptr<TTempLobs> Lobs;

  void Fill(TOciLink& link, const TUniParam& p, const std::vector<int>& rows) {
    const TFieldType dt = p.DataType();
    const size_t n = rows.size();
    bool allIntegers = true, allNumbers = true;
    for (int row : rows) {
      switch (p.Values(row).Kind()) {
        case TParamValue::TKind::Null:
        case TParamValue::TKind::Integer:
        case TParamValue::TKind::Boolean:
          break;
        case TParamValue::TKind::Float:
          allIntegers = false;
          break;
        default:
          allIntegers = allNumbers = false;
          break;
      }
    }
    Indicators.assign(n, 0);
    Lengths.assign(n, 0);
    if (!IsBinaryLob(dt) && !IsCharacterLob(dt) && (allIntegers || allNumbers)) {
      Type = allIntegers ? SQLT_INT : SQLT_BDOUBLE;
      Width = 8;
      Data.assign(n * 8, 0);
      for (size_t r = 0; r < n; ++r) {
        const TParamValue& v = p.Values(rows[r]);
        if (v.IsNull()) {
          Indicators[r] = -1;
          continue;
        }
        if (allIntegers) {
          int64_t i = v.AsInteger();
          std::memcpy(&Data[r * 8], &i, 8);
        } else {
          double d = v.AsFloat();
          std::memcpy(&Data[r * 8], &d, 8);
        }
        Lengths[r] = 8;
      }
      return;
    }
    const TBindKind kind = TextBindKind(p);
    std::vector<std::string> texts(n);
    size_t width = 1;
    for (size_t r = 0; r < n; ++r) {
      const TParamValue& v = p.Values(rows[r]);
      if (v.IsNull()) continue;
      texts[r] = BindBytes(p, v);
      width = std::max(width, texts[r].size());
    }
    if (kind == TBindKind::Lob) {
      FillTemporaryLobs(link, texts, IsBinaryLob(dt), p.National());
      return;
    }
    // One fixed-width slot per row, as wide as the longest value. A CHAR key goes as CHAR
    // so that the server compares it blank-padded.
    switch (kind) {
      case TBindKind::Long:
        Type = SQLT_LNG;
        break;
      case TBindKind::LongRaw:
        Type = SQLT_LBI;
        break;
      case TBindKind::Raw:
        Type = SQLT_BIN;
        break;
      default:
        Type = p.FixedChar() ? SQLT_AFC : SQLT_CHR;
        break;
    }
    if (Type != SQLT_LNG && Type != SQLT_LBI) width = std::min(width, MaxStringBindBytes);
    Width = static_cast<sb8>(width);
    Data.assign(n * width, 0);
    for (size_t r = 0; r < n; ++r) {
      const std::string& t = texts[r];
      // Oracle stores an empty text as NULL.
      if (p.Values(rows[r]).IsNull() || t.empty()) {
        Indicators[r] = -1;
        continue;
      }
      assert(t.size() <= width);  // longer values were refused before the bind
      std::memcpy(&Data[r * width], t.data(), t.size());
      Lengths[r] = static_cast<ub4>(t.size());
    }
  }

 private:
  // One locator per row, a NULL row's included (the client reads every element of the
  // array); a row with a value gets a temporary LOB written whole.
  void FillTemporaryLobs(TOciLink& link, const std::vector<std::string>& texts, bool binary, bool national) {
    const TOciApi& api = *link.Api;
    Type = binary ? SQLT_BLOB : SQLT_CLOB;
    Width = sizeof(OCILobLocator*);
    Lobs = std::make_unique<TTempLobs>();
    Lobs->Link = &link;
    Lobs->Locators.assign(texts.size(), nullptr);
    Data.assign(texts.size() * sizeof(OCILobLocator*), 0);
    const ub1 form = national ? SQLCS_NCHAR : SQLCS_IMPLICIT;
    for (size_t r = 0; r < texts.size(); ++r) {
      const std::string& t = texts[r];
      OCILobLocator*& loc = Lobs->Locators[r];
      link.Check(api.DescriptorAlloc(link.Env, reinterpret_cast<void**>(&loc), OCI_DTYPE_LOB, 0, nullptr),
                 "OCIDescriptorAlloc");
      std::memcpy(&Data[r * sizeof(OCILobLocator*)], &loc, sizeof loc);
      Lengths[r] = sizeof(OCILobLocator*);
      if (t.empty()) {
        Indicators[r] = -1;
        continue;
      }
      sword created = api.LobCreateTemporary(link.Svc, link.Err, loc, 0, form,
                                             binary ? OCI_TEMP_BLOB : OCI_TEMP_CLOB, 0, OCI_DURATION_SESSION);
      if (created != OCI_SUCCESS && created != OCI_SUCCESS_WITH_INFO)
        link.Check(created, "OCILobCreateTemporary");
      Lobs->Temporary.push_back(loc);
      oraub8 bytes = t.size(), chars = 0;
      link.Check(api.LobWrite2(link.Svc, link.Err, loc, &bytes, &chars, 1, const_cast<char*>(t.data()),
                               t.size(), OCI_ONE_PIECE, nullptr, nullptr, 0, form),
                 "OCILobWrite2");
    }
  }
};

// --- fetch ----------------------------------------------------------------------------------

struct TOciColumn {
  TFieldDef Def;
  ub1 Form = SQLCS_IMPLICIT;  // SQLCS_NCHAR for NCHAR, NVARCHAR2 and NCLOB columns
  ub2 DefineType = SQLT_STR;
  sb8 Width = 0;
  // One slot of Width bytes per row of the fetch array. OCI keeps the addresses of these vectors
  // from the define call on, so they must not be resized while the cursor is fetching. LOB columns
  // use Locators instead and leave Data empty.
  std::vector<char> Data;
  std::vector<sb2> Indicators;
  std::vector<ub4> Lengths;
  std::vector<OCILobLocator*> Locators;
};

std::string TwoDigits(int v) {
  // Expects 0 to 99: 7 gives "07".
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// Room for the longest text of a NUMBER (sign, 40 digits, point, exponent) and its terminator.
constexpr sb8 NumberTextWidth = 172;

// Oracle's 7-byte date: century+100, year+100, month, day, hour+1, minute+1, second+1.
std::string DateText(const unsigned char* d) {
  // Bytes 120, 124, 2, 29, 14, 31, 1 give (120-100)*100 + (124-100) = 2024 and then "2024-02-29
  // 13:30:00". Month and day are stored as they are; hour, minute and second are one too high. A
  // year below 1000 is padded, so 33 becomes "0033".
  int year = (d[0] - 100) * 100 + (d[1] - 100);
  std::string y = std::to_string(year);
  while (y.size() < 4) y.insert(y.begin(), '0');
  return y + "-" + TwoDigits(d[2]) + "-" + TwoDigits(d[3]) + " " + TwoDigits(d[4] - 1) + ":" +
         TwoDigits(d[5] - 1) + ":" + TwoDigits(d[6] - 1);
}

// "YYYY-MM-DD HH24:MI:SS.FF6" -> without a zero fraction; the offset form keeps " +hh:mm".
std::string TimestampText(std::string text) {
  // "2024-02-29 13:30:00.120000 +02:00" becomes "2024-02-29 13:30:00.12 +02:00". With ".000000"
  // the point goes as well, and what follows the digits is kept.
  size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  size_t end = dot + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  std::string fraction = text.substr(dot + 1, end - dot - 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return text.substr(0, dot) + (fraction.empty() ? "" : "." + fraction) + text.substr(end);
}

// Oracle writes fractions below one without their zero (".5", "-.25").
std::string NumberText(std::string text) {
  if (!text.empty() && text[0] == '.')
    text.insert(0, "0");
  else if (text.size() > 1 && text[0] == '-' && text[1] == '.')
    text.insert(1, "0");
  return text;
}

class TOciCursor : public TDbCursor {
 public:
  TOciCursor(std::shared_ptr<TOciLink> link, OCIStmt* stmt, int fetchRows)
      : FLink(std::move(link)), FStmt(stmt), FRows(fetchRows < 1 ? 1 : fetchRows) {
    const TOciApi& api = *FLink->Api;
    ub4 count = 0;
    FLink->Check(api.AttrGet(FStmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, FLink->Err),
                 "OCIAttrGet");
    // Sized once before the defines are made: Describe gives OCI pointers into each column's
    // vectors, and the cursor relies on them staying put for its lifetime.
    FColumns.resize(count);
    // OCI counts select-list positions from 1, the vector from 0.
    for (ub4 pos = 1; pos <= count; ++pos) Describe(pos, FColumns[pos - 1]);
    for (auto& c : FColumns) FDefs.push_back(c.Def);
  }

  // Frees the LOB descriptors but not the statement handle, which belongs to the TOciStatement
  // that opened the cursor. That statement must therefore stay alive while rows are fetched; the
  // link is kept alive by the cursor's own shared pointer.
  ~TOciCursor() override {
    for (auto& c : FColumns)
      for (OCILobLocator* loc : c.Locators)
        if (loc) FLink->Api->DescriptorFree(loc, OCI_DTYPE_LOB);
  }

  const std::vector<TFieldDef>& Columns() const override { return FDefs; }

  // Appends up to one array of rows and returns whether more may follow. The last batch can arrive
  // together with a false result: 250 rows read 100 at a time give 100 and true, 100 and true,
  // then 50 and false. Callers must use the rows added before they act on the result.
  bool Fetch(int maxRows, std::vector<std::vector<TFieldValue>>& rows) override {
    if (FDone) return false;
    const TOciApi& api = *FLink->Api;
    // The define arrays have room for FRows rows, so a larger request is cut to that.
    ub4 want = static_cast<ub4>(std::min(maxRows, FRows));
    sword status = api.StmtFetch2(FStmt, FLink->Err, want, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    // OCI_NO_DATA is no error here: it marks the end and may still come with a partly filled
    // array, whose size is read next.
    if (status != OCI_NO_DATA) FLink->Check(status, "OCIStmtFetch2");
    ub4 got = 0;
    FLink->Check(api.AttrGet(FStmt, OCI_HTYPE_STMT, &got, nullptr, OCI_ATTR_ROWS_FETCHED, FLink->Err),
                 "OCIAttrGet");
    for (ub4 r = 0; r < got; ++r) {
      std::vector<TFieldValue> row(FColumns.size());
      for (size_t c = 0; c < FColumns.size(); ++c) ReadValue(FColumns[c], r, row[c]);
      rows.push_back(std::move(row));
    }
    if (status == OCI_NO_DATA) FDone = true;
    return !FDone;
  }

 private:
  // Reads the description of one select-list column, maps its Oracle type to a field type and a
  // fetch format, then allocates the row arrays and registers them with OCI. It runs after the
  // execution, when the statement knows its columns.
  void Describe(ub4 pos, TOciColumn& col) {
    const TOciApi& api = *FLink->Api;
    OCIError* err = FLink->Err;
    void* param = nullptr;
    FLink->Check(api.ParamGet(FStmt, OCI_HTYPE_STMT, err, &param, pos), "OCIParamGet");
    ub2 type = 0, size = 0, charSize = 0;
    sb2 precision = 0;
    sb1 scale = 0;
    ub1 form = 0;
    OraText* name = nullptr;
    ub4 nameLen = 0;
    FLink->Check(api.AttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, err), "OCIAttrGet");
    FLink->Check(api.AttrGet(param, OCI_DTYPE_PARAM, &name, &nameLen, OCI_ATTR_NAME, err), "OCIAttrGet");
    FLink->Check(api.AttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err), "OCIAttrGet");
    // These attributes are optional: a call that fails leaves its variable at 0, which the code
    // below treats as not given.
    api.AttrGet(param, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, err);
    api.AttrGet(param, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, err);
    api.AttrGet(param, OCI_DTYPE_PARAM, &form, nullptr, OCI_ATTR_CHARSET_FORM, err);
    api.AttrGet(param, OCI_DTYPE_PARAM, &charSize, nullptr, OCI_ATTR_CHAR_SIZE, err);
    api.DescriptorFree(param, OCI_DTYPE_PARAM);

    TFieldDef& d = col.Def;
    // Text and LOB columns in the national character set are defined and read in it.
    col.Form = form == SQLCS_NCHAR && (type == SQLT_CHR || type == SQLT_AFC || type == SQLT_CLOB)
                   ? SQLCS_NCHAR
                   : SQLCS_IMPLICIT;
    d.Name.assign(reinterpret_cast<const char*>(name), nameLen);
    sb8 width = 0;
    switch (type) {
      case SQLT_NUM:
        d.DbTypeName = "NUMBER";
        d.Precision = precision;
        d.Scale = scale;
        // Nine digits fit a 32-bit integer (999,999,999 is below 2,147,483,647) and eighteen fit
        // 64 bits. NUMBER(9) is an integer, NUMBER(10) a large integer; NUMBER(5,2), and NUMBER
        // without a precision, which reports 0, are floats.
        if (precision > 0 && scale == 0 && precision <= 9)
          d.DataType = TFieldType::ftInteger;
        else if (precision > 0 && scale == 0 && precision <= 18)
          d.DataType = TFieldType::ftLargeint;
        else
          d.DataType = TFieldType::ftFloat;
        // Fetched as text so that no digits are lost to a binary type; the session's NLS settings
        // fix the decimal point.
        col.DefineType = SQLT_STR;
        width = NumberTextWidth;
        break;
      case SQLT_IBFLOAT:
      case SQLT_IBDOUBLE:
        d.DbTypeName = type == SQLT_IBFLOAT ? "BINARY_FLOAT" : "BINARY_DOUBLE";
        d.DataType = TFieldType::ftFloat;
        col.DefineType = SQLT_STR;
        width = 64;
        break;
      case SQLT_DAT:
        d.DbTypeName = "DATE";
        d.DataType = TFieldType::ftDateTime;
        // Fetched in the internal 7-byte form, which doesn't depend on any date format; ReadValue
        // formats it with DateText.
        col.DefineType = SQLT_DAT;
        width = 7;
        break;
      case SQLT_TIMESTAMP_DESC:
      case SQLT_TIMESTAMP:
      case SQLT_TIMESTAMP_LTZ_DESC:
      case SQLT_TIMESTAMP_LTZ:
        d.DbTypeName = "TIMESTAMP";
        d.DataType = TFieldType::ftTimeStamp;
        col.DefineType = SQLT_STR;
        width = 64;
        break;
      case SQLT_TIMESTAMP_TZ_DESC:
      case SQLT_TIMESTAMP_TZ:
        d.DbTypeName = "TIMESTAMP WITH TIME ZONE";
        d.DataType = TFieldType::ftTimeStampOffset;
        col.DefineType = SQLT_STR;
        width = 80;
        break;
      case SQLT_CHR:
      case SQLT_AFC:
        d.DbTypeName = type == SQLT_AFC ? (form == SQLCS_NCHAR ? "NCHAR" : "CHAR")
                                        : (form == SQLCS_NCHAR ? "NVARCHAR2" : "VARCHAR2");
        d.DataType = form == SQLCS_NCHAR ? TFieldType::ftWideString : TFieldType::ftString;
        // The size in characters is preferred; the byte size stands in when there is none.
        d.Size = charSize > 0 ? charSize : size;
        col.DefineType = SQLT_STR;
        // Up to 4 bytes of UTF-8 per unit plus the terminator. A VARCHAR2 of 20 bytes in a
        // single-byte database gets 81, enough for characters that grow when converted to UTF-8.
        width = static_cast<sb8>(std::max<int>(size, charSize)) * 4 + 1;
        break;
      case SQLT_LNG:
        d.DbTypeName = "LONG";
        d.DataType = TFieldType::ftMemo;
        col.DefineType = SQLT_STR;
        // Room for 65535 bytes and the terminator. ReadValue raises for a longer LONG that arrives
        // cut.
        width = 65536;
        break;
      case SQLT_BIN:
        d.DbTypeName = "RAW";
        d.DataType = TFieldType::ftVarBytes;
        d.Size = size;
        col.DefineType = SQLT_BIN;
        // A size of 0 falls back to 2000 bytes, as a buffer without width could not take a value.
        width = size > 0 ? size : 2000;
        break;
      case SQLT_LBI:
        d.DbTypeName = "LONG RAW";
        d.DataType = TFieldType::ftBlob;
        col.DefineType = SQLT_BIN;
        width = 65536;
        break;
      case SQLT_CLOB:
      case SQLT_BLOB:
        d.DbTypeName = type == SQLT_BLOB ? "BLOB" : (form == SQLCS_NCHAR ? "NCLOB" : "CLOB");
        d.DataType = type == SQLT_BLOB ? TFieldType::ftOraBlob : TFieldType::ftOraClob;
        col.DefineType = type;
        break;
      // Any other type is asked for as text, with room for 4000 bytes and the terminator.
      default:
        d.DbTypeName = type == SQLT_RDD ? "ROWID" : "";
        d.DataType = TFieldType::ftString;
        col.DefineType = SQLT_STR;
        width = 4001;
        break;
    }
    const size_t rows = static_cast<size_t>(FRows);
    col.Indicators.assign(rows, 0);
    col.Lengths.assign(rows, 0);
    if (col.DefineType == SQLT_CLOB || col.DefineType == SQLT_BLOB) {
      // The descriptors are allocated once per array row and used again by each fetch. A locator
      // therefore describes its row only until the next fetch, and ReadValue reads the content
      // straight away.
      col.Locators.assign(rows, nullptr);
      for (auto& loc : col.Locators)
        FLink->Check(
            api.DescriptorAlloc(FLink->Env, reinterpret_cast<void**>(&loc), OCI_DTYPE_LOB, 0, nullptr),
            "OCIDescriptorAlloc");
      col.Width = sizeof(OCILobLocator*);
      OCIDefine* define = nullptr;
      FLink->Check(api.DefineByPos2(FStmt, &define, err, pos, col.Locators.data(), col.Width, col.DefineType,
                                    col.Indicators.data(), col.Lengths.data(), nullptr, OCI_DEFAULT),
                   "OCIDefineByPos2");
      SetDefineForm(define, col);
      return;
    }
    col.Width = width;
    col.Data.assign(rows * static_cast<size_t>(width), 0);
    OCIDefine* define = nullptr;
    FLink->Check(api.DefineByPos2(FStmt, &define, err, pos, col.Data.data(), width, col.DefineType,
                                  col.Indicators.data(), col.Lengths.data(), nullptr, OCI_DEFAULT),
                 "OCIDefineByPos2");
    SetDefineForm(define, col);
  }

  void SetDefineForm(OCIDefine* define, const TOciColumn& col) {
    // The define handle exists only after DefineByPos2, so the form is set afterwards. Other
    // columns keep OCI's default form.
    if (col.Form != SQLCS_NCHAR) return;
    ub1 form = SQLCS_NCHAR;
    FLink->Check(FLink->Api->AttrSet(define, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, FLink->Err),
                 "OCIAttrSet");
  }

  void ReadValue(TOciColumn& col, ub4 row, TFieldValue& out) {
    // A null returns before anything is written, leaving out as it was constructed.
    if (col.Indicators[row] == -1) return;
    // A value longer than its buffer arrives cut, with the indicator giving its length:
    // an error rather than a silently shortened value.
    if (col.Indicators[row] != 0 && col.Locators.empty())
      throw Exception("ORA-01406: fetched column value was truncated (" + col.Def.Name + ")");
    out.Null = false;
    if (!col.Locators.empty()) {
      out.Data = ReadLob(col.Locators[row], col.DefineType == SQLT_BLOB, col.Form);
      return;
    }
    // Row r of a column starts r * Width bytes into its buffer, the layout given to DefineByPos2.
    const char* cell = &col.Data[static_cast<size_t>(row) * static_cast<size_t>(col.Width)];
    size_t len = col.Lengths[row];
    switch (col.DefineType) {
      case SQLT_DAT:
        out.Data = DateText(reinterpret_cast<const unsigned char*>(cell));
        break;
      case SQLT_BIN:
        // Raw bytes may contain zeros, so the length comes from OCI and not from a terminator.
        out.Data.assign(cell, len);
        break;
      default:
        // Text cells end with a zero byte; strnlen stops at the slot's width at the latest, so the
        // next row's cell is not read.
        out.Data.assign(cell, strnlen(cell, static_cast<size_t>(col.Width)));
        if (col.Def.DataType == TFieldType::ftTimeStamp || col.Def.DataType == TFieldType::ftTimeStampOffset)
          out.Data = TimestampText(out.Data);
        else if (col.Def.DataType == TFieldType::ftFloat)
          out.Data = NumberText(out.Data);
        break;
    }
  }

  std::string ReadLob(OCILobLocator* loc, bool binary, ub1 form) {
    const TOciApi& api = *FLink->Api;
    oraub8 length = 0;
    FLink->Check(api.LobGetLength2(FLink->Svc, FLink->Err, loc, &length), "OCILobGetLength2");
    // An empty LOB is returned as an empty text that is not null, unlike a null LOB, which
    // ReadValue sorts out before the call.
    if (length == 0) return "";
    // CLOB lengths count characters: up to 4 bytes each in AL32UTF8.
    std::string buffer(static_cast<size_t>(binary ? length : length * 4), '\0');
    // A CLOB is requested by characters and a BLOB by bytes, with the other count at 0. On return
    // bytes holds what was written: "aé€" has length 3, gets a 12-byte buffer, and comes back with
    // bytes = 1 + 2 + 3 = 6, to which the buffer is then cut.
    oraub8 bytes = binary ? length : 0, chars = binary ? 0 : length;
    FLink->Check(api.LobRead2(FLink->Svc, FLink->Err, loc, &bytes, &chars, 1, buffer.data(), buffer.size(),
                              OCI_ONE_PIECE, nullptr, nullptr, 0, form),
                 "OCILobRead2");
    buffer.resize(static_cast<size_t>(bytes));
    return buffer;
  }

  std::shared_ptr<TOciLink> FLink;
  // Not owned; the statement releases it.
  OCIStmt* FStmt;
  int FRows;
  std::vector<TOciColumn> FColumns;
  std::vector<TFieldDef> FDefs;
  bool FDone = false;
};

// --- statements ---------------------------------------------------------------------------------

class TOciStatement : public TDbStatement {
 public:
  // The link is held weakly, so a forgotten statement doesn't keep a disconnected session open;
  // using it afterwards raises "Not connected".
  TOciStatement(std::weak_ptr<TOciLink> link, std::string sql, TStringList names)
      : FLink(std::move(link)), FSql(std::move(sql)), FNames(std::move(names)) {}

  ~TOciStatement() override { Release(); }

  void Prepare() override { Handle(); }

  int64_t Execute(const TUniParams& params, int iters, int offset) override {
    TOciLink& link = Link();
    OCIStmt* stmt = Handle();
    const TOciApi& api = *link.Api;
    if (FType == OCI_STMT_SELECT) {
      std::vector<TOciBindBuffer> buffers = Bind(params, {0});
      link.Check(api.StmtExecute(link.Svc, stmt, link.Err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
                 "OCIStmtExecute");
      return 0;
    }
    std::vector<int> all(static_cast<size_t>(iters));
    for (int r = 0; r < iters; ++r) {
      all[static_cast<size_t>(r)] = offset + r;
      if (std::string why = Refusal(params, offset + r); !why.empty()) throw Exception(why);
    }
    std::vector<TOciBindBuffer> buffers = Bind(params, all);
    // An array execution that fails at row k has applied rows 0..k-1: undo them, so that a
    // batch is applied whole or not at all. Inside a transaction a savepoint marks the start.
    const bool array = iters > 1;
    if (array && link.InTransaction) link.Run("SAVEPOINT qm_array");
    ub4 mode = link.InTransaction ? OCI_DEFAULT : OCI_COMMIT_ON_SUCCESS;
    sword status = OCI_ERROR;
    {
      // A stop signal breaks the call when it does not end by itself (ORA-01013).
      TDbCallGuard call([&link] { link.Api->Break(link.Svc, link.BreakErr); });
      status = api.StmtExecute(link.Svc, stmt, link.Err, static_cast<ub4>(iters), 0, nullptr, nullptr, mode);
    }
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
      sb4 code = 0;
      std::string error = link.ErrorText(status, "OCIStmtExecute", &code);
      link.RaiseIfSessionGone(code, error);
      if (array) {
        if (link.InTransaction)
          link.Run("ROLLBACK TO SAVEPOINT qm_array");
        else
          api.TransRollback(link.Svc, link.Err, OCI_DEFAULT);
      }
      throw Exception(error);
    }
    ub4 rows = 0;
    api.AttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, link.Err);
    return rows;
  }

  // One execution in batch error mode: the server applies every row it accepts and keeps
  // an error for each row it refuses, read back here in the same call's aftermath (no
  // further round trip per row). Outside a transaction the accepted rows are committed.
  int64_t ExecuteRows(const TUniParams& params, int iters, int offset,
                      std::vector<TDbRowError>& errors) override {
    errors.clear();
    TOciLink& link = Link();
    OCIStmt* stmt = Handle();
    const TOciApi& api = *link.Api;
    if (FType == OCI_STMT_SELECT) throw Exception("An array execution needs a DML statement, not a query");
    // A value no column can hold is that row's error; the other rows go in one execution.
    std::vector<int> sent;
    std::vector<TDbRowError> refused;
    for (int r = 0; r < iters; ++r) {
      if (std::string why = Refusal(params, offset + r); !why.empty())
        refused.push_back({r, why});
      else
        sent.push_back(offset + r);
    }
    if (sent.empty()) {
      errors = refused;
      return 0;
    }
    std::vector<TOciBindBuffer> buffers = Bind(params, sent);
    // A failure of the statement as a whole (not of single rows) may stop it half-way:
    // undo what it applied, so that its rows are applied whole or not at all.
    if (link.InTransaction) link.Run("SAVEPOINT qm_array");
    ub4 mode = OCI_BATCH_ERRORS | (link.InTransaction ? OCI_DEFAULT : OCI_COMMIT_ON_SUCCESS);
    sword status = OCI_ERROR;
    {
      // A stop signal breaks the call when it does not end by itself (ORA-01013).
      TDbCallGuard call([&link] { link.Api->Break(link.Svc, link.BreakErr); });
      status =
          api.StmtExecute(link.Svc, stmt, link.Err, static_cast<ub4>(sent.size()), 0, nullptr, nullptr, mode);
    }
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
      // ORA-24381 says only that some rows failed; they are read below.
      sb4 code = 0;
      std::string error = link.ErrorText(status, "OCIStmtExecute", &code);
      link.RaiseIfSessionGone(code, error);
      if (code != 24381) {
        if (link.InTransaction)
          link.Run("ROLLBACK TO SAVEPOINT qm_array");
        else
          api.TransRollback(link.Svc, link.Err, OCI_DEFAULT);
        throw Exception(error);
      }
    }
    ub4 count = 0;
    link.Check(api.AttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_NUM_DML_ERRORS, link.Err),
               "OCIAttrGet");
    if (count > 0) {
      OCIError* rowErr = nullptr;
      link.Check(api.HandleAlloc(link.Env, reinterpret_cast<void**>(&rowErr), OCI_HTYPE_ERROR, 0, nullptr),
                 "OCIHandleAlloc");
      struct TFree {
        const TOciApi& Api;
        OCIError* Handle;
        ~TFree() { Api.HandleFree(Handle, OCI_HTYPE_ERROR); }
      } release{api, rowErr};
      for (ub4 i = 0; i < count; ++i) {
        void* target = rowErr;
        link.Check(api.ParamGet(link.Err, OCI_HTYPE_ERROR, link.Err, &target, i), "OCIParamGet");
        ub4 rowOffset = 0;
        link.Check(
            api.AttrGet(target, OCI_HTYPE_ERROR, &rowOffset, nullptr, OCI_ATTR_DML_ROW_OFFSET, link.Err),
            "OCIAttrGet");
        char buffer[3072] = {0};
        sb4 code = 0;
        api.ErrorGet(target, 1, nullptr, &code, reinterpret_cast<OraText*>(buffer), sizeof buffer - 1,
                     OCI_HTYPE_ERROR);
        link.RaiseIfSessionGone(code, Trim(buffer));
        if (rowOffset >= sent.size())
          throw Exception("OCI: batch error for row " + std::to_string(rowOffset) + " of " +
                          std::to_string(sent.size()));
        errors.push_back({sent[rowOffset] - offset, Trim(buffer)});
      }
    }
    errors.insert(errors.end(), refused.begin(), refused.end());
    if (!errors.empty()) {
      std::sort(errors.begin(), errors.end(),
                [](const TDbRowError& a, const TDbRowError& b) { return a.Row < b.Row; });
      // A failed row keeps the execution from committing on success: commit the accepted ones.
      if (!link.InTransaction) link.Check(api.TransCommit(link.Svc, link.Err, OCI_DEFAULT), "OCITransCommit");
    }
    ub4 rows = 0;
    api.AttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, link.Err);
    return rows;
  }

  std::unique_ptr<TDbCursor> Open(const TUniParams& params, int fetchRows) override {
    std::shared_ptr<TOciLink> link = FLink.lock();
    if (!link) throw Exception("Not connected");
    OCIStmt* stmt = Handle();
    const TOciApi& api = *link->Api;
    if (FType != OCI_STMT_SELECT) throw Exception("The statement returns no rows");
    std::vector<TOciBindBuffer> buffers = Bind(params, {0});
    ub4 prefetch = static_cast<ub4>(fetchRows < 1 ? 1 : fetchRows);
    api.AttrSet(stmt, OCI_HTYPE_STMT, &prefetch, sizeof prefetch, OCI_ATTR_PREFETCH_ROWS, link->Err);
    link->Check(api.StmtExecute(link->Svc, stmt, link->Err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
                "OCIStmtExecute");
    return std::make_unique<TOciCursor>(link, stmt, fetchRows);
  }

 private:
  // Why row r of the parameters cannot be sent, or "" when it can.
  static std::string Refusal(const TUniParams& params, int r) {
    for (int i = 0; i < params.Count(); ++i)
      if (std::string why = BindRefusal(params[i], params[i].Values(r)); !why.empty()) return why;
    return "";
  }

  TOciLink& Link() {
    auto link = FLink.lock();
    if (!link) throw Exception("Not connected");
    if (link->Dead) throw EConnectionLost("ORA-03114: not connected to ORACLE");
    return *link;  // the session keeps it alive while the statement is used
  }

  // Prepares on first use and returns the same handle from then on. It also sets FType, so the
  // methods that test for a query have to call it first.
  OCIStmt* Handle() {
    if (FStmt) return FStmt;
    TOciLink& link = Link();
    const TOciApi& api = *link.Api;
    link.Check(api.StmtPrepare2(link.Svc, &FStmt, link.Err, reinterpret_cast<const OraText*>(FSql.data()),
                                static_cast<ub4>(FSql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
               "OCIStmtPrepare2");
    link.Check(api.AttrGet(FStmt, OCI_HTYPE_STMT, &FType, nullptr, OCI_ATTR_STMT_TYPE, link.Err),
               "OCIAttrGet");
    return FStmt;
  }

  void Release() {
    if (!FStmt) return;
    // Once the link is gone its environment was freed, and the statement handle with it; then
    // there is nothing to release and just the pointer is dropped.
    if (auto link = FLink.lock()) link->Api->StmtRelease(FStmt, link->Err, nullptr, 0, OCI_DEFAULT);
    FStmt = nullptr;
  }

  // Binds every parameter by name (all occurrences of a name share one bind); the buffers must
  // live until the execution returns.
  std::vector<TOciBindBuffer> Bind(const TUniParams& params, const std::vector<int>& rows) {
    TOciLink& link = Link();
    std::vector<TOciBindBuffer> buffers(static_cast<size_t>(params.Count()));
    for (int i = 0; i < params.Count(); ++i) {
      TOciBindBuffer& b = buffers[static_cast<size_t>(i)];
      b.Fill(link, params[i], rows);
      std::string placeholder = ":" + params[i].Name();
      OCIBind* bind = nullptr;
      link.Check(
          link.Api->BindByName2(FStmt, &bind, link.Err, reinterpret_cast<const OraText*>(placeholder.data()),
                                static_cast<sb4>(placeholder.size()), b.Data.data(), b.Width, b.Type,
                                b.Indicators.data(), b.Lengths.data(), nullptr, 0, nullptr, OCI_DEFAULT),
          "OCIBindByName2");
      if (params[i].National()) {
        // NCHAR, NVARCHAR2 and NCLOB columns take the value in the national character set.
        ub1 form = SQLCS_NCHAR;
        link.Check(link.Api->AttrSet(bind, OCI_HTYPE_BIND, &form, 0, OCI_ATTR_CHARSET_FORM, link.Err),
                   "OCIAttrSet");
      }
    }
    return buffers;
  }

  std::weak_ptr<TOciLink> FLink;
  std::string FSql;
  TStringList FNames;
  OCIStmt* FStmt = nullptr;
  ub2 FType = 0;
};

// --- session --------------------------------------------------------------------------------------

// Host and SID go into a connect descriptor: characters that would change its structure are refused.
void CheckDescriptorPart(const std::string& value, const char* what) {
  if (value.empty() || value.find_first_of("()=\r\n") != std::string::npos)
    throw Exception(std::string("Invalid ") + what + " for a direct connection: \"" + value + "\"");
}

// An NLS language name (AMERICAN, GERMAN, BRAZILIAN PORTUGUESE...) goes into the logon's
// ALTER SESSION between quotes: only letters, blanks and hyphens are taken.
std::string CheckedLanguage(const std::string& language) {
  // A blank setting means AMERICAN. Besides the characters named above an underscore is accepted;
  // a quote is refused, as it would end the literal in the ALTER SESSION text.
  const std::string name = Trim(language).empty() ? std::string("AMERICAN") : Trim(language);
  for (char c : name)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_')
      throw Exception("Invalid date language \"" + name +
                      "\": give an Oracle NLS language name such as AMERICAN");
  return name;
}

// The connect information with what the loaded client cannot do refused, naming the
// setting and the client's release: the call timeout needs an 18c client, a keep-alive
// probe in the descriptor a 19c one (left out, and logged, when only the default asks for it).
TDbConnectInfo SupportedByClient(const TOciApi& api, const TDbConnectInfo& info) {
  TDbConnectInfo target = info;
  int major = 0;
  const std::string version = api.VersionText(&major);
  auto refuse = [&](const std::string& setting, const TClientRelease& needed) {
    return Exception(setting + " needs Oracle client " + needed.Name + " or later; the client library " +
                     api.Path + " is release " + version +
                     ". Install a newer Oracle Instant Client or leave " + setting + " at 0.");
  };
  if (info.CallTimeout > 0 && major < CallTimeoutClient.Major) throw refuse("CallTimeout", CallTimeoutClient);
  if (info.Direct && info.KeepAlive > 0 && major < ExpireTimeClient.Major) {
    if (info.KeepAliveExplicit) throw refuse("KeepAlive", ExpireTimeClient);
    TLog::Global().Info("The Oracle client " + version +
                        " takes no EXPIRE_TIME in a connect descriptor: connecting without KeepAlive");
    target.KeepAlive = 0;
  }
  return target;
}

class TOciSession : public TDbSession {
 public:
  void Connect(const TDbConnectInfo& info) override {
    auto link = std::make_shared<TOciLink>();
    link->Api = LoadClientLibrary();
    const TOciApi& api = *link->Api;
    const TDbConnectInfo target = SupportedByClient(api, info);

    // A direct connect attaches with a descriptor of its own; a net service name is
    // resolved by the client through TNS_ADMIN / tnsnames.ora.
    const std::string dblink =
        target.Direct ? TOracleUniProvider::ConnectDescriptor(target) : target.ServiceName;

    sword status = api.EnvNlsCreate(&link->Env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                    OCI_AL32UTF8_ID, OCI_AL32UTF8_ID);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
      throw Exception("The Oracle client library could not create its environment (status " +
                      std::to_string(status) + "); check ORACLE_HOME and the Instant Client installation");
    link->Check(api.HandleAlloc(link->Env, reinterpret_cast<void**>(&link->Err), OCI_HTYPE_ERROR, 0, nullptr),
                "OCIHandleAlloc");
    link->Check(
        api.HandleAlloc(link->Env, reinterpret_cast<void**>(&link->Server), OCI_HTYPE_SERVER, 0, nullptr),
        "OCIHandleAlloc");
    link->Check(
        api.HandleAlloc(link->Env, reinterpret_cast<void**>(&link->Svc), OCI_HTYPE_SVCCTX, 0, nullptr),
        "OCIHandleAlloc");
    link->Check(
        api.HandleAlloc(link->Env, reinterpret_cast<void**>(&link->Session), OCI_HTYPE_SESSION, 0, nullptr),
        "OCIHandleAlloc");
    link->Check(
        api.HandleAlloc(link->Env, reinterpret_cast<void**>(&link->BreakErr), OCI_HTYPE_ERROR, 0, nullptr),
        "OCIHandleAlloc");
    link->Check(api.ServerAttach(link->Server, link->Err, reinterpret_cast<const OraText*>(dblink.data()),
                                 static_cast<sb4>(dblink.size()), OCI_DEFAULT),
                "OCIServerAttach");
    link->Attached = true;
    link->Check(api.AttrSet(link->Svc, OCI_HTYPE_SVCCTX, link->Server, 0, OCI_ATTR_SERVER, link->Err),
                "OCIAttrSet");
    // Without user and password the client authenticates externally (a wallet, or "/").
    std::string user = info.Username, password = info.Password;
    const ub4 credentials = user.empty() && password.empty() ? OCI_CRED_EXT : OCI_CRED_RDBMS;
    if (credentials == OCI_CRED_RDBMS) {
      link->Check(api.AttrSet(link->Session, OCI_HTYPE_SESSION, user.data(), static_cast<ub4>(user.size()),
                              OCI_ATTR_USERNAME, link->Err),
                  "OCIAttrSet");
      link->Check(api.AttrSet(link->Session, OCI_HTYPE_SESSION, password.data(),
                              static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, link->Err),
                  "OCIAttrSet");
    }
    ub4 mode = info.Mode == TConnectMode::cmSysDBA    ? OCI_SYSDBA
               : info.Mode == TConnectMode::cmSysOper ? OCI_SYSOPER
                                                      : OCI_DEFAULT;
    // A logon warning (ORA-28002, the password will expire) is success with information.
    link->Check(api.SessionBegin(link->Svc, link->Err, link->Session, credentials, mode), "OCISessionBegin");
    link->SessionBegun = true;
    link->Check(api.AttrSet(link->Svc, OCI_HTYPE_SVCCTX, link->Session, 0, OCI_ATTR_SESSION, link->Err),
                "OCIAttrSet");
    if (info.CallTimeout > 0) {
      // Every round trip after this one is limited (client 18c and later).
      ub4 ms = static_cast<ub4>(info.CallTimeout) * 1000u;
      link->Check(api.AttrSet(link->Svc, OCI_HTYPE_SVCCTX, &ms, sizeof ms, OCI_ATTR_CALL_TIMEOUT, link->Err),
                  "OCIAttrSet");
      link->CallTimeout = info.CallTimeout;
    }
    // Numbers and timestamps are fetched as text and date texts are bound: fix their forms and
    // the language of month and day names whatever the client's NLS_LANG says.
    link->Run(
        "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,' NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' "
        "NLS_DATE_LANGUAGE = '" +
        CheckedLanguage(info.DateLanguage) +
        "' "
        "NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF6' "
        "NLS_TIMESTAMP_TZ_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'");
    FLink = std::move(link);
  }

  // Drops the session's share of the link. Statements hold none, but an open cursor does, so the
  // logoff waits until the last cursor is gone.
  void Disconnect() override { FLink.reset(); }
  bool Connected() const override { return FLink != nullptr; }

  // A blocking call in progress on the service context returns ORA-01013. (OCIReset is
  // only for calls in non-blocking mode, which this back end does not use.)
  void Cancel() override {
    std::shared_ptr<TOciLink> link = FLink;
    if (!link || !link->SessionBegun) return;
    link->Api->Break(link->Svc, link->BreakErr);
  }

  std::string ServerVersion() override {
    if (!FLink) return "";
    char buffer[512] = {0};
    // A failed query for the version gives an empty text and raises nothing.
    if (FLink->Api->ServerVersion(FLink->Svc, FLink->Err, reinterpret_cast<OraText*>(buffer),
                                  sizeof buffer - 1, OCI_HTYPE_SVCCTX) != OCI_SUCCESS)
      return "";
    return Trim(buffer);
  }

  void StartTransaction() override {
    // Needs a connected session. Nothing is sent to the server: the flag makes later executions
    // stop committing by themselves and use savepoints for arrays.
    if (FLink->InTransaction) throw Exception("A transaction is already active");
    FLink->InTransaction = true;  // Oracle opens it with the first change
  }
  void Commit() override {
    // Cleared before the call, so even if the commit raises, the session counts as outside a
    // transaction and a new one can be started.
    FLink->InTransaction = false;
    FLink->Check(FLink->Api->TransCommit(FLink->Svc, FLink->Err, OCI_DEFAULT), "OCITransCommit");
  }
  void Rollback() override {
    // Cleared first for the same reason as in Commit.
    FLink->InTransaction = false;
    FLink->Check(FLink->Api->TransRollback(FLink->Svc, FLink->Err, OCI_DEFAULT), "OCITransRollback");
  }
  bool InTransaction() const override { return FLink && FLink->InTransaction; }

  std::unique_ptr<TDbStatement> CreateStatement(const std::string& sql,
                                                const TStringList& paramNames) override {
    // Raised here for a session that is not connected; the text itself is not checked until the
    // statement is prepared.
    if (!FLink) throw Exception("Not connected");
    return std::make_unique<TOciStatement>(FLink, sql, paramNames);
  }

 private:
  std::shared_ptr<TOciLink> FLink;
};

}  // namespace

TStringList TOracleUniProvider::ClientLibraryCandidates() {
  // Instant Client zips of some releases ship only the versioned file name.
  static const char* const Versions[] = {"", ".23.1", ".21.1", ".19.1", ".18.1", ".12.1"};
  // The order is the order of trial: the override variable, the bare names that the loader looks
  // up on its own search path, then ORACLE_HOME/lib, and last ORACLE_HOME itself. With both
  // variables set this makes 1 + 6 + 6 + 1 = 14 names.
  TStringList names;
  if (const char* lib = std::getenv("QUILLMET_OCI_LIBRARY"); lib && *lib) names.push_back(lib);
  for (const char* v : Versions) names.push_back(std::string("libclntsh.so") + v);
  if (const char* home = std::getenv("ORACLE_HOME"); home && *home) {
    for (const char* v : Versions) names.push_back(std::string(home) + "/lib/libclntsh.so" + v);
    names.push_back(std::string(home) + "/libclntsh.so");
  }
  return names;
}

std::string TOracleUniProvider::ConnectDescriptor(const TDbConnectInfo& info) {
  // Both parts are checked before any text is built, as they are inserted without quoting; an
  // empty host or SID is refused as well.
  CheckDescriptorPart(info.Host, "host");
  CheckDescriptorPart(info.Sid, info.ByServiceName ? "service name" : "SID");
  // Host db1, port 0, SID ORCL, connect timeout 5 and no keep-alive give
  // (DESCRIPTION=(CONNECT_TIMEOUT=5)(TRANSPORT_CONNECT_TIMEOUT=5)(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1521))(CONNECT_DATA=(SID=ORCL))).
  // Port 1521 stands in for a port that is not positive, and timeouts of 0 leave their entries
  // out.
  std::string d = "(DESCRIPTION=";
  if (info.ConnectTimeout > 0) {
    const std::string t = std::to_string(info.ConnectTimeout);
    d += "(CONNECT_TIMEOUT=" + t + ")(TRANSPORT_CONNECT_TIMEOUT=" + t + ")";
  }
  if (info.KeepAlive > 0) d += "(EXPIRE_TIME=" + std::to_string(info.KeepAlive) + ")";
  d += "(ADDRESS=(PROTOCOL=TCP)(HOST=" + info.Host +
       ")(PORT=" + std::to_string(info.Port > 0 ? info.Port : 1521) + "))(CONNECT_DATA=(" +
       (info.ByServiceName ? "SERVICE_NAME=" : "SID=") + info.Sid + ")))";
  return d;
}

bool TOracleUniProvider::ClientLibraryLoadable(std::string* reason) {
  try {
    // This is the real load, not a trial: on success the library stays in the cache and the first
    // Connect finds it there. The reason is written on failure only and may be null.
    LoadClientLibrary();
    return true;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  }
}

std::unique_ptr<TDbSession> TOracleUniProvider::CreateSession() const {
  // The session starts without a link; Connect has to succeed before statements or transactions
  // can be used.
  return std::make_unique<TOciSession>();
}

}  // namespace qm
