// The in-memory workbook model that the XLSX and XLS readers fill and the Excel
// reader reads: ordered sheets, each with a sparse cell store, the shared string
// table, the number formats (id -> format text), the cell formats (xf -> number
// format id) and the date-system flag. Columns and rows count from 0 (columns
// 0..16383, rows 0..1048575); the sheet extent is inclusive.
//
// How a reader fills it (the loader, TXLSReadWriteII5, calls Clear before and
// Finish after the reader):
//   wb.SetDate1904(true);                          // 1904 date system
//   wb.SetNumberFormat(164, "yyyy-mm-dd");         // file-defined format
//   uint32_t xf = wb.AddCellFormat(164);           // next cell format (xf index)
//   uint32_t s = wb.SST().Add("text");             // next shared string
//   TXLSWorksheet& ws = wb.AddSheet("Data");       // sheets in workbook order
//   ws.Cells().AddFloat(col, row, xf, 1.5);
//   ws.Cells().AddSharedString(col, row, xf, s);   // index into wb.SST()
//   ws.Cells().AddText(col, row, xf, "inline");    // text kept by the sheet
// Cells may be added in any order; a later cell at the same address replaces the
// earlier one. Add* raise qm::Exception for an address out of range or a shared
// string index that the table does not hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "source/workbook/ULargeAllocator.h"

namespace qm {

// Kinds of stored cells.
enum class TXLSCellType : uint8_t {
  xctNone,   // no cell at the address
  xctBlank,  // a formatted empty cell
  xctBoolean,
  xctError,
  xctString,
  xctFloat,
  xctFloatFormula,    // formula with its cached number
  xctStringFormula,   // formula with its cached text
  xctBooleanFormula,  // formula with its cached boolean
  xctErrorFormula,    // formula with its cached error code
};

// Error codes of error cells, in code order.
enum class TXc12CellError : uint8_t {
  errUnknown,
  errNull,
  errDiv0,
  errValue,
  errRef,
  errName,
  errNum,
  errNA,
  errGettingData,
};
inline constexpr int XcCellErrorCount = 9;

// "#NULL!", "#DIV/0!" ...; errUnknown gives "_ERROR_ERROR_".
const char* CellErrorText(TXc12CellError e);
// The code whose text equals `text` exactly (errUnknown is never matched).
std::optional<TXc12CellError> CellErrorFromText(std::string_view text);

inline constexpr int XLSMaxColumn = 16383;
inline constexpr int XLSMaxRow = 1048575;

// "A1" style address of a 0-based cell ("B7" for column 1, row 6).
std::string CellAddressText(int col, int row);
// Column letters of a 0-based column ("A", "AA").
std::string ColumnLetters(int col);

// Texts held in one arena, addressed by index from 0. Used for the shared
// string table and for the texts that sheets keep for their own cells.
class TStringArena {
 public:
  // Appends a text (UTF-8) and returns its index.
  uint32_t Add(std::string_view text);
  uint32_t Count() const { return static_cast<uint32_t>(FEnds.size()); }
  // The text at index i; the caller checks i < Count().
  std::string_view Text(uint32_t i) const;
  // Total bytes of text held.
  uint64_t TextBytes() const { return FData.size(); }
  void Clear();
  void Reserve(uint32_t count);

 private:
  std::string FData;
  std::vector<uint64_t> FEnds;  // end offset of each text in FData
};

// The shared string table: index = order of the strings in the file.
class TXc12DataSST : public TStringArena {};

// One stored cell as the store hands it out.
struct TXLSCellValue {
  TXLSCellType Kind = TXLSCellType::xctNone;
  uint32_t XF = 0;  // cell-format index
  double Number = 0;
  bool Boolean = false;
  TXc12CellError Error = TXc12CellError::errUnknown;
  std::string_view Text;  // strings: valid while the model lives and is not changed
};

// Sparse cell store of one sheet. Cells are kept in 12 bytes each (column,
// kind, cell format and the 8-byte value; the row is not stored per cell), in
// blocks, in (row, column) order; a row index gives each row's slice, so a
// lookup is one index step and a short search in the row. Readers add cells in
// that order, and the index grows as they come; cells added out of order keep
// their rows aside until the store is finished, which sorts them. The first
// block starts at 16 cells and grows fourfold up to a full block (524,288
// cells, 6 MiB: three huge pages), so that a sheet costs memory in proportion
// to its cells; further cells go to further full blocks.
class TXLSCellMMU {
 public:
  explicit TXLSCellMMU(const TXc12DataSST* sst = nullptr) : FSST(sst) {}
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  // --- filling (col 0..16383, row 0..1048575) ---
  [[gnu::always_inline]] void AddBlank(int col, int row, uint32_t xf) {
    Push(col, row, xf, TXLSCellType::xctBlank, 0, 0);
  }
  [[gnu::always_inline]] void AddBoolean(int col, int row, uint32_t xf, bool value) {
    Push(col, row, xf, TXLSCellType::xctBoolean, 0, value ? 1 : 0);
  }
  void AddError(int col, int row, uint32_t xf, TXc12CellError value) {
    Push(col, row, xf, TXLSCellType::xctError, 0, static_cast<uint64_t>(value));
  }
  [[gnu::always_inline]] void AddFloat(int col, int row, uint32_t xf, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Push(col, row, xf, TXLSCellType::xctFloat, 0, bits);
  }
  // A string cell holding an index into the workbook's shared string table.
  [[gnu::always_inline]] void AddSharedString(int col, int row, uint32_t xf, uint32_t sstIndex) {
    if (!FSST || sstIndex >= FSST->Count()) BadSharedString(col, row, sstIndex);
    Push(col, row, xf, TXLSCellType::xctString, 0, sstIndex);
  }
  // A string cell whose text the store keeps itself.
  void AddText(int col, int row, uint32_t xf, std::string_view text);
  void AddFloatFormula(int col, int row, uint32_t xf, double cached);
  void AddStringFormula(int col, int row, uint32_t xf, std::string_view cached);
  void AddSharedStringFormula(int col, int row, uint32_t xf, uint32_t sstIndex);
  void AddBooleanFormula(int col, int row, uint32_t xf, bool cached);
  void AddErrorFormula(int col, int row, uint32_t xf, TXc12CellError cached);

  // Sorts the cells (the last one added at an address wins) and settles the
  // row index. Lookups call it when needed; readers need not.
  void Finish() const {
    if (!FFinished) const_cast<TXLSCellMMU*>(this)->SortAndIndex();
  }

  // --- reading ---
  TXLSCellValue Cell(int col, int row) const {
    // Reading row by row asks for the cell right after the last one found, or
    // for an empty address before it, in the row of the last lookup: those
    // checks stay inline, every other lookup takes Find. A new row of a dense
    // sheet takes its slice straight from the index.
    if (FFinished && static_cast<uint32_t>(row) != FCursorRow && FSparseRows.empty() &&
        static_cast<uint32_t>(row) < FRowStart.size()) {
      FCursorRow = static_cast<uint32_t>(row);
      FCursorRowStart = FCursor = FRowStart[static_cast<uint32_t>(row)];
      FCursorRowEnd = static_cast<size_t>(row) + 1 < FRowStart.size()
                          ? FRowStart[static_cast<uint32_t>(row) + 1]
                          : FCount;
    }
    if (FFinished && static_cast<uint32_t>(row) == FCursorRow) {
      const uint32_t c = static_cast<uint32_t>(col);
      const bool afterPrevious = FCursor == FCursorRowStart || At(FCursor - 1).Col() < c;
      if (FCursor < FCursorRowEnd) {
        const TPacked& next = At(FCursor);
        if (next.Col() == c) {
          ++FCursor;
          return Unpack(next);
        }
        if (next.Col() > c && afterPrevious) return TXLSCellValue();
      } else if (afterPrevious) {
        return TXLSCellValue();  // beyond the row's last cell
      }
    }
    const TPacked* c = Find(col, row);
    return c ? Unpack(*c) : TXLSCellValue();
  }
  TXLSCellType Kind(int col, int row) const { return Cell(col, row).Kind; }
  // Number of stored cells (after Finish: distinct addresses).
  uint64_t CellCount() const;
  // Calls f(col, row, value) for every stored cell in row order.
  template <class F>
  void ForEach(F&& f) const {
    ForEachRow([&](uint32_t row, uint64_t first, uint64_t end) {
      for (uint64_t i = first; i < end; ++i) {
        const TPacked& c = At(i);
        f(static_cast<int>(c.Col()), static_cast<int>(row), Unpack(c));
      }
    });
  }
  // The extent of the cells that are not blank: false when there are none.
  bool NonBlankExtent(int& firstRow, int& lastRow, int& firstCol, int& lastCol) const;
  // Bytes used by the cells, the row index and the sheet's own texts.
  uint64_t MemoryBytes() const;
  // Bytes reserved for cells (the blocks' capacity).
  uint64_t CellCapacityBytes() const { return FCapacity * sizeof(TPacked); }
  void Clear();

 private:
  struct TPacked {
    uint32_t Head;      // column in bits 0..13, kind in 14..17, flag in 18, cell-format slot in 19..31
    uint32_t Value[2];  // double bits, string index, boolean or error code
    uint32_t Col() const { return Head & 0x3FFF; }
    TXLSCellType Kind() const { return static_cast<TXLSCellType>((Head >> 14) & 0xF); }
    uint32_t Flags() const { return (Head >> 18) & 1; }
    uint32_t XFSlot() const { return Head >> 19; }
  };
  static_assert(sizeof(TPacked) == 12);
  static constexpr uint32_t FlagOwnText = 1;  // string index refers to the store's own texts
  static constexpr uint32_t BlockBits = 19;
  static constexpr uint64_t BlockSize = uint64_t{1} << BlockBits;
  static constexpr uint64_t FirstBlockSize = 16;
  // Cell formats below XFDirect are stored as they are; larger ones through the
  // sheet's table of them (XFSlots - XFDirect - 1 entries). Formats beyond what
  // the table holds read as MaxPackedXF, which renders as General.
  static constexpr uint32_t XFDirect = 4096;
  static constexpr uint32_t XFSlots = 8192;
  static constexpr uint32_t XFOverflowSlot = XFSlots - 1;
  static constexpr uint32_t MaxPackedXF = (1u << 18) - 1;
  static constexpr uint32_t NoRow = UINT32_MAX;

  // One block of cells, owned; its memory comes from AllocateLarge.
  class TBlock {
   public:
    explicit TBlock(uint64_t capacity);
    TBlock(TBlock&& other) noexcept : FCells(other.FCells), FCapacity(other.FCapacity) {
      other.FCells = nullptr;
    }
    TBlock& operator=(TBlock&& other) noexcept;
    ~TBlock();
    TPacked* Cells() const { return FCells; }
    uint64_t Capacity() const { return FCapacity; }

   private:
    TPacked* FCells;
    uint64_t FCapacity;
  };

  // Readers store millions of cells: the common path is inline, the rare ones are not.
  [[gnu::always_inline]] void Push(int col, int row, uint32_t xf, TXLSCellType kind, uint32_t flags,
                                   uint64_t value) {
    if (static_cast<unsigned>(col) > unsigned(XLSMaxColumn) ||
        static_cast<unsigned>(row) > unsigned(XLSMaxRow))
      BadAddress(col, row);
    const uint32_t r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(col);
    // The row index learns each new row; a cell before the last one turns the
    // store to keeping rows per cell until it is sorted.
    if (r != FLastRow || c <= FLastCol) NewRowOrDisorder(r);
    if (FNext == FEnd) Grow();
    TPacked& p = *FNext++;
    p.Head =
        c | (static_cast<uint32_t>(kind) << 14) | (flags << 18) | ((xf < XFDirect ? xf : XFSlot(xf)) << 19);
    p.Value[0] = static_cast<uint32_t>(value);
    p.Value[1] = static_cast<uint32_t>(value >> 32);
    if (kind != TXLSCellType::xctBlank) {
      if (FAddedFirstRow == UINT32_MAX) FAddedFirstRow = r;
      FAddedLastRow = r;
      if (c < FAddedFirstCol) FAddedFirstCol = c;
      if (c > FAddedLastCol) FAddedLastCol = c;
    }
    FLastCol = c;
    ++FCount;
    FFinished = false;
  }
  [[noreturn]] static void BadAddress(int col, int row);
  [[noreturn]] void BadSharedString(int col, int row, uint32_t sstIndex) const;
  // The first cell of a new row (after the last one) enters the row index; any
  // other cell not after the last one is out of order.
  void NewRowOrDisorder(uint32_t row);
  // Enters a row that starts at cell FCount into the index.
  void IndexRow(uint32_t row);
  // The slot of a cell format of XFDirect or more.
  uint32_t XFSlot(uint32_t xf);
  void Grow();
  // Points FNext and FEnd at the slot of cell FCount (both null when the blocks are full).
  void Reposition();
  const TPacked& At(uint64_t i) const { return FBlocks[i >> BlockBits].Cells()[i & (BlockSize - 1)]; }
  TPacked& At(uint64_t i) { return FBlocks[i >> BlockBits].Cells()[i & (BlockSize - 1)]; }
  TXLSCellValue Unpack(const TPacked& c) const {
    TXLSCellValue v;
    v.Kind = c.Kind();
    const uint32_t slot = c.XFSlot();
    v.XF = slot < XFDirect ? slot : slot == XFOverflowSlot ? MaxPackedXF : FXFTable[slot - XFDirect];
    const uint64_t bits = c.Value[0] | (static_cast<uint64_t>(c.Value[1]) << 32);
    switch (v.Kind) {
      case TXLSCellType::xctFloat:
      case TXLSCellType::xctFloatFormula:
        std::memcpy(&v.Number, &bits, sizeof v.Number);
        break;
      case TXLSCellType::xctBoolean:
      case TXLSCellType::xctBooleanFormula:
        v.Boolean = bits != 0;
        break;
      case TXLSCellType::xctError:
      case TXLSCellType::xctErrorFormula:
        v.Error = static_cast<TXc12CellError>(bits);
        break;
      case TXLSCellType::xctString:
      case TXLSCellType::xctStringFormula:
        v.Text = StringOf(c);
        break;
      default:
        break;
    }
    return v;
  }
  // Calls f(row, first cell, end cell) for every row that holds cells, in order.
  template <class F>
  void ForEachRow(F&& f) const {
    Finish();
    WalkIndex(f);
  }
  // The same over the row index as it stands (cells in order, not finished).
  template <class F>
  void WalkIndex(F&& f) const {
    if (!FSparseRows.empty()) {
      for (size_t i = 0; i < FSparseRows.size(); ++i)
        f(FSparseRows[i].first, uint64_t{FSparseRows[i].second},
          i + 1 < FSparseRows.size() ? uint64_t{FSparseRows[i + 1].second} : FCount);
    } else {
      for (size_t r = 0; r < FRowStart.size(); ++r) {
        const uint64_t end = r + 1 < FRowStart.size() ? uint64_t{FRowStart[r + 1]} : FCount;
        if (FRowStart[r] < end) f(static_cast<uint32_t>(r), uint64_t{FRowStart[r]}, end);
      }
    }
  }
  std::string_view StringOf(const TPacked& c) const;
  const TPacked* Find(int col, int row) const;
  void SortAndIndex();

  const TXc12DataSST* FSST;
  // Mutable so that a lookup may finish the store lazily.
  mutable std::vector<TBlock> FBlocks;
  mutable uint64_t FCount = 0;
  mutable uint64_t FCapacity = 0;
  // The row of the last lookup, its slice of cells and the cell after the one
  // found (or where it would be).
  mutable uint32_t FCursorRow = NoRow;
  mutable uint64_t FCursorRowStart = 0, FCursorRowEnd = 0, FCursor = 0;
  // Extent of the non-blank cells as they were added: exact while they came in order.
  uint32_t FAddedFirstRow = UINT32_MAX, FAddedLastRow = 0, FAddedFirstCol = UINT32_MAX, FAddedLastCol = 0;
  bool FAddedInOrder = true;
  TPacked* FNext = nullptr;  // where the next cell goes
  TPacked* FEnd = nullptr;   // end of its block
  // The row and column of the last cell added; in disorder FLastRow is NoRow,
  // so that every cell takes the slow path.
  uint32_t FLastRow = NoRow, FLastCol = 0;
  mutable bool FFinished = true;
  // Dense sheets: row r occupies [FRowStart[r], FRowStart[r + 1]) (the last row up
  // to the cell count). Sparse sheets (far more rows than cells) list their used
  // rows instead as (row, first cell), so that one cell far down costs no index.
  mutable std::vector<uint32_t, TLargeAllocator<uint32_t>> FRowStart;
  mutable std::vector<std::pair<uint32_t, uint32_t>> FSparseRows;
  // Cells added out of order: the row of every cell, until the store is sorted.
  std::vector<uint32_t, TLargeAllocator<uint32_t>> FRows;
  bool FDisordered = false;
  // Cell formats of XFDirect and more that the sheet uses: slot - XFDirect -> format.
  std::vector<uint32_t> FXFTable;
  std::unordered_map<uint32_t, uint32_t> FXFSlots;
  TStringArena FTexts;
};

enum class TXLSSheetState : uint8_t { Visible, Hidden, VeryHidden };
enum class TXLSSheetKind : uint8_t { Worksheet, ChartSheet };

class TWorkbook;

// One sheet: name, state, kind and cells. The extent is computed from the
// non-blank cells (ComputeExtent); a sheet without any has LastRow and LastCol
// below 0. Rendering (GetAs*) lives in UCellRender.cpp.
class TXLSWorksheet {
 public:
  static constexpr int ExtentStartFirst = 2147483647;
  static constexpr int ExtentStartLast = -2147483646;

  TXLSWorksheet(const TWorkbook* owner, std::string name, TXLSSheetKind kind, TXLSSheetState state);

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  TXLSSheetKind Kind() const { return FKind; }
  void SetKind(TXLSSheetKind kind) { FKind = kind; }
  TXLSSheetState State() const { return FState; }
  void SetState(TXLSSheetState state) { FState = state; }
  TXLSCellMMU& Cells() { return FCells; }
  const TXLSCellMMU& Cells() const { return FCells; }

  // Scans the store: a row counts when it holds a cell that is not blank;
  // each such cell widens the column range.
  void ComputeExtent();
  int FirstRow() const { return FFirstRow; }
  int LastRow() const { return FLastRow; }
  int FirstCol() const { return FFirstCol; }
  int LastCol() const { return FLastCol; }

  // Numbers as General text, everything else as displayed.
  std::string GetAsString(int col, int row) const;
  // The cell as displayed with its number format and the installed locale profile.
  std::string GetAsFmtString(int col, int row) const;
  // bool, double, text (errors as their text), or int64 0 for a missing or blank cell.
  using TVariant = std::variant<int64_t, bool, double, std::string>;
  TVariant GetAsVariant(int col, int row) const;

 private:
  const TWorkbook* FOwner;
  std::string FName;
  TXLSSheetKind FKind;
  TXLSSheetState FState;
  TXLSCellMMU FCells;
  int FFirstRow = ExtentStartFirst, FLastRow = ExtentStartLast;
  int FFirstCol = ExtentStartFirst, FLastCol = ExtentStartLast;
};

class TCellFormatter;

// The whole model. Sheets are owned and keep their address for the model's life.
class TWorkbook {
 public:
  TWorkbook();
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  // Drops sheets, strings and formats; the number formats get the built-in table again.
  void Clear();
  // Finishes every cell store and computes every sheet's extent.
  void Finish();

  // --- sheets, in workbook order ---
  TXLSWorksheet& AddSheet(std::string name, TXLSSheetKind kind = TXLSSheetKind::Worksheet,
                          TXLSSheetState state = TXLSSheetState::Visible);
  int SheetCount() const { return static_cast<int>(FSheets.size()); }
  TXLSWorksheet& Sheet(int i) { return *FSheets.at(i); }
  const TXLSWorksheet& Sheet(int i) const { return *FSheets.at(i); }

  // --- shared strings ---
  TXc12DataSST& SST() { return FSST; }
  const TXc12DataSST& SST() const { return FSST; }

  // --- number formats: built-in ids 0..49 pre-filled; a file's format replaces or extends ---
  void SetNumberFormat(uint32_t id, std::string text);
  // The format text of an id; nullptr when the id has none (General).
  const std::string* NumberFormat(uint32_t id) const;

  // --- cell formats (xf index -> number format id) ---
  uint32_t AddCellFormat(uint32_t numFmtId);
  uint32_t CellFormatCount() const { return static_cast<uint32_t>(FCellFormats.size()); }
  // Number format id of a cell format; 0 (General) for an index the table does not hold.
  uint32_t NumFmtIdOfXF(uint32_t xf) const;

  // --- date system ---
  bool Date1904() const { return FDate1904; }
  void SetDate1904(bool value) { FDate1904 = value; }

  // Rendering helper (cached parsed formats); used by the sheets.
  TCellFormatter& Formatter() const { return *FFormatter; }

  // Bytes held by the model's stores (cells, row indexes, texts).
  uint64_t MemoryBytes() const;

 private:
  void FillBuiltinFormats();

  std::vector<std::unique_ptr<TXLSWorksheet>> FSheets;
  TXc12DataSST FSST;
  std::unordered_map<uint32_t, std::string> FNumberFormats;
  std::vector<uint32_t> FCellFormats;
  bool FDate1904 = false;
  std::unique_ptr<TCellFormatter> FFormatter;
};

// The built-in number format text of an id 0..49, or nullptr when it has none.
const char* BuiltinNumberFormat(uint32_t id);

}  // namespace qm
