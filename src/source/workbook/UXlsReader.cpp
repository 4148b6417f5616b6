#include "source/workbook/UXlsReader.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UBiffConstants.h"
#include "source/workbook/UBiffCrypto.h"
#include "source/workbook/UBiffRecordStream.h"
#include "source/workbook/UCompoundFile.h"
#include "source/workbook/UFileBytes.h"
#include "source/workbook/UWorkbook.h"

namespace qm {

namespace {

[[noreturn]] void NotAWorkbook() {
  throw Exception("The file is not an Excel workbook");
}

std::string Hex(uint64_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(digits, '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[i] = kDigits[v & 0xF];
  return s;
}

uint16_t U16At(std::string_view b, size_t o) {
  if (b.size() < o + 2) throw Exception("The record ends before its fields");
  return uint16_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8);
}

uint32_t U32At(std::string_view b, size_t o) {
  if (b.size() < o + 4) throw Exception("The record ends before its fields");
  return uint32_t(U16At(b, o)) | uint32_t(U16At(b, o + 2)) << 16;
}

uint8_t U8At(std::string_view b, size_t o) {
  if (b.size() < o + 1) throw Exception("The record ends before its fields");
  return uint8_t(b[o]);
}

double F64At(std::string_view b, size_t o) {
  if (b.size() < o + 8) throw Exception("The record ends before its fields");
  double v;
  std::memcpy(&v, b.data() + o, sizeof v);
  return v;
}

bool IsBofId(uint16_t id) {
  return id == biff::rtBof || id == biff::rtBof2 || id == biff::rtBof3 || id == biff::rtBof4;
}

// --- byte strings of BIFF5 and older ---------------------------------------------

// Decodes the byte strings of BIFF5 and older with the workbook's CODEPAGE (Windows-1252
// when the workbook names none), so that a file reads the same on every machine.
class TCodePageDecoder {
 public:
  ~TCodePageDecoder() { Close(); }
  void SetCodePage(uint16_t cp) {
    Close();
    FCodePage = cp;
  }
  void Append(std::string_view bytes, std::string& out) {
    bool ascii = true;
    for (unsigned char c : bytes)
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    if (ascii) {
      out.append(bytes);
      return;
    }
    const uint16_t cp = FCodePage;
    if (cp == biff::kCodePageDefault || cp == biff::kCodePageWindows1252Biff || cp == biff::kCodePageAscii ||
        cp == biff::kCodePageUtf16) {
      out += Cp1252ToUtf8(bytes);
      return;
    }
    if (!Open()) {
      out += Cp1252ToUtf8(bytes);
      return;
    }
    iconv(FIconv, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buf[1024];
    while (inLeft > 0) {
      char* o = buf;
      size_t oLeft = sizeof buf;
      const size_t r = iconv(FIconv, &in, &inLeft, &o, &oLeft);
      out.append(buf, size_t(o - buf));
      if (r == size_t(-1) && errno != E2BIG) {
        // A byte the code page does not map: U+FFFD, then go on after it.
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
        iconv(FIconv, nullptr, nullptr, nullptr, nullptr);
      }
    }
  }

 private:
  bool Open() {
    if (FIconv != iconv_t(-1)) return true;
    if (FFailed) return false;
    std::string name;
    if (FCodePage == biff::kCodePageMacRoman || FCodePage == biff::kCodePageMacRomanBiff)
      name = "MACINTOSH";
    else
      name = "CP" + IntToStr(FCodePage);
    FIconv = iconv_open("UTF-8", name.c_str());
    FFailed = FIconv == iconv_t(-1);
    return !FFailed;
  }
  void Close() {
    if (FIconv != iconv_t(-1)) iconv_close(FIconv);
    FIconv = iconv_t(-1);
    FFailed = false;
  }
  uint16_t FCodePage = biff::kCodePageDefault;
  iconv_t FIconv = iconv_t(-1);
  bool FFailed = false;
};

// --- the record walk ------------------------------------------------------------------

class TBiffLoader {
 public:
  // versionHint: 8 for a "Workbook" stream, 5 for a "Book" stream, 0 for a raw file.
  TBiffLoader(TWorkbook& wb, std::string& stream, int versionHint, const TXlsReader::TProgressEvent& progress)
      : FWb(wb), FData(stream), FStream(stream), FVersionHint(versionHint), FProgress(progress) {}

  void Run();

 private:
  struct TBoundSheet {
    uint32_t Position;
    TXLSWorksheet* Sheet;
    bool Used;
  };
  struct TPendingString {
    bool Active = false;
    int Col = 0, Row = 0;
    uint32_t XF = 0;
  };

  void Handle(const TBiffRecord& rec);
  void HandleBof(const TBiffRecord& rec);
  void HandleFilePass(const TBiffRecord& rec);
  void HandleBoundSheet(const TBiffRecord& rec);
  void HandleSst(const TBiffRecord& rec);
  void HandleFormat(const TBiffRecord& rec);
  void HandleFormula(const TBiffRecord& rec, size_t valueOffset);
  void HandleString(const TBiffRecord& rec);
  // Text of LABEL/RSTRING (BIFF3 and later) starting at offset 6 of the body.
  std::string& LabelText(const TBiffRecord& rec);
  TXLSWorksheet* NextWorksheet(uint64_t bofOffset);
  // "sheet \"Data\": " while a worksheet's records are read, so that errors say where.
  std::string SheetPrefix() const {
    return FSheet && FDepth > 0 ? "sheet \"" + FSheet->Name() + "\": " : std::string();
  }
  void FlushPending();

  // Target store of a record of `count` cells up to column lastCol, or nothing outside a
  // worksheet substream.
  TXLSCellMMU* Cells(uint32_t lastCol, uint64_t count = 1) {
    if (!FSheet) return nullptr;
    if (lastCol > uint32_t(XLSMaxColumn))
      throw Exception("The cell column " + IntToStr(lastCol) +
                      " is out of range (XLSMaxColumn = " + IntToStr(XLSMaxColumn) + ")");
    FSheetCells += count;
    FWorkbookCells += count;
    if (FSheetCells > biff::kMaxCellsPerSheet)
      throw Exception("The sheet \"" + FSheet->Name() +
                      "\" stores more cells than a worksheet can hold (kMaxCellsPerSheet = " +
                      IntToStr(int64_t(biff::kMaxCellsPerSheet)) + ")");
    if (FWorkbookCells > biff::kMaxWorkbookCells)
      throw Exception("The workbook stores more cells than the limit (kMaxWorkbookCells = " +
                      IntToStr(int64_t(biff::kMaxWorkbookCells)) + ")");
    return &FSheet->Cells();
  }
  // Cell format of a BIFF2 cell from its attribute bytes: the number format index sits in the
  // second byte; each index gets one cell format of the model.
  uint32_t Biff2XF(std::string_view body, size_t attrOffset);
  // Model id of the n-th FORMAT record of BIFF2-4 (they carry no id of their own).
  uint32_t SequentialFormatId(uint32_t n) const { return n < FSeqFormatIds.size() ? FSeqFormatIds[n] : 0; }
  void ReadByteString(TBiffCursor& c, uint32_t cch, std::string& out);
  void ReadUnicodeString16(TBiffCursor& c, std::string& out);

  TWorkbook& FWb;
  std::string& FData;
  TBiffRecordStream FStream;
  int FVersionHint;
  const TXlsReader::TProgressEvent& FProgress;
  int FPercent = -1;
  int FVersion = 0;  // 2, 3, 4, 5 or 8 once the first BOF is read
  bool FSeenBof = false;
  int FDepth = 0;      // 1 inside a substream
  int FSkipDepth = 0;  // >0 while reading past a chart or other substream
  TXLSWorksheet* FSheet = nullptr;
  uint64_t FSheetCells = 0;     // cells stored for the current sheet
  uint64_t FWorkbookCells = 0;  // cells stored for all sheets
  std::vector<TBoundSheet> FBoundSheets;
  std::unordered_map<uint32_t, size_t> FBoundSheetAt;  // substream offset -> first BOUNDSHEET naming it
  std::unordered_set<uint32_t> FSkipSubstreamAt;       // substream offsets of macro sheets
  size_t FNextBoundSheet = 0;                          // no BOUNDSHEET before this one is still unread
  TPendingString FPending;
  TCodePageDecoder FDecoder;
  std::vector<uint32_t> FSeqFormatIds;
  std::map<uint32_t, uint32_t> FBiff2XFs;
  uint32_t FCustomFormats = 0;
  TBiffCursor FCursor;
  std::string FText;
  std::string FRaw;
};

void TBiffLoader::Run() {
  TBiffRecord rec;
  for (;;) {
    try {
      if (!FStream.Next(rec)) break;
    } catch (const Exception& e) {
      // Writers leave padding or junk behind the last substream; between substreams a
      // damaged header ends the workbook.
      if (FSeenBof && FDepth == 0) break;
      if (!FSeenBof) NotAWorkbook();
      const uint64_t pos = FStream.Position();
      const uint16_t id = uint16_t(uint8_t(FData[pos]) | uint8_t(FData[pos + 1]) << 8);
      throw Exception("Error on reading record # " + IntToStr(int64_t(FStream.Ordinal() + 1)) + ", " +
                      Hex(id, 4) + " Offs: " + Hex(pos, 8) + "\r" + SheetPrefix() + e.Message());
    }
    if (!FSeenBof && !IsBofId(rec.Id)) NotAWorkbook();
    try {
      Handle(rec);
    } catch (const Exception& e) {
      throw Exception("Error on reading record # " + IntToStr(int64_t(FStream.Ordinal())) + ", " +
                      Hex(rec.Id, 4) + " Offs: " + Hex(rec.Offset, 8) + "\r" + SheetPrefix() + e.Message());
    }
    if (FProgress) {
      const int percent = int(FStream.Position() * 100 / FStream.Size());
      if (percent != FPercent) FProgress(FPercent = percent);
    }
  }
  FlushPending();
  if (!FSeenBof) NotAWorkbook();
}

// The one dispatch over record identifiers.
void TBiffLoader::Handle(const TBiffRecord& rec) {
  if (FSkipDepth > 0) {
    // Inside a chart or another substream that holds no cells: only BOF/EOF nesting matters.
    if (IsBofId(rec.Id))
      ++FSkipDepth;
    else if (rec.Id == biff::rtEof)
      --FSkipDepth;
    return;
  }
  // A STRING record carries the text of the FORMULA before it; only ARRAY, SHRFMLA and TABLE
  // may come between. Anything else means no text follows.
  if (FPending.Active && rec.Id != biff::rtString && rec.Id != biff::rtString2 && rec.Id != biff::rtArray &&
      rec.Id != biff::rtShrFmla && rec.Id != biff::rtTable && rec.Id != biff::rtContinue)
    FlushPending();

  const std::string_view b = rec.Body;
  switch (rec.Id) {
    case biff::rtBof:   // BOF (BIFF5, BIFF8)
    case biff::rtBof2:  // BOF (BIFF2)
    case biff::rtBof3:  // BOF (BIFF3)
    case biff::rtBof4:  // BOF (BIFF4)
      HandleBof(rec);
      break;

    case biff::rtEof:  // EOF: end of the substream
      FlushPending();
      FSheet = nullptr;
      FDepth = 0;
      break;

    case biff::rtFilePass:  // FILEPASS: the rest of the stream is encrypted
      HandleFilePass(rec);
      break;

    case biff::rtCodePage:  // CODEPAGE: code page of the byte strings of BIFF5 and older
      FDecoder.SetCodePage(U16At(b, 0));
      break;

    case biff::rtDate1904:  // DATE1904: 1 selects the 1904 date system
      FWb.SetDate1904(U16At(b, 0) == 1);
      break;

    case biff::rtBoundSheet:  // BOUNDSHEET: one sheet of the workbook, in order
      HandleBoundSheet(rec);
      break;

    case biff::rtSST:  // SST: the shared string table, continued in CONTINUE records
      HandleSst(rec);
      break;

    case biff::rtFormat:   // FORMAT (BIFF4, BIFF5, BIFF8)
    case biff::rtFormat2:  // FORMAT (BIFF2, BIFF3)
      HandleFormat(rec);
      break;

    case biff::rtXF:  // XF (BIFF5, BIFF8): font, then number format id
      if (FVersion >= 5) FWb.AddCellFormat(U16At(b, 2));
      break;

    case biff::rtXF3:  // XF (BIFF3)
    case biff::rtXF4:  // XF (BIFF4): font byte, then number format index
      FWb.AddCellFormat(SequentialFormatId(U8At(b, 1)));
      break;

    case biff::rtXF2:  // XF (BIFF2): cells name their number format themselves
      break;

    case biff::rtNumber:  // NUMBER
      if (auto* c = Cells(U16At(b, 2))) c->AddFloat(U16At(b, 2), U16At(b, 0), U16At(b, 4), F64At(b, 6));
      break;

    case biff::rtRk:  // RK: number in RK form
      if (auto* c = Cells(U16At(b, 2)))
        c->AddFloat(U16At(b, 2), U16At(b, 0), U16At(b, 4), RkValue(U32At(b, 6)));
      break;

    case biff::rtMulRk: {  // MULRK: RK numbers of adjacent columns, each with its cell format
      const uint16_t row = U16At(b, 0);
      const uint32_t first = U16At(b, 2);
      const size_t count = b.size() >= 6 ? (b.size() - 6) / 6 : 0;
      if (count == 0) break;
      if (auto* c = Cells(first + uint32_t(count) - 1, count))
        for (size_t i = 0; i < count; ++i)
          c->AddFloat(int(first + i), row, U16At(b, 4 + 6 * i), RkValue(U32At(b, 6 + 6 * i)));
      break;
    }

    case biff::rtLabelSst: {  // LABELSST: index into the shared string table
      const uint32_t index = U32At(b, 6);
      if (index >= FWb.SST().Count())
        throw Exception("The cell refers to shared string " + IntToStr(index) + " but the table holds " +
                        IntToStr(FWb.SST().Count()));
      if (auto* c = Cells(U16At(b, 2))) c->AddSharedString(U16At(b, 2), U16At(b, 0), U16At(b, 4), index);
      break;
    }

    case biff::rtLabel:    // LABEL (BIFF3 and later)
    case biff::rtRString:  // RSTRING: a label with formatting runs, which are left out
      if (auto* c = Cells(U16At(b, 2))) {
        const int col = U16At(b, 2), row = U16At(b, 0);
        const uint32_t xf = U16At(b, 4);
        c->AddText(col, row, xf, LabelText(rec));
      }
      break;

    case biff::rtBlank:  // BLANK: a formatted empty cell
      if (auto* c = Cells(U16At(b, 2))) c->AddBlank(U16At(b, 2), U16At(b, 0), U16At(b, 4));
      break;

    case biff::rtMulBlank: {  // MULBLANK: formatted empty cells of adjacent columns
      const uint16_t row = U16At(b, 0);
      const uint32_t first = U16At(b, 2);
      const size_t count = b.size() >= 6 ? (b.size() - 6) / 2 : 0;
      if (count == 0) break;
      if (auto* c = Cells(first + uint32_t(count) - 1, count))
        for (size_t i = 0; i < count; ++i) c->AddBlank(int(first + i), row, U16At(b, 4 + 2 * i));
      break;
    }

    case biff::rtBoolErr:  // BOOLERR: boolean, or error when the flag byte is set
      if (auto* c = Cells(U16At(b, 2))) {
        const int col = U16At(b, 2), row = U16At(b, 0);
        const uint32_t xf = U16At(b, 4);
        if (U8At(b, 7) == 0)
          c->AddBoolean(col, row, xf, U8At(b, 6) != 0);
        else
          c->AddError(col, row, xf, ErrorCode(U8At(b, 6)));
      }
      break;

    case biff::rtFormula:  // FORMULA (BIFF2: 3 attribute bytes; BIFF5/8: cell format index)
      HandleFormula(rec, FVersion == 2 ? 7 : 6);
      break;

    case biff::rtFormula3:  // FORMULA (BIFF3)
    case biff::rtFormula4:  // FORMULA (BIFF4)
      HandleFormula(rec, 6);
      break;

    case biff::rtString:   // STRING: cached text of the formula before it
    case biff::rtString2:  // STRING (BIFF2)
      HandleString(rec);
      break;

    case biff::rtBlank2:  // BLANK (BIFF2)
      if (FVersion == 2)
        if (auto* c = Cells(U16At(b, 2))) c->AddBlank(U16At(b, 2), U16At(b, 0), Biff2XF(b, 4));
      break;

    case biff::rtInteger2:  // INTEGER (BIFF2): unsigned 16-bit number
      if (FVersion == 2)
        if (auto* c = Cells(U16At(b, 2))) c->AddFloat(U16At(b, 2), U16At(b, 0), Biff2XF(b, 4), U16At(b, 7));
      break;

    case biff::rtNumber2:  // NUMBER (BIFF2)
      if (FVersion == 2)
        if (auto* c = Cells(U16At(b, 2))) c->AddFloat(U16At(b, 2), U16At(b, 0), Biff2XF(b, 4), F64At(b, 7));
      break;

    case biff::rtLabel2:  // LABEL (BIFF2): 8-bit length, bytes
      if (FVersion == 2)
        if (auto* c = Cells(U16At(b, 2))) {
          const int col = U16At(b, 2), row = U16At(b, 0);
          const uint32_t xf = Biff2XF(b, 4);
          FCursor.Reset(b);
          FCursor.Skip(7);
          FText.clear();
          ReadByteString(FCursor, FCursor.U8(), FText);
          c->AddText(col, row, xf, FText);
        }
      break;

    case biff::rtBoolErr2:  // BOOLERR (BIFF2)
      if (FVersion == 2)
        if (auto* c = Cells(U16At(b, 2))) {
          const int col = U16At(b, 2), row = U16At(b, 0);
          const uint32_t xf = Biff2XF(b, 4);
          if (U8At(b, 8) == 0)
            c->AddBoolean(col, row, xf, U8At(b, 7) != 0);
          else
            c->AddError(col, row, xf, ErrorCode(U8At(b, 7)));
        }
      break;

    case biff::rtIxfe2:            // IXFE (BIFF2): cell format index; the cell's own format byte is used
    case biff::rtArray:            // ARRAY: formula of a cell range; values come from the cells
    case biff::rtShrFmla:          // SHRFMLA: shared formula; values come from the cells
    case biff::rtTable:            // TABLE: data table; values come from the cells
    case biff::rtContinue:         // CONTINUE of a record that was read past
    case biff::rtMsoDrawingGroup:  // MSODRAWINGGROUP: drawings, no values
    case biff::rtMsoDrawing:       // MSODRAWING: drawings, no values
      break;

    default:  // every other record holds nothing the model keeps: skipped by its size
      break;
  }
}

// --- substreams ------------------------------------------------------------------------

void TBiffLoader::HandleBof(const TBiffRecord& rec) {
  const uint16_t type = U16At(rec.Body, 2);
  if (!FSeenBof) {
    FSeenBof = true;
    switch (rec.Id) {
      case biff::rtBof2:
        FVersion = 2;
        break;
      case biff::rtBof3:
        FVersion = 3;
        break;
      case biff::rtBof4:
        FVersion = 4;
        break;
      default: {
        const uint16_t vers = U16At(rec.Body, 0);
        if (vers == biff::kBofVersion8)
          FVersion = 8;
        else if (vers == biff::kBofVersion5)
          FVersion = 5;
        else
          FVersion = FVersionHint == 5 ? 5 : 8;
      }
    }
  }
  if (FDepth > 0) {
    // A substream inside a sheet (an embedded chart): read past it to its own EOF.
    FSkipDepth = 1;
    return;
  }
  FDepth = 1;
  switch (type) {
    case biff::dtGlobals:
      if (rec.Body.size() > biff::kMaxBofSize)
        throw Exception("Invalid BOF size: " + IntToStr(int64_t(rec.Body.size())) +
                        " bytes, above the limit (kMaxBofSize = " + IntToStr(int64_t(biff::kMaxBofSize)) +
                        " bytes)");
      break;
    case biff::dtWorksheet:
      if (rec.Offset <= UINT32_MAX && FSkipSubstreamAt.count(uint32_t(rec.Offset))) {
        FDepth = 0;  // a macro sheet written with a worksheet's BOF
        FSkipDepth = 1;
        break;
      }
      FSheet = NextWorksheet(rec.Offset);
      FSheetCells = 0;
      break;
    case biff::dtModule:
    case biff::dtMacroSheet:
      // Excel 4 macro sheets and module sheets hold no data to load: read past
      // them (the sheet list does not name them either).
      FDepth = 0;
      FSkipDepth = 1;
      break;
    case biff::dtWorkspace:
      throw Exception("BIFF4 Workbook unhandled");
    default:  // charts and anything unknown hold no cells
      FDepth = 0;
      FSkipDepth = 1;
      break;
  }
}

TXLSWorksheet* TBiffLoader::NextWorksheet(uint64_t bofOffset) {
  if (FVersion <= 4) {
    // BIFF2-4 worksheet files hold one sheet and no sheet names.
    if (FWb.SheetCount() == 0) return &FWb.AddSheet("Sheet1");
    return &FWb.Sheet(FWb.SheetCount() - 1);
  }
  // The BOUNDSHEET whose offset points at this BOF; otherwise the next one not yet read.
  if (bofOffset <= UINT32_MAX) {
    auto it = FBoundSheetAt.find(uint32_t(bofOffset));
    if (it != FBoundSheetAt.end() && !FBoundSheets[it->second].Used) {
      FBoundSheets[it->second].Used = true;
      return FBoundSheets[it->second].Sheet;
    }
  }
  while (FNextBoundSheet < FBoundSheets.size() && FBoundSheets[FNextBoundSheet].Used) ++FNextBoundSheet;
  if (FNextBoundSheet < FBoundSheets.size()) {
    FBoundSheets[FNextBoundSheet].Used = true;
    return FBoundSheets[FNextBoundSheet].Sheet;
  }
  // A worksheet substream without a BOUNDSHEET: keep its cells under a made-up name.
  if (size_t(FWb.SheetCount()) >= biff::kMaxSheets)
    throw Exception("The workbook holds more sheets than the limit (kMaxSheets = " +
                    IntToStr(int64_t(biff::kMaxSheets)) + ")");
  TXLSWorksheet& ws = FWb.AddSheet("Sheet" + IntToStr(FWb.SheetCount() + 1));
  FBoundSheets.push_back({uint32_t(bofOffset), &ws, true});
  return &ws;
}

void TBiffLoader::HandleBoundSheet(const TBiffRecord& rec) {
  if (FVersion < 5) return;
  FCursor.Reset(rec.Body);
  const uint32_t position = FCursor.U32();
  const uint8_t state = FCursor.U8();
  const uint8_t type = FCursor.U8();
  const uint8_t cch = FCursor.U8();
  FText.clear();
  if (FVersion >= 8) {
    const uint8_t flags = FCursor.U8();
    FCursor.ReadChars8(cch, (flags & biff::kStrHighByte) != 0, FText);
  } else {
    ReadByteString(FCursor, cch, FText);
  }
  // Worksheets (and dialog sheets, which are worksheets without cells) are
  // listed; charts, Excel 4 macro sheets and VB modules are not.
  if (type != biff::kSheetWorksheet) {
    if (type == biff::kSheetMacro) FSkipSubstreamAt.insert(position);
    return;
  }
  if (size_t(FWb.SheetCount()) >= biff::kMaxSheets)
    throw Exception("The workbook lists more sheets than the limit (kMaxSheets = " +
                    IntToStr(int64_t(biff::kMaxSheets)) + ")");
  TXLSSheetState st = TXLSSheetState::Visible;
  if ((state & biff::kSheetStateMask) == biff::kSheetHidden)
    st = TXLSSheetState::Hidden;
  else if ((state & biff::kSheetStateMask) == biff::kSheetVeryHidden)
    st = TXLSSheetState::VeryHidden;
  TXLSWorksheet& ws = FWb.AddSheet(FText, TXLSSheetKind::Worksheet, st);
  FBoundSheetAt.emplace(position, FBoundSheets.size());
  FBoundSheets.push_back({position, &ws, false});
}

// --- encryption -------------------------------------------------------------------------

void TBiffLoader::HandleFilePass(const TBiffRecord& rec) {
  // BIFF5 and older know only XOR obfuscation; BIFF8 names its scheme in the first word.
  if (FVersion < 8 || U16At(rec.Body, 0) != biff::kEncryptionRc4)
    throw Exception("E1002: Unknown type of encryption");
  auto decryptor = TBiffRc4Decryptor::Create(rec.Body.substr(2), biff::kDefaultPassword);
  if (!decryptor)
    throw Exception(std::string("E1003: File is encrypted, password missing. If you think the file is "
                                "unencrypted, try \"") +
                    biff::kDefaultPassword + "\"");
  decryptor->DecryptRecords(FData, FStream.Position());
}

// --- strings ----------------------------------------------------------------------------

void TBiffLoader::ReadByteString(TBiffCursor& c, uint32_t cch, std::string& out) {
  FRaw.clear();
  c.ReadBytes(cch, FRaw);
  FDecoder.Append(FRaw, out);
}

// A BIFF8 string with a 16-bit length and a flag byte (rich and phonetic parts skipped).
void TBiffLoader::ReadUnicodeString16(TBiffCursor& c, std::string& out) {
  const uint16_t cch = c.U16();
  const uint8_t flags = c.U8();
  uint16_t runs = 0;
  uint32_t ext = 0;
  if (flags & biff::kStrRichSt) runs = c.U16();
  if (flags & biff::kStrExtSt) ext = c.U32();
  c.ReadChars8(cch, (flags & biff::kStrHighByte) != 0, out);
  c.Skip(uint64_t(biff::kRichRunSize) * runs + ext);
}

std::string& TBiffLoader::LabelText(const TBiffRecord& rec) {
  FCursor.Reset(rec.Body);
  if (FVersion >= 8) FStream.TakeContinues(FCursor.Segments());
  FCursor.Skip(6);
  FText.clear();
  if (FVersion >= 8)
    ReadUnicodeString16(FCursor, FText);
  else
    ReadByteString(FCursor, FCursor.U16(), FText);
  return FText;
}

void TBiffLoader::HandleSst(const TBiffRecord& rec) {
  if (FVersion < 8) return;
  FCursor.Reset(rec.Body);
  FStream.TakeContinues(FCursor.Segments());
  FCursor.U32();  // total count of string cells
  const uint32_t unique = FCursor.U32();
  TXc12DataSST& sst = FWb.SST();
  // Every string takes at least three bytes: never reserve more than the data can hold.
  sst.Reserve(uint32_t(std::min<uint64_t>(unique, FCursor.Remaining() / 3 + 1)));
  for (uint32_t i = 0; i < unique && !FCursor.AtEnd(); ++i) {
    FText.clear();
    ReadUnicodeString16(FCursor, FText);
    sst.Add(FText);
  }
}

void TBiffLoader::HandleFormat(const TBiffRecord& rec) {
  FCursor.Reset(rec.Body);
  FText.clear();
  if (FVersion >= 8) {
    FStream.TakeContinues(FCursor.Segments());
    const uint16_t id = FCursor.U16();
    // Some writers count one character more than the record holds: the text ends
    // with the record.
    const uint16_t cch = FCursor.U16();
    const uint8_t flags = FCursor.U8();
    if (flags & biff::kStrRichSt) FCursor.U16();
    if (flags & biff::kStrExtSt) FCursor.U32();
    const bool highByte = (flags & biff::kStrHighByte) != 0;
    const uint64_t fits = FCursor.Remaining() / (highByte ? 2 : 1);
    FCursor.ReadChars8(uint32_t(std::min<uint64_t>(cch, fits)), highByte, FText);
    FWb.SetNumberFormat(id, FText);
    return;
  }
  if (FVersion == 5) {
    const uint16_t id = FCursor.U16();
    ReadByteString(FCursor, FCursor.U8(), FText);
    FWb.SetNumberFormat(id, FText);
    return;
  }
  // BIFF2-4 number formats are numbered by their order. A text of the built-in table keeps
  // its built-in id (so dates and times render through the locale like in later versions);
  // any other gets an id of its own.
  if (FVersion == 4) FCursor.Skip(2);
  ReadByteString(FCursor, FCursor.U8(), FText);
  uint32_t id = 0;
  bool builtin = SameText(FText, "General");
  for (uint32_t i = 1; i < biff::kBuiltinFormatCount && !builtin; ++i) {
    const char* t = BuiltinNumberFormat(i);
    if (t && FText == t) {
      id = i;
      builtin = true;
    }
  }
  if (!builtin) {
    id = biff::kFirstCustomFormatId + FCustomFormats++;
    FWb.SetNumberFormat(id, FText);
  }
  FSeqFormatIds.push_back(id);
}

uint32_t TBiffLoader::Biff2XF(std::string_view body, size_t attrOffset) {
  const uint32_t format = U8At(body, attrOffset + 1) & biff::kBiff2FormatMask;
  auto it = FBiff2XFs.find(format);
  if (it != FBiff2XFs.end()) return it->second;
  const uint32_t xf = FWb.AddCellFormat(SequentialFormatId(format));
  FBiff2XFs.emplace(format, xf);
  return xf;
}

// --- formulas ---------------------------------------------------------------------------

void TBiffLoader::HandleFormula(const TBiffRecord& rec, size_t valueOffset) {
  const std::string_view b = rec.Body;
  TXLSCellMMU* c = Cells(U16At(b, 2));
  if (!c) return;
  const int col = U16At(b, 2), row = U16At(b, 0);
  const uint32_t xf = FVersion == 2 ? Biff2XF(b, 4) : U16At(b, 4);
  if (b.size() < valueOffset + 8) throw Exception("The record ends before its fields");
  const auto* v = reinterpret_cast<const unsigned char*>(b.data()) + valueOffset;
  if (v[6] != biff::kFormulaSpecial || v[7] != biff::kFormulaSpecial) {
    c->AddFloatFormula(col, row, xf, F64At(b, valueOffset));
    return;
  }
  switch (v[0]) {
    case biff::kFormulaText:  // text, in the STRING record that follows
      FPending = {true, col, row, xf};
      break;
    case biff::kFormulaBoolean:
      c->AddBooleanFormula(col, row, xf, v[2] != 0);
      break;
    case biff::kFormulaError:
      c->AddErrorFormula(col, row, xf, ErrorCode(v[2]));
      break;
    default:  // empty text (3), or a type this reader does not know
      c->AddStringFormula(col, row, xf, "");
      break;
  }
}

void TBiffLoader::HandleString(const TBiffRecord& rec) {
  if (!FPending.Active) return;
  FCursor.Reset(rec.Body);
  FText.clear();
  if (FVersion >= 8) {
    FStream.TakeContinues(FCursor.Segments());
    ReadUnicodeString16(FCursor, FText);
  } else if (rec.Id == biff::rtString2) {
    ReadByteString(FCursor, FCursor.U8(), FText);
  } else {
    ReadByteString(FCursor, FCursor.U16(), FText);
  }
  FPending.Active = false;
  if (FSheet) FSheet->Cells().AddStringFormula(FPending.Col, FPending.Row, FPending.XF, FText);
}

void TBiffLoader::FlushPending() {
  if (!FPending.Active) return;
  FPending.Active = false;
  if (FSheet) FSheet->Cells().AddStringFormula(FPending.Col, FPending.Row, FPending.XF, "");
}

}  // namespace

// RK numbers: bit 1 set, a signed 30-bit integer in the upper bits; otherwise the upper 30
// bits of an IEEE double whose other bits are 0. Bit 0 set: the value is divided by 100.
double RkValue(uint32_t rk) {
  double v;
  if (rk & biff::kRkInteger) {
    v = double(int32_t(rk) >> 2);
  } else {
    const uint64_t bits = uint64_t(rk & biff::kRkValueMask) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & biff::kRkDiv100) ? v / 100 : v;
}

TXc12CellError ErrorCode(uint8_t v) {
  switch (v) {
    case biff::kErrNull:
      return TXc12CellError::errNull;
    case biff::kErrDiv0:
      return TXc12CellError::errDiv0;
    case biff::kErrValue:
      return TXc12CellError::errValue;
    case biff::kErrRef:
      return TXc12CellError::errRef;
    case biff::kErrName:
      return TXc12CellError::errName;
    case biff::kErrNum:
      return TXc12CellError::errNum;
    case biff::kErrNA:
      return TXc12CellError::errNA;
    case biff::kErrGettingData:
      return TXc12CellError::errGettingData;
    default:
      return TXc12CellError::errUnknown;
  }
}

// --- container ------------------------------------------------------------------------

namespace {

[[noreturn]] void FileTooLarge() {
  throw Exception("The file is too large for an Excel workbook (kMaxFileSize = " +
                  IntToStr(int64_t(cfb::kMaxFileSize)) + " bytes)");
}

void CheckStreamSize(uint64_t size) {
  if (size > biff::kMaxStreamSize)
    throw Exception("The workbook stream is larger than the limit (kMaxStreamSize = " +
                    IntToStr(int64_t(biff::kMaxStreamSize)) + " bytes)");
}

// The workbook stream of a compound file ("Workbook" for BIFF8, "Book" for BIFF5/7),
// with the version it implies in hint.
std::string WorkbookStream(const TCompoundFile& file, int& hint) {
  std::optional<uint32_t> entry = file.FindRootStream("Workbook");
  hint = 8;
  if (!entry) {
    entry = file.FindRootStream("Book");
    hint = 5;
  }
  if (!entry) {
    // An OOXML package encrypted with a password is a compound file holding
    // the encrypted package and its encryption header, not a BIFF stream.
    if (file.FindRootStream("EncryptedPackage") && file.FindRootStream("EncryptionInfo"))
      throw Exception(
          "The workbook is password-protected (an encrypted package): save it without a password "
          "and load it again");
    NotAWorkbook();
  }
  CheckStreamSize(file.Entries()[*entry].Size);
  return file.ReadStream(*entry);
}

}  // namespace

void TXlsReader::ReadFile(const std::string& path) {
  ReadSource(TFileBytes(path));
}

void TXlsReader::ReadSource(const TRandomBytes& source) {
  if (source.Size() > cfb::kMaxFileSize) FileTooLarge();
  char signature[sizeof cfb::kSignature];
  const size_t got = source.ReadAt(0, signature, sizeof signature);
  std::string stream;
  int hint = 0;
  if (TCompoundFile::IsCompoundFile(std::string_view(signature, got))) {
    // Only the workbook stream is read from the file (and the tables that find it).
    stream = WorkbookStream(TCompoundFile(source), hint);
  } else {
    // A raw BIFF2-4 stream: the file is the stream.
    CheckStreamSize(source.Size());
    stream.resize(size_t(source.Size()));
    stream.resize(source.ReadAt(0, stream.data(), stream.size()));
  }
  Load(std::move(stream), hint);
}

void TXlsReader::ReadStream(std::istream& stream) {
  std::string data;
  char buf[65536];
  while (stream.read(buf, sizeof buf) || stream.gcount() > 0) {
    data.append(buf, size_t(stream.gcount()));
    if (data.size() > cfb::kMaxFileSize) FileTooLarge();
  }
  ReadBytes(std::move(data));
}

void TXlsReader::ReadBytes(std::string data) {
  if (data.size() > cfb::kMaxFileSize) FileTooLarge();
  int hint = 0;
  if (TCompoundFile::IsCompoundFile(data)) {
    std::string stream = WorkbookStream(TCompoundFile(std::move(data)), hint);
    Load(std::move(stream), hint);
  } else {
    CheckStreamSize(data.size());
    Load(std::move(data), hint);
  }
}

void TXlsReader::Load(std::string stream, int versionHint) {
  TBiffLoader loader(FWorkbook, stream, versionHint, FOnProgress);
  loader.Run();
}

}  // namespace qm
