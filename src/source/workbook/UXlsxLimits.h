// Limits that protect the XLSX reader (ZIP container, XML parts, cells) against
// hostile files. Each is checked where the data is read; passing one ends the
// load with an error that names the limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::xlsxlimits {

// ZIP container
inline constexpr uint64_t MaxZipEntries = 1u << 20;
inline constexpr uint64_t MaxEntryUncompressed = uint64_t{8} << 30;  // 8 GiB inflated per part
inline constexpr uint64_t RatioCheckFrom = uint64_t{16} << 20;       // ratio checked past 16 MiB
inline constexpr uint64_t MaxCompressionRatio = 1000;                // just below deflate's own maximum
inline constexpr size_t MaxEntryNameLength = 4096;

// XML parts
inline constexpr int MaxXmlDepth = 256;
inline constexpr size_t MaxXmlToken = size_t{16} << 20;  // one tag or one text run
inline constexpr size_t MaxXmlAttributes = 1024;

// Model
inline constexpr uint64_t MaxWorkbookCells = uint64_t{1} << 27;  // 134 M cells, 2 GiB of cell store
inline constexpr uint64_t MaxStringBytes = uint64_t{2} << 30;    // text of shared strings
inline constexpr size_t MaxSheets = 65536;
inline constexpr size_t MaxCellFormats = 1u << 20;

}  // namespace qm::xlsxlimits
