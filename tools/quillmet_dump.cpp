// quillmet-dump: prints what the workbook loader read from a file.
//   quillmet-dump [--fmt] FILE    one line per row, cells joined by TAB, rendered as
//                                 plain text (or as displayed with --fmt, en-US profile)
//   quillmet-dump --cells FILE    the date system and the number formats the cells
//                                 use ("# date1904 0|1", "# format ID<TAB>TEXT"), then
//                                 one line per stored cell: address, kind, xf, number
//                                 format id, raw value, rendered text (as displayed)
// Backslash, TAB, CR and LF are written as \\, \t, \r, \n. Exit 1 when the file
// can not be read (the message goes to standard error).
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

int Usage() {
  std::cerr << "usage: quillmet-dump [--fmt | --cells] FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool fmt = false, cells = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fmt") == 0)
      fmt = true;
    else if (std::strcmp(argv[i], "--cells") == 0)
      cells = true;
    else if (file.empty())
      file = argv[i];
    else
      return Usage();
  }
  if (file.empty()) return Usage();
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
