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
  for (int i = 1; i < XcCellErrorCount; ++i)
    if (text == CellErrorTexts[i]) return static_cast<TXc12CellError>(i);
  return std::nullopt;
}

std::string ColumnLetters(int col) {
  std::string s;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

std::string CellAddressText(int col, int row) {
  return ColumnLetters(col) + IntToStr(int64_t{row} + 1);
}

// ---------------------------------------------------------------------------
// TStringArena

uint32_t TStringArena::Add(std::string_view text) {
  if (FEnds.size() >= UINT32_MAX) throw Exception("Too many strings in workbook");
  FData.append(text);
  FEnds.push_back(FData.size());
  return static_cast<uint32_t>(FEnds.size() - 1);
}

std::string_view TStringArena::Text(uint32_t i) const {
  uint64_t begin = i == 0 ? 0 : FEnds[i - 1];
  return std::string_view(FData).substr(begin, FEnds[i] - begin);
}

void TStringArena::Clear() {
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

TXLSCellMMU::TBlock::TBlock(uint64_t capacity)
    : FCells(static_cast<TPacked*>(AllocateLarge(capacity * sizeof(TPacked)))), FCapacity(capacity) {}

TXLSCellMMU::TBlock& TXLSCellMMU::TBlock::operator=(TBlock&& other) noexcept {
  if (this != &other) {
    FreeLarge(FCells, FCapacity * sizeof(TPacked));
    FCells = other.FCells;
    FCapacity = other.FCapacity;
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
  TBlock& b = FBlocks[FCount >> BlockBits];
  FNext = b.Cells() + (FCount & (BlockSize - 1));
  FEnd = b.Cells() + b.Capacity();
}

void TXLSCellMMU::Grow() {
  if (FCount + BlockSize > UINT32_MAX) throw Exception("Too many cells in one sheet");
  if (FBlocks.empty()) {
    FBlocks.emplace_back(FirstBlockSize);
  } else if (FBlocks.size() == 1 && FBlocks[0].Capacity() < BlockSize) {
    // The first block grows fourfold until it is a full block.
    TBlock bigger(std::min(FBlocks[0].Capacity() * 4, BlockSize));
    std::memcpy(bigger.Cells(), FBlocks[0].Cells(), FCount * sizeof(TPacked));
    FBlocks[0] = std::move(bigger);
  } else {
    FBlocks.emplace_back(BlockSize);
  }
  FCapacity = 0;
  for (const auto& b : FBlocks) FCapacity += b.Capacity();
  Reposition();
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
  if (!FSorted) {
    // Rare path (cells added out of order): sort a flat copy stably so that the
    // last cell added at an address comes last among its duplicates.
    std::vector<TPacked, TLargeAllocator<TPacked>> flat;
    flat.reserve(FCount);
    for (uint64_t i = 0; i < FCount; ++i) flat.push_back(At(i));
    std::stable_sort(flat.begin(), flat.end(),
                     [](const TPacked& a, const TPacked& b) { return a.Key() < b.Key(); });
    uint64_t n = 0;
    for (uint64_t i = 0; i < flat.size(); ++i) {
      if (i + 1 < flat.size() && flat[i + 1].Key() == flat[i].Key()) continue;  // a later one wins
      At(n++) = flat[i];
    }
    FCount = n;
    size_t needed = std::max<size_t>((FCount + BlockSize - 1) / BlockSize, 1);
    if (FBlocks.size() > needed)
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(needed), FBlocks.end());
    FCapacity = 0;
    for (const auto& b : FBlocks) FCapacity += b.Capacity();
    Reposition();
    FSorted = true;
    FLastKey = FCount ? At(FCount - 1).Key() : 0;
  }
  uint32_t rows = FCount ? At(FCount - 1).Row() + 1 : 0;
  FRowStart.clear();
  FSparseRows.clear();
  if (uint64_t{rows} <= 4 * FCount + 1024) {
    // One pass over the sorted cells: each row starts at its first cell (or,
    // without cells, where the next row's cells start).
    FRowStart.reserve(static_cast<size_t>(rows) + 1);
    uint32_t next = 0;  // the first row whose start is not known yet
    for (size_t b = 0; b < FBlocks.size(); ++b) {
      const TPacked* cells = FBlocks[b].Cells();
      const uint64_t base = uint64_t{b} * BlockSize;
      const uint64_t n = std::min<uint64_t>(FBlocks[b].Capacity(), FCount - std::min(FCount, base));
      for (uint64_t i = 0; i < n; ++i)
        for (const uint32_t row = cells[i].Row(); next <= row; ++next)
          FRowStart.push_back(static_cast<uint32_t>(base + i));
    }
    while (next <= rows) FRowStart.push_back(static_cast<uint32_t>(FCount)), ++next;
  } else {
    for (uint64_t i = 0; i < FCount; ++i)
      if (i == 0 || At(i).Row() != At(i - 1).Row())
        FSparseRows.emplace_back(At(i).Row(), static_cast<uint32_t>(i));
    FSparseRows.emplace_back(UINT32_MAX, static_cast<uint32_t>(FCount));
  }
  FCursor = 0;
  FFinished = true;
}

const TXLSCellMMU::TPacked* TXLSCellMMU::Find(int col, int row) const {
  Finish();
  if (row < 0 || col < 0 || col > XLSMaxColumn || row > XLSMaxRow || FCount == 0) return nullptr;
  const uint64_t key = (static_cast<uint64_t>(row) << 14) | static_cast<uint64_t>(col);
  // Reading row by row asks for the cells in order: first look where the last lookup ended.
  const uint64_t at = FCursor;
  if (at < FCount) {
    const uint64_t k = At(at).Key();
    if (k == key) {
      FCursor = at + 1;
      return &At(at);
    }
    if (k > key && (at == 0 || At(at - 1).Key() < key)) return nullptr;
  } else if (At(FCount - 1).Key() < key) {
    return nullptr;
  }
  uint64_t lo, hi;
  if (!FSparseRows.empty()) {
    auto it =
        std::lower_bound(FSparseRows.begin(), FSparseRows.end(), std::make_pair(uint32_t(row), uint32_t{0}));
    if (it == FSparseRows.end() || it->first != static_cast<uint32_t>(row)) return nullptr;
    lo = it->second;
    hi = (it + 1)->second;
  } else {
    if (static_cast<size_t>(row) + 1 >= FRowStart.size()) return nullptr;
    lo = FRowStart[row];
    hi = FRowStart[row + 1];
  }
  if (lo == hi) return nullptr;
  // Dense rows: the cell of column c is usually at offset c from the row start.
  uint64_t guess = lo + static_cast<uint64_t>(col);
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
  Finish();
  uint32_t r0 = UINT32_MAX, r1 = 0, c0 = UINT32_MAX, c1 = 0;
  for (size_t b = 0; b < FBlocks.size(); ++b) {
    const TPacked* cells = FBlocks[b].Cells();
    const uint64_t n = std::min<uint64_t>(FBlocks[b].Capacity(), FCount - uint64_t{b} * BlockSize);
    for (uint64_t i = 0; i < n; ++i) {
      const TPacked& c = cells[i];
      if (c.Kind() == TXLSCellType::xctBlank) continue;
      // Cells are in row order: the first one seen has the first row, the last one the last.
      if (r0 == UINT32_MAX) r0 = c.Row();
      r1 = c.Row();
      c0 = std::min(c0, c.Col());
      c1 = std::max(c1, c.Col());
    }
  }
  if (r0 == UINT32_MAX) return false;
  firstRow = static_cast<int>(r0), lastRow = static_cast<int>(r1);
  firstCol = static_cast<int>(c0), lastCol = static_cast<int>(c1);
  return true;
}

uint64_t TXLSCellMMU::MemoryBytes() const {
  return FCapacity * sizeof(TPacked) + FRowStart.capacity() * sizeof(uint32_t) +
         FSparseRows.capacity() * sizeof(FSparseRows[0]) + FTexts.TextBytes() +
         uint64_t{FTexts.Count()} * sizeof(uint64_t);
}

void TXLSCellMMU::Clear() {
  FBlocks.clear();
  FCount = 0;
  FCursor = 0;
  FAddedFirstRow = UINT32_MAX, FAddedLastRow = 0, FAddedFirstCol = UINT32_MAX, FAddedLastCol = 0;
  FAddedInOrder = true;
  FCapacity = 0;
  FNext = FEnd = nullptr;
  FLastKey = 0;
  FSorted = true;
  FFinished = true;
  decltype(FRowStart)().swap(FRowStart);
  FSparseRows.clear();
  FSparseRows.shrink_to_fit();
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

TWorkbook::~TWorkbook() = default;

void TWorkbook::FillBuiltinFormats() {
  FNumberFormats.clear();
  for (uint32_t id = 0; id < 50; ++id)
    if (const char* f = BuiltinNumberFormat(id)) FNumberFormats.emplace(id, f);
}

void TWorkbook::Clear() {
  FSheets.clear();
  FSST.Clear();
  FCellFormats.clear();
  FDate1904 = false;
  FillBuiltinFormats();
  FFormatter->Clear();
}

void TWorkbook::Finish() {
  for (auto& s : FSheets) {
    s->Cells().Finish();
    s->ComputeExtent();
  }
}

TXLSWorksheet& TWorkbook::AddSheet(std::string name, TXLSSheetKind kind, TXLSSheetState state) {
  FSheets.push_back(std::make_unique<TXLSWorksheet>(this, std::move(name), kind, state));
  return *FSheets.back();
}

void TWorkbook::SetNumberFormat(uint32_t id, std::string text) {
  FNumberFormats[id] = std::move(text);
  FFormatter->Clear();
}

const std::string* TWorkbook::NumberFormat(uint32_t id) const {
  auto it = FNumberFormats.find(id);
  return it == FNumberFormats.end() ? nullptr : &it->second;
}

uint32_t TWorkbook::AddCellFormat(uint32_t numFmtId) {
  FCellFormats.push_back(numFmtId);
  return static_cast<uint32_t>(FCellFormats.size() - 1);
}

uint32_t TWorkbook::NumFmtIdOfXF(uint32_t xf) const {
  return xf < FCellFormats.size() ? FCellFormats[xf] : 0;
}

uint64_t TWorkbook::MemoryBytes() const {
  uint64_t n = FSST.TextBytes() + uint64_t{FSST.Count()} * sizeof(uint64_t);
  for (const auto& s : FSheets) n += s->Cells().MemoryBytes();
  return n;
}

}  // namespace qm
