// Record identifiers, substream types, error-value bytes and the limits that
// protect the BIFF reader (UXlsReader) against hostile files. Every number of
// the binary workbook format that the reader uses outside its record switch
// lives here.
#pragma once

#include <cstdint>

namespace qm::biff {

// --- record identifiers ------------------------------------------------------
inline constexpr uint16_t rtBlank2 = 0x0001;           // BLANK of BIFF2
inline constexpr uint16_t rtInteger2 = 0x0002;         // INTEGER of BIFF2
inline constexpr uint16_t rtNumber2 = 0x0003;          // NUMBER of BIFF2
inline constexpr uint16_t rtLabel2 = 0x0004;           // LABEL of BIFF2
inline constexpr uint16_t rtBoolErr2 = 0x0005;         // BOOLERR of BIFF2
inline constexpr uint16_t rtFormula = 0x0006;          // FORMULA of BIFF2, BIFF5 and BIFF8
inline constexpr uint16_t rtString2 = 0x0007;          // STRING of BIFF2
inline constexpr uint16_t rtBof2 = 0x0009;             // BOF of BIFF2
inline constexpr uint16_t rtEof = 0x000A;              // EOF
inline constexpr uint16_t rtFormat2 = 0x001E;          // FORMAT of BIFF2 and BIFF3
inline constexpr uint16_t rtDate1904 = 0x0022;         // DATE1904
inline constexpr uint16_t rtFilePass = 0x002F;         // FILEPASS
inline constexpr uint16_t rtContinue = 0x003C;         // CONTINUE
inline constexpr uint16_t rtCodePage = 0x0042;         // CODEPAGE
inline constexpr uint16_t rtXF2 = 0x0043;              // XF of BIFF2
inline constexpr uint16_t rtIxfe2 = 0x0044;            // IXFE of BIFF2
inline constexpr uint16_t rtBoundSheet = 0x0085;       // BOUNDSHEET
inline constexpr uint16_t rtMulRk = 0x00BD;            // MULRK
inline constexpr uint16_t rtMulBlank = 0x00BE;         // MULBLANK
inline constexpr uint16_t rtRString = 0x00D6;          // RSTRING (rich text cell)
inline constexpr uint16_t rtXF = 0x00E0;               // XF of BIFF5 and BIFF8
inline constexpr uint16_t rtInterfaceHdr = 0x00E1;     // INTERFACEHDR
inline constexpr uint16_t rtMsoDrawingGroup = 0x00EB;  // MSODRAWINGGROUP
inline constexpr uint16_t rtMsoDrawing = 0x00EC;       // MSODRAWING
inline constexpr uint16_t rtSST = 0x00FC;              // SST
inline constexpr uint16_t rtLabelSst = 0x00FD;         // LABELSST
inline constexpr uint16_t rtRrdHead = 0x0138;          // RRDHEAD
inline constexpr uint16_t rtUsrExcl = 0x0194;          // USREXCL
inline constexpr uint16_t rtFileLock = 0x0195;         // FILELOCK
inline constexpr uint16_t rtRrdInfo = 0x0196;          // RRDINFO
inline constexpr uint16_t rtBlank = 0x0201;            // BLANK
inline constexpr uint16_t rtNumber = 0x0203;           // NUMBER
inline constexpr uint16_t rtLabel = 0x0204;            // LABEL
inline constexpr uint16_t rtBoolErr = 0x0205;          // BOOLERR
inline constexpr uint16_t rtFormula3 = 0x0206;         // FORMULA of BIFF3
inline constexpr uint16_t rtString = 0x0207;           // STRING
inline constexpr uint16_t rtBof3 = 0x0209;             // BOF of BIFF3
inline constexpr uint16_t rtArray = 0x0221;            // ARRAY
inline constexpr uint16_t rtTable = 0x0236;            // TABLE
inline constexpr uint16_t rtXF3 = 0x0243;              // XF of BIFF3
inline constexpr uint16_t rtRk = 0x027E;               // RK
inline constexpr uint16_t rtFormat = 0x041E;           // FORMAT of BIFF4, BIFF5 and BIFF8
inline constexpr uint16_t rtFormula4 = 0x0406;         // FORMULA of BIFF4
inline constexpr uint16_t rtBof4 = 0x0409;             // BOF of BIFF4
inline constexpr uint16_t rtXF4 = 0x0443;              // XF of BIFF4
inline constexpr uint16_t rtShrFmla = 0x04BC;          // SHRFMLA
inline constexpr uint16_t rtBof = 0x0809;              // BOF of BIFF5 and BIFF8

// Identifiers from this value on are not records.
inline constexpr uint16_t kFirstBadRecordId = 0x8000;

// --- BOF substream types -----------------------------------------------------
inline constexpr uint16_t dtGlobals = 0x0005;
inline constexpr uint16_t dtModule = 0x0006;
inline constexpr uint16_t dtWorksheet = 0x0010;
inline constexpr uint16_t dtChart = 0x0020;
inline constexpr uint16_t dtMacroSheet = 0x0040;
inline constexpr uint16_t dtWorkspace = 0x0100;

// BOF version field of BIFF8 and of BIFF5/BIFF7.
inline constexpr uint16_t kBofVersion8 = 0x0600;
inline constexpr uint16_t kBofVersion5 = 0x0500;

// BOUNDSHEET sheet types.
inline constexpr uint8_t kSheetWorksheet = 0;
inline constexpr uint8_t kSheetMacro = 1;

// --- error values of BOOLERR and formula results ------------------------------
inline constexpr uint8_t kErrNull = 0x00;
inline constexpr uint8_t kErrDiv0 = 0x07;
inline constexpr uint8_t kErrValue = 0x0F;
inline constexpr uint8_t kErrRef = 0x17;
inline constexpr uint8_t kErrName = 0x1D;
inline constexpr uint8_t kErrNum = 0x24;
inline constexpr uint8_t kErrNA = 0x2A;
inline constexpr uint8_t kErrGettingData = 0x2B;

// --- flag bits of BIFF8 strings -----------------------------------------------
inline constexpr uint8_t kStrHighByte = 0x01;  // 16-bit characters
inline constexpr uint8_t kStrExtSt = 0x04;     // a phonetic block follows the characters
inline constexpr uint8_t kStrRichSt = 0x08;    // formatting runs follow the characters
inline constexpr uint32_t kRichRunSize = 4;

// --- other field values --------------------------------------------------------------
inline constexpr uint8_t kSheetStateMask = 0x03;  // BOUNDSHEET: visibility bits of the state byte
inline constexpr uint8_t kSheetHidden = 1;
inline constexpr uint8_t kSheetVeryHidden = 2;
inline constexpr uint8_t kBiff2FormatMask = 0x3F;  // BIFF2 cell attributes: number format index
inline constexpr uint8_t kFormulaSpecial = 0xFF;   // top bytes of a cached result that is not a number
inline constexpr uint8_t kFormulaText = 0;
inline constexpr uint8_t kFormulaBoolean = 1;
inline constexpr uint8_t kFormulaError = 2;
inline constexpr uint32_t kRkDiv100 = 0x01;   // RK: the value is divided by 100
inline constexpr uint32_t kRkInteger = 0x02;  // RK: a signed 30-bit integer, not double bits
inline constexpr uint32_t kRkValueMask = 0xFFFFFFFC;
inline constexpr uint32_t kBuiltinFormatCount = 50;  // built-in number format ids 0..49

// --- code pages of BIFF5 and older byte strings --------------------------------
inline constexpr uint16_t kCodePageUtf16 = 1200;
inline constexpr uint16_t kCodePageAscii = 367;
inline constexpr uint16_t kCodePageMacRoman = 10000;
inline constexpr uint16_t kCodePageMacRomanBiff = 0x8000;
inline constexpr uint16_t kCodePageWindows1252Biff = 0x8001;
inline constexpr uint16_t kCodePageDefault = 1252;

// --- encryption ---------------------------------------------------------------
inline constexpr uint16_t kEncryptionRc4 = 1;
inline constexpr uint32_t kRc4BlockSize = 1024;
// The password a workbook encrypted without a user password opens with.
inline constexpr const char* kDefaultPassword = "VelvetSweatshop";

// --- sizes and limits -----------------------------------------------------------
inline constexpr uint32_t kRecordHeaderSize = 4;
// Largest record body of BIFF8 and of the older versions. Longer records (some
// writers produce them) are read whole: the size field cannot exceed 65535.
inline constexpr uint32_t kMaxRecordBody8 = 8224;
inline constexpr uint32_t kMaxRecordBody5 = 2080;
// A globals BOF with a longer body is refused.
inline constexpr uint32_t kMaxBofSize = 256;
// Largest workbook stream or raw BIFF file accepted (bytes).
inline constexpr uint64_t kMaxStreamSize = 1ull << 31;
// Highest cell-format index kept (the model packs 18 bits).
inline constexpr uint32_t kMaxXF = 0xFFFF;
// Cells one sheet may store: the grid of BIFF8 (65,536 rows x 256 columns). A file that
// stores more (it can only do so by repeating addresses) is refused rather than let grow.
inline constexpr uint64_t kMaxCellsPerSheet = 65536ull * 256;
// Cells a whole workbook may store (a cell store of 2 GiB).
inline constexpr uint64_t kMaxWorkbookCells = 1ull << 27;
// Sheets a workbook may list.
inline constexpr size_t kMaxSheets = 65536;
// First id given to formats of BIFF2-4 that are not one of the built-in texts.
inline constexpr uint32_t kFirstCustomFormatId = 164;

}  // namespace qm::biff
