// How many cells a character takes on screen. Measuring and drawing both ask
// CellWidth (through NextGlyph), so a line takes the cells it was measured to take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Cells a tab takes wherever text is measured or drawn.
inline constexpr int kTabWidth = 4;

// C0 controls, DEL and C1 controls: a terminal may act on them, so they are never drawn.
constexpr bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

// One cell each (CellWidth): a run of them is measured by its length, without
// asking byte by byte.
constexpr bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7f; }

namespace detail {
int UnicodeWidth(char32_t cp);
}  // namespace detail

// The cells `cp` takes on screen: a tab kTabWidth, a control none, a wide
// character two, a combining mark none.
inline int CellWidth(char32_t cp) {
  if (cp == '\t') return kTabWidth;
  if (IsControl(cp)) return 0;
  if (cp < 0x80) return 1;
  return detail::UnicodeWidth(cp);
}

// One character at s[i] (not the ESC of an escape sequence): its bytes, its
// cells and how it is drawn.
struct Glyph {
  enum class Kind {
    Char,     // its own bytes
    Tab,      // `width` spaces
    Control,  // nothing
    Broken,   // a broken UTF-8 sequence: one U+FFFD, as wide as that is
  };
  std::size_t len = 1;
  int width = 1;
  Kind kind = Kind::Char;
};

namespace detail {
Glyph DecodeGlyph(std::string_view s, std::size_t i);
}  // namespace detail

// The character at s[i], which must exist.
inline Glyph NextGlyph(std::string_view s, std::size_t i) {
  if (const auto c = static_cast<unsigned char>(s[i]); IsPrintableAscii(c)) return {1, CellWidth(c), Glyph::Kind::Char};
  return detail::DecodeGlyph(s, i);
}

// Text with each tab as kTabWidth spaces and the "\r" of each "\r\n" dropped,
// so it can be measured cell by cell.
std::string ExpandTabs(std::string_view s);

}  // namespace text
