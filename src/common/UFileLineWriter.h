// Appends one time-stamped line to a text file under a process-wide lock, so
// that lines from different loggers and outputers writing the same file never
// interleave. The file is opened and closed for every line.
#pragma once

#include <string>

namespace qm {

// Writes "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF; an empty path writes nothing.
// Raises nothing: a line that cannot be written is dropped.
void WriteLineToFile(const std::string& path, const std::string& text);

// The time stamp format of log lines.
inline constexpr const char* LogTimeFormat = "yyyy-mm-dd hh:nn:ss:zzz";

}  // namespace qm
