// quillmet-dump: prints what the workbook loader read from a file.
//   quillmet-dump [--fmt] FILE    one line per row, cells joined by TAB, rendered as
//                                 plain text (or as displayed with --fmt, en-US profile)
//   quillmet-dump --cells FILE    the date system and the number formats the cells
//                                 use ("# date1904 0|1", "# format ID<TAB>TEXT"), then
//                                 one line per stored cell: address, kind, xf, number
//                                 format id, raw value, rendered text (as displayed)
//   quillmet-dump --count [--fmt] FILE
//                                 reads and renders every cell of every sheet's extent
//                                 as the row dump would, prints nothing of them, and
//                                 prints one line of counts per sheet
// Backslash, TAB, CR and LF are written as \\, \t, \r, \n. Exit 1 when the file
// can not be read (the message goes to standard error), 2 on wrong usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include "common/ULocaleProfile.h"
#include "source/workbook/UXLSReadWriteII5.h"

namespace {

void Escape(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

const char* KindName(qm::TXLSCellType k) {
  static const char* names[] = {
      "none",  "blank",         "boolean",        "error",           "string",
      "float", "float-formula", "string-formula", "boolean-formula", "error-formula"};
  return names[static_cast<int>(k)];
}

// The stored value as it is: numbers in their shortest round-trip form.
void AppendRaw(std::string& out, const qm::TXLSCellValue& v) {
  using K = qm::TXLSCellType;
  switch (v.Kind) {
    case K::xctFloat:
    case K::xctFloatFormula: {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, v.Number);
      out.append(buf, r.ptr);
      break;
    }
    case K::xctBoolean:
    case K::xctBooleanFormula:
      out += v.Boolean ? "1" : "0";
      break;
    case K::xctError:
    case K::xctErrorFormula:
      out += qm::CellErrorText(v.Error);
      break;
    case K::xctString:
    case K::xctStringFormula:
      Escape(out, v.Text);
      break;
    default:
      break;
  }
}

constexpr const char* UsageLine = "usage: quillmet-dump [--fmt | --cells | --count [--fmt]] FILE\n";
constexpr const char* UsageHelp =
    "Prints what the workbook reader reads from FILE (.xlsx, .xlsm, .xlsb, .xls).\n"
    "  (no option)  one line per row, cells joined by TAB, as plain text\n"
    "  --fmt        the same, each cell as displayed (United States English)\n"
    "  --cells      one line per stored cell: address, kind, cell format, number\n"
    "               format id, raw value, text as displayed\n"
    "  --count      read and render every cell without printing it; one line per\n"
    "               sheet: \"# sheet N NAME\" and TAB-separated rows=, columns=,\n"
    "               cells= (stored), nonempty= (rendered text not empty), bytes=\n"
    "               (of rendered text), errors= (cells that could not be rendered)\n"
    "  --help, -h   this text\n"
    "Exit status: 0 read, 1 the file can not be read, 2 wrong usage.\n";

int Usage(const char* problem) {
  std::cerr << "quillmet-dump: " << problem << "\n" << UsageLine << "Try 'quillmet-dump --help'.\n";
  return 2;
}

// The counts of one sheet: every cell of its extent rendered (as displayed when
// fmt) and measured, the stored cells counted.
void AppendCounts(std::string& out, const qm::TXLSWorksheet& ws, bool fmt) {
  uint64_t stored = 0, nonEmpty = 0, bytes = 0, errors = 0;
  ws.Cells().ForEach([&](int, int, const qm::TXLSCellValue&) { ++stored; });
  for (int row = 0; row <= ws.LastRow(); ++row) {
    for (int col = 0; col <= ws.LastCol(); ++col) {
      try {
        const std::string text = fmt ? ws.GetAsFmtString(col, row) : ws.GetAsString(col, row);
        bytes += text.size();
        nonEmpty += text.empty() ? 0 : 1;
      } catch (const std::exception&) {  // a format that can not be rendered: counted, the count goes on
        ++errors;
      }
    }
  }
  // A sheet without non-blank cells has no extent (its last row and column lie below 0).
  const int rows = ws.LastRow() >= 0 ? ws.LastRow() + 1 : 0, cols = ws.LastCol() >= 0 ? ws.LastCol() + 1 : 0;
  out += "\trows=" + std::to_string(rows) + "\tcolumns=" + std::to_string(cols) +
         "\tcells=" + std::to_string(stored) + "\tnonempty=" + std::to_string(nonEmpty) +
         "\tbytes=" + std::to_string(bytes) + "\terrors=" + std::to_string(errors) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  bool fmt = false, cells = false, count = false, options = true;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options && a[0] == '-' && a[1] != '\0') {
      if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
        std::cout << UsageLine << UsageHelp;
        return 0;
      }
      if (std::strcmp(a, "--fmt") == 0)
        fmt = true;
      else if (std::strcmp(a, "--cells") == 0)
        cells = true;
      else if (std::strcmp(a, "--count") == 0)
        count = true;
      else if (std::strcmp(a, "--") == 0)
        options = false;  // what follows is the file, even when it starts with '-'
      else
        return Usage((std::string("unknown option ") + a).c_str());
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("more than one file");
    }
  }
  if (file.empty()) return Usage("no file");
  if (cells && count) return Usage("--cells and --count exclude each other");
  qm::InstallLocaleProfile(qm::TLocaleProfile::EnglishUS());
  qm::TXLSReadWriteII5 loader;
  std::string out;
  try {
    loader.SetFilename(file);
    loader.Read();
    const qm::TWorkbook& wb = loader.Workbook();
    if (cells) {
      out += std::string("# date1904 ") + (wb.Date1904() ? "1" : "0") + "\n";
      std::set<uint32_t> ids;
      for (uint32_t xf = 0; xf < wb.CellFormatCount(); ++xf) ids.insert(wb.NumFmtIdOfXF(xf));
      for (uint32_t id : ids) {
        if (const std::string* text = wb.NumberFormat(id)) {
          out += "# format " + std::to_string(id) + "\t";
          Escape(out, *text);
          out += '\n';
        }
      }
    }
    for (int s = 0; s < wb.SheetCount(); ++s) {
      const qm::TXLSWorksheet& ws = wb.Sheet(s);
      out += "# sheet " + std::to_string(s) + " ";
      Escape(out, ws.Name());
      if (count) {
        AppendCounts(out, ws, fmt);
        continue;
      }
      out += '\n';
      if (cells) {
        ws.Cells().ForEach([&](int col, int row, const qm::TXLSCellValue& v) {
          out += qm::CellAddressText(col, row) + "\t" + KindName(v.Kind) + "\t" + std::to_string(v.XF) +
                 "\t" + std::to_string(wb.NumFmtIdOfXF(v.XF)) + "\t";
          AppendRaw(out, v);
          out += '\t';
          try {
            Escape(out, ws.GetAsFmtString(col, row));
          } catch (const std::exception& e) {  // a format that can not be rendered: say so, go on
            out += "!error: ";
            Escape(out, e.what());
          }
          out += '\n';
          if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
          }
        });
      } else {
        for (int row = 0; row <= ws.LastRow(); ++row) {
          for (int col = 0; col <= ws.LastCol(); ++col) {
            if (col > 0) out += '\t';
            Escape(out, fmt ? ws.GetAsFmtString(col, row) : ws.GetAsString(col, row));
          }
          out += '\n';
          if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
          }
        }
      }
    }
  } catch (const std::exception& e) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
