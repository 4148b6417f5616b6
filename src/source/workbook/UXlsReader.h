// The BIFF reader: loads binary workbooks (BIFF8 "Workbook" and BIFF5/7 "Book"
// streams of a compound file, and raw BIFF2-4 worksheet files) into a TWorkbook.
// TXlsReader owns nothing but a reference to the model it fills; the caller
// clears the model before and finishes it after. Cells go to (column, row)
// from 0 as the records store them.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

namespace qm {

class TRandomBytes;
class TWorkbook;
enum class TXc12CellError : uint8_t;

// Encodings that the binary workbook (.xlsb) shares with BIFF: an RK number,
// and an error value byte as the error code of the model.
double RkValue(uint32_t rk);
TXc12CellError ErrorCode(uint8_t v);

class TXlsReader {
 public:
  explicit TXlsReader(TWorkbook& workbook) : FWorkbook(workbook) {}

  // Reads the file at path: a compound file, or otherwise a raw BIFF2-4 stream.
  void ReadFile(const std::string& path);
  // Reads a file through random access, as ReadFile does: of a compound file only its tables
  // and the workbook stream are read into memory.
  void ReadSource(const TRandomBytes& source);
  // Reads the whole of stream from its current position, as ReadFile reads a file.
  void ReadStream(std::istream& stream);
  // Reads a workbook held in memory (the whole file).
  void ReadBytes(std::string data);

  // Optional observer, told the percentage of the workbook stream read whenever it grows.
  using TProgressEvent = std::function<void(int percent)>;
  void SetOnProgress(TProgressEvent event) { FOnProgress = std::move(event); }

 private:
  // Loads the records of a workbook stream; versionHint is 8 for "Workbook", 5 for "Book",
  // 0 for a raw stream.
  void Load(std::string stream, int versionHint);

  TWorkbook& FWorkbook;
  TProgressEvent FOnProgress;
};

}  // namespace qm
