#include "session/UBatchOptions.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "db/UDBLogonOption.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qm {

namespace fs = std::filesystem;

namespace {

// The static is built on the first call, so installing a factory does not depend on the order in
// which files are initialised. Until SetDialogFactory runs it holds an empty function, which
// CreateDialog tests for.
TLogonBatchFileCreator::TDialogFactory& DialogFactory() {
  static TLogonBatchFileCreator::TDialogFactory factory;
  return factory;
}

// Two paths name the same file: the same existing file, or the same absolute
// path once "." and ".." and symbolic links of existing folders are resolved.
bool SamePath(const std::string& a, const std::string& b) {
  // equivalent compares the files themselves and so also catches hard links. It gives false when
  // the paths cannot be compared, as with a script not yet written, and the names then decide.
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  auto normal = [](const std::string& p) {
    std::error_code e;
    fs::path full = fs::absolute(p, e);
    if (e) full = p;
    // weakly_canonical resolves the part of the path that exists and tidies the rest as text, so
    // the file itself need not exist yet.
    fs::path resolved = fs::weakly_canonical(full, e);
    return e ? full.lexically_normal() : resolved;
  };
  return normal(a) == normal(b);
}

std::string AbsolutePath(const std::string& path) {
  // An empty path must stay empty: if it became a folder's path, the "Please enter" checks would
  // no longer catch it.
  if (path.empty()) return path;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return ec ? path : p.string();
}

[[noreturn]] void RaiseWriteError(const std::string& path, const std::string& reason) {
  throw Exception("Can not write batch file \"" + path + "\": " + reason);
}

#ifdef _WIN32

std::string WideToUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  // The first call has no output buffer and only returns the size needed. The length is passed
  // explicitly, so no terminating null is counted.
  int n =
      ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Batch files are read by cmd in the system's ANSI code page.
std::string Utf8ToAnsi(const std::string& s) {
  if (s.empty()) return s;
  // The conversion goes through UTF-16, because Windows converts between code pages only by way of
  // wide characters.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  int m = ::WideCharToMultiByte(CP_ACP, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
  std::string a(m, '\0');
  ::WideCharToMultiByte(CP_ACP, 0, w.data(), n, a.data(), m, nullptr, nullptr);
  return a;
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  {
    // Binary mode keeps the script's CR LF as it is; text mode would write CR CR LF.
    std::ofstream out(fs::u8path(temp), std::ios::binary | std::ios::trunc);
    if (!out) RaiseWriteError(path, "the file can not be created");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test after it also sees late errors such as a
    // full disk.
    out.close();
    if (!out) RaiseWriteError(path, "the file can not be written");
  }
  std::error_code ec;
  fs::rename(fs::u8path(temp), fs::u8path(path), ec);
  if (ec) {
    fs::remove(fs::u8path(temp), ec);
    RaiseWriteError(path, ec.message());
  }
}

#else

// Writes a temporary file in the target's folder and renames it over the
// target, so that a script being run or scheduled is never seen half written.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  fs::path target(path);
  fs::path folder = target.parent_path();
  // A bare file name has no parent. The temporary file must still be in the target's folder, since
  // a rename cannot cross file systems.
  if (folder.empty()) folder = ".";
  // mkstemp overwrites the six X in place, so pattern holds the real name afterwards. For
  // /jobs/run.sh that name starts with /jobs/.run.sh. and ends in six generated characters.
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) RaiseWriteError(path, std::strerror(errno));
  // Takes the error number by value, because close and unlink may change errno before the message
  // is built. It does not return.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(pattern.c_str());
    RaiseWriteError(path, std::strerror(err));
  };
  size_t done = 0;
  // write may accept fewer bytes than offered: if 60 of 100 are taken, the next round starts at
  // offset 60 with 40 left. A call interrupted by a signal is simply repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable and writable by its owner only; a script must also be
  // executable.
  if (::fchmod(fd, 0755) != 0) fail(errno);
  // The data is forced to disk before the rename, so that a crash does not leave the target name
  // on unwritten content.
  if (::fsync(fd) != 0) fail(errno);
  // The fail helper is not used from here on, since it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(pattern.c_str());
    RaiseWriteError(path, std::strerror(err));
  }
  // The rename swaps the files in one step; a shell that already has the old script open goes on
  // reading the old one.
  if (::rename(pattern.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(pattern.c_str());
    RaiseWriteError(path, std::strerror(err));
  }
}

#endif

}  // namespace

// --- script texts ---------------------------------------------------------------

std::string ShellQuote(const std::string& text) {
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', which still counts
  // as a word.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

// paramName goes in unquoted and must be a plain word, as FillBatchOptions provides. The shell
// joins session= and the quoted path after it into one argument.
std::string ShellScriptText(const std::string& executable, const std::string& paramName,
                            const std::string& sessionFile, const std::string& logFile) {
  // exec: the script's process becomes the program, so its exit status is the
  // script's and a scheduler that stops the job stops the program.
  return "#!/bin/sh\nexec " + ShellQuote(executable) + "  " + paramName + "=" + ShellQuote(sessionFile) +
         " logfile=" + ShellQuote(logFile) + "\n";
}

// A path such as C:\a%b.xlf is written as "C:\a%%b.xlf". Double quotes get no escape, since a
// Windows file name cannot contain one.
std::string WindowsBatchText(const std::string& executable, const std::string& paramName,
                             const std::string& sessionFile, const std::string& logFile) {
  // Inside a batch file cmd expands %name% even between double quotes; "%%"
  // stands for one "%".
  auto quoted = [](const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '%')
        out += "%%";
      else
        out += c;
    }
    return out + "\"";
  };
  return quoted(executable) + "  " + paramName + "=" + quoted(sessionFile) + " logfile=" + quoted(logFile) +
         "\r\n";
}

std::string RunningExecutablePath() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result that fills the buffer means the path was cut off, so it counts as not found, like a
  // failure.
  if (n == 0 || n >= buffer.size()) return "";
  buffer.resize(n);
  return WideToUtf8(buffer);
#else
  std::error_code ec;
  // On Linux this link points to the running program's file. If it cannot be read the result is
  // empty, which ExecutablePath turns into an Exception.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
#endif
}

// --- masking --------------------------------------------------------------------

std::string MaskedParams(const std::string& text) {
  static const std::string key = "password=\"";
  size_t at = text.find(key);
  if (at == std::string::npos) return text;
  size_t valueStart = at + key.size();
  // The mask has a fixed length, so it does not show how long the password is. For example,
  // password="ab" x becomes password="******" x.
  std::string result = text.substr(0, valueStart) + "******\"";
  // Without a closing quote everything after the opening one is the value.
  size_t close = text.find('"', valueStart);
  if (close != std::string::npos) result += text.substr(close + 1);
  return result;
}

std::string MaskedParams(const std::string& text, const std::string& password) {
  static const std::string key = "password=\"";
  size_t at = text.find(key);
  if (at == std::string::npos) return text;
  size_t valueStart = at + key.size();
  // The closing quote is part of the comparison, so password ab does not match a value abc. With
  // password a"b, the whole of a"b" is replaced, where a search for the next quote would stop
  // after a.
  const std::string value = password + "\"";
  if (text.compare(valueStart, value.size(), value) != 0) return MaskedParams(text);
  return text.substr(0, valueStart) + "******\"" + text.substr(valueStart + value.size());
}

// --- default paths --------------------------------------------------------------

std::string DefaultBatchLogFile(const std::string& sessionFile) {
  return ChangeFileExt(sessionFile, ".log");
}

std::string DefaultBatchFile(const std::string& sessionFile) {
  return ChangeFileExt(sessionFile, BatchFileExt);
}

// --- TBatchOptions --------------------------------------------------------------

void TBatchOptions::SetFiles(const std::string& sessionFile, const std::string& logFile,
                             const std::string& batchFile) {
  SessionFile = AbsolutePath(sessionFile);
  LogFile = AbsolutePath(logFile);
  BatchFile = AbsolutePath(batchFile);
}

bool TBatchOptions::CheckBatchOptions() {
  // The first test that fails decides the message. Empty paths are ruled out first, so the file
  // and SamePath tests work on real names. The extension is checked for sessions only, not for
  // tasks.
  CheckMessage.clear();
  if (SessionFile.empty())
    CheckMessage = "Please enter session file name.";
  else if (LogFile.empty())
    CheckMessage = "Please enter log file name.";
  else if (BatchFile.empty())
    CheckMessage = "Please enter batch file name.";
  // The logon is written into the session file: never into a file that is not one.
  else if (!FileExists(SessionFile))
    CheckMessage = "The session file " + SessionFile + " does not exist.";
  else if (ParamName == "session" && ExtractFileExt(SessionFile) != ".xlf" &&
           ExtractFileExt(SessionFile) != ".xln")
    CheckMessage =
        "The session file " + SessionFile + " is not a session file: its extension must be .xlf or .xln.";
  // Writing the script or the run's log over the session file would destroy it.
  else if (SamePath(LogFile, SessionFile))
    CheckMessage = "The log file can not be the session file.";
  else if (SamePath(BatchFile, SessionFile))
    CheckMessage = "The batch file can not be the session file.";
  else if (SamePath(BatchFile, LogFile))
    CheckMessage = "The batch file can not be the log file.";
  return CheckMessage.empty();
}

std::string TBatchOptions::ExecutablePath() const {
  std::string exe = FExecutablePath.empty() ? RunningExecutablePath() : FExecutablePath;
  if (exe.empty()) throw Exception("Can not find the path of the running program for the batch file.");
  return exe;
}

std::string TBatchOptions::BatchFileText() const {
#ifdef _WIN32
  return Utf8ToAnsi(WindowsBatchText(ExecutablePath(), ParamName, SessionFile, LogFile));
#else
  return ShellScriptText(ExecutablePath(), ParamName, SessionFile, LogFile);
#endif
}

void TBatchOptions::WriteBatchFile() {
  // The text is built before ReplaceFile starts, so if the program's path cannot be found an
  // existing script stays as it was.
  ReplaceFile(BatchFile, BatchFileText());
}

// --- TLogonBatchOptions ---------------------------------------------------------

bool TLogonBatchOptions::CheckBatchOptions() {
  CheckMessage.clear();
  // A null option is skipped. The first logon that fails supplies the message, and the paths are
  // then not checked.
  for (TDBLogonOption* option : {SourceLogonOption, DestLogonOption}) {
    if (option && !option->CheckLogonValues()) {
      CheckMessage = option->CheckMessage();
      return false;
    }
  }
  return TBatchOptions::CheckBatchOptions();
}

void TLogonBatchOptions::WriteBatchFile() {
  // Fails before the session file is touched when the program cannot be found.
  ExecutablePath();
  // The session file is about to hold the enciphered password: readable by its owner only,
  // before the password is written.
  if (SourceLogonOption || DestLogonOption) {
    std::error_code ec;
    fs::permissions(SessionFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    if (ec)
      throw Exception("Can not make the session file " + SessionFile +
                      " readable by its owner only: " + ec.message());
  }
  // The script comes last: if saving a logon throws, no script is written.
  if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
  if (DestLogonOption) DestLogonOption->SaveToIni(SessionFile, "TargetDB");
  TBatchOptions::WriteBatchFile();
}

std::string TLogonBatchOptions::SourceDBTypeText() const {
  return SourceLogonOption ? SourceLogonOption->KindName() + " (Source DB)" : std::string();
}

std::string TLogonBatchOptions::SourceDBOptionText() const {
  // The known password is passed along so that a value containing a double quote is masked to its
  // real end.
  return SourceLogonOption ? MaskedParams(SourceLogonOption->BatchParams(), SourceLogonOption->Password)
                           : std::string();
}

std::string TLogonBatchOptions::DestDBTypeText() const {
  return DestLogonOption ? DestLogonOption->KindName() + " (Target DB)" : std::string();
}

std::string TLogonBatchOptions::DestDBOptionText() const {
  return DestLogonOption ? MaskedParams(DestLogonOption->BatchParams(), DestLogonOption->Password)
                         : std::string();
}

// --- TLogonBatchFileCreator -----------------------------------------------------

void TLogonBatchFileCreator::SetDialogFactory(TDialogFactory factory) {
  // Replaces any earlier factory; an empty function makes CreateDialog return null again.
  DialogFactory() = std::move(factory);
}

void TLogonBatchFileCreator::FillBatchOptions(TLogonBatchOptions& options) const {
  // Any word other than "task" means a session, which also switches on the extension check in
  // CheckBatchOptions. The logon pointers are only borrowed, so the logons must outlive the
  // options.
  options.ParamName = SameText(FKindWord, "task") ? "task" : "session";
  options.SourceLogonOption = FSourceLogon;
  options.DestLogonOption = FDestLogon;
  options.SetExecutablePath(FExecutablePath);
}

std::unique_ptr<TLogonBatchFileDialog> TLogonBatchFileCreator::CreateDialog() {
  if (!DialogFactory()) return nullptr;
  std::unique_ptr<TLogonBatchFileDialog> dialog = DialogFactory()();
  if (!dialog) return nullptr;
  // The three paths are not set here; they reach the dialog later, for instance through
  // SetSessionFile.
  FillBatchOptions(dialog->BatchOptions());
  dialog->SetKindWord(FKindWord);
  return dialog;
}

bool TLogonBatchFileCreator::CreateBatchFile(const std::string& sessionFile, const std::string& logFile,
                                             const std::string& batchFile, std::string& message) {
  TLogonBatchOptions options;
  FillBatchOptions(options);
  options.SetFiles(sessionFile, logFile, batchFile);
  if (!options.CheckBatchOptions()) {
    message = options.CheckMessage;
    return false;
  }
  message.clear();
  options.WriteBatchFile();
  return true;
}

}  // namespace qm
