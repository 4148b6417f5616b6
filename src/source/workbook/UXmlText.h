// What the XML readers of a package share: the read window over a part's bytes
// (refilled from its source, NUL-padded so that scanners may look ahead), the
// XML declaration check, the token reader, and the decoding of texts (character references, line
// ends, the _xHHHH_ escapes of cell texts) and of raw attribute lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "source/workbook/UBufferPool.h"
#include "source/workbook/UZipReader.h"

namespace qm {

// The unread bytes of a part: Buf[Pos..] are unread, followed by Padding NUL
// bytes that are never XML content. Views into Buf stay valid until the next Fill.
class TXmlWindow {
 public:
  explicit TXmlWindow(TByteSource& source) : FSource(source) {}

  static constexpr size_t Padding = 32;
  static constexpr size_t ChunkSize = size_t{1} << 18;

  std::string_view Buf;
  size_t Pos = 0;

  size_t Unread() const { return Buf.size() - Pos; }
  // Makes at least `need` unread bytes available (the unread ones move to the
  // front); false when the part ends first. Raises past the token limit.
  bool Fill(size_t need) { return Buf.size() - Pos >= need || FillMore(need); }
  // Reads on by up to a chunk; false when the part has no more bytes.
  bool More();
  [[noreturn]] static void Eof();

 private:
  bool FillMore(size_t need);

  TByteSource& FSource;
  TPooledBuffer FStore;
  bool FSourceDone = false;
};

// Reads past a byte order mark and the XML declaration; raises for UTF-16 and
// for a declared encoding other than UTF-8.
void ReadXmlDeclaration(TXmlWindow& window);

inline bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// The local part of a qualified name ("x:row" -> "row").
std::string_view XmlLocalName(std::string_view qname);

// Decodes character references (&lt; &#65; &#x41;) of raw XML text into out; line
// ends written in the text (CR LF or a lone CR) become LF, as XML requires.
void AppendXmlDecoded(std::string& out, std::string_view raw);
// Appends raw text with its line ends (CR LF or a lone CR) turned into LF.
void AppendXmlLineEnds(std::string& out, std::string_view raw);
// Cell texts write characters that XML can not carry as "_xHHHH_" ("_x000D_"
// for CR); "_x005F_" escapes an underscore that would start one. Decodes them in place.
void DecodeOoxmlEscapes(std::string& text);

// The attribute at or after position i of a start tag's attribute list (what
// follows the element name): true with its qualified name and raw value, i past
// it; false at the end. Counts into `malformed` a name without a value (read
// past) and a value without quotes (which ends the list).
bool NextXmlAttribute(std::string_view attributes, size_t& i, std::string_view& name, std::string_view& value,
                      int& malformed);
// The raw value of the first attribute with this local name in the attribute
// list of a start tag (what follows the element name); false when absent.
bool FindXmlAttribute(std::string_view attributes, std::string_view localName, std::string_view& value);

// The token reader under the XML reader and the scanners: start tags (local name, raw attribute
// list, self-closing or not), end tags matched against the open elements, and
// text; comments, processing instructions and DOCTYPE are read past. An end tag
// that closes nothing open is counted as a warning and read past; a part that
// ends inside an element fails. Scanners may read common forms from the window
// themselves and tell it of the elements they opened and closed.

class TXmlTokens {
 public:
  enum class TToken { Start, End, Text, End_Of_Part };

  explicit TXmlTokens(TByteSource& source) : FWin(source) {}

  void Begin() { ReadXmlDeclaration(FWin); }
  TToken Next();

  // Of the current token. Start: Name, Attributes, SelfClosing; End: Name; Text:
  // the raw text (Cdata: not to be decoded). Views valid until the next call.
  std::string_view Name, Attributes, Text;
  bool SelfClosing = false, Cdata = false;

  // Open elements; after a Start that is not self-closing, the depth of that element.
  int Depth() const { return static_cast<int>(FLengths.size()); }
  int Warnings() const { return FWarnings; }
  TXmlWindow& Window() { return FWin; }

  // An element opened outside Next (raises at the nesting limit).
  void Push(std::string_view name) {
    CheckDepth();
    FNames += name;
    FLengths.push_back(static_cast<uint32_t>(name.size()));
  }
  // Closes the innermost element when it has this name.
  bool PopIf(std::string_view name) {
    if (FLengths.empty() || FLengths.back() != name.size() ||
        std::memcmp(FNames.data() + FNames.size() - name.size(), name.data(), name.size()) != 0)
      return false;
    FNames.resize(FNames.size() - name.size());
    FLengths.pop_back();
    return true;
  }
  // After a Start that is not self-closing: reads past the rest of its element.
  void SkipElement() {
    const int depth = Depth();
    for (TToken t; (t = Next()) != TToken::End_Of_Part;)
      if (t == TToken::End && Depth() < depth) return;
  }
  // Appends the current Text token decoded.
  void AppendText(std::string& out) const {
    if (Cdata)
      AppendXmlLineEnds(out, Text);
    else
      AppendXmlDecoded(out, Text);
  }
  // Raises when one more element would pass MaxXmlDepth.
  void CheckDepth() const {
    if (Depth() + 1 > MaxDepth) TooDeep();
  }

 private:
  [[noreturn, gnu::noinline]] static void TooDeep();
  // The position of `terminator` at or after Pos + from, reading on as needed.
  size_t Find(std::string_view terminator, size_t from) {
    size_t at;
    while ((at = FWin.Buf.find(terminator, FWin.Pos + from)) == std::string_view::npos)
      if (!FWin.More()) TXmlWindow::Eof();
    return at;
  }
  // The end ('>') of the markup at Pos, outside quotes (quoted: attribute values)
  // or outside brackets (a DOCTYPE's internal subset).
  size_t MarkupEnd(size_t from, bool quoted);

  static const int MaxDepth;
  TXmlWindow FWin;
  std::string FNames;  // names of the open elements, back to back
  std::vector<uint32_t> FLengths;
  int FWarnings = 0;
};

}  // namespace qm
