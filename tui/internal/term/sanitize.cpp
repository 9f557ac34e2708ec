#include "term/sequences.hpp"
#include "term/term.hpp"
#include "term/utf8.hpp"

namespace term {
namespace {

bool IsPrintableAscii(char c) { return c >= 0x20 && c < 0x7f; }

// A CSI body ends at its final byte; a stray byte ends it early and is kept
// for the main loop, so a broken sequence cannot swallow real text.
size_t SkipCsi(std::string_view s, size_t i) {
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7e) return i + 1;
    if (c < 0x20 || c > 0x7e) return i;
  }
  return i;
}

// OSC, DCS, SOS, PM and APC end at BEL or ST. A line break ends them too, so
// one unterminated sequence cannot hide the rest of a log.
size_t SkipControlString(std::string_view s, size_t i) {
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == seq::kBel) return i + 1;
    if (c == '\n') return i;
    if (c == seq::kEsc) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9c) return i + 2;
  }
  return i;
}

bool IntroducesControlString(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

size_t SkipEscape(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return s.size();
  const char c = s[i + 1];
  if (c == '[') return SkipCsi(s, i + 2);
  if (IntroducesControlString(c)) return SkipControlString(s, i + 2);
  if (c >= 0x20 && c <= 0x2f) {  // intermediates, then one final byte (charset designations)
    size_t j = i + 1;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2f) ++j;
    if (j < s.size() && s[j] >= 0x30 && s[j] <= 0x7e) ++j;
    return j;
  }
  if (c >= 0x30 && c <= 0x7e) return i + 2;
  return i + 1;
}

// C1 controls encoded as UTF-8 (U+0080..U+009F); some terminals act on them.
size_t SkipC1(char32_t cp, std::string_view s, size_t next) {
  if (cp == 0x9b) return SkipCsi(s, next);
  if (cp == 0x90 || cp == 0x98 || cp == 0x9d || cp == 0x9e || cp == 0x9f) return SkipControlString(s, next);
  return next;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsPrintableAscii(c)) {
      size_t j = i + 1;
      while (j < text.size() && IsPrintableAscii(text[j])) ++j;
      out.append(text.substr(i, j - i));
      i = j;
    } else if (c == '\n' || c == '\t') {
      out += c;
      ++i;
    } else if (c == seq::kEsc) {
      i = SkipEscape(text, i);
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++i;  // other C0 controls, a lone "\r" (a "\r\n" keeps its "\n"), DEL
    } else {
      const auto d = utf8::Decode(text.substr(i));
      if (d.status != utf8::Status::Ok) {
        out += utf8::kReplacement;
      } else if (d.cp >= 0x80 && d.cp <= 0x9f) {
        i = SkipC1(d.cp, text, i + d.len);
        continue;
      } else {
        out.append(text.substr(i, d.len));
      }
      i += d.len;
    }
  }
  return out;
}

}  // namespace term
