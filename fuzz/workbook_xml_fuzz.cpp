// libFuzzer target: the streaming XML reader and the worksheet and shared
// strings scanners, each fed in small pieces so that tokens and items cross
// the refills of their read window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/UException.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsxScanner.h"
#include "source/workbook/UXmlReader.h"

namespace {
class TDribbleSource : public qm::TByteSource {
 public:
  TDribbleSource(const char* data, size_t size) : FData(data), FSize(size) {}
  size_t Read(char* buf, size_t n) override {
    size_t k = std::min({n, FSize - FPos, size_t{7}});
    std::memcpy(buf, FData + FPos, k);
    FPos += k;
    return k;
  }

 private:
  const char* FData;
  size_t FSize, FPos = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  {
    TDribbleSource src(bytes, size);
    qm::TXmlReader xml(src);
    std::string value;
    try {
      for (int i = 0; i < 100000; ++i) {
        auto e = xml.Next();
        if (e == qm::TXmlReader::TEvent::EndOfDocument) break;
        if (e == qm::TXmlReader::TEvent::StartElement) {
          xml.Attribute("r", value);
          if (xml.Name() == "skip") xml.SkipElement();
        }
      }
    } catch (const qm::Exception&) {
    }
  }
  // The same bytes as a worksheet (its cells checked against a shared string
  // table of two items) and as a shared strings part.
  qm::TWorkbook book;
  book.SST().Add("a");
  book.SST().Add("b");
  qm::TXLSWorksheet& sheet = book.AddSheet("S");
  try {
    TDribbleSource src(bytes, size);
    uint64_t cells = 0;
    qm::ScanWorksheet(src, sheet.Cells(), cells, false);
  } catch (const qm::Exception&) {
  }
  try {
    TDribbleSource src(bytes, size);
    qm::ScanSharedStrings(src, book.SST());
  } catch (const qm::Exception&) {
  }
  return 0;
}
