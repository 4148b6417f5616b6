#include "source/workbook/UXLSReadWriteII5.h"

#include <memory>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "source/workbook/UFileBytes.h"
#include "source/workbook/UXLSReadXLSX.h"
#include "source/workbook/UXlsReader.h"
#include "source/workbook/UZipReader.h"

namespace qm {

TXLSReadWriteII5::TXLSReadWriteII5() : FWorkbook(std::make_unique<TWorkbook>()) {}

TXLSReadWriteII5::~TXLSReadWriteII5() = default;

void TXLSReadWriteII5::Read() {
  // The readers fetch the pieces they need from the file (the ZIP entries, the
  // compound file's tables and workbook stream); the file is never held whole.
  LoadSource(TFileBytes(FFilename));
}

void TXLSReadWriteII5::LoadFromBytes(std::string bytes, std::string_view extension) {
  (void)extension;
  LoadSource(TMemoryBytes(bytes));
}

void TXLSReadWriteII5::LoadSource(const TRandomBytes& source) {
  FWorkbook->Clear();
  FWarnings = 0;
  try {
    // The bytes decide, not the name: a ZIP package is SpreadsheetML (or its
    // binary form), anything else goes to the BIFF reader, which tells a
    // compound file from a raw BIFF stream by its signature.
    char signature[4];
    const size_t got = source.ReadAt(0, signature, sizeof signature);
    if (TZipReader::HasZipSignature(std::string_view(signature, got))) {
      TZipReader zip(source);
      TXLSReadXLSX reader(zip, *FWorkbook);
      reader.Read();
      FWarnings = reader.WarningCount();
    } else {
      // Not a ZIP package: BIFF.
      TXlsReader(*FWorkbook).ReadSource(source);
    }
    FWorkbook->Finish();
  } catch (...) {
    FWorkbook->Clear();
    throw;
  }
}

}  // namespace qm
