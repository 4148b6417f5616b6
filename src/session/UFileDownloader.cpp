/*
 * Downloads a workbook over http or https into a temporary file beside the target and renames it
 * onto the target at the end, so a stopped or failed transfer leaves an existing target as it was.
 * While libcurl runs, it calls back into WriteToFile for the data and into OnProgress for the
 * monitor and pending events. The progress fields and the stop flag belong to the object and are
 * reset by Download, so one object can run one download at a time.
 */
#include "session/UFileDownloader.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/UDateTimeUtils.h"
#include "common/UEngineHooks.h"
#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "engine/UOutputer.h"
#include "engine/UProgressOutputer.h"

namespace qm {

const char* const TFileDownloader::UserAgent =
    "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";

bool IsWorkbookPath(const std::string& path) {
  std::string ext = LowerCase(ExtractFileExt(path));
  return !ExtractFileName(path).empty() &&
         (ext == ".xls" || ext == ".xlsx" || ext == ".xlsm" || ext == ".xlsb");
}

namespace {

// The URL's path as libcurl parses it (decoded), or the text cut by hand before "?" and "#".
std::string UrlPath(const std::string& url) {
  std::string path;
  if (CURLU* h = curl_url()) {
    char* part = nullptr;
    // The flag lets the parser accept schemes that this libcurl build cannot transfer, since only
    // the path is wanted here.
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_PATH, &part, CURLU_URLDECODE) == CURLUE_OK && part)
      path = part;
    else
      path = url.substr(0, url.find_first_of("?#"));
    curl_free(part);
    curl_url_cleanup(h);
  }
  return path;
}

}  // namespace

// The path /files/Report%20May.XLSX proposes Report May.xlsx, /get.php proposes get.xls, and a
// path ending in a slash proposes a.xls.
std::string ProposedDownloadFile(const std::string& url, const std::string& folder) {
  std::string path = UrlPath(url);
  // The cut follows the decoding, so an encoded slash or backslash also ends a folder part and the
  // name stays inside the given folder.
  const size_t slash = path.find_last_of("/\\");
  std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  // A decoded segment is one file name: no control character survives in it.
  for (char& c : segment)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  std::string ext = LowerCase(ExtractFileExt(segment));
  std::string base = segment.substr(0, segment.size() - ExtractFileExt(segment).size());
  if (base.empty() || base == "." || base == "..") base = "a";
  if (!IsWorkbookPath("x" + ext)) ext = ".xls";
  return IncludeTrailingPathDelimiter(folder) + base + ext;
}

namespace {

// Held as a static local of Download, so libcurl's global set-up runs once per process, before the
// first handle is made.
struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct TCurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t WriteToFile(char* data, size_t size, size_t count, void* userp) {
  // fwrite counts items, libcurl expects bytes; a result other than the number of bytes offered
  // makes it end the transfer with a write error.
  return std::fwrite(data, size, count, static_cast<FILE*>(userp)) * size;
}

// Removes the temporary file unless it was renamed onto the target.
struct TTempFile {
  std::string Path;
  FILE* File = nullptr;
  bool Keep = false;
  ~TTempFile() {
    // An open file is closed before its name is removed. Path stays empty until the file exists,
    // so an early exception removes nothing.
    if (File) std::fclose(File);
    if (!Keep && !Path.empty()) std::remove(Path.c_str());
  }
};

}  // namespace

struct TDownloadProgress {
  static int Callback(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* d = static_cast<TFileDownloader*>(userp);
    // OnProgress comes first because it runs pending events, during which a stop can be requested;
    // the non-zero result then makes libcurl give up at once.
    d->OnProgress(dltotal, dlnow);
    return d->FStopped ? 1 : 0;
  }
};

void TFileDownloader::OnProgress(int64_t total, int64_t now) {
  if (!FStarted && (total > 0 || now > 0)) {
    // Work begins: a total counts as known only when the server announced a length
    // (a chunked response announces none).
    FStarted = true;
    FKnownTotal = total > 0;
    FTotal = total;
    if (auto* gui = dynamic_cast<TGUIProgressMonitor*>(FMonitor)) gui->StartTick = GetTickCount();
    if (FMonitor) FMonitor->SetTotal(FKnownTotal ? total : 100);
  }
  if (!FStarted) {
    // Events are handled even before the first byte, so a stop also works while the connection is
    // being made.
    ProcessPendingEvents();
    return;
  }
  if (FMonitor) {
    if (FKnownTotal) {
      FMonitor->Progress(now);
    } else {
      // Without a known length the bar climbs by 5 to 90, then 95 falls back to 80 and it cycles
      // through 80, 85 and 90, never showing 100 before the end.
      FCounter += 5;
      if (FCounter > 90) FCounter = 80;
      FMonitor->Progress(FCounter);
    }
  }
  ProcessPendingEvents();
}

// A normal return means the target is in place; a stop leaves as EAbort and other failures as
// Exception. The monitor may be null.
void TFileDownloader::Download(const std::string& url, const std::string& target, TProgressMonitor* monitor) {
  static TCurlGlobal global;
  FMonitor = monitor;
  FStopped = false;
  FStarted = false;
  FKnownTotal = false;
  FTotal = 0;
  FCounter = 0;
  if (FMonitor) FMonitor->SetMessage(url + " -> " + target);
  try {
    std::string lower = LowerCase(url);
    if (!StartsText("http://", lower) && !StartsText("https://", lower))
      throw Exception("Only http and https addresses can be downloaded: " + url);
    // Both checks come before a folder or file is created, so a refused request leaves nothing on
    // disk.
    if (!IsWorkbookPath(target))
      throw Exception("The download target is not a workbook file (.xls, .xlsx, .xlsm, .xlsb): " + target);

    std::string folder = ExtractFileDir(target);
    if (!folder.empty()) std::filesystem::create_directories(folder);
    TTempFile temp;
    // For data/book.xls the pattern is data/.book.xls.XXXXXX. Staying in the target's folder keeps
    // the final rename within one file system; mkstemp overwrites the X characters in place, so
    // the path is taken from the pattern afterwards.
    std::string pattern =
        (folder.empty() ? std::string(".") : folder) + "/." + ExtractFileName(target) + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw Exception("Cannot create a temporary file beside " + target);
    temp.Path = pattern;
    temp.File = fdopen(fd, "wb");
    // Without a FILE the temporary's destructor cannot close the descriptor, so it is closed by
    // hand; the file itself is still removed there.
    if (!temp.File) {
      ::close(fd);
      throw Exception("Cannot create a temporary file beside " + target);
    }

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw Exception("Cannot start the HTTP client");
    // Zeroed so that an empty buffer after a failure means libcurl left no detail and the general
    // text for the code is used.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // The prefix check above sees only the first address; these two limits hold for redirects as
    // well.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Without this, the body of a 404 answer would be stored as if it were the workbook.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!FCAInfo.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, FCAInfo.c_str());
    // Limits only the connecting phase; a slow transfer has no time limit and ends early only
    // through an error or a stop.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, temp.File);
    // Progress calls are off by default in libcurl, and without them neither the monitor nor a
    // stop request would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TDownloadProgress::Callback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);

    CURLcode rc = curl_easy_perform(c);
    // Tested before the result code, because a stop also makes libcurl return an error and would
    // otherwise be reported as a failed download.
    if (FStopped) throw EAbort("Download Stopped.");
    if (rc != CURLE_OK) throw Exception(errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(rc));
    // Closing writes out buffered data, so a full disk may show only here. The pointer is cleared
    // on both paths because a second fclose on it would be undefined.
    if (std::fclose(temp.File) != 0) {
      temp.File = nullptr;
      throw Exception("Cannot write " + temp.Path);
    }
    temp.File = nullptr;
    std::error_code ec;
    std::filesystem::rename(temp.Path, target, ec);
    if (ec) throw Exception("Cannot replace " + target + ": " + ec.message());
    // Set only after the rename succeeded; until then leaving this block removes the temporary
    // file.
    temp.Keep = true;
    if (FMonitor) {
      FMonitor->Finish(FKnownTotal ? FTotal : 100);
      FMonitor->SetMessage("Download Complete.");
    }
  } catch (const EAbort&) {
    if (FMonitor) {
      FMonitor->Reset();
      FMonitor->SetMessage("Download Stopped.");
    }
    // Rethrown unchanged, so that callers can tell a stop from a failure.
    throw;
  } catch (const std::exception& e) {
    if (FMonitor) {
      FMonitor->Progress(0);
      FMonitor->SetMessage("Download Failed.");
    }
    // Errors of other types, such as those from creating the folder, become the program's own
    // Exception with the same text.
    throw Exception(e.what());
  }
}

}  // namespace qm
