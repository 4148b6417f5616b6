// A streaming pull reader of XML parts (UTF-8 only), enough for SpreadsheetML:
// elements with attributes, text with the predefined and numeric character
// references, CDATA; comments, processing instructions and DOCTYPE are read
// past (no entity of a DTD is ever expanded). Names are reported without their
// namespace prefix. Nesting depth and token sizes are bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/workbook/UBufferPool.h"
#include "source/workbook/UZipReader.h"

namespace qm {

class TXmlReader {
 public:
  enum class TEvent { StartElement, EndElement, Text, EndOfDocument };

  explicit TXmlReader(TByteSource& source);

  // Advances to the next event. A self-closing element gives StartElement then EndElement.
  TEvent Next();

  // Local name of the current element (start or end); valid until the next call.
  std::string_view Name() const { return FName; }
  int Depth() const { return FDepth; }  // of the current element, the root at 1
  // Value of an attribute by local name, references decoded; false when absent.
  bool Attribute(std::string_view localName, std::string& value) const;
  // The raw (undecoded) value, for attributes that hold no references (numbers, "A1" addresses).
  bool RawAttribute(std::string_view localName, std::string_view& value) const;
  // The decoded text of a Text event; valid until the next call.
  std::string_view Text() const { return FTextView; }
  // Content that does not fit the nesting (an unmatched end tag), counted and read past.
  int WarningCount() const { return FWarnings; }

  // Skips the rest of the current element (after its StartElement).
  void SkipElement();

  // --- raw access, for a caller that scans a small, known vocabulary itself ---
  // Between events (and not while the end of a self-closing element is pending)
  // a caller may look at the unread bytes, consume whole elements it understood
  // and report the elements it opened or closed, then go on with Next(). Views
  // returned earlier become invalid when RawMore reads on.
  bool CanReadRaw() const { return FStarted && !FPendingEnd; }
  // The unread bytes are followed by RawPadding NUL bytes (not part of them, and
  // never XML content), so that a scanner may look a few bytes ahead and stop its
  // loops at the NUL instead of testing the end at every byte.
  std::string_view RawUnread() const { return FBuf.substr(FPos); }
  static constexpr size_t RawPadding = 32;
  // Reads on so that more than the current unread bytes are available; false at
  // the end of the part (the unread bytes are then all there is).
  bool RawMore() { return More(); }
  void RawConsume(size_t n) { FPos += n; }
  // An element start the caller consumed (its end to come); raises at the nesting limit.
  void RawOpen(std::string_view localName);
  // The end of the innermost open element when its name is localName; false otherwise.
  bool RawClose(std::string_view localName);
  // Name of the innermost open element ("" at the top level).
  std::string_view InnermostName() const;

  static constexpr size_t ChunkSize = size_t{1} << 18;

 private:
  // Makes at least `need` unread bytes available; false when the source ends first.
  bool Fill(size_t need) { return FBuf.size() - FPos >= need || FillMore(need); }
  bool FillMore(size_t need);
  // Reads on by up to a chunk; false when the part has no more bytes.
  bool More();
  void ReadDeclaration();
  TEvent ReadTag();
  TEvent ReadText();
  void ParseAttributes(std::string_view body);
  [[noreturn]] void Eof();

  TByteSource& FSource;
  TPooledBuffer FStore;  // read buffer; FBuf views its valid bytes
  std::string_view FBuf;
  size_t FPos = 0;
  bool FSourceDone = false;
  bool FPendingEnd = false;
  bool FStarted = false;
  bool FRootClosed = false;
  int FDepth = 0;
  int FWarnings = 0;
  std::string_view FName;      // into the buffer, valid until the next call
  std::string FText;           // decoded text when references had to be replaced
  std::string_view FTextView;  // the current text (into the buffer or FText)
  struct TAttr {
    std::string_view Name;
    std::string_view Value;
  };
  std::vector<TAttr> FAttrs;
  // Names of the open elements, back to back; FStackLengths holds each one's length.
  std::string FStackNames;
  std::vector<uint32_t> FStackLengths;
};

// Decodes character references (&lt; &#65; &#x41;) of raw XML text into out; line
// ends written in the text (CR LF or a lone CR) become LF, as XML requires.
void AppendXmlDecoded(std::string& out, std::string_view raw);
// Appends raw text with its line ends (CR LF or a lone CR) turned into LF.
void AppendXmlLineEnds(std::string& out, std::string_view raw);

}  // namespace qm
