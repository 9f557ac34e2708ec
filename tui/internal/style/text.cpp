// Measuring, cutting and arranging text that may hold escape sequences.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "style/ansi.hpp"
#include "style/style.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"

namespace style {
namespace ansi {

// The size check keeps the prefix and the final 'm' from being the same bytes, so the substr below
// cannot underflow. Empty parameters pass, while a private marker such as '?' fails the character
// test.
bool IsSGR(std::string_view seq) {
  if (seq.size() < kCSI.size() + 1 || seq.substr(0, kCSI.size()) != kCSI || seq.back() != 'm') return false;
  auto params = seq.substr(kCSI.size(), seq.size() - kCSI.size() - 1);
  return std::all_of(params.begin(), params.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == ':'; });
}

// Only empty parameters or a lone "0" count. "0;1" resets and then sets a style, so treating it as
// a plain reset would lose the style; Wrapper::apply handles that form itself.
bool IsReset(std::string_view seq) {
  if (!IsSGR(seq)) return false;
  auto params = seq.substr(kCSI.size(), seq.size() - kCSI.size() - 1);
  return params.empty() || params == "0";
}

namespace {

// Eight printable ASCII bytes at s[i].
bool printable8(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::uint64_t w;
  // The caller guarantees i + 8 <= s.size(). memcpy lets the load start at any alignment.
  std::memcpy(&w, s.data() + i, 8);
  // Subtracting 0x20 from a smaller byte sets its high bit, and ~w leaves out bytes that had it
  // already. A borrow can wrongly flag the next byte, but only after a real hit, so the result is
  // good for a zero test and not for locating the byte.
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;  // a byte below 0x20
  // Adding 1 turns 0x7f into 0x80; the OR with w catches bytes that are 0x80 or more.
  const std::uint64_t upper = ((w + kOnes) | w) & kHighs;           // a byte above 0x7e
  return (control | upper) == 0;
}

}  // namespace

int LineWidth(std::string_view line) {
  const std::size_t n = line.size();
  int width = 0;
  // Borders and rules repeat one glyph across the line: it is measured once.
  std::string_view last;
  int lastWidth = 0;
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (text::IsPrintableAscii(c)) {
      std::size_t end = i + 1;
      while (end + 8 <= n && printable8(line, end)) end += 8;
      while (end < n && text::IsPrintableAscii(static_cast<unsigned char>(line[end]))) ++end;
      width += static_cast<int>(end - i);
      i = end;
      continue;
    }
    if (c == static_cast<unsigned char>(text::kEsc)) {
      i += text::EscapeLength(line, i);
      continue;
    }
    // compare clamps at the end of the line, so a remainder shorter than the glyph is simply
    // unequal.
    if (!last.empty() && line.compare(i, last.size(), last) == 0) {
      width += lastWidth;
      i += last.size();
      continue;
    }
    const text::Glyph g = text::NextGlyph(line, i);
    // Only a whole character: the bytes of a broken one may start a whole one elsewhere.
    if (g.len > 1 && g.kind != text::Glyph::Kind::Broken) {
      last = line.substr(i, g.len);
      lastWidth = g.width;
    }
    width += g.width;
    i += g.len;
  }
  return width;
}

// The views point into text, which must outlive them. There is always at least one line: "" gives
// one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace ansi

int Width(std::string_view text) {
  int widest = 0;
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    widest = std::max(widest, ansi::LineWidth(text.substr(start, nl == std::string_view::npos ? nl : nl - start)));
    if (nl == std::string_view::npos) return widest;
    start = nl + 1;
  }
}

// Agrees with SplitLines: "" has height 1 and "a\n" has height 2.
int Height(std::string_view text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string JoinVertical(const std::vector<std::string>& blocks) {
  // Each line is measured once: the frame is joined on every redraw.
  struct Measured {
    std::string_view text;
    int width;
  };
  std::vector<Measured> lines;
  int widest = 0;
  std::size_t bytes = 0;
  for (const auto& b : blocks) {
    for (auto line : ansi::SplitLines(b)) {
      const int w = ansi::LineWidth(line);
      widest = std::max(widest, w);
      bytes += line.size() + 1;
      lines.push_back({line, w});
    }
  }
  std::string out;
  // An upper bound: every line's bytes and newline, plus padding as if each line were empty.
  out.reserve(bytes + lines.size() * static_cast<std::size_t>(widest));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i].text;
    out.append(static_cast<std::size_t>(widest - lines[i].width), ' ');
  }
  return out;
}

// A zero from EscapeLength means no sequence starts here, so the byte is copied as it is.
std::string Strip(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t e = text::EscapeLength(s, i)) {
      i += e;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string CutToWidth(std::string_view s, int cells) {
  std::string out;
  out.reserve(s.size());
  int used = 0;
  bool full = false;
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t e = text::EscapeLength(s, i)) {
      out.append(s.substr(i, e));  // kept past the cut so styles still close
      i += e;
      continue;
    }
    if (s[i] == '\n') {
      out += '\n';
      used = 0;
      full = false;
      ++i;
      continue;
    }
    const text::Glyph g = text::NextGlyph(s, i);
    // With cells 3, "ab", a two-cell glyph and "c" give "ab": the glyph would reach 4 and sets
    // full, which keeps the narrower "c" from slipping in after the gap. A newline starts the
    // count again.
    if (!full && used + g.width <= cells) {
      out.append(s.substr(i, g.len));
      used += g.width;
    } else {
      full = true;
    }
    i += g.len;
  }
  return out;
}

// The limit is in bytes, not cells. The ellipsis takes 3 bytes, so 12 ASCII bytes with max 10 keep
// 7; stepping back over continuation bytes avoids splitting a character.
std::string truncate(std::string_view s, std::size_t max) {
  static constexpr std::string_view kEllipsis = "…";
  if (s.size() <= max) return std::string(s);
  std::size_t cut = max >= kEllipsis.size() ? max - kEllipsis.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + std::string(kEllipsis);
}

// Text already at least this wide comes back unchanged; nothing is cut.
std::string padRight(std::string_view s, int width) {
  const int cells = Width(s);
  std::string out(s);
  if (cells < width) out.append(static_cast<std::size_t>(width - cells), ' ');
  return out;
}

}  // namespace style
