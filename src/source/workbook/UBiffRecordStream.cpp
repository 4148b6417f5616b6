/*
 * Splits a stream in memory into records and decodes little-endian fields from a body spread over
 * several segments. Next returns one record, and TakeContinues, called straight after it, collects
 * the continuation bodies that a TBiffCursor can take as further segments. The cursor holds a
 * segment index and an offset within that segment, and its reads advance both. Since bodies are
 * views, the stream's buffer must outlive the records and cursors made from it.
 */
#include "source/workbook/UBiffRecordStream.h"

#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UBiffConstants.h"

namespace qm {

namespace {

[[noreturn]] void ShortRecord() {
  throw Exception("The record ends before its fields");
}

}  // namespace

void AppendLatin1(std::string& out, std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // Two bytes are enough up to U+00FF: 0xE9 becomes C3 A9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
}

// --- records ------------------------------------------------------------------

bool TBiffRecordStream::Next(TBiffRecord& rec) {
  if (FData.size() - FPos < biff::kRecordHeaderSize) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(FData.data()) + FPos;
  const uint16_t id = uint16_t(p[0] | p[1] << 8);
  const uint16_t size = uint16_t(p[2] | p[3] << 8);
  if (id >= biff::kFirstBadRecordId) throw Exception("Bad record in file");
  // Compared by subtraction, which cannot wrap after the header check. Both checks come before any
  // assignment, so a throw leaves rec and the position as they were.
  if (FData.size() - FPos - biff::kRecordHeaderSize < size) throw Exception("Bad record in file");
  rec.Id = id;
  rec.Offset = FPos;
  rec.Body = FData.substr(FPos + biff::kRecordHeaderSize, size);
  FPos += biff::kRecordHeaderSize + size;
  ++FOrdinal;
  return true;
}

void TBiffRecordStream::TakeContinues(std::vector<std::string_view>& segments) {
  for (;;) {
    if (FData.size() - FPos < biff::kRecordHeaderSize) return;
    const auto* p = reinterpret_cast<const unsigned char*>(FData.data()) + FPos;
    const uint16_t id = uint16_t(p[0] | p[1] << 8);
    const uint16_t size = uint16_t(p[2] | p[3] << 8);
    // Another record stays unread for Next. The CONTINUE records taken do count in the ordinal:
    // record 5 with two of them leaves it at 7.
    if (id != biff::rtContinue) return;
    if (FData.size() - FPos - biff::kRecordHeaderSize < size) throw Exception("Bad record in file");
    segments.push_back(FData.substr(FPos + biff::kRecordHeaderSize, size));
    FPos += biff::kRecordHeaderSize + size;
    ++FOrdinal;
  }
}

// --- fields -------------------------------------------------------------------

void TBiffCursor::Reset(std::string_view body) {
  FSegs.clear();
  FSegs.push_back(body);
  FSeg = 0;
  FPos = 0;
}

void TBiffCursor::NeedSegment() {
  // A loop, because a CONTINUE body may be empty and several may follow each other.
  while (FSeg < FSegs.size() && FPos >= FSegs[FSeg].size()) {
    ++FSeg;
    FPos = 0;
  }
  if (FSeg >= FSegs.size()) ShortRecord();
}

bool TBiffCursor::AtEnd() {
  while (FSeg < FSegs.size() && FPos >= FSegs[FSeg].size()) {
    ++FSeg;
    FPos = 0;
  }
  return FSeg >= FSegs.size();
}

uint64_t TBiffCursor::Remaining() const {
  uint64_t n = 0;
  for (size_t i = FSeg; i < FSegs.size(); ++i) n += FSegs[i].size() - (i == FSeg ? FPos : 0);
  return n;
}

uint8_t TBiffCursor::U8() {
  NeedSegment();
  return uint8_t(FSegs[FSeg][FPos++]);
}

uint16_t TBiffCursor::U16() {
  if (FSeg < FSegs.size() && FSegs[FSeg].size() - FPos >= 2) {
    const auto* p = reinterpret_cast<const unsigned char*>(FSegs[FSeg].data()) + FPos;
    FPos += 2;
    return uint16_t(p[0] | p[1] << 8);
  }
  // The low byte may end one segment and the high byte open the next. Separate statements fix the
  // order of the two reads, which a single expression would leave open.
  const uint16_t lo = U8();
  return uint16_t(lo | U8() << 8);
}

uint32_t TBiffCursor::U32() {
  const uint32_t lo = U16();
  return lo | uint32_t(U16()) << 16;
}

double TBiffCursor::F64() {
  uint64_t bits = U32();
  bits |= uint64_t(U32()) << 32;
  double v;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Flag bytes at the start of CONTINUE bodies count as ordinary bytes here.
void TBiffCursor::Skip(uint64_t n) {
  while (n > 0 && FSeg < FSegs.size()) {
    const uint64_t here = FSegs[FSeg].size() - FPos;
    if (n < here) {
      FPos += n;
      return;
    }
    n -= here;
    ++FSeg;
    FPos = 0;
  }
}

void TBiffCursor::ReadChars8(uint32_t cch, bool highByte, std::string& out) {
  FWide.clear();
  bool wide = highByte;
  while (cch > 0) {
    if (FSeg >= FSegs.size()) ShortRecord();
    const std::string_view seg = FSegs[FSeg];
    const auto* p = reinterpret_cast<const unsigned char*>(seg.data()) + FPos;
    const size_t avail = seg.size() - FPos;
    // With 16-bit characters an odd last byte is left out: 5 bytes give 2 characters. At the end
    // of a segment n is 0 and the step below moves on, so the next flag byte is still read;
    // NeedSegment would not treat it as one.
    const size_t n = std::min<size_t>(cch, wide ? avail / 2 : avail);
    if (wide) {
      for (size_t i = 0; i < n; ++i) FWide.push_back(char16_t(p[2 * i] | p[2 * i + 1] << 8));
      FPos += 2 * n;
    } else {
      for (size_t i = 0; i < n; ++i) FWide.push_back(char16_t(p[i]));
      FPos += n;
    }
    cch -= uint32_t(n);
    if (cch == 0) break;
    // The characters go on in the next CONTINUE body, which opens with its own flag byte
    // (bit 0 set: 16-bit characters follow).
    ++FSeg;
    FPos = 0;
    if (FSeg >= FSegs.size() || FSegs[FSeg].empty()) ShortRecord();
    wide = (uint8_t(FSegs[FSeg][0]) & 0x01) != 0;
    FPos = 1;
  }
  // Pure 8-bit texts of ASCII characters are the common case: copy them straight.
  bool ascii = true;
  for (char16_t c : FWide)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    for (char16_t c : FWide) out.push_back(char(c));
  } else {
    // Converted only once all segments are collected, so a surrogate pair split between two of
    // them stays whole.
    out += Utf16ToUtf8(FWide);
  }
}

// Unlike ReadChars8, expects no flag byte after a segment boundary. If the data runs out, the
// bytes already appended stay in out when the exception is raised.
void TBiffCursor::ReadBytes(uint32_t cch, std::string& out) {
  while (cch > 0) {
    NeedSegment();
    const std::string_view seg = FSegs[FSeg];
    const size_t n = std::min<size_t>(cch, seg.size() - FPos);
    out.append(seg.data() + FPos, n);
    FPos += n;
    cch -= uint32_t(n);
  }
}

}  // namespace qm
