/*
 * Feeds XML bytes from a source through a sliding window, cuts them into tokens and decodes the
 * raw text and attribute lists those tokens carry. ReadXmlDeclaration has to run first, at the
 * very start of the part; after it TXmlTokens::Next moves Pos over one token per call and keeps
 * the stack of open element names. Tokens are views into the window, and a refill moves its bytes,
 * so code that reads on while it searches keeps offsets relative to Pos. Decoding is left to the
 * caller, which can then skip it for text it does not need.
 */
#include "source/workbook/UXmlText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UXlsxLimits.h"

namespace qm {

// ---------------------------------------------------------------------------
// Read window

void TXmlWindow::Eof() {
  throw Exception("Unexpected end of file in XML");
}

// Afterwards Pos is 0 and Buf is a new view, so earlier positions and views are void. On false the
// bytes that did arrive are still unread in Buf; callers can go on with a short rest.
bool TXmlWindow::FillMore(size_t need) {
  if (need > xlsxlimits::MaxXmlToken)
    throw Exception("XML token longer than the limit (MaxXmlToken = " + IntToStr(xlsxlimits::MaxXmlToken) +
                    " bytes)");
  // Keep the unread bytes at the front and read behind them.
  size_t len = Buf.size() - Pos;
  if (Pos > 0 && len > 0) std::memmove(FStore.Data(), FStore.Data() + Pos, len);
  Pos = 0;
  // A source may return fewer bytes than asked for, so reading repeats until the need is met; a
  // return of 0 is the end and is remembered, and the source is not asked again.
  while (len < need && !FSourceDone) {
    size_t want = std::max(need, len + ChunkSize);
    FStore.Grow(want + Padding, len);
    size_t got = FSource.Read(FStore.Data() + len, FStore.Size() - len - Padding);
    if (got == 0) FSourceDone = true;
    len += got;
  }
  // The padding is written again after each refill, also when the loop read nothing, because the
  // move to the front has shifted the end of the data.
  FStore.Grow(len + Padding, len);
  std::memset(FStore.Data() + len, 0, Padding);
  Buf = std::string_view(FStore.Data(), len);
  return len >= need;
}

// Asking for a whole chunk beyond the unread bytes makes a long token grow chunk by chunk until
// FillMore raises at MaxXmlToken. Success is judged by growth: with 10 bytes unread and 5 left in
// the source Fill returns false, yet this returns true.
bool TXmlWindow::More() {
  const size_t have = Buf.size() - Pos;
  Fill(have + ChunkSize);  // false also when the part ends with fewer bytes than asked for
  return Buf.size() - Pos > have;
}

void ReadXmlDeclaration(TXmlWindow& w) {
  // The result is ignored because a part may be shorter than this; the checks below test the sizes
  // themselves.
  w.Fill(4);
  if (w.Buf.size() >= 3 && w.Buf.compare(0, 3, "\xEF\xBB\xBF") == 0) w.Pos = 3;
  if (w.Unread() >= 2 && ((uint8_t(w.Buf[w.Pos]) == 0xFF && uint8_t(w.Buf[w.Pos + 1]) == 0xFE) ||
                          (uint8_t(w.Buf[w.Pos]) == 0xFE && uint8_t(w.Buf[w.Pos + 1]) == 0xFF)))
    throw Exception("Unsupported encoding of xml: \"UTF-16\". Must be utf-8");
  if (!w.Fill(5) || w.Buf.compare(w.Pos, 5, "<?xml") != 0) return;
  size_t end;
  // The last Fill can return false and still have brought the closing mark, hence the second
  // search before giving up.
  while ((end = w.Buf.find("?>", w.Pos)) == std::string_view::npos)
    if (!w.Fill(w.Unread() + TXmlWindow::ChunkSize) && w.Buf.find("?>", w.Pos) == std::string_view::npos)
      TXmlWindow::Eof();
  std::string_view decl = w.Buf.substr(w.Pos, end - w.Pos);
  size_t enc = decl.find("encoding");
  if (enc != std::string_view::npos) {
    // Either quote character may open the name, and the same one has to close it. A declaration
    // without an encoding passes as UTF-8.
    size_t q = decl.find_first_of("\"'", enc);
    if (q != std::string_view::npos) {
      size_t q2 = decl.find(decl[q], q + 1);
      std::string_view name =
          decl.substr(q + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q - 1);
      if (!SameText(name, "utf-8") && !SameText(name, "utf8"))
        throw Exception("Unsupported encoding of xml: \"" + std::string(name) + "\". Must be utf-8");
    }
  }
  w.Pos = end + 2;
}

// ---------------------------------------------------------------------------
// Tokens

const int TXmlTokens::MaxDepth = xlsxlimits::MaxXmlDepth;

void TXmlTokens::TooDeep() {
  throw Exception("XML nesting deeper than the limit (MaxXmlDepth = " + IntToStr(xlsxlimits::MaxXmlDepth) +
                  " levels)");
}

// Returns an index into Buf, valid until the next refill. Quote and bracket state live across
// refills, so each byte is looked at once however long the markup is.
size_t TXmlTokens::MarkupEnd(size_t from, bool quoted) {
  size_t i = FWin.Pos + from;
  char quote = 0;
  int bracket = 0;
  for (;;) {
    if (i >= FWin.Buf.size()) {
      // More moves the unread bytes to the front, so the index is kept as a distance from Pos and
      // rebuilt afterwards.
      const size_t off = i - FWin.Pos;
      if (!FWin.More()) TXmlWindow::Eof();
      i = FWin.Pos + off;
      continue;
    }
    const char ch = FWin.Buf[i];
    if (quoted) {
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '>') {
        return i;
      }
    } else if (ch == '[') {
      ++bracket;
    } else if (ch == ']') {
      // In `<!DOCTYPE a [<!ENTITY b "c">]>` the first '>' comes at bracket count 1 and is passed
      // over; the last one comes at 0 and ends the markup.
      --bracket;
    } else if (ch == '>' && bracket <= 0) {
      return i;
    }
    ++i;
  }
}

TXmlTokens::TToken TXmlTokens::Next() {
  for (;;) {
    if (!FWin.Fill(1)) {
      // The part may end between elements but not inside one. Text cut off by the end of the part
      // is still returned first, and the call after it raises here.
      if (!FLengths.empty()) TXmlWindow::Eof();
      return TToken::End_Of_Part;
    }
    if (FWin.Buf[FWin.Pos] != '<') {
      size_t lt;
      while ((lt = FWin.Buf.find('<', FWin.Pos)) == std::string_view::npos)
        if (!FWin.More()) {
          lt = FWin.Buf.size();
          break;
        }
      Text = FWin.Buf.substr(FWin.Pos, lt - FWin.Pos);
      FWin.Pos = lt;
      // Outside the root element only white space may stand, and it yields no token. CDATA there
      // is dropped in the same way further down.
      if (FLengths.empty()) {
        for (char c : Text)
          if (!IsXmlSpace(c)) throw Exception("Syntax error in XML: can not find \"<\"");
        continue;
      }
      Cdata = false;
      return TToken::Text;
    }
    if (!FWin.Fill(2)) TXmlWindow::Eof();
    const char c = FWin.Buf[FWin.Pos + 1];
    if (c == '!') {
      if (FWin.Fill(4) && FWin.Buf.compare(FWin.Pos, 4, "<!--") == 0) {
        FWin.Pos = Find("-->", 4) + 3;
        continue;
      }
      if (FWin.Fill(9) && FWin.Buf.compare(FWin.Pos, 9, "<![CDATA[") == 0) {
        const size_t end = Find("]]>", 9);
        Text = FWin.Buf.substr(FWin.Pos + 9, end - FWin.Pos - 9);
        FWin.Pos = end + 3;
        if (FLengths.empty()) continue;
        Cdata = true;
        return TToken::Text;
      }
      FWin.Pos = MarkupEnd(2, false) + 1;  // DOCTYPE and other declarations
      continue;
    }
    if (c == '?') {
      FWin.Pos = Find("?>", 2) + 2;
      continue;
    }
    // Quotes are respected, so a '>' inside an attribute value does not end the tag.
    const size_t close = MarkupEnd(1, true);
    std::string_view tag = FWin.Buf.substr(FWin.Pos + 1, close - FWin.Pos - 1);
    FWin.Pos = close + 1;
    if (!tag.empty() && tag[0] == '/') {
      std::string_view name = tag.substr(1);
      while (!name.empty() && IsXmlSpace(name.back())) name.remove_suffix(1);
      name = XmlLocalName(name);
      // The stack is left alone on a mismatch, so a stray end tag does not close the element that
      // is really open.
      if (!PopIf(name)) {
        ++FWarnings;  // an end tag that closes nothing open
        continue;
      }
      Name = name;
      return TToken::End;
    }
    SelfClosing = !tag.empty() && tag.back() == '/';
    if (SelfClosing) tag.remove_suffix(1);
    size_t nameEnd = 0;
    while (nameEnd < tag.size() && !IsXmlSpace(tag[nameEnd])) ++nameEnd;
    if (nameEnd == 0) throw Exception("Syntax error in XML: element without a name");
    // Push checks the depth too, but a self-closing element is not pushed and would otherwise get
    // past the limit.
    CheckDepth();
    Name = XmlLocalName(tag.substr(0, nameEnd));
    Attributes = tag.substr(nameEnd);
    if (!SelfClosing) Push(Name);
    return TToken::Start;
  }
}

// ---------------------------------------------------------------------------
// Names, texts and attributes

std::string_view XmlLocalName(std::string_view qname) {
  for (size_t i = 0; i < qname.size(); ++i)
    if (qname[i] == ':') return qname.substr(i + 1);
  return qname;
}

// Every line end written in the document (CR LF, or a CR alone) becomes one LF.
// A CR written as a reference stays.
void AppendXmlLineEnds(std::string& out, std::string_view raw) {
  size_t i = 0;
  // For "a", CR, LF, "b", CR, "c" the result is a, LF, b, LF, c: the LF after a CR is stepped over
  // so that the pair counts once.
  for (size_t cr; (cr = raw.find('\r', i)) != std::string_view::npos; i = cr + 1) {
    out.append(raw.substr(i, cr - i));
    out += '\n';
    if (cr + 1 < raw.size() && raw[cr + 1] == '\n') ++cr;
  }
  out.append(raw.substr(i));
}

// Works in a single pass and does not look at its own output again: "&amp;lt;" becomes the text
// "&lt;", not "<". The result is appended, so out may already hold earlier pieces of the same
// text.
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
    // A semicolon far away belongs to other text. The '&' is then kept as a plain character and
    // reading goes on right behind it, which also bounds the length of a reference.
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
      // All the digits have to be used and fit 32 bits; otherwise the reference is kept as
      // written. "&#x41;" gives the digits "41", read in base 16 as 65, which is 'A'.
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

void DecodeOoxmlEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      uint32_t cp = 0;
      auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, cp, 16);
      // Requiring the parse to end exactly at the closing underscore means all four characters
      // were hex digits. In "_x005F_x000D_" the first seven characters become "_", and the
      // remaining "x000D_" no longer begins with an underscore, so the result is the literal
      // "_x000D_".
      if (r.ec == std::errc() && r.ptr == text.data() + i + 6) {
        AppendUtf8(out, static_cast<char32_t>(cp));
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  text.swap(out);
}

// The caller starts with i at 0 and passes the same i back. name and value are views into body;
// value is raw, without its quotes.
bool NextXmlAttribute(std::string_view body, size_t& i, std::string_view& name, std::string_view& value,
                      int& malformed) {
  while (i < body.size()) {
    while (i < body.size() && IsXmlSpace(body[i])) ++i;
    if (i >= body.size()) break;
    size_t nameStart = i;
    while (i < body.size() && body[i] != '=' && !IsXmlSpace(body[i])) ++i;
    name = body.substr(nameStart, i - nameStart);
    while (i < body.size() && IsXmlSpace(body[i])) ++i;
    // In `a b="1"` the name a is followed by b instead of '=', so it is counted and the loop goes
    // on with b as the next name.
    if (i >= body.size() || body[i] != '=') {
      ++malformed;  // a name without a value
      continue;
    }
    ++i;
    while (i < body.size() && IsXmlSpace(body[i])) ++i;
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) {
      ++malformed;  // a value without quotes: the rest is not read
      i = body.size();
      break;
    }
    char q = body[i++];
    size_t end = body.find(q, i);
    // A value whose closing quote is missing runs to the end of the list; i then lands past the
    // end, which the loop condition accepts.
    if (end == std::string_view::npos) end = body.size();
    value = body.substr(i, end - i);
    i = end + 1;
    return true;
  }
  return false;
}

bool FindXmlAttribute(std::string_view body, std::string_view localName, std::string_view& value) {
  size_t i = 0;
  int malformed = 0;
  for (std::string_view name, v; NextXmlAttribute(body, i, name, v, malformed);)
    if (XmlLocalName(name) == localName) {
      value = v;
      return true;
    }
  return false;
}

}  // namespace qm
