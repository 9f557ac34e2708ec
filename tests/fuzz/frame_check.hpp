// What may reach the terminal: the renderer's and the styles' own sequences,
// and otherwise printable UTF-8. A target aborts on anything else, so that
// libFuzzer reports the input that let it through.
#pragma once

#include <cstddef>
#include <string_view>

#include "fail.hpp"
#include "term/renderer.hpp"
#include "term/sequences.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"
#include "text/utf8.hpp"

namespace fuzz {

// Length of the sequence at s[i] when it is one of ours: CSI, parameters of
// digits and ';', then H (cursor to a cell), J or K (erase) or m (style); or
// the cursor shown or hidden; else 0.
inline std::size_t OwnSequence(std::string_view s, std::size_t i) {
  for (std::string_view cursor : {term::seq::kShowCursor, term::seq::kHideCursor})
    if (s.substr(i, cursor.size()) == cursor) return cursor.size();
  if (s.substr(i, 2) != "\x1b[") return 0;
  std::size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
  if (j == s.size()) return 0;
  const char final = s[j];
  return final == 'H' || final == 'J' || final == 'K' || final == 'm' ? j + 1 - i : 0;
}

// Walks `s` character by character; `allowed` says which C0 controls may stand
// in it, `ownSequences` whether our own escape sequences may.
template <class Allowed>
void CheckCharacters(std::string_view s, Allowed allowed, bool ownSequences) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == text::kEsc) {
      const std::size_t n = ownSequences ? OwnSequence(s, i) : 0;
      if (n == 0) Fail("foreign escape sequence", s, i);
      i += n;
    } else if (c < 0x80) {
      if (text::IsControl(c) && !allowed(c)) Fail("control character", s, i);
      ++i;
    } else {
      const auto d = text::utf8::Decode(s.substr(i));
      if (d.status != text::utf8::Status::Ok) Fail("broken UTF-8", s, i);
      if (text::IsControl(d.cp)) Fail("C1 control", s, i);
      i += static_cast<std::size_t>(d.len);
    }
  }
}

// The bytes a frame writes: our sequences and printable UTF-8, no control at all.
inline void CheckTerminalBytes(std::string_view out) {
  CheckCharacters(out, [](unsigned char) { return false; }, true);
}

// Text the sanitizer let through: printable UTF-8, line breaks and tabs, no escape.
inline void CheckSanitized(std::string_view s) {
  CheckCharacters(s, [](unsigned char c) { return c == '\n' || c == '\t'; }, false);
}

// A terminal of a fixed size that checks every frame drawn on it; frames after
// the first are drawn as updates of the one before, as the runtime does.
class Screen {
 public:
  Screen(int width, int height) { renderer_.Resize(width, height); }
  void Draw(std::string_view view) { CheckTerminalBytes(renderer_.Render(view)); }

 private:
  term::Renderer renderer_;
};

}  // namespace fuzz
