// Byte scanners of the two large parts of a SpreadsheetML package: worksheets
// (every cell into the sheet's cell store) and shared strings (every item into
// the workbook's table). Each is one state machine over the part's bytes that
// reads the common forms of its items straight from the read window and the
// rare ones (references, CDATA, comments, prefixes, unknown children, odd
// spacing) token by token, through the same decoding helpers. Rows and columns
// of the file are 1-based and become 0-based in the store.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

class TByteSource;
class TXLSCellMMU;
class TXc12DataSST;

// Reads the cells of a worksheet part. cellCount counts the workbook's cells
// against MaxWorkbookCells; date1904 is the system ISO date cells are stored
// in. Returns the warnings (end tags that close nothing open). Raises
// qm::Exception with the reader's messages; the caller adds the sheet and part.
int ScanWorksheet(TByteSource& source, TXLSCellMMU& cells, uint64_t& cellCount, bool date1904);

// Appends the items of a shared strings part to sst: the text of an item's
// `t`, or of all its runs' `t` in order, without phonetic runs. Returns the
// warnings; raises past MaxStringBytes.
int ScanSharedStrings(TByteSource& source, TXc12DataSST& sst);

// Unsigned decimal attribute value (leading spaces allowed), or def.
uint32_t ParseXmlU32(std::string_view s, uint32_t def = 0);

}  // namespace qm
