/*
 * Reads an Open Packaging Conventions package into the workbook model by following relationships
 * instead of fixed part names. The package relationships lead to the workbook part, and that
 * part's own relationships lead to the styles, the shared strings and the sheets. A workbook part
 * ending in ".bin" is decoded by TXLSReadXLSB, any other by this class, and one template walk
 * drives both. Sheets come last because they depend on what the earlier parts put into the model,
 * such as the date system. Warnings from the XML parts add up in FWarnings, while failures are
 * raised as exceptions.
 */
#include "source/workbook/UXLSReadXLSX.h"

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXLSReadXLSB.h"
#include "source/workbook/UXlsxLimits.h"
#include "source/workbook/UXlsxScanner.h"
#include "source/workbook/UXmlReader.h"
#include "source/workbook/UZipReader.h"

namespace qm {

namespace {

using TEvent = TXmlReader::TEvent;

// Last segment of a relationship type URI ("…/relationships/worksheet" -> "worksheet").
std::string_view TypeName(std::string_view type) {
  // A type without a slash is returned whole. The result is a view into the argument, so it must
  // not outlive that string.
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string FolderOf(const std::string& part) {
  // The folder comes back without its trailing slash: "xl/workbook.xml" gives "xl", and a part at
  // the package root gives an empty folder.
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// A relationship target resolved against the folder of its source part.
std::string ResolveTarget(const std::string& sourceFolder, std::string_view target) {
  // A target with a leading slash counts from the package root and ignores the source folder. The
  // slash is dropped because the part names looked up here carry none.
  std::string path =
      !target.empty() && target[0] == '/'
          ? std::string(target.substr(1))
          : (sourceFolder.empty() ? std::string(target) : sourceFolder + "/" + std::string(target));
  std::vector<std::string> parts;
  for (const auto& seg : SplitString(path, '/')) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." with nothing left to remove is ignored, so a path never climbs above the package
      // root. Folder "xl" with "../docs/./a.xml" becomes "docs/a.xml".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  return JoinStrings(parts, "/");
}

bool IsTrue(std::string_view v) {
  return v == "1" || SameText(v, "true");
}

// Position on the root element of a part; false for a part without one.
bool EnterRoot(TXmlReader& xml) {
  for (;;) {
    TEvent e = xml.Next();
    if (e == TEvent::StartElement) return true;
    if (e == TEvent::EndOfDocument) return false;
  }
}

}  // namespace

// Turns an A1 reference, with or without "$" signs, into 0-based indexes: "$B$12" gives column 1,
// row 11. Only capital letters are accepted, nothing may follow the digits, and col and row stay
// untouched when it returns false.
bool ParseCellRef(std::string_view ref, int& col, int& row) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  int64_t c = 0;
  size_t letters = 0;
  // The caps on letters and digits keep the sums small. A fifth letter or ninth digit is left
  // unread, and the check below then rejects the reference.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && letters < 4) {
    // Letters count from A = 1 with no zero digit: "AB" is 1 * 26 + 2 = 28, stored as column 27.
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

// Builds a message only for a well-formed reference that lies outside the sheet. Valid and
// malformed references both get none, so the result alone does not tell those two apart.
std::string CellRefBeyondSheet(std::string_view ref) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  uint64_t c = 0;
  size_t letters = 0;
  // Up to 12 letters and 12 digits: beyond those a number no longer fits, and the
  // reference is damaged rather than far out.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && letters < 12)
    c = c * 26 + uint64_t(ref[i++] - 'A' + 1), ++letters;
  if (letters == 0) return "";
  if (i < ref.size() && ref[i] == '$') ++i;
  uint64_t r = 0;
  size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 12)
    r = r * 10 + uint64_t(ref[i++] - '0'), ++digits;
  if (digits == 0 || i != ref.size() || r == 0) return "";
  const std::string quoted = "the cell reference \"" + std::string(ref) + "\"";
  // The column is tested first, so a reference beyond both limits is reported by its column.
  // "XFE1" gives 16385, one more than the 16384 columns.
  if (c > uint64_t(XLSMaxColumn) + 1) return quoted + " lies past the last column of a sheet (XFD)";
  if (r > uint64_t(XLSMaxRow) + 1)
    return quoted + " lies past the last row of a sheet (" + IntToStr(int64_t(XLSMaxRow) + 1) + ")";
  return "";
}

// ---------------------------------------------------------------------------
// Package and relationships

std::vector<TXLSReadXLSX::TRelationship> TXLSReadXLSX::ReadRelationships(const std::string& partName) {
  std::vector<TRelationship> rels;
  // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels"; an empty part name
  // stands for the package itself.
  std::string relsName = partName.empty() ? "_rels/.rels" : [&] {
    std::string folder = FolderOf(partName);
    std::string file = partName.substr(folder.empty() ? 0 : folder.size() + 1);
    return (folder.empty() ? "" : folder + "/") + "_rels/" + file + ".rels";
  }();
  const TZipEntry* entry = FZip.Find(relsName);
  // A part need not have relationships, so a missing entry gives an empty list and the caller
  // decides whether that is an error.
  if (!entry) return rels;
  auto src = FZip.Open(*entry);
  TXmlReader xml(*src);
  std::string folder = FolderOf(partName), value;
  for (TEvent e; (e = xml.Next()) != TEvent::EndOfDocument;) {
    if (e != TEvent::StartElement || xml.Name() != "Relationship") continue;
    // An external target is not a part of the package and must not be resolved as a part name.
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
  // ReadWorkbookPart below dereferences the found entry without a test of its own, so the part has
  // to be proven present here.
  if (!FZip.Find(workbookPart)) throw Exception("Can not find workbook in OPC");

  std::vector<TRelationship> bookRels = ReadRelationships(workbookPart);
  // A binary workbook (.xlsb) has the same package and relationships; its parts are records.
  if (EndsText(".bin", workbookPart)) {
    // The binary reader fills the same model but counts no warnings, so for such a file FWarnings
    // covers the relationship parts only.
    TXLSReadXLSB binary(FZip, FWorkbook);
    ReadParts(binary, workbookPart, bookRels);
  } else {
    ReadParts(*this, workbookPart, bookRels);
  }
}

// The walk both package readers share: styles, shared strings, the workbook part's
// sheet list, then each worksheet part (chart sheets have no cells). The part reader
// decodes each part in its own format.
template <class PartReader>
void TXLSReadXLSX::ReadParts(PartReader& reader, const std::string& workbookPart,
                             const std::vector<TRelationship>& bookRels) {
  // The first relationship of the type is used and later ones are ignored. A workbook without one
  // is still read.
  for (const auto& r : bookRels)
    if (TypeName(r.Type) == "styles") {
      reader.ReadStyles(r.Target);
      break;
    }
  for (const auto& r : bookRels)
    if (TypeName(r.Type) == "sharedStrings") {
      reader.ReadSharedStrings(r.Target);
      break;
    }
  // Runs parallel to the model's sheets: entry i belongs to Sheet(i). This holds only if the model
  // has no sheets when the walk starts.
  std::vector<std::string> sheetRelIds;
  reader.ReadWorkbookPart(workbookPart, sheetRelIds);
  if (FWorkbook.SheetCount() == 0)
    throw Exception("The workbook part \"" + workbookPart + "\" lists no sheets");
  for (int i = 0; i < FWorkbook.SheetCount(); ++i) {
    // The search does not stop at a match, so with duplicate ids the last relationship is used.
    const TRelationship* rel = nullptr;
    for (const auto& r : bookRels)
      if (r.Id == sheetRelIds[i]) rel = &r;
    if (rel && TypeName(rel->Type) == "chartsheet") {
      FWorkbook.Sheet(i).SetKind(TXLSSheetKind::ChartSheet);  // no cells
      continue;
    }
    // Both ReadWorksheet versions dereference the entry unchecked and rely on this test.
    if (!rel || !FZip.Find(rel->Target)) throw Exception("Can not find worksheet in OPC");
    try {
      reader.ReadWorksheet(rel->Target, FWorkbook.Sheet(i).Cells());
    } catch (const std::exception& e) {
      // Say where: the sheet as the workbook names it, and its part.
      throw Exception("sheet \"" + FWorkbook.Sheet(i).Name() + "\" (" + rel->Target + "): " + e.what());
    }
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
      // The list is over once an end tag leaves the depth below that of cellXfs; the end of an
      // inner element does not close it.
      if (inCellXfs && xml.Depth() < cellXfsDepth) inCellXfs = false;
      continue;
    }
    if (e != TEvent::StartElement) continue;
    std::string_view name = xml.Name();
    if (name == "numFmt") {
      if (xml.Attribute("numFmtId", value) && xml.Attribute("formatCode", code))
        FWorkbook.SetNumberFormat(ParseXmlU32(value), code);
    } else if (name == "cellXfs") {
      inCellXfs = true;
      // Only direct children count as cell formats. The xf elements of the cellStyleXfs list are
      // passed over because the flag is not set there.
      cellXfsDepth = xml.Depth();
    } else if (name == "xf" && inCellXfs && xml.Depth() == cellXfsDepth + 1) {
      if (FWorkbook.CellFormatCount() >= xlsxlimits::MaxCellFormats)
        throw Exception("More cell formats than the limit (MaxCellFormats = " +
                        IntToStr(xlsxlimits::MaxCellFormats) + ")");
      std::string_view id;
      // Cells refer to formats by position, so an xf without a numFmtId is still added, with
      // format 0. Skipping it would shift every later index.
      FWorkbook.AddCellFormat(xml.RawAttribute("numFmtId", id) ? ParseXmlU32(id) : 0);
    }
  }
  FWarnings += xml.WarningCount();
}

void TXLSReadXLSX::ReadSharedStrings(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  // Strings go into the model's table in the scanner; what comes back is its warning count.
  FWarnings += ScanSharedStrings(*src, FWorkbook.SST());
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
      // Without the attribute the model keeps the date system it already has.
      if (xml.Attribute("date1904", value)) FWorkbook.SetDate1904(IsTrue(value));
    } else if (xml.Name() == "sheet") {
      if (static_cast<size_t>(FWorkbook.SheetCount()) >= xlsxlimits::MaxSheets)
        throw Exception(
            "More sheets than the limit (MaxSheets = " + IntToStr(int64_t(xlsxlimits::MaxSheets)) + ")");
      xml.Attribute("name", name);
      // A missing or unknown state leaves the sheet visible.
      TXLSSheetState st = TXLSSheetState::Visible;
      if (xml.Attribute("state", state))
        st = state == "hidden"       ? TXLSSheetState::Hidden
             : state == "veryHidden" ? TXLSSheetState::VeryHidden
                                     : TXLSSheetState::Visible;
      // Cleared for each entry, so that a sheet without an id cannot pass for the one before it.
      id.clear();
      xml.Attribute("id", id);  // r:id
      // A sheet entry without a relationship id has no part at all (what is left of
      // a deleted macro module, for one): there is nothing to list or read.
      if (id.empty()) continue;
      FWorkbook.AddSheet(name, TXLSSheetKind::Worksheet, st);
      // Must stay paired with AddSheet: an id added or left out alone would match later sheets
      // with the wrong parts.
      sheetRelIds.push_back(id);
    }
  }
  FWarnings += xml.WarningCount();
}

// ---------------------------------------------------------------------------
// Worksheets

void TXLSReadXLSX::ReadWorksheet(const std::string& partName, TXLSCellMMU& cells) {
  auto src = FZip.Open(*FZip.Find(partName));
  // The date system was set by ReadWorkbookPart, which is why that part has to be read before any
  // sheet.
  FWarnings += ScanWorksheet(*src, cells, FCellCount, FWorkbook.Date1904());
}

}  // namespace qm
