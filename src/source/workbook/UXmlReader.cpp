#include "source/workbook/UXmlReader.h"

#include <charconv>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UXlsxLimits.h"

namespace qm {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view LocalName(std::string_view qname) {
  for (size_t i = 0; i < qname.size(); ++i)
    if (qname[i] == ':') return qname.substr(i + 1);
  return qname;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// Appends text as a parser delivers it: every line end written in the document
// (CR LF, or a CR alone) becomes one LF. A CR written as a reference stays.
void AppendXmlLineEnds(std::string& out, std::string_view raw) {
  size_t i = 0;
  for (size_t cr; (cr = raw.find('\r', i)) != std::string_view::npos; i = cr + 1) {
    out.append(raw.substr(i, cr - i));
    out += '\n';
    if (cr + 1 < raw.size() && raw[cr + 1] == '\n') ++cr;
  }
  out.append(raw.substr(i));
}

void AppendXmlDecoded(std::string& out, std::string_view raw) {
  size_t i = 0;
  while (i < raw.size()) {
    size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      AppendXmlLineEnds(out, raw.substr(i));
      return;
    }
    AppendXmlLineEnds(out, raw.substr(i, amp - i));
    size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos || semi - amp > 12) {
      out += '&';
      i = amp + 1;
      continue;
    }
    std::string_view ent = raw.substr(amp + 1, semi - amp - 1);
    if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "amp")
      out += '&';
    else if (ent == "quot")
      out += '"';
    else if (ent == "apos")
      out += '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      uint32_t cp = 0;
      bool hex = ent[1] == 'x' || ent[1] == 'X';
      std::string_view digits = ent.substr(hex ? 2 : 1);
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || digits.empty()) {
        out.append(raw.substr(amp, semi - amp + 1));
      } else {
        AppendUtf8(out, static_cast<char32_t>(cp));
      }
    } else {
      out.append(raw.substr(amp, semi - amp + 1));  // unknown entity: kept as written
    }
    i = semi + 1;
  }
}

TXmlReader::TXmlReader(TByteSource& source) : FSource(source) {}

[[noreturn]] void TXmlReader::Eof() {
  throw Exception("Unexpected end of file in XML");
}

bool TXmlReader::FillMore(size_t need) {
  if (need > xlsxlimits::MaxXmlToken)
    throw Exception("XML token longer than the limit (MaxXmlToken = " + IntToStr(xlsxlimits::MaxXmlToken) +
                    " bytes)");
  // Keep the unread bytes at the front and read behind them.
  size_t len = FBuf.size() - FPos;
  if (FPos > 0 && len > 0) std::memmove(FStore.Data(), FStore.Data() + FPos, len);
  FPos = 0;
  while (len < need && !FSourceDone) {
    size_t want = std::max(need, len + ChunkSize);
    FStore.Grow(want + RawPadding, len);
    size_t got = FSource.Read(FStore.Data() + len, FStore.Size() - len - RawPadding);
    if (got == 0) FSourceDone = true;
    len += got;
  }
  FStore.Grow(len + RawPadding, len);
  std::memset(FStore.Data() + len, 0, RawPadding);
  FBuf = std::string_view(FStore.Data(), len);
  return len >= need;
}

bool TXmlReader::More() {
  const size_t have = FBuf.size() - FPos;
  Fill(have + ChunkSize);  // false also when the part ends with fewer bytes than asked for
  return FBuf.size() - FPos > have;
}

void TXmlReader::ReadDeclaration() {
  FStarted = true;
  Fill(4);
  if (FBuf.size() >= 3 && FBuf.compare(0, 3, "\xEF\xBB\xBF") == 0) FPos = 3;
  if (FBuf.size() - FPos >= 2 && ((uint8_t(FBuf[FPos]) == 0xFF && uint8_t(FBuf[FPos + 1]) == 0xFE) ||
                                  (uint8_t(FBuf[FPos]) == 0xFE && uint8_t(FBuf[FPos + 1]) == 0xFF)))
    throw Exception("Unsupported encoding of xml: \"UTF-16\". Must be utf-8");
  if (!Fill(5) || FBuf.compare(FPos, 5, "<?xml") != 0) return;
  size_t end;
  while ((end = FBuf.find("?>", FPos)) == std::string::npos)
    if (!Fill(FBuf.size() - FPos + ChunkSize) && FBuf.find("?>", FPos) == std::string::npos) Eof();
  std::string_view decl = std::string_view(FBuf).substr(FPos, end - FPos);
  size_t enc = decl.find("encoding");
  if (enc != std::string_view::npos) {
    size_t q = decl.find_first_of("\"'", enc);
    if (q != std::string_view::npos) {
      size_t q2 = decl.find(decl[q], q + 1);
      std::string_view name =
          decl.substr(q + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q - 1);
      if (!SameText(name, "utf-8") && !SameText(name, "utf8"))
        throw Exception("Unsupported encoding of xml: \"" + std::string(name) + "\". Must be utf-8");
    }
  }
  FPos = end + 2;
}

TXmlReader::TEvent TXmlReader::Next() {
  if (!FStarted) ReadDeclaration();
  if (FPendingEnd) {
    FPendingEnd = false;
    --FDepth;
    return TEvent::EndElement;
  }
  for (;;) {
    if (!Fill(1)) {
      if (!FStackLengths.empty()) Eof();
      return TEvent::EndOfDocument;
    }
    if (FBuf[FPos] != '<') {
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
  while ((lt = FBuf.find('<', FPos)) == std::string::npos) {
    if (!More()) {
      lt = FBuf.size();
      break;
    }
  }
  std::string_view raw = std::string_view(FBuf).substr(FPos, lt - FPos);
  FPos = lt;
  if (FStackLengths.empty()) {
    for (char c : raw)
      if (!IsSpace(c)) throw Exception("Syntax error in XML: can not find \"<\"");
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
  // FBuf[FPos] == '<'
  if (!Fill(2)) Eof();
  char c = FBuf[FPos + 1];
  auto findFrom = [&](std::string_view terminator, size_t from) {
    size_t at;
    while ((at = FBuf.find(terminator, FPos + from)) == std::string::npos) {
      if (!More()) Eof();
    }
    return at;
  };
  if (c == '!') {
    if (Fill(4) && FBuf.compare(FPos, 4, "<!--") == 0) {
      FPos = findFrom("-->", 4) + 3;
      return TEvent::EndOfDocument;
    }
    if (Fill(9) && FBuf.compare(FPos, 9, "<![CDATA[") == 0) {
      size_t end = findFrom("]]>", 9);
      FTextView = FBuf.substr(FPos + 9, end - FPos - 9);
      if (FTextView.find('\r') != std::string_view::npos) {
        FText.clear();
        AppendXmlLineEnds(FText, FTextView);
        FTextView = FText;
      }
      FPos = end + 3;
      if (FStackLengths.empty()) return TEvent::EndOfDocument;
      return TEvent::Text;
    }
    // DOCTYPE and other declarations, with an internal subset in brackets.
    size_t i = FPos + 2;
    int bracket = 0;
    for (;;) {
      if (i >= FBuf.size()) {
        size_t off = i - FPos;
        if (!More()) Eof();
        i = FPos + off;
        continue;
      }
      char ch = FBuf[i];
      if (ch == '[')
        ++bracket;
      else if (ch == ']')
        --bracket;
      else if (ch == '>' && bracket <= 0)
        break;
      ++i;
    }
    FPos = i + 1;
    return TEvent::EndOfDocument;
  }
  if (c == '?') {
    FPos = findFrom("?>", 2) + 2;
    return TEvent::EndOfDocument;
  }
  // An element tag: find its closing '>' outside attribute quotes.
  size_t i = FPos + 1;
  char quote = 0;
  for (;;) {
    if (i >= FBuf.size()) {
      size_t off = i - FPos;
      if (!More()) Eof();
      i = FPos + off;
      continue;
    }
    char ch = FBuf[i];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '>') {
      break;
    }
    ++i;
  }
  std::string_view tag = std::string_view(FBuf).substr(FPos + 1, i - FPos - 1);
  FPos = i + 1;
  if (!tag.empty() && tag[0] == '/') {
    std::string_view name = tag.substr(1);
    while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
    name = LocalName(name);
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
  while (nameEnd < tag.size() && !IsSpace(tag[nameEnd])) ++nameEnd;
  if (nameEnd == 0) throw Exception("Syntax error in XML: element without a name");
  if (FDepth + 1 > xlsxlimits::MaxXmlDepth)
    throw Exception("XML nesting deeper than the limit (MaxXmlDepth = " + IntToStr(xlsxlimits::MaxXmlDepth) +
                    " levels)");
  // Views into the buffer stay valid until the next call of Next.
  FName = LocalName(tag.substr(0, nameEnd));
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
  while (i < body.size()) {
    while (i < body.size() && IsSpace(body[i])) ++i;
    if (i >= body.size()) break;
    size_t nameStart = i;
    while (i < body.size() && body[i] != '=' && !IsSpace(body[i])) ++i;
    std::string_view name = body.substr(nameStart, i - nameStart);
    while (i < body.size() && IsSpace(body[i])) ++i;
    if (i >= body.size() || body[i] != '=') {
      ++FWarnings;  // an attribute without a value
      continue;
    }
    ++i;
    while (i < body.size() && IsSpace(body[i])) ++i;
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) {
      ++FWarnings;
      break;
    }
    char q = body[i++];
    size_t end = body.find(q, i);
    if (end == std::string_view::npos) end = body.size();
    if (FAttrs.size() >= xlsxlimits::MaxXmlAttributes)
      throw Exception("XML element with more attributes than the limit (MaxXmlAttributes = " +
                      IntToStr(int64_t(xlsxlimits::MaxXmlAttributes)) + ")");
    FAttrs.push_back({LocalName(name), body.substr(i, end - i)});
    i = end + 1;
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

void TXmlReader::RawOpen(std::string_view localName) {
  if (FDepth + 1 > xlsxlimits::MaxXmlDepth)
    throw Exception("XML nesting deeper than the limit (MaxXmlDepth = " + IntToStr(xlsxlimits::MaxXmlDepth) +
                    " levels)");
  ++FDepth;
  FStackNames += localName;
  FStackLengths.push_back(static_cast<uint32_t>(localName.size()));
}

std::string_view TXmlReader::InnermostName() const {
  if (FStackLengths.empty()) return {};
  return std::string_view(FStackNames).substr(FStackNames.size() - FStackLengths.back());
}

bool TXmlReader::RawClose(std::string_view localName) {
  if (FStackLengths.empty() || !SameName(InnermostName(), localName)) return false;
  FStackNames.resize(FStackNames.size() - FStackLengths.back());
  FStackLengths.pop_back();
  --FDepth;
  if (FStackLengths.empty()) FRootClosed = true;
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
