#include "source/workbook/UXLSReadWriteII5.h"

#include <fstream>
#include <memory>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "source/workbook/ULargeAllocator.h"
#include "source/workbook/UXLSReadXLSX.h"
#include "source/workbook/UXlsReader.h"
#include "source/workbook/UZipReader.h"

namespace qm {

namespace {
struct TLargeFree {
  size_t Size;
  void operator()(char* p) const noexcept { FreeLarge(p, Size); }
};
}  // namespace

TXLSReadWriteII5::TXLSReadWriteII5() : FWorkbook(std::make_unique<TWorkbook>()) {}

TXLSReadWriteII5::~TXLSReadWriteII5() = default;

void TXLSReadWriteII5::Read() {
  // Read whole (not mapped: another program may rewrite the file meanwhile),
  // into a buffer that is not cleared first.
  std::ifstream in(FFilename, std::ios::binary | std::ios::ate);
  if (!in) throw Exception("Can not open file \"" + FFilename + "\"");
  std::streamoff size = in.tellg();
  if (size < 0) throw Exception("Can not read file \"" + FFilename + "\"");
  const size_t bytesSize = static_cast<size_t>(size) + 1;
  std::unique_ptr<char, TLargeFree> bytes(static_cast<char*>(AllocateLarge(bytesSize)),
                                          TLargeFree{bytesSize});
  in.seekg(0);
  if (!in.read(bytes.get(), size)) throw Exception("Can not read file \"" + FFilename + "\"");
  LoadView(std::string_view(bytes.get(), static_cast<size_t>(size)), ExtractFileExt(FFilename));
}

void TXLSReadWriteII5::LoadFromBytes(std::string bytes, std::string_view extension) {
  LoadView(bytes, extension);
}

void TXLSReadWriteII5::LoadView(std::string_view bytes, std::string_view extension) {
  FWorkbook->Clear();
  FWarnings = 0;
  try {
    // The bytes decide, not the name: a ZIP package is SpreadsheetML (or its
    // binary form), anything else goes to the BIFF reader, which tells a
    // compound file from a raw BIFF stream by its signature.
    (void)extension;
    if (TZipReader::HasZipSignature(bytes)) {
      TZipReader zip(bytes);
      TXLSReadXLSX reader(zip, *FWorkbook);
      reader.Read();
      FWarnings = reader.WarningCount();
    } else {
      // Not a ZIP package: BIFF.
      TXlsReader(*FWorkbook).ReadBytes(std::string(bytes));
    }
    FWorkbook->Finish();
  } catch (...) {
    FWorkbook->Clear();
    throw;
  }
}

}  // namespace qm
