#include "source/workbook/UXmlReader.h"

#include <charconv>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UXlsxLimits.h"

namespace qm {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

TXmlReader::TXmlReader(TByteSource& source) : FWin(source) {}

TXmlReader::TEvent TXmlReader::Next() {
  if (!FStarted) {
    FStarted = true;
    ReadXmlDeclaration(FWin);
  }
  if (FPendingEnd) {
    FPendingEnd = false;
    --FDepth;
    return TEvent::EndElement;
  }
  for (;;) {
    if (!FWin.Fill(1)) {
      if (!FStackLengths.empty()) TXmlWindow::Eof();
      return TEvent::EndOfDocument;
    }
    if (FWin.Buf[FWin.Pos] != '<') {
      TEvent e = ReadText();
      if (e == TEvent::Text) return e;
      continue;  // whitespace outside the root, or nothing worth reporting
    }
    TEvent e = ReadTag();
    if (e != TEvent::EndOfDocument) return e;  // EndOfDocument here means "read past, go on"
  }
}

TXmlReader::TEvent TXmlReader::ReadText() {
  size_t lt;
  while ((lt = FWin.Buf.find('<', FWin.Pos)) == std::string::npos) {
    if (!FWin.More()) {
      lt = FWin.Buf.size();
      break;
    }
  }
  std::string_view raw = std::string_view(FWin.Buf).substr(FWin.Pos, lt - FWin.Pos);
  FWin.Pos = lt;
  if (FStackLengths.empty()) {
    for (char c : raw)
      if (!IsXmlSpace(c)) throw Exception("Syntax error in XML: can not find \"<\"");
    return TEvent::EndOfDocument;
  }
  if (raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos) {
    FTextView = raw;
  } else {
    FText.clear();
    AppendXmlDecoded(FText, raw);
    FTextView = FText;
  }
  return TEvent::Text;
}

TXmlReader::TEvent TXmlReader::ReadTag() {
  // FWin.Buf[FWin.Pos] == '<'
  if (!FWin.Fill(2)) TXmlWindow::Eof();
  char c = FWin.Buf[FWin.Pos + 1];
  auto findFrom = [&](std::string_view terminator, size_t from) {
    size_t at;
    while ((at = FWin.Buf.find(terminator, FWin.Pos + from)) == std::string::npos) {
      if (!FWin.More()) TXmlWindow::Eof();
    }
    return at;
  };
  if (c == '!') {
    if (FWin.Fill(4) && FWin.Buf.compare(FWin.Pos, 4, "<!--") == 0) {
      FWin.Pos = findFrom("-->", 4) + 3;
      return TEvent::EndOfDocument;
    }
    if (FWin.Fill(9) && FWin.Buf.compare(FWin.Pos, 9, "<![CDATA[") == 0) {
      size_t end = findFrom("]]>", 9);
      FTextView = FWin.Buf.substr(FWin.Pos + 9, end - FWin.Pos - 9);
      if (FTextView.find('\r') != std::string_view::npos) {
        FText.clear();
        AppendXmlLineEnds(FText, FTextView);
        FTextView = FText;
      }
      FWin.Pos = end + 3;
      if (FStackLengths.empty()) return TEvent::EndOfDocument;
      return TEvent::Text;
    }
    // DOCTYPE and other declarations, with an internal subset in brackets.
    size_t i = FWin.Pos + 2;
    int bracket = 0;
    for (;;) {
      if (i >= FWin.Buf.size()) {
        size_t off = i - FWin.Pos;
        if (!FWin.More()) TXmlWindow::Eof();
        i = FWin.Pos + off;
        continue;
      }
      char ch = FWin.Buf[i];
      if (ch == '[')
        ++bracket;
      else if (ch == ']')
        --bracket;
      else if (ch == '>' && bracket <= 0)
        break;
      ++i;
    }
    FWin.Pos = i + 1;
    return TEvent::EndOfDocument;
  }
  if (c == '?') {
    FWin.Pos = findFrom("?>", 2) + 2;
    return TEvent::EndOfDocument;
  }
  // An element tag: find its closing '>' outside attribute quotes.
  size_t i = FWin.Pos + 1;
  char quote = 0;
  for (;;) {
    if (i >= FWin.Buf.size()) {
      size_t off = i - FWin.Pos;
      if (!FWin.More()) TXmlWindow::Eof();
      i = FWin.Pos + off;
      continue;
    }
    char ch = FWin.Buf[i];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '>') {
      break;
    }
    ++i;
  }
  std::string_view tag = std::string_view(FWin.Buf).substr(FWin.Pos + 1, i - FWin.Pos - 1);
  FWin.Pos = i + 1;
  if (!tag.empty() && tag[0] == '/') {
    std::string_view name = tag.substr(1);
    while (!name.empty() && IsXmlSpace(name.back())) name.remove_suffix(1);
    name = XmlLocalName(name);
    std::string_view open =
        FStackLengths.empty()
            ? std::string_view()
            : std::string_view(FStackNames).substr(FStackNames.size() - FStackLengths.back());
    if (FStackLengths.empty() || !SameName(open, name)) {
      ++FWarnings;  // an end tag that closes nothing open
      return TEvent::EndOfDocument;
    }
    FName = name;
    FStackNames.resize(FStackNames.size() - FStackLengths.back());
    FStackLengths.pop_back();
    --FDepth;
    if (FStackLengths.empty()) FRootClosed = true;
    return TEvent::EndElement;
  }
  bool selfClosing = !tag.empty() && tag.back() == '/';
  if (selfClosing) tag.remove_suffix(1);
  size_t nameEnd = 0;
  while (nameEnd < tag.size() && !IsXmlSpace(tag[nameEnd])) ++nameEnd;
  if (nameEnd == 0) throw Exception("Syntax error in XML: element without a name");
  if (FDepth + 1 > xlsxlimits::MaxXmlDepth)
    throw Exception("XML nesting deeper than the limit (MaxXmlDepth = " + IntToStr(xlsxlimits::MaxXmlDepth) +
                    " levels)");
  // Views into the buffer stay valid until the next call of Next.
  FName = XmlLocalName(tag.substr(0, nameEnd));
  ParseAttributes(tag.substr(nameEnd));
  ++FDepth;
  if (selfClosing)
    FPendingEnd = true;
  else {
    FStackNames += FName;
    FStackLengths.push_back(static_cast<uint32_t>(FName.size()));
  }
  return TEvent::StartElement;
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

void TXmlReader::SkipElement() {
  int depth = FDepth;
  for (;;) {
    TEvent e = Next();
    if (e == TEvent::EndOfDocument) return;
    if (e == TEvent::EndElement && FDepth < depth) return;
  }
}

}  // namespace qm
