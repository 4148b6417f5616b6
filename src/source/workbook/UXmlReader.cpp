/*
 * Turns the token stream of TXmlTokens into pull events for callers that ask for one element, text
 * or attribute at a time. Next fetches a token, copies what the caller may look at into the F
 * fields and returns the kind of event; Name, Text and the attribute getters then read those
 * fields until the following call. A self-closing tag arrives as one token, so its end event is
 * kept back for one call. SkipElement is built on Next and relies on the depth it leaves behind.
 */
#include "source/workbook/UXmlReader.h"

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UXlsxLimits.h"

namespace qm {

TXmlReader::TXmlReader(TByteSource& source) : FTokens(source) {}

TXmlReader::TEvent TXmlReader::Next() {
  using TToken = TXmlTokens::TToken;
  if (!FStarted) {
    FStarted = true;
    FTokens.Begin();
  }
  // FName still holds the name from the start event, because no token is read in between.
  if (FPendingEnd) {
    FPendingEnd = false;
    --FDepth;
    return TEvent::EndElement;
  }
  switch (FTokens.Next()) {
    case TToken::End_Of_Part:
      return TEvent::EndOfDocument;
    case TToken::Text: {
      const std::string_view raw = FTokens.Text;
      // Text that needs no change is handed out as a view into the window. A CR forces the copy
      // even in CDATA, where references stay as written but line ends are still normalised.
      if (raw.find('\r') == std::string_view::npos &&
          (FTokens.Cdata || raw.find('&') == std::string_view::npos)) {
        FTextView = raw;
      } else {
        FText.clear();
        FTokens.AppendText(FText);
        FTextView = FText;
      }
      return TEvent::Text;
    }
    case TToken::End:
      FName = FTokens.Name;
      FDepth = FTokens.Depth();
      return TEvent::EndElement;
    case TToken::Start:
      // Views into the buffer stay valid until the next call of Next.
      FName = FTokens.Name;
      ParseAttributes(FTokens.Attributes);
      FPendingEnd = FTokens.SelfClosing;
      // The tokenizer does not push a self-closing element, so it is added here: under a root at
      // depth 1 the child reports 2, and the pending end takes it back to 1.
      FDepth = FTokens.Depth() + (FPendingEnd ? 1 : 0);
      return TEvent::StartElement;
  }
  return TEvent::EndOfDocument;
}

void TXmlReader::ParseAttributes(std::string_view body) {
  FAttrs.clear();
  size_t i = 0;
  for (std::string_view name, value; NextXmlAttribute(body, i, name, value, FWarnings);) {
    if (FAttrs.size() >= xlsxlimits::MaxXmlAttributes)
      throw Exception("XML element with more attributes than the limit (MaxXmlAttributes = " +
                      IntToStr(int64_t(xlsxlimits::MaxXmlAttributes)) + ")");
    FAttrs.push_back({XmlLocalName(name), value});
  }
}

bool TXmlReader::RawAttribute(std::string_view localName, std::string_view& value) const {
  for (const auto& a : FAttrs)
    if (a.Name == localName) {
      value = a.Value;
      return true;
    }
  return false;
}

bool TXmlReader::Attribute(std::string_view localName, std::string& value) const {
  std::string_view raw;
  if (!RawAttribute(localName, raw)) return false;
  value.clear();
  if (raw.find_first_of("\t\r\n") == std::string_view::npos) {
    AppendXmlDecoded(value, raw);
    return true;
  }
  // A parser hands an attribute value over with every white-space character
  // written in the document as a space (a CR LF line end as one); white space
  // written as a reference ("&#10;") stays what it is.
  std::string spaced;
  spaced.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    spaced += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  AppendXmlDecoded(value, spaced);
  return true;
}

// End events carry the depth after the element was closed. Started at depth 3, the skip passes
// inner ends that report 3 or more and stops at the one that reports 2. A self-closing element
// ends at once through the pending end.
void TXmlReader::SkipElement() {
  int depth = FDepth;
  for (;;) {
    TEvent e = Next();
    if (e == TEvent::EndOfDocument) return;
    if (e == TEvent::EndElement && FDepth < depth) return;
  }
}

}  // namespace qm
