// Downloads a source workbook over HTTP or HTTPS (libcurl): redirects are
// followed, certificates are verified and TLS 1.2 or later is required; the
// body goes to a temporary file beside the target that replaces the target
// only when the whole download succeeded, so a failed or stopped download
// leaves the target as it was. The target must name a workbook.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

class TProgressMonitor;

class TFileDownloader {
 public:
  // The user agent sent with every request (it begins with a tab).
  static const char* const UserAgent;

  // GETs url into target. Raises the transfer's error message; a stop raises
  // "Download Stopped.". The monitor (not owned) may be null.
  void Download(const std::string& url, const std::string& target, TProgressMonitor* monitor);
  // Sets the stop flag; the transfer ends at its next progress step.
  void Stop() { FStopped = true; }
  bool Stopped() const { return FStopped; }
  // A CA bundle used instead of the system's (tests, private servers).
  void SetCAInfo(const std::string& path) { FCAInfo = path; }

 private:
  friend struct TDownloadProgress;
  void OnProgress(int64_t total, int64_t now);

  TProgressMonitor* FMonitor = nullptr;
  bool FStopped = false;
  bool FStarted = false;
  bool FKnownTotal = false;
  int64_t FTotal = 0;
  int FCounter = 0;
  std::string FCAInfo;
};

// Whether a path may receive a downloaded workbook (.xls, .xlsx, .xlsm, .xlsb).
bool IsWorkbookPath(const std::string& path);

// The file in folder that a download of url is proposed to go to: the last segment of
// the URL's path (query and fragment cut, percent escapes decoded) without its
// extension, "a" when that is empty, and the segment's own workbook extension, ".xls"
// when it has none (the reader goes by the file's content, not its name). A text that
// does not parse as a URL is cut the same way by hand.
std::string ProposedDownloadFile(const std::string& url, const std::string& folder);

}  // namespace qm
