/*
 * Holds a workbook's sheets, with each sheet's cells packed one after another in blocks and a row
 * index giving the position of each row's first cell. Cells are appended first; finishing then
 * sorts them if they came out of order, drops duplicates and settles the index, and lookups and
 * extents read the result. Texts lie in arenas and cells keep only their index, either into the
 * sheet's own arena or into the workbook's shared one. The workbook also maps cell formats to
 * number format texts and clears its formatter when those texts change.
 */
#include "source/workbook/UWorkbook.h"

#include <algorithm>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UCellRender.h"

namespace qm {

// ---------------------------------------------------------------------------
// Error codes and addresses

namespace {
constexpr const char* CellErrorTexts[XcCellErrorCount] = {
    "_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};
}

const char* CellErrorText(TXc12CellError e) {
  auto i = static_cast<size_t>(e);
  return i < XcCellErrorCount ? CellErrorTexts[i] : CellErrorTexts[0];
}

std::optional<TXc12CellError> CellErrorFromText(std::string_view text) {
  // Starts at 1 so that the fallback text of entry 0 is not recognised as an error value.
  for (int i = 1; i < XcCellErrorCount; ++i)
    if (text == CellErrorTexts[i]) return static_cast<TXc12CellError>(i);
  return std::nullopt;
}

std::string ColumnLetters(int col) {
  std::string s;
  // The letters have no zero digit, so 1 is taken off before each division. Column 27 gives c =
  // 28: 27 % 26 = 1 is 'B', then c = 1 gives 'A', so the result is "AB".
  for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

std::string CellAddressText(int col, int row) {
  return ColumnLetters(col) + IntToStr(int64_t{row} + 1);
}

// ---------------------------------------------------------------------------
// TStringArena

uint32_t TStringArena::Add(std::string_view text) {
  // Indexes are 32 bits wide, so the count is checked before anything is appended.
  if (FEnds.size() >= UINT32_MAX) throw Exception("Too many strings in workbook");
  FData.append(text);
  // Only the end of each text is kept; a text begins where the one before it ends. Adding "ab" and
  // "c" gives the ends 2 and 3, so text 1 is the range from 2 to 3.
  FEnds.push_back(FData.size());
  return static_cast<uint32_t>(FEnds.size() - 1);
}

std::string_view TStringArena::Text(uint32_t i) const {
  uint64_t begin = i == 0 ? 0 : FEnds[i - 1];
  return std::string_view(FData).substr(begin, FEnds[i] - begin);
}

void TStringArena::Clear() {
  // Swapping with an empty object gives the memory back, where clear() would keep the capacity.
  std::string().swap(FData);
  std::vector<uint64_t>().swap(FEnds);
}

void TStringArena::Reserve(uint32_t count) {
  FEnds.reserve(count);
}

// ---------------------------------------------------------------------------
// TXLSCellMMU: filling

namespace {
uint64_t DoubleBits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

// The memory is raw: no cell is constructed here, and the store's FCount tells how many slots hold
// cells.
TXLSCellMMU::TBlock::TBlock(uint64_t capacity)
    : FCells(static_cast<TPacked*>(AllocateLarge(capacity * sizeof(TPacked)))), FCapacity(capacity) {}

TXLSCellMMU::TBlock& TXLSCellMMU::TBlock::operator=(TBlock&& other) noexcept {
  if (this != &other) {
    FreeLarge(FCells, FCapacity * sizeof(TPacked));
    FCells = other.FCells;
    FCapacity = other.FCapacity;
    // FreeLarge ignores null, so the moved-from block frees nothing although its capacity is left
    // as it was.
    other.FCells = nullptr;
  }
  return *this;
}

TXLSCellMMU::TBlock::~TBlock() {
  FreeLarge(FCells, FCapacity * sizeof(TPacked));
}

void TXLSCellMMU::Reposition() {
  if (FCount >= FCapacity) {
    FNext = FEnd = nullptr;
    return;
  }
  // The high bits of the position pick the block and the low bits the slot, which needs every
  // block before the last to be full-sized. Grow keeps to this by enlarging the first block to
  // BlockSize before adding a second.
  TBlock& b = FBlocks[FCount >> BlockBits];
  FNext = b.Cells() + (FCount & (BlockSize - 1));
  FEnd = b.Cells() + b.Capacity();
}

void TXLSCellMMU::Grow() {
  // Row index entries hold cell positions in 32 bits, so the store stops growing before a position
  // could exceed them.
  if (FCount + BlockSize > UINT32_MAX) throw Exception("Too many cells in one sheet");
  if (FBlocks.empty()) {
    FBlocks.emplace_back(FirstBlockSize);
  } else if (FBlocks.size() == 1 && FBlocks[0].Capacity() < BlockSize) {
    // The first block grows fourfold until it is a full block.
    TBlock bigger(std::min(FBlocks[0].Capacity() * 4, BlockSize));
    std::memcpy(static_cast<void*>(bigger.Cells()), FBlocks[0].Cells(), FCount * sizeof(TPacked));
    FBlocks[0] = std::move(bigger);
  } else {
    FBlocks.emplace_back(BlockSize);
  }
  FCapacity = 0;
  for (const auto& b : FBlocks) FCapacity += b.Capacity();
  Reposition();
}

void TXLSCellMMU::NewRowOrDisorder(uint32_t row) {
  if (!FDisordered) {
    // A row higher than the last one starts at the current cell count, so it must be indexed
    // before its first cell is counted. A row equal to or below the last one counts as disorder
    // here.
    if (FLastRow == NoRow || row > FLastRow) {
      IndexRow(row);
      FLastRow = row;
      return;
    }
    // Out of order: note the row of every cell so far and of every later one; the
    // index is rebuilt when the store is sorted.
    FRows.reserve(FCount + 1);
    // Turns the index back into one row number per stored cell, so it must run before the index is
    // released. FRows then lines up with the cells, and the push below adds the row of the new
    // one.
    WalkIndex([&](uint32_t r, uint64_t first, uint64_t end) { FRows.insert(FRows.end(), end - first, r); });
    decltype(FRowStart)().swap(FRowStart);
    decltype(FSparseRows)().swap(FSparseRows);
    FDisordered = true;
    FAddedInOrder = false;
    FLastRow = NoRow;
  }
  FRows.push_back(row);
}

void TXLSCellMMU::IndexRow(uint32_t row) {
  // Dense while the rows stay within reach of the cells (as many index entries
  // as four per cell, and a small sheet's first thousand rows); sparse once a
  // row lies far beyond that, and for good until the store is finished.
  if (FSparseRows.empty() && uint64_t{row} <= 4 * FCount + 1024) {
    while (FRowStart.size() <= row) FRowStart.push_back(static_cast<uint32_t>(FCount));
    return;
  }
  if (FSparseRows.empty()) {
    // The rows indexed so far are carried over first, so that the sparse list covers the sheet
    // from its first row.
    WalkIndex([&](uint32_t r, uint64_t first, uint64_t) { FSparseRows.emplace_back(r, uint32_t(first)); });
    decltype(FRowStart)().swap(FRowStart);
  }
  FSparseRows.emplace_back(row, static_cast<uint32_t>(FCount));
}

uint32_t TXLSCellMMU::XFSlot(uint32_t xf) {
  // A format number too large to pack, or one that finds the table full, gets the overflow slot
  // and is not entered in the table. Other numbers share one slot per distinct value, counted from
  // XFDirect.
  if (xf >= MaxPackedXF) return XFOverflowSlot;
  auto it = FXFSlots.find(xf);
  if (it != FXFSlots.end()) return it->second;
  if (FXFTable.size() >= XFOverflowSlot - XFDirect) return XFOverflowSlot;
  const uint32_t slot = XFDirect + static_cast<uint32_t>(FXFTable.size());
  FXFTable.push_back(xf);
  FXFSlots.emplace(xf, slot);
  return slot;
}

void TXLSCellMMU::BadAddress(int col, int row) {
  throw Exception("Cell address out of range: column " + IntToStr(col) + ", row " + IntToStr(row));
}

void TXLSCellMMU::BadSharedString(int col, int row, uint32_t sstIndex) const {
  uint32_t count = FSST ? FSST->Count() : 0;
  throw Exception("Shared string index " + IntToStr(sstIndex) + " out of range (" + IntToStr(count) +
                  " strings) in cell " + CellAddressText(col, row));
}

void TXLSCellMMU::AddText(int col, int row, uint32_t xf, std::string_view text) {
  Push(col, row, xf, TXLSCellType::xctString, FlagOwnText, 0);
  // The text is added after Push, so if Push raises, no text is left without a cell. The flag
  // makes StringOf look in this sheet's texts instead of the shared ones.
  At(FCount - 1).Value[0] = FTexts.Add(text);
}

void TXLSCellMMU::AddFloatFormula(int col, int row, uint32_t xf, double cached) {
  Push(col, row, xf, TXLSCellType::xctFloatFormula, 0, DoubleBits(cached));
}

void TXLSCellMMU::AddStringFormula(int col, int row, uint32_t xf, std::string_view cached) {
  Push(col, row, xf, TXLSCellType::xctStringFormula, FlagOwnText, 0);
  At(FCount - 1).Value[0] = FTexts.Add(cached);
}

void TXLSCellMMU::AddSharedStringFormula(int col, int row, uint32_t xf, uint32_t sstIndex) {
  // Checked before Push, so a bad index raises without leaving a cell behind.
  if (!FSST || sstIndex >= FSST->Count()) BadSharedString(col, row, sstIndex);
  Push(col, row, xf, TXLSCellType::xctStringFormula, 0, sstIndex);
}

void TXLSCellMMU::AddBooleanFormula(int col, int row, uint32_t xf, bool cached) {
  Push(col, row, xf, TXLSCellType::xctBooleanFormula, 0, cached ? 1 : 0);
}

void TXLSCellMMU::AddErrorFormula(int col, int row, uint32_t xf, TXc12CellError cached) {
  Push(col, row, xf, TXLSCellType::xctErrorFormula, 0, static_cast<uint64_t>(cached));
}

// ---------------------------------------------------------------------------
// TXLSCellMMU: finishing and reading

void TXLSCellMMU::SortAndIndex() {
  if (FDisordered) {
    // Rare path (cells added out of order): sort (row, column, cell) stably so
    // that the last cell added at an address comes last among its duplicates,
    // keep that one, and index the rows again as if the cells came in order.
    struct TKeyed {
      uint64_t Key;
      TPacked Cell;
    };
    std::vector<TKeyed, TLargeAllocator<TKeyed>> flat;
    flat.reserve(FCount);
    // The column takes the low 14 bits, so keys order by row and then column: row 2, column 5
    // gives 2 * 16384 + 5 = 32773. Cells are copied out whole because the blocks are overwritten
    // below.
    for (uint64_t i = 0; i < FCount; ++i) flat.push_back({(uint64_t{FRows[i]} << 14) | At(i).Col(), At(i)});
    // The rows now live in the keys; freeing them here lowers the peak, as the stable sort may
    // take a buffer of its own.
    decltype(FRows)().swap(FRows);
    std::stable_sort(flat.begin(), flat.end(),
                     [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
    FDisordered = false;
    FLastRow = NoRow;
    FLastCol = 0;
    // The count restarts because IndexRow takes it as the start of a row and measures the reach of
    // the dense index by it.
    FCount = 0;
    for (uint64_t i = 0; i < flat.size(); ++i) {
      if (i + 1 < flat.size() && flat[i + 1].Key == flat[i].Key) continue;  // a later one wins
      const uint32_t row = static_cast<uint32_t>(flat[i].Key >> 14);
      if (row != FLastRow) IndexRow(row), FLastRow = row;
      FLastCol = flat[i].Cell.Col();
      // The blocks already have room: the new count never passes the old one.
      At(FCount++) = flat[i].Cell;
    }
    // Dropped duplicates can leave blocks at the end empty; one block is kept in any case.
    size_t needed = std::max<size_t>((FCount + BlockSize - 1) / BlockSize, 1);
    if (FBlocks.size() > needed)
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(needed), FBlocks.end());
    FCapacity = 0;
    for (const auto& b : FBlocks) FCapacity += b.Capacity();
    Reposition();
  }
  // A sheet that began far down may have filled in: a dense index serves it better.
  if (!FSparseRows.empty() && uint64_t{FSparseRows.back().first} + 1 <= 4 * FCount + 1024) {
    // Emptying FSparseRows also switches Find to the dense index. With 1000 cells and a last row
    // of 5000, 5001 is within 4 * 1000 + 1024 = 5024, so the change is made; gaps take the start
    // of the next listed row.
    decltype(FSparseRows) sparse;
    sparse.swap(FSparseRows);
    FRowStart.reserve(sparse.back().first + 1);
    for (const auto& [row, first] : sparse)
      while (FRowStart.size() <= row) FRowStart.push_back(first);
  }
  // Sorting may have moved cells, so a remembered row slice no longer holds.
  FCursorRow = NoRow;
  FCursorRowStart = FCursorRowEnd = FCursor = 0;
  FFinished = true;
}

const TXLSCellMMU::TPacked* TXLSCellMMU::Find(int col, int row) const {
  // The searches below need cells in row and column order without duplicates, which finishing
  // provides.
  Finish();
  if (row < 0 || col < 0 || col > XLSMaxColumn || row > XLSMaxRow || FCount == 0) return nullptr;
  uint64_t lo = 0, hi = 0;
  if (!FSparseRows.empty()) {
    auto it =
        std::lower_bound(FSparseRows.begin(), FSparseRows.end(), std::make_pair(uint32_t(row), uint32_t{0}));
    // Rows missing from the list keep lo and hi at 0, an empty slice. The last row has no
    // successor and ends at the cell count.
    if (it != FSparseRows.end() && it->first == static_cast<uint32_t>(row)) {
      lo = it->second;
      hi = it + 1 != FSparseRows.end() ? (it + 1)->second : FCount;
    }
  } else if (static_cast<size_t>(row) < FRowStart.size()) {
    lo = FRowStart[row];
    hi = static_cast<size_t>(row) + 1 < FRowStart.size() ? FRowStart[row + 1] : FCount;
  }
  // The next lookups are likely in the same row: remember its slice.
  FCursorRow = static_cast<uint32_t>(row);
  FCursorRowStart = lo;
  FCursorRowEnd = hi;
  FCursor = lo;
  if (lo == hi) return nullptr;
  // Dense rows: the cell of column c is usually at offset c from the row start.
  uint64_t guess = lo + static_cast<uint64_t>(col);
  // Gaps only move a cell nearer to the row start. With columns 0, 1 and 3 stored, column 1 is
  // found at offset 1, while offset 3 lies past the slice and column 3 is left to the binary
  // search.
  if (guess < hi && At(guess).Col() == static_cast<uint32_t>(col)) {
    FCursor = guess + 1;
    return &At(guess);
  }
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    uint32_t c = At(mid).Col();
    if (c == static_cast<uint32_t>(col)) {
      FCursor = mid + 1;
      return &At(mid);
    }
    if (c < static_cast<uint32_t>(col))
      lo = mid + 1;
    else
      hi = mid;
  }
  FCursor = lo;  // where the cell would be: the next one asked for is likely there
  return nullptr;
}

std::string_view TXLSCellMMU::StringOf(const TPacked& c) const {
  // An own text is looked up by its index directly; a shared index is checked first, and one that
  // does not fit gives an empty text.
  if (c.Flags() & FlagOwnText) return FTexts.Text(c.Value[0]);
  if (FSST && c.Value[0] < FSST->Count()) return FSST->Text(c.Value[0]);
  return {};
}

uint64_t TXLSCellMMU::CellCount() const {
  Finish();
  return FCount;
}

bool TXLSCellMMU::NonBlankExtent(int& firstRow, int& lastRow, int& firstCol, int& lastCol) const {
  if (FAddedInOrder) {
    // Cells that came in order hold no duplicates: the extent kept while adding them is the answer.
    if (FAddedFirstRow == UINT32_MAX) return false;
    firstRow = static_cast<int>(FAddedFirstRow), lastRow = static_cast<int>(FAddedLastRow);
    firstCol = static_cast<int>(FAddedFirstCol), lastCol = static_cast<int>(FAddedLastCol);
    return true;
  }
  // After disorder a later blank may have replaced a filled cell, so the extent is taken from the
  // cells that remain.
  uint32_t r0 = UINT32_MAX, r1 = 0, c0 = UINT32_MAX, c1 = 0;
  ForEachRow([&](uint32_t row, uint64_t first, uint64_t end) {
    for (uint64_t i = first; i < end; ++i) {
      const TPacked& c = At(i);
      if (c.Kind() == TXLSCellType::xctBlank) continue;
      // Rows come in order: the first one seen is the first row, the last one the last.
      if (r0 == UINT32_MAX) r0 = row;
      r1 = row;
      c0 = std::min(c0, c.Col());
      c1 = std::max(c1, c.Col());
    }
  });
  if (r0 == UINT32_MAX) return false;
  firstRow = static_cast<int>(r0), lastRow = static_cast<int>(r1);
  firstCol = static_cast<int>(c0), lastCol = static_cast<int>(c1);
  return true;
}

uint64_t TXLSCellMMU::MemoryBytes() const {
  // Counts reserved capacity for the blocks and index vectors; the map behind XFSlot is left out.
  return FCapacity * sizeof(TPacked) + FRowStart.capacity() * sizeof(uint32_t) +
         FSparseRows.capacity() * sizeof(FSparseRows[0]) + FRows.capacity() * sizeof(uint32_t) +
         FXFTable.capacity() * sizeof(uint32_t) + FTexts.TextBytes() +
         uint64_t{FTexts.Count()} * sizeof(uint64_t);
}

void TXLSCellMMU::Clear() {
  FBlocks.clear();
  FCount = 0;
  FCursorRow = NoRow;
  FCursorRowStart = FCursorRowEnd = FCursor = 0;
  FAddedFirstRow = UINT32_MAX, FAddedLastRow = 0, FAddedFirstCol = UINT32_MAX, FAddedLastCol = 0;
  FAddedInOrder = true;
  FCapacity = 0;
  FNext = FEnd = nullptr;
  FLastRow = NoRow;
  FLastCol = 0;
  // An empty store has nothing to sort, so it counts as finished.
  FFinished = true;
  decltype(FRowStart)().swap(FRowStart);
  decltype(FSparseRows)().swap(FSparseRows);
  decltype(FRows)().swap(FRows);
  FDisordered = false;
  decltype(FXFTable)().swap(FXFTable);
  FXFSlots.clear();
  FTexts.Clear();
}

// ---------------------------------------------------------------------------
// TXLSWorksheet

TXLSWorksheet::TXLSWorksheet(const TWorkbook* owner, std::string name, TXLSSheetKind kind,
                             TXLSSheetState state)
    : FOwner(owner),
      FName(std::move(name)),
      FKind(kind),
      FState(state),
      FCells(owner ? &owner->SST() : nullptr) {}

void TXLSWorksheet::ComputeExtent() {
  // These values remain when the sheet has no filled cell, since NonBlankExtent then leaves its
  // outputs unset.
  FFirstRow = FFirstCol = ExtentStartFirst;
  FLastRow = FLastCol = ExtentStartLast;
  int r0, r1, c0, c1;
  if (FCells.NonBlankExtent(r0, r1, c0, c1)) FFirstRow = r0, FLastRow = r1, FFirstCol = c0, FLastCol = c1;
}

// ---------------------------------------------------------------------------
// TWorkbook

namespace {
constexpr const char* BuiltinFormats[50] = {
    nullptr,     // 0 General
    "0",         // 1
    "0.00",      // 2
    "#,##0",     // 3
    "#,##0.00",  // 4
    nullptr,
    nullptr,
    nullptr,
    nullptr,          // 5-8
    "0%",             // 9
    "0.00%",          // 10
    "0.00E+00",       // 11
    "# ?/?",          // 12
    "# ?\?/?\?",      // 13
    "m/d/yy",         // 14
    "d-mmm-yy",       // 15
    "d-mmm",          // 16
    "mmm-yy",         // 17
    "h:mm AM/PM",     // 18
    "h:mm:ss AM/PM",  // 19
    "h:mm",           // 20
    "h:mm:ss",        // 21
    "m/d/yy h:mm",    // 22
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,  // 23-29
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,                       // 30-36
    "#,##0_);(#,##0)",             // 37
    "#,##0_);[Red](#,##0)",        // 38
    "#,##0.00_);(#,##0.00)",       // 39
    "#,##0.00_);[Red](#,##0.00)",  // 40
    nullptr,
    nullptr,
    nullptr,
    nullptr,      // 41-44
    "mm:ss",      // 45
    "[h]:mm:ss",  // 46
    "mm:ss.0",    // 47
    "##0.0E+0",   // 48
    "@",          // 49
};
}  // namespace

const char* BuiltinNumberFormat(uint32_t id) {
  return id < 50 ? BuiltinFormats[id] : nullptr;
}

TWorkbook::TWorkbook() : FFormatter(std::make_unique<TCellFormatter>()) {
  FillBuiltinFormats();
}

// Defined here because deleting the formatter through its unique_ptr needs the complete type.
TWorkbook::~TWorkbook() = default;

void TWorkbook::FillBuiltinFormats() {
  FNumberFormats.clear();
  for (uint32_t id = 0; id < 50; ++id)
    if (const char* f = BuiltinNumberFormat(id)) FNumberFormats.emplace(id, f);
}

void TWorkbook::Clear() {
  // Sheets go first, as their cells refer to the shared strings cleared next.
  FSheets.clear();
  FSST.Clear();
  FCellFormats.clear();
  FDate1904 = false;
  FillBuiltinFormats();
  FFormatter->Clear();
}

void TWorkbook::Finish() {
  for (auto& s : FSheets) {
    // Cells are finished before the extent is computed, so that it is taken from the sorted store.
    s->Cells().Finish();
    s->ComputeExtent();
  }
}

TXLSWorksheet& TWorkbook::AddSheet(std::string name, TXLSSheetKind kind, TXLSSheetState state) {
  // Each sheet is allocated on its own, so the returned reference stays valid when more sheets are
  // added.
  FSheets.push_back(std::make_unique<TXLSWorksheet>(this, std::move(name), kind, state));
  return *FSheets.back();
}

void TWorkbook::SetNumberFormat(uint32_t id, std::string text) {
  // Replaces a text already held for the id, built-in ones included; the formatter is then cleared
  // so that it starts afresh with the new text.
  FNumberFormats[id] = std::move(text);
  FFormatter->Clear();
}

const std::string* TWorkbook::NumberFormat(uint32_t id) const {
  auto it = FNumberFormats.find(id);
  return it == FNumberFormats.end() ? nullptr : &it->second;
}

uint32_t TWorkbook::AddCellFormat(uint32_t numFmtId) {
  FCellFormats.push_back(numFmtId);
  // The position is the format number cells refer to, so formats must be added in the order of
  // those numbers.
  return static_cast<uint32_t>(FCellFormats.size() - 1);
}

uint32_t TWorkbook::NumFmtIdOfXF(uint32_t xf) const {
  // An unknown format number falls back to id 0, General.
  return xf < FCellFormats.size() ? FCellFormats[xf] : 0;
}

uint64_t TWorkbook::MemoryBytes() const {
  uint64_t n = FSST.TextBytes() + uint64_t{FSST.Count()} * sizeof(uint64_t);
  for (const auto& s : FSheets) n += s->Cells().MemoryBytes();
  return n;
}

}  // namespace qm
