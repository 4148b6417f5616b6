// The record layer of binary workbooks: TBiffRecordStream walks the records of
// a workbook stream held in memory (no copies: bodies are views into it) and
// TBiffCursor reads fields and strings of one record together with the CONTINUE
// records that extend it, including strings whose characters resume after a
// CONTINUE header with a fresh 8/16-bit flag byte. Offsets count from 0 at the
// start of the stream. Reading past the data raises qm::Exception.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TBiffRecord {
  uint16_t Id = 0;
  uint64_t Offset = 0;  // of the record header in the stream
  std::string_view Body;
};

class TBiffRecordStream {
 public:
  explicit TBiffRecordStream(std::string_view data) : FData(data) {}

  // Reads the next record header and body. False when the stream ends (fewer than four bytes
  // left). Raises "Bad record in file" for an identifier of 0x8000 or more and when the body
  // runs past the end of the stream.
  bool Next(TBiffRecord& rec);
  // Appends to segments the bodies of the CONTINUE records that directly follow the record
  // just read, consuming them.
  void TakeContinues(std::vector<std::string_view>& segments);
  uint64_t Position() const { return FPos; }
  // Ordinal of the record last read, from 1.
  uint64_t Ordinal() const { return FOrdinal; }
  uint64_t Size() const { return FData.size(); }

 private:
  std::string_view FData;
  uint64_t FPos = 0;
  uint64_t FOrdinal = 0;
};

// Little-endian field reader over a record body and its CONTINUE bodies.
class TBiffCursor {
 public:
  TBiffCursor() = default;
  explicit TBiffCursor(std::string_view body) { Reset(body); }
  void Reset(std::string_view body);
  // The segments after the first are CONTINUE bodies.
  void AddSegment(std::string_view body) { FSegs.push_back(body); }
  std::vector<std::string_view>& Segments() { return FSegs; }

  // True when no byte is left; steps over exhausted segments, so it costs O(1) per call.
  bool AtEnd();
  // Bytes left in all segments.
  uint64_t Remaining() const;
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  double F64();
  // Skips n bytes across segment boundaries, raw; stops at the end of the data.
  void Skip(uint64_t n);

  // A BIFF8 string whose header (character count, flags) was already read: cch characters,
  // 8-bit when highByte is false. When the characters cross into a CONTINUE body, that body
  // starts with a new flag byte. Appends UTF-8 to out.
  void ReadChars8(uint32_t cch, bool highByte, std::string& out);
  // cch raw bytes (strings of BIFF5 and older), appended to out as they are.
  void ReadBytes(uint32_t cch, std::string& out);

 private:
  void NeedSegment();
  std::vector<std::string_view> FSegs;
  size_t FSeg = 0;
  size_t FPos = 0;
  std::u16string FWide;  // reused for 16-bit characters
};

// Appends the UTF-8 form of 8-bit characters U+0000..U+00FF.
void AppendLatin1(std::string& out, std::string_view bytes);

}  // namespace qm
