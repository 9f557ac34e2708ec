// Escape sequences as text holds them: the bytes that start and end them, and
// how long one is, so that measuring, drawing and sanitizing skip the same bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

inline constexpr char kEsc = '\x1b';
inline constexpr char kBel = '\x07';

// The byte after ESC that opens a control sequence (CSI).
inline constexpr char kCsi = '[';
// The bytes after ESC that open a control string (OSC, DCS, SOS, PM, APC),
// which runs to a string terminator (ESC and kStFinal); an OSC may end at BEL too.
inline constexpr char kOsc = ']';
inline constexpr char kDcs = 'P';
inline constexpr char kSos = 'X';
inline constexpr char kPm = '^';
inline constexpr char kApc = '_';
inline constexpr char kStFinal = '\\';

// The same introducers as single C1 characters (U+0080..U+009F).
inline constexpr char32_t kC1Dcs = 0x90, kC1Sos = 0x98, kC1Csi = 0x9b, kC1St = 0x9c, kC1Osc = 0x9d,
                          kC1Pm = 0x9e, kC1Apc = 0x9f;

// Whether `c`, after ESC, opens a control string.
constexpr bool OpensControlString(char c) {
  return c == kOsc || c == kDcs || c == kSos || c == kPm || c == kApc;
}

// Length of the escape sequence starting at s[i], 0 when s[i] is no ESC: CSI,
// a control string or a two-byte one. Never past the end of s, so an
// unterminated sequence is never split.
std::size_t EscapeLength(std::string_view s, std::size_t i);

}  // namespace text
