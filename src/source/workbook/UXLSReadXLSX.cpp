#include "source/workbook/UXLSReadXLSX.h"

#include <charconv>
#include <optional>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsxLimits.h"
#include "source/workbook/UXmlReader.h"
#include "source/workbook/UZipReader.h"

namespace qm {

namespace {

using TEvent = TXmlReader::TEvent;

// Last segment of a relationship type URI ("…/relationships/worksheet" -> "worksheet").
std::string_view TypeName(std::string_view type) {
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// A relationship target resolved against the folder of its source part.
std::string ResolveTarget(const std::string& sourceFolder, std::string_view target) {
  std::string path = !target.empty() && target[0] == '/'
                         ? std::string(target.substr(1))
                         : (sourceFolder.empty() ? std::string(target) : sourceFolder + "/" + std::string(target));
  std::vector<std::string> parts;
  for (const auto& seg : SplitString(path, '/')) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  return JoinStrings(parts, "/");
}

bool IsTrue(std::string_view v) { return v == "1" || SameText(v, "true"); }

// Characters that XML can not carry are written "_xHHHH_" in cell texts
// ("_x000D_" for CR); "_x005F_" escapes an underscore that would start one.
void DecodeOoxmlEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      uint32_t cp = 0;
      auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, cp, 16);
      if (r.ec == std::errc() && r.ptr == text.data() + i + 6) {
        AppendUtf8(out, static_cast<char32_t>(cp));
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  text.swap(out);
}

// Reads the texts of a `si` or `is` element: its own `t`, or the `t` of each
// run, in order; phonetic runs are left out.
void ReadRichText(TXmlReader& xml, std::string& out) {
  out.clear();
  int depth = xml.Depth();
  int inT = 0;
  for (;;) {
    TEvent e = xml.Next();
    if (e == TEvent::EndOfDocument) return;
    if (e == TEvent::StartElement) {
      if (xml.Name() == "rPh") {
        xml.SkipElement();
        continue;
      }
      if (xml.Name() == "t") inT = xml.Depth();
    } else if (e == TEvent::EndElement) {
      if (xml.Depth() < depth) {
        DecodeOoxmlEscapes(out);
        return;
      }
      if (inT && xml.Depth() < inT) inT = 0;
    } else if (e == TEvent::Text && inT) {
      out += xml.Text();
    }
  }
}

// Position on the root element of a part; false for a part without one.
bool EnterRoot(TXmlReader& xml) {
  for (;;) {
    TEvent e = xml.Next();
    if (e == TEvent::StartElement) return true;
    if (e == TEvent::EndOfDocument) return false;
  }
}

uint32_t ParseU32(std::string_view s, uint32_t def = 0) {
  uint32_t v = def;
  while (!s.empty() && (s.front() == ' ')) s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : def;
}

}  // namespace

bool ParseCellRef(std::string_view ref, int& col, int& row) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  int64_t c = 0;
  size_t letters = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && letters < 4) {
    c = c * 26 + (ref[i] - 'A' + 1);
    ++i, ++letters;
  }
  if (letters == 0) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  int64_t r = 0;
  size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 8) {
    r = r * 10 + (ref[i] - '0');
    ++i, ++digits;
  }
  if (digits == 0 || i != ref.size() || r < 1 || r > XLSMaxRow + 1 || c > XLSMaxColumn + 1) return false;
  col = static_cast<int>(c - 1);
  row = static_cast<int>(r - 1);
  return true;
}

// ---------------------------------------------------------------------------
// Package and relationships

std::vector<TXLSReadXLSX::TRelationship> TXLSReadXLSX::ReadRelationships(const std::string& partName) {
  std::vector<TRelationship> rels;
  std::string relsName = partName.empty() ? "_rels/.rels" : [&] {
    std::string folder = FolderOf(partName);
    std::string file = partName.substr(folder.empty() ? 0 : folder.size() + 1);
    return (folder.empty() ? "" : folder + "/") + "_rels/" + file + ".rels";
  }();
  const TZipEntry* entry = FZip.Find(relsName);
  if (!entry) return rels;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string folder = FolderOf(partName), value;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement || xml.Name() != "Relationship") continue;
    if (xml.Attribute("TargetMode", value) && SameText(value, "External")) continue;
    TRelationship r;
    xml.Attribute("Id", r.Id);
    xml.Attribute("Type", r.Type);
    xml.Attribute("Target", value);
    r.Target = ResolveTarget(folder, value);
    rels.push_back(std::move(r));
  }
  FWarnings += xml.WarningCount();
  return rels;
}

void TXLSReadXLSX::Read() {
  // Content types are not needed for reading values; the relationships are.
  std::vector<TRelationship> packageRels = ReadRelationships("");
  std::string workbookPart;
  int found = 0;
  for (const auto& r : packageRels)
    if (TypeName(r.Type) == "officeDocument") {
      workbookPart = r.Target;
      ++found;
    }
  if (found == 0) throw Exception("Can not find workbook in OPC");
  if (found > 1) throw Exception("More than one workbook in OPC");
  if (EndsText(".bin", workbookPart))
    throw Exception("The workbook is a binary Excel workbook (.xlsb), which can not be read natively");
  if (!FZip.Find(workbookPart)) throw Exception("Can not find workbook in OPC");

  std::vector<TRelationship> bookRels = ReadRelationships(workbookPart);
  for (const auto& r : bookRels)
    if (TypeName(r.Type) == "styles") {
      ReadStyles(r.Target);
      break;
    }
  for (const auto& r : bookRels)
    if (TypeName(r.Type) == "sharedStrings") {
      ReadSharedStrings(r.Target);
      break;
    }
  std::vector<std::string> sheetRelIds;
  ReadWorkbookPart(workbookPart, sheetRelIds);
  for (int i = 0; i < FWorkbook.SheetCount(); ++i) {
    const TRelationship* rel = nullptr;
    for (const auto& r : bookRels)
      if (r.Id == sheetRelIds[i]) rel = &r;
    if (rel && TypeName(rel->Type) == "chartsheet") {
      FWorkbook.Sheet(i).SetKind(TXLSSheetKind::ChartSheet);  // no cells
      continue;
    }
    if (!rel || !FZip.Find(rel->Target)) throw Exception("Can not find worksheet in OPC");
    ReadWorksheet(rel->Target, FWorkbook.Sheet(i).Cells());
  }
}

// ---------------------------------------------------------------------------
// Styles, shared strings, workbook

void TXLSReadXLSX::ReadStyles(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string value, code;
  bool inCellXfs = false;
  int cellXfsDepth = 0;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e == TEvent::EndElement) {
      if (inCellXfs && xml.Depth() < cellXfsDepth) inCellXfs = false;
      continue;
    }
    if (e != TEvent::StartElement) continue;
    std::string_view name = xml.Name();
    if (name == "numFmt") {
      if (xml.Attribute("numFmtId", value) && xml.Attribute("formatCode", code))
        FWorkbook.SetNumberFormat(ParseU32(value), code);
    } else if (name == "cellXfs") {
      inCellXfs = true;
      cellXfsDepth = xml.Depth();
    } else if (name == "xf" && inCellXfs && xml.Depth() == cellXfsDepth + 1) {
      if (FWorkbook.CellFormatCount() >= xlsxlimits::MaxCellFormats) throw Exception("Too many cell formats");
      std::string_view id;
      FWorkbook.AddCellFormat(xml.RawAttribute("numFmtId", id) ? ParseU32(id) : 0);
    }
  }
  FWarnings += xml.WarningCount();
}

void TXLSReadXLSX::ReadSharedStrings(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string text;
  TXc12DataSST& sst = FWorkbook.SST();
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement) continue;
    if (xml.Name() == "sst") {
      std::string_view n;
      // The declared count only reserves what the part can plausibly hold.
      if (xml.RawAttribute("uniqueCount", n)) sst.Reserve(std::min<uint32_t>(ParseU32(n), 1u << 20));
    } else if (xml.Name() == "si") {
      ReadRichText(xml, text);
      if (sst.TextBytes() + text.size() > xlsxlimits::MaxStringBytes)
        throw Exception("Shared strings larger than " + IntToStr(xlsxlimits::MaxStringBytes) + " bytes");
      sst.Add(text);
    }
  }
  FWarnings += xml.WarningCount();
}

void TXLSReadXLSX::ReadWorkbookPart(const std::string& partName, std::vector<std::string>& sheetRelIds) {
  auto src = FZip.Open(*FZip.Find(partName));
  TXmlReader xml(*src);
  if (!EnterRoot(xml) || xml.Name() != "workbook")
    throw Exception("The workbook part \"" + partName + "\" is not a SpreadsheetML workbook");
  std::string name, state, id, value;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement) continue;
    if (xml.Name() == "workbookPr") {
      if (xml.Attribute("date1904", value)) FWorkbook.SetDate1904(IsTrue(value));
    } else if (xml.Name() == "sheet") {
      if (static_cast<size_t>(FWorkbook.SheetCount()) >= xlsxlimits::MaxSheets) throw Exception("Too many sheets");
      xml.Attribute("name", name);
      TXLSSheetState st = TXLSSheetState::Visible;
      if (xml.Attribute("state", state))
        st = state == "hidden" ? TXLSSheetState::Hidden
             : state == "veryHidden" ? TXLSSheetState::VeryHidden : TXLSSheetState::Visible;
      id.clear();
      xml.Attribute("id", id);  // r:id
      FWorkbook.AddSheet(name, TXLSSheetKind::Worksheet, st);
      sheetRelIds.push_back(id);
    }
  }
  FWarnings += xml.WarningCount();
}

// ---------------------------------------------------------------------------
// Worksheet walk

namespace {

// Cell types of the `t` attribute, in the order of their ordinals.
enum class TCellT { b, d, n, e, s, str, inlineStr, Unknown };

TCellT CellTypeOf(std::string_view t) {
  if (t.empty() || t == "n") return TCellT::n;
  if (t == "s") return TCellT::s;
  if (t == "str") return TCellT::str;
  if (t == "b") return TCellT::b;
  if (t == "inlineStr") return TCellT::inlineStr;
  if (t == "e") return TCellT::e;
  if (t == "d") return TCellT::d;
  return TCellT::Unknown;
}

// Name comparison without a library call: the worksheet walk compares every tag.
template <size_t N>
bool Is(std::string_view name, const char (&lit)[N]) {
  if (name.size() != N - 1) return false;
  for (size_t i = 0; i < N - 1; ++i)
    if (name[i] != lit[i]) return false;
  return true;
}

std::optional<double> ParseNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  double v;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

void TXLSReadXLSX::ReadWorksheet(const std::string& partName, TXLSCellMMU& cells) {
  auto src = FZip.Open(*FZip.Find(partName));
  TXmlReader xml(*src);
  std::string vText, isText;
  int row = -1, col = -1;
  bool inSheetData = false;
  int sheetDataDepth = 0;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e == TEvent::EndElement) {
      if (inSheetData && xml.Depth() < sheetDataDepth) inSheetData = false;
      continue;
    }
    if (e != TEvent::StartElement) continue;
    std::string_view name = xml.Name();
    if (!inSheetData) {
      if (Is(name, "sheetData")) {
        inSheetData = true;
        sheetDataDepth = xml.Depth();
      }
      continue;
    }
    if (Is(name, "row")) {
      // A row without a usable number follows the previous one.
      std::string_view r;
      uint32_t n = xml.RawAttribute("r", r) ? ParseU32(r) : 0;
      row = (n >= 1 && n <= uint32_t(XLSMaxRow) + 1) ? static_cast<int>(n - 1) : row + 1;
      col = -1;
      continue;
    }
    if (!Is(name, "c")) continue;

    // --- one cell: address, format, type, then its children ---
    std::string_view ref, sAttr, tAttr;
    int c, r;
    if (xml.RawAttribute("r", ref) && ParseCellRef(ref, c, r)) {
      col = c;
      row = r;
    } else {
      ++col;  // the next column after the previous cell of the row
      if (row < 0) row = 0;
    }
    uint32_t xf = xml.RawAttribute("s", sAttr) ? ParseU32(sAttr) : 0;
    TCellT type = CellTypeOf(xml.RawAttribute("t", tAttr) ? tAttr : std::string_view());
    bool hasF = false, hasV = false, hasIs = false;
    vText.clear();
    int cDepth = xml.Depth();
    for (;;) {
      TEvent ce = xml.Next();
      if (ce == TEvent::EndOfDocument) break;
      if (ce == TEvent::EndElement) {
        if (xml.Depth() < cDepth) break;
        continue;
      }
      if (ce != TEvent::StartElement) continue;
      std::string_view child = xml.Name();
      if (Is(child, "v")) {
        hasV = true;
        int vDepth = xml.Depth();
        for (TEvent ve; (ve = xml.Next()) != TEvent::EndOfDocument;) {
          if (ve == TEvent::Text) vText += xml.Text();
          else if (ve == TEvent::EndElement && xml.Depth() < vDepth) break;
        }
      } else if (Is(child, "f")) {
        hasF = true;
        xml.SkipElement();  // the formula text plays no part in values
      } else if (Is(child, "is")) {
        hasIs = true;
        ReadRichText(xml, isText);
      } else {
        xml.SkipElement();
      }
    }
    if (++FCellCount > xlsxlimits::MaxWorkbookCells)
      throw Exception("The workbook has more than " + IntToStr(xlsxlimits::MaxWorkbookCells) + " cells");
    if (hasV && vText.empty() && type != TCellT::str) hasV = false;

    if (hasF) {
      if (!hasV) {
        // A formula without a cached value (never calculated) shows nothing.
        if (type == TCellT::d) throw Exception("Date cells not supported");
        cells.AddBlank(col, row, xf);
        continue;
      }
      switch (type) {
        case TCellT::b:
          cells.AddBooleanFormula(col, row, xf, SameText(vText, "true") || vText == "1" || SameText(vText, "t"));
          break;
        case TCellT::n:
          if (auto v = ParseNumber(vText))
            cells.AddFloatFormula(col, row, xf, *v);
          else
            cells.AddStringFormula(col, row, xf, vText);
          break;
        case TCellT::e: {
          auto err = CellErrorFromText(vText);
          if (!err) throw Exception("Invalid error value");
          cells.AddErrorFormula(col, row, xf, *err);
          break;
        }
        case TCellT::str:
          cells.AddStringFormula(col, row, xf, vText);
          break;
        case TCellT::d:
          throw Exception("Date cells not supported");
        default:
          throw Exception("Unsupported type of formula cell: " + IntToStr(static_cast<int>(type)));
      }
      continue;
    }
    if (!hasV) {
      if (type == TCellT::inlineStr || (hasIs && type != TCellT::d))
        cells.AddText(col, row, xf, hasIs ? std::string_view(isText) : std::string_view());
      else
        cells.AddBlank(col, row, xf);
      continue;
    }
    switch (type) {
      case TCellT::b:
        cells.AddBoolean(col, row, xf, SameText(vText, "true") || vText == "1" || SameText(vText, "t"));
        break;
      case TCellT::n:
        if (auto v = ParseNumber(vText))
          cells.AddFloat(col, row, xf, *v);
        else
          cells.AddText(col, row, xf, vText);  // not a number: kept as the text written
        break;
      case TCellT::e:
        cells.AddError(col, row, xf, CellErrorFromText(vText).value_or(TXc12CellError::errUnknown));
        break;
      case TCellT::s: {
        std::string_view digits = vText;
        uint32_t index = 0;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
          throw Exception("Invalid shared string index \"" + vText + "\" in cell " + CellAddressText(col, row));
        cells.AddSharedString(col, row, xf, index);
        break;
      }
      case TCellT::d:
        break;  // ISO dates without a formula are not stored
      case TCellT::str:
      case TCellT::inlineStr:
      case TCellT::Unknown:
        cells.AddText(col, row, xf, vText);
        break;
    }
  }
  FWarnings += xml.WarningCount();
}

}  // namespace qm
