/*
 * Serves byte ranges from an open descriptor or from memory. ReadAt copies into the caller's
 * buffer and Fetch hands out a view; the base Fetch is built on ReadAt, so the descriptor source
 * needs only that, while the memory source overrides both.
 */
#include "source/workbook/UFileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/UException.h"

namespace qm {

std::string_view TRandomBytes::Fetch(uint64_t offset, size_t n, std::string& scratch) const {
  // Scratch only grows, so the view's length comes from ReadAt. The view lasts until scratch
  // changes.
  if (scratch.size() < n) scratch.resize(n);
  return std::string_view(scratch.data(), ReadAt(offset, scratch.data(), n));
}

size_t TMemoryBytes::ReadAt(uint64_t offset, char* buf, size_t n) const {
  if (offset >= FData.size()) return 0;
  // With 10 bytes, offset 7 and n 5, this gives 3.
  const size_t k = std::min<uint64_t>(n, FData.size() - offset);
  std::memcpy(buf, FData.data() + offset, k);
  return k;
}

std::string_view TMemoryBytes::Fetch(uint64_t offset, size_t n, std::string&) const {
  if (offset >= FData.size()) return {};
  return FData.substr(offset, n);
}

TFileBytes::TFileBytes(const std::string& path) : FPath(path) {
  FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (FFd < 0 || ::fstat(FFd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A throwing constructor runs no destructor, so the descriptor is closed here.
    if (FFd >= 0) ::close(FFd);
    throw Exception("Can not open file \"" + path + "\"");
  }
  FSize = st.st_size > 0 ? uint64_t(st.st_size) : 0;
#if defined(POSIX_FADV_SEQUENTIAL)
  // Parts are read front to back in large pieces: let the kernel read ahead further.
  ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

TFileBytes::~TFileBytes() {
  if (FFd >= 0) ::close(FFd);
}

size_t TFileBytes::ReadAt(uint64_t offset, char* buf, size_t n) const {
  size_t done = 0;
  while (done < n) {
    // One call may return fewer bytes than asked, hence the loop.
    const ssize_t got = ::pread(FFd, buf + done, n - done, off_t(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception("Can not read file \"" + FPath + "\"");
    }
    if (got == 0) break;  // the end of the file
    done += size_t(got);
  }
  return done;
}

}  // namespace qm
