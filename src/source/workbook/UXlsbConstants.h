// Record identifiers of the binary workbook parts (.xlsb: BIFF12 records in a
// ZIP package) that the reader handles, the values of their fields it reads,
// and the limits that protect it against hostile files. Records not named
// here are read past by their size.
#pragma once

#include <cstdint>

namespace qm::xlsb {

// --- cell records of a worksheet part (a Cell: column u32, style 24 bits, flags 8 bits) --------
inline constexpr uint32_t brtRowHdr = 0x0000;      // BrtRowHdr: the row of the cells that follow
inline constexpr uint32_t brtCellBlank = 0x0001;   // BrtCellBlank
inline constexpr uint32_t brtCellRk = 0x0002;      // BrtCellRk: an RkNumber
inline constexpr uint32_t brtCellError = 0x0003;   // BrtCellError: a BErr byte
inline constexpr uint32_t brtCellBool = 0x0004;    // BrtCellBool: a byte
inline constexpr uint32_t brtCellReal = 0x0005;    // BrtCellReal: an Xnum (IEEE double)
inline constexpr uint32_t brtCellSt = 0x0006;      // BrtCellSt: an XLWideString
inline constexpr uint32_t brtCellIsst = 0x0007;    // BrtCellIsst: a shared string index (u32)
inline constexpr uint32_t brtFmlaString = 0x0008;  // BrtFmlaString: cached XLWideString, then the formula
inline constexpr uint32_t brtFmlaNum = 0x0009;     // BrtFmlaNum: cached Xnum, then the formula
inline constexpr uint32_t brtFmlaBool = 0x000A;    // BrtFmlaBool: cached byte, then the formula
inline constexpr uint32_t brtFmlaError = 0x000B;   // BrtFmlaError: cached BErr, then the formula
// The short forms leave out the column: it is the previous cell's column + 1 in the row.
inline constexpr uint32_t brtShortBlank = 0x000C;      // BrtShortBlank
inline constexpr uint32_t brtShortRk = 0x000D;         // BrtShortRk
inline constexpr uint32_t brtShortError = 0x000E;      // BrtShortError
inline constexpr uint32_t brtShortBool = 0x000F;       // BrtShortBool
inline constexpr uint32_t brtShortReal = 0x0010;       // BrtShortReal
inline constexpr uint32_t brtShortSt = 0x0011;         // BrtShortSt
inline constexpr uint32_t brtShortIsst = 0x0012;       // BrtShortIsst
inline constexpr uint32_t brtCellRString = 0x003E;     // BrtCellRString: a RichStr
inline constexpr uint32_t brtBeginSheetData = 0x0091;  // BrtBeginSheetData
inline constexpr uint32_t brtEndSheetData = 0x0092;    // BrtEndSheetData

// --- shared strings part --------------------------------------------------------------------
inline constexpr uint32_t brtSSTItem = 0x0013;   // BrtSSTItem: a RichStr
inline constexpr uint32_t brtBeginSst = 0x009F;  // BrtBeginSst
inline constexpr uint32_t brtEndSst = 0x00A0;    // BrtEndSst

// --- styles part ----------------------------------------------------------------------------
inline constexpr uint32_t brtFmt = 0x002C;           // BrtFmt: ifmt u16, stFmtCode XLWideString
inline constexpr uint32_t brtXF = 0x002F;            // BrtXF: ixfeParent u16, iFmt u16, ...
inline constexpr uint32_t brtBeginCellXFs = 0x0269;  // BrtBeginCellXFs: the cell formats follow
inline constexpr uint32_t brtEndCellXFs = 0x026A;    // BrtEndCellXFs

// --- workbook part --------------------------------------------------------------------------
inline constexpr uint32_t brtWbProp = 0x0099;    // BrtWbProp: flags u32 (f1904 in bit 0)
inline constexpr uint32_t brtBundleSh = 0x009C;  // BrtBundleSh: hsState u32, iTabID u32, strRelID, strName

// --- field values ---------------------------------------------------------------------------
inline constexpr uint32_t kWbPropDate1904 = 0x00000001;  // BrtWbProp: the 1904 date system
inline constexpr uint32_t kSheetVisible = 0;             // BrtBundleSh hsState
inline constexpr uint32_t kSheetHidden = 1;
inline constexpr uint32_t kSheetVeryHidden = 2;
inline constexpr uint32_t kNullString = 0xFFFFFFFF;  // XLNullableWideString without a value
inline constexpr uint8_t kRichStrRuns = 0x01;        // RichStr flags: formatting runs follow the text
inline constexpr uint8_t kRichStrPhonetic = 0x02;    // RichStr flags: phonetic text follows
inline constexpr uint32_t kCellSize = 8;             // Cell: column u32, style and flags u32
inline constexpr uint32_t kShortCellSize = 4;        // the short Cell: style and flags u32
inline constexpr uint32_t kStyleMask = 0x00FFFFFF;   // Cell: the style index in the low 24 bits

// --- limits against hostile files -------------------------------------------------------------
// A record's size is at most 2^28 - 1 by its encoding; no record of the parts read
// needs more than a few megabytes (a shared string holds at most 32,767 characters).
inline constexpr uint32_t kMaxRecordSize = uint32_t{16} << 20;  // 16 MiB per record
// Characters of one string (XLWideString): more than a cell holds, far less than a record allows.
inline constexpr uint32_t kMaxStringChars = 1u << 20;
// Buffer the records are read through; it grows to the largest record met.
inline constexpr size_t kReadChunk = size_t{1} << 18;  // 256 KiB

}  // namespace qm::xlsb
