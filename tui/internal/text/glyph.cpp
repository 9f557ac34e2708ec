/*
 * Sorts characters by how they are drawn and how many cells they take, and flattens tabs to
 * blanks.
 */
#include "text/glyph.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "text/utf8.hpp"

namespace text {
namespace detail {

// Clamped so that no character can make a measured line narrower.
int UnicodeWidth(char32_t cp) { return std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp))); }

Glyph DecodeGlyph(std::string_view s, std::size_t i) {
  const utf8::Decoded d = utf8::Decode(s.substr(i));
  const auto len = static_cast<std::size_t>(d.len);
  if (d.status != utf8::Status::Ok) return {len, CellWidth(utf8::kReplacementChar), Glyph::Kind::Broken};
  // Tab is tested first because IsControl is true for it as well.
  const Glyph::Kind kind = d.cp == '\t'        ? Glyph::Kind::Tab
                           : IsControl(d.cp) ? Glyph::Kind::Control
                                             : Glyph::Kind::Char;
  return {len, CellWidth(d.cp), kind};
}

}  // namespace detail

std::string ExpandTabs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\t') {
      // A fixed width, not the distance to a tab stop: "a\tb" becomes six bytes.
      out.append(kTabWidth, ' ');
    } else if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
      out += s[i];
    }
  }
  return out;
}

}  // namespace text
