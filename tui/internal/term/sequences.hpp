// The escape sequences the runtime writes, named once.
#pragma once

#include <string>
#include <string_view>

namespace term::seq {

inline constexpr std::string_view kAltScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAltScreenOff = "\x1b[?1049l";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// The cursor's shape: a blinking bar, which sits between two characters like
// an insertion point; back to the terminal's own default.
inline constexpr std::string_view kCursorBlinkingBar = "\x1b[5 q";
inline constexpr std::string_view kCursorDefaultShape = "\x1b[0 q";
// Button-event (cell motion) tracking reported in SGR form.
inline constexpr std::string_view kMouseOn = "\x1b[?1002h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l";
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
inline constexpr std::string_view kResetStyle = "\x1b[0m";
inline constexpr std::string_view kEraseLineRight = "\x1b[K";
inline constexpr std::string_view kEraseBelow = "\x1b[J";
// Synchronized update: the terminal shows what comes between the two at once.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// Cursor to the first column of a one-based row.
inline std::string CursorToRow(int row) { return "\x1b[" + std::to_string(row) + ";1H"; }
// Cursor to a one-based row and column.
inline std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Input side.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

inline constexpr char kDel = '\x7f';

}  // namespace term::seq
