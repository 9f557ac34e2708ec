// Styling: colours, bold, padding, margins, borders and width, rendered to text
// with escape sequences reduced to the terminal's colour profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace style {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  // "#rrggbb"; anything else gives black.
  static constexpr Color Hex(std::string_view hex) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (hex.size() != 7 || hex[0] != '#') return {};
    int v[6] = {};
    for (int i = 0; i < 6; ++i) {
      v[i] = nibble(hex[i + 1]);
      if (v[i] < 0) return {};
    }
    return {static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
            static_cast<std::uint8_t>(v[4] * 16 + v[5])};
  }
  bool operator==(const Color&) const = default;
};

// NoColor writes no escape sequence at all. Monochrome drops the colours but
// keeps bold and reverse (what NO_COLOR asks for: the active tab stays
// visible).
enum class Profile { NoColor, ANSI16, ANSI256, TrueColor, Monochrome };

// Pure: the profile a terminal with these settings supports. NO_COLOR set
// (non-empty) gives Monochrome; TERM=dumb gives NoColor; COLORTERM truecolor/24bit
// gives TrueColor; TERM containing "256color" gives ANSI256; otherwise ANSI16.
Profile DetectProfile(std::string_view term, std::string_view colorterm, bool noColor);
// Reads TERM, COLORTERM and NO_COLOR from the environment.
Profile DetectProfileFromEnvironment();

// The profile used by every Render; set once at start. Defaults to NoColor.
void SetProfile(Profile profile);
Profile CurrentProfile();

enum class BorderKind { None, Normal, Rounded };

// A style is a value: setters return a modified copy.
class Style {
 public:
  Style Foreground(Color c) const;
  Style Background(Color c) const;
  Style Bold(bool on = true) const;
  Style Reverse(bool on = true) const;
  // Padding: `vertical` empty lines above and below, `horizontal` spaces left and right.
  Style Padding(int vertical, int horizontal) const;
  Style MarginTop(int lines) const;
  Style MarginBottom(int lines) const;
  // A border on the chosen sides.
  Style Border(BorderKind kind, bool top = true, bool right = true, bool bottom = true, bool left = true) const;
  Style BorderForeground(Color c) const;
  // Width of the block including padding, excluding border and margins; the text
  // is wrapped at word boundaries to width less padding and lines are filled to it.
  // 0 means no fixed width.
  Style Width(int cells) const;

  // Renders possibly multi-line text as a block whose lines are all equally wide.
  std::string Render(std::string_view text) const;

  bool operator==(const Style&) const = default;

 private:
  std::optional<Color> fg_, bg_, borderFg_;
  bool bold_ = false, reverse_ = false;
  int padV_ = 0, padH_ = 0, marginTop_ = 0, marginBottom_ = 0, width_ = 0;
  BorderKind border_ = BorderKind::None;
  bool borderTop_ = false, borderRight_ = false, borderBottom_ = false, borderLeft_ = false;
};

// ---- Measuring and arranging text ------------------------------------------

// Cells taken by the widest line; escape sequences count nothing, wide characters two.
int Width(std::string_view text);
// Number of lines ("\n" separated); empty text is one line.
int Height(std::string_view text);
// Joins blocks top to bottom, left-aligned; shorter lines are filled with spaces
// to the widest block's width.
std::string JoinVertical(const std::vector<std::string>& blocks);
// Removes escape sequences.
std::string Strip(std::string_view text);
// Cuts each line to `cells` cells (escape sequences count nothing, wide
// characters two); escape sequences past the cut are kept so styles still close.
std::string CutToWidth(std::string_view text, int cells);

// Text longer than `max` bytes becomes its first max-3 bytes and "…" (never cut
// inside a UTF-8 character: it backs off to the previous character boundary).
std::string truncate(std::string_view s, std::size_t max);
// Fills one line with spaces to `width` cells, as Width counts them, so that
// columns line up whatever the script; text already that wide is returned
// unchanged. For "%-*s".
std::string padRight(std::string_view s, int width);

}  // namespace style
