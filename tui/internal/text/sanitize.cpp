#include "text/sanitize.hpp"

#include <utf8proc.h>

#include "text/escape.hpp"
#include "text/glyph.hpp"
#include "text/utf8.hpp"

namespace text {
namespace {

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
    if (c == kBel) return i + 1;
    if (c == '\n') return i;
    if (c == kEsc) return i + 1 < s.size() && s[i + 1] == kStFinal ? i + 2 : i;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == kC1St) return i + 2;
  }
  return i;
}

size_t SkipEscape(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return s.size();
  const char c = s[i + 1];
  if (c == kCsi) return SkipCsi(s, i + 2);
  if (OpensControlString(c)) return SkipControlString(s, i + 2);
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
  if (cp == kC1Csi) return SkipCsi(s, next);
  if (cp == kC1Dcs || cp == kC1Sos || cp == kC1Osc || cp == kC1Pm || cp == kC1Apc) return SkipControlString(s, next);
  return next;
}

// Format characters (bidirectional overrides and isolates, zero-width
// characters, invisible operators, tags, the soft hyphen) and the line and
// paragraph separators draw nothing of their own, yet reorder, hide or split
// what is around them, so a name can be drawn as another.
bool IsInvisible(char32_t cp) {
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

bool IsPictographic(char32_t cp) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->boundclass ==
         UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kEmojiPresentation = 0xFE0F;

// A joiner between two pictographs builds one emoji (a family, a profession)
// and stays; anywhere else it only hides a break inside a word.
bool JoinsEmoji(char32_t before, std::string_view after) {
  if (before == kEmojiPresentation || (before >= 0x1F3FB && before <= 0x1F3FF)) before = 0x1F600;  // its pictograph's modifiers
  if (after.empty() || !IsPictographic(before)) return false;
  const auto next = utf8::Decode(after);
  return next.status == utf8::Status::Ok && IsPictographic(next.cp);
}

// A UTF-16 surrogate written as UTF-8: never a character of its own.
bool IsEncodedSurrogate(std::string_view s) {
  return s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xED && static_cast<unsigned char>(s[1]) >= 0xA0 &&
         static_cast<unsigned char>(s[1]) <= 0xBF && (static_cast<unsigned char>(s[2]) & 0xC0) == 0x80;
}

}  // namespace

std::string Sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char32_t last = 0;  // the last character kept
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsPrintableAscii(static_cast<unsigned char>(c))) {
      size_t j = i + 1;
      while (j < s.size() && IsPrintableAscii(static_cast<unsigned char>(s[j]))) ++j;
      out.append(s.substr(i, j - i));
      last = static_cast<unsigned char>(s[j - 1]);
      i = j;
    } else if (c == '\n' || c == '\t') {
      out += c;
      last = static_cast<unsigned char>(c);
      ++i;
    } else if (c == kEsc) {
      i = SkipEscape(s, i);
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++i;  // other C0 controls, a lone "\r" (a "\r\n" keeps its "\n"), DEL
    } else if (IsEncodedSurrogate(s.substr(i))) {
      i += 3;
    } else {
      const auto d = utf8::Decode(s.substr(i));
      if (d.status != utf8::Status::Ok) {
        out += utf8::kReplacement;
        last = utf8::kReplacementChar;
      } else if (IsControl(d.cp)) {
        i = SkipC1(d.cp, s, i + d.len);
        continue;
      } else if (!IsInvisible(d.cp) || (d.cp == kZeroWidthJoiner && JoinsEmoji(last, s.substr(i + d.len)))) {
        out.append(s.substr(i, d.len));
        last = d.cp;
      }
      i += d.len;
    }
  }
  return out;
}

}  // namespace text
