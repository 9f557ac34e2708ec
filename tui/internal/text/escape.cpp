/*
 * Measures one escape sequence from the byte after its ESC, so a caller can step over it whole.
 */
#include "text/escape.hpp"

namespace text {

std::size_t EscapeLength(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != kEsc) return 0;
  s.remove_prefix(i);
  if (s.size() < 2) return s.size();
  const char kind = s[1];
  if (kind == kCsi) {
    for (std::size_t j = 2; j < s.size(); ++j)
      if (s[j] >= 0x40 && s[j] <= 0x7e) return j + 1;
    // Without a final byte the rest of s counts: "\x1b[31" gives 4.
    return s.size();
  }
  if (OpensControlString(kind)) {
    for (std::size_t j = 2; j < s.size(); ++j) {
      if (kind == kOsc && s[j] == kBel) return j + 1;
      if (s[j] == kEsc && j + 1 < s.size() && s[j + 1] == kStFinal) return j + 2;
    }
    return s.size();
  }
  return 2;
}

}  // namespace text
