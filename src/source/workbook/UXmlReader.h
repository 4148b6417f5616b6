// A streaming pull reader of XML parts (UTF-8 only), enough for SpreadsheetML:
// elements with attributes, text with the predefined and numeric character
// references, CDATA; comments, processing instructions and DOCTYPE are read
// past (no entity of a DTD is ever expanded). Names are reported without their
// namespace prefix. Nesting depth and token sizes are bounded. It reads the
// small parts of a package; worksheets and shared strings have their own scanner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/workbook/UXmlText.h"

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
  int WarningCount() const { return FWarnings + FTokens.Warnings(); }

  // Skips the rest of the current element (after its StartElement).
  void SkipElement();

  static constexpr size_t ChunkSize = TXmlWindow::ChunkSize;

 private:
  void ParseAttributes(std::string_view body);

  TXmlTokens FTokens;
  bool FPendingEnd = false;
  bool FStarted = false;
  int FDepth = 0;
  int FWarnings = 0;           // attributes without a value
  std::string_view FName;      // into the buffer, valid until the next call
  std::string FText;           // decoded text when references had to be replaced
  std::string_view FTextView;  // the current text (into the buffer or FText)
  struct TAttr {
    std::string_view Name;
    std::string_view Value;
  };
  std::vector<TAttr> FAttrs;
};

}  // namespace qm
