// Private to style/: SGR sequences, cell measuring and word wrapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "style/style.hpp"

namespace style::ansi {

inline constexpr std::string_view kCSI = "\x1b[";
inline constexpr std::string_view kReset = "\x1b[0m";
inline constexpr std::string_view kSGREnd = "m";
inline constexpr std::string_view kBold = "1";
inline constexpr std::string_view kReverse = "7";
inline constexpr std::string_view kFgTrue = "38;2;";
inline constexpr std::string_view kBgTrue = "48;2;";
inline constexpr std::string_view kFg256 = "38;5;";
inline constexpr std::string_view kBg256 = "48;5;";
inline constexpr int kFg16 = 30, kFg16Bright = 90, kBg16 = 40, kBg16Bright = 100;

// A select-graphic-rendition sequence ("\x1b[...m") and whether it resets all.
bool IsSGR(std::string_view seq);
bool IsReset(std::string_view seq);

// Cells of one line (no "\n" expected).
int LineWidth(std::string_view line);

std::vector<std::string_view> SplitLines(std::string_view text);

// The SGR sequence that starts the given attributes in `profile`; empty when
// there is nothing to draw.
std::string Sgr(Profile profile, bool bold, bool reverse, const Color* fg, const Color* bg);
// The same, remembered per thread for the styles seen so far; past a few
// hundred of them it is built into `scratch`. Valid while `scratch` lives.
std::string_view CachedSgr(Profile profile, bool bold, bool reverse, const Color* fg, const Color* bg,
                           std::string& scratch);

// Wraps one line at word boundaries to `limit` cells; a word longer than the
// line is broken. Styles open at a break are closed and reopened on the next line.
std::vector<std::string> Wrap(std::string_view line, int limit);

}  // namespace style::ansi
