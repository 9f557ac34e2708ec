// A terminal emulated by libvterm, to see what the renderer's bytes really
// draw and whatever else they make a terminal do; and the screen the text
// layer says a view should make, to hold it against.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "term/sequences.hpp"
#include "term/term.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"
#include "text/utf8.hpp"

namespace vt {

// A cell holds as many characters as libvterm keeps in one: more marks on a
// character than that are dropped by it, so they are left out here too.
using CellChars = std::array<char32_t, VTERM_MAX_CHARS_PER_CELL>;

// The right half of a wide character, as libvterm marks it.
inline constexpr char32_t kRightHalf = 0xFFFFFFFF;

struct Cell {
  // The character, then the marks riding on it, 0 after the last; all 0 for a
  // blank (a space, or nothing written), kRightHalf for the right half of a
  // wide character.
  CellChars chars = {};
  // Of a character; 0 for a blank or a right half.
  int width = 0;
  bool operator==(const Cell&) const = default;

  // As U+ code points and the width, for a failure to show.
  std::string Text() const {
    std::string out;
    for (char32_t c : chars)
      if (c != 0) out += fmt::format("{}U+{:04X}", out.empty() ? "" : " ", static_cast<unsigned>(c));
    return fmt::format("{} width {}", out.empty() ? "blank" : out, width);
  }

  void Add(char32_t mark) {
    if (chars[0] == 0) *this = {{U' '}, 1};  // a mark makes a blank a space with a mark
    for (char32_t& c : chars) {
      if (c == 0) {
        c = mark;
        return;
      }
    }
  }
};
// Cells compare as bytes: a screen is compared whole many thousand times.
static_assert(std::has_unique_object_representations_v<Cell>);

// A screen's cells, row after row.
class Grid {
 public:
  Grid(int width, int height)
      : width_(width), height_(height), cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Every cell blank.
  void Clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }
  Cell& At(int row, int col) { return cells_[Index(row, col)]; }
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }

  bool SameRow(const Grid& other, int row) const {
    return std::memcmp(&At(row, 0), &other.At(row, 0), sizeof(Cell) * static_cast<std::size_t>(width_)) == 0;
  }
  bool operator==(const Grid& other) const {
    return width_ == other.width_ && height_ == other.height_ &&
           std::memcmp(cells_.data(), other.cells_.data(), sizeof(Cell) * cells_.size()) == 0;
  }

  // A row as text between bars; the right half of a wide character adds nothing.
  std::string RowText(int row) const {
    std::string out = "|";
    for (int col = 0; col < width_; ++col) {
      const Cell& cell = At(row, col);
      if (cell.chars[0] == 0) out += ' ';
      if (cell.chars[0] == kRightHalf) continue;
      for (char32_t c : cell.chars)
        if (c != 0) text::utf8::Append(out, c);
    }
    return out + "|";
  }
  std::string Text() const {
    std::string out;
    for (int row = 0; row < height_; ++row) out += RowText(row) + "\n";
    return out;
  }

 private:
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(col);
  }
  int width_, height_;
  std::vector<Cell> cells_;
};

struct Pos {
  int row = 0;
  int col = 0;
  bool operator==(const Pos&) const = default;
};

// Where two screens first differ, with both rows; empty when they are the same.
inline std::string FirstDifference(const Grid& want, const Grid& got) {
  if (want == got) return {};
  if (want.Width() != got.Width() || want.Height() != got.Height())
    return fmt::format("{}x{} cells, want {}x{}", got.Width(), got.Height(), want.Width(), want.Height());
  int row = 0;
  while (want.SameRow(got, row)) ++row;
  int col = 0;
  while (want.At(row, col) == got.At(row, col)) ++col;
  return fmt::format("row {} differs from column {} ({}, want {})\n  want {}\n  got  {}", row, col,
                     got.At(row, col).Text(), want.At(row, col).Text(), want.RowText(row), got.RowText(row));
}

// What the text layer says `view` shows in a window of `width` x `height`
// cells, the cursor left where the renderer's own sequences leave it when it
// draws the whole frame.
struct Intended {
  Grid grid;
  Pos cursor;
  // Where the cursor shows instead: the cell the first cursor mark in the
  // window stands before (the row's last cell for one past its end); nullopt
  // when there is none, and the cursor is hidden.
  std::optional<Pos> mark;
};

// Each line from the top, as far as the window goes: escape sequences take no
// cell, a glyph takes the cells NextGlyph gives it (a tab that many blanks, a
// broken sequence one U+FFFD, a control none), a mark with no cell width rides
// on the cell before it in the line (with none before it, it is lost), and a
// glyph that does not fit ends the line.
inline void IntendedScreen(std::string_view view, Intended& out) {
  const int width = out.grid.Width(), height = out.grid.Height();
  out.grid.Clear();
  out.mark.reset();
  int lines = 0;
  int lastCells = 0;
  int lastGlyph = 0;
  std::size_t start = 0;
  for (; lines < height && start <= view.size(); ++lines) {
    std::size_t end = view.find('\n', start);
    if (end == std::string_view::npos) end = view.size();
    const std::string_view line = view.substr(start, end - start);
    start = end + 1;
    const auto cell = [&out, lines](int col) -> Cell& { return out.grid.At(lines, col); };
    int col = 0;
    int last = -1;
    const auto markHere = [&out, &col, width, lines] {
      if (!out.mark) out.mark = Pos{lines, std::min(col, width - 1)};
    };
    std::size_t i = 0;
    while (i < line.size()) {
      if (const std::size_t n = text::EscapeLength(line, i)) {
        if (line.substr(i, n) == term::kCursorMark) markHere();
        i += n;
        continue;
      }
      const text::Glyph g = text::NextGlyph(line, i);
      char32_t cp = U' ';
      if (g.kind == text::Glyph::Kind::Char) cp = text::utf8::Decode(line.substr(i, g.len)).cp;
      if (g.kind == text::Glyph::Kind::Broken) cp = text::utf8::kReplacementChar;
      i += g.len;
      if (g.kind == text::Glyph::Kind::Control) continue;
      if (g.kind == text::Glyph::Kind::Tab) {
        // Blanks, so a tab cut at the edge still fills the row, and ends it.
        const bool fits = col + g.width <= width;
        col = std::min(col + g.width, width);
        last = col - 1;
        if (fits) continue;
        break;
      }
      if (col + g.width > width) break;
      if (g.width == 0) {
        if (last >= 0) cell(last).Add(cp);
        continue;
      }
      if (cp != U' ') cell(col) = {{cp}, g.width};
      for (int k = 1; k < g.width; ++k) cell(col + k) = {{kRightHalf}, 0};
      last = col;
      col += g.width;
    }
    if (line.find(term::kCursorMark, i) != std::string_view::npos) markHere();
    lastCells = col;
    lastGlyph = last;
  }
  // Below a shorter frame the renderer erases from the row after it. A frame
  // that fills the window leaves the cursor after its last line, or, when that
  // fills its row, on the last glyph written (a terminal waits there to wrap).
  out.cursor = lines < height ? Pos{lines, 0} : Pos{height - 1, lastCells < width ? lastCells : lastGlyph};
}

inline Intended IntendedScreen(std::string_view view, int width, int height) {
  Intended out{Grid(width, height), {}, {}};
  IntendedScreen(view, out);
  return out;
}

class Terminal {
 public:
  Terminal(int width, int height) : vt_(vterm_new(height, width)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(screen_, &kFallbacks, this);
    vterm_output_set_callback(vt_, &Terminal::OnOutput, this);
    vterm_screen_enable_altscreen(screen_, 1);
    Reset();
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // A fresh screen in the modes the runtime sets on entering (alternate
  // screen, hidden cursor, mouse, paste), with no events yet: any later one
  // comes from what was fed since.
  void Reset() {
    vterm_screen_reset(screen_, 1);
    for (std::string_view on : {term::seq::kAltScreenOn, term::seq::kHideCursor, term::seq::kCursorBlinkingBar,
                                term::seq::kMouseOn, term::seq::kPasteOn})
      Feed(on);
    events_.clear();
  }

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The window changes size; what the terminal does about it is its own doing, not an event.
  void Resize(int width, int height) {
    vterm_set_size(vt_, height, width);
    events_.clear();
  }

  int Width() const { return Size().col; }
  int Height() const { return Size().row; }

  // The screen as it stands, until the next call.
  const Grid& Screen() {
    const Pos size = Size();
    if (grid_.Width() != size.col || grid_.Height() != size.row) grid_ = Grid(size.col, size.row);
    grid_.Clear();
    for (int r = 0; r < size.row; ++r) {
      for (int c = 0; c < size.col; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {r, c}, &cell);
        if (cell.chars[0] == 0 || (cell.chars[0] == U' ' && cell.chars[1] == 0)) continue;
        Cell& out = grid_.At(r, c);
        if (cell.chars[0] == kRightHalf) {
          out.chars[0] = kRightHalf;
          continue;
        }
        out.width = cell.width;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) out.chars[i] = cell.chars[i];
      }
    }
    return grid_;
  }

  // Each cell's pen (bold, underline, italic, blink, reverse, strike, font and
  // colours) as text, for screens that must match in looks too.
  std::vector<std::string> Pens() const {
    const Pos size = Size();
    std::vector<std::string> rows;
    for (int r = 0; r < size.row; ++r) {
      std::string row;
      for (int c = 0; c < size.col; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {r, c}, &cell);
        const VTermScreenCellAttrs& a = cell.attrs;
        row += fmt::format("{}{}{}{}{}{}{}:{}:{} ", a.bold, a.underline, a.italic, a.blink, a.reverse, a.strike, a.font,
                           ColorText(cell.fg), ColorText(cell.bg));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // As the last "cursor visible" set it.
  bool CursorVisible() const { return cursorVisible_; }

  Pos Cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return {p.row, p.col};
  }

  // Everything the terminal did besides drawing cells: a property set (title,
  // icon name, screen, cursor and mouse modes), a bell, an answer sent back to
  // the program, a line scrolled off the top, a sequence it does not know.
  const std::vector<std::string>& Events() const { return events_; }
  std::string EventsText() const {
    std::string out;
    for (const std::string& e : events_) out += (out.empty() ? "" : "; ") + e;
    return out;
  }

 private:
  Pos Size() const {
    Pos size;
    vterm_get_size(vt_, &size.row, &size.col);
    return size;
  }

  static std::string ColorText(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default";
    if (VTERM_COLOR_IS_INDEXED(&c)) return std::to_string(c.indexed.idx);
    return fmt::format("#{:02x}{:02x}{:02x}", c.rgb.red, c.rgb.green, c.rgb.blue);
  }

  static Terminal& Of(void* user) { return *static_cast<Terminal*>(user); }
  void Note(std::string event) { events_.push_back(std::move(event)); }

  static int OnProp(VTermProp prop, VTermValue* val, void* user) {
    std::string value;
    switch (vterm_get_prop_type(prop)) {
      case VTERM_VALUETYPE_BOOL: value = val->boolean ? "on" : "off"; break;
      case VTERM_VALUETYPE_INT: value = std::to_string(val->number); break;
      case VTERM_VALUETYPE_STRING: value = val->string ? val->string : ""; break;
      default: break;
    }
    static const char* const kNames[] = {"", "cursor visible", "cursor blink", "alternate screen", "title",
                                         "icon name", "reverse video", "cursor shape", "mouse"};
    const char* name = prop > 0 && prop < VTERM_N_PROPS ? kNames[prop] : "property";
    if (prop == VTERM_PROP_CURSORVISIBLE) Of(user).cursorVisible_ = val->boolean;
    Of(user).Note(fmt::format("set {}: {}", name, value));
    return 1;
  }
  static int OnBell(void* user) {
    Of(user).Note("bell");
    return 1;
  }
  static int OnPushLine(int, const VTermScreenCell*, void* user) {
    Of(user).Note("scrolled a line off the top");
    return 1;
  }
  static void OnOutput(const char* s, size_t len, void* user) {
    Of(user).Note("answered " + ::testing::PrintToString(std::string(s, len)));
  }
  static int OnControl(unsigned char c, void* user) {
    Of(user).Note(fmt::format("unknown control 0x{:02x}", c));
    return 1;
  }
  static int OnCsi(const char* leader, const long[], int argcount, const char* intermed, char command, void* user) {
    Of(user).Note(fmt::format("unknown CSI {}{} args {}{}", leader ? leader : "", command, argcount,
                              intermed ? intermed : ""));
    return 1;
  }
  static int OnOsc(const char* command, size_t len, void* user) {
    Of(user).Note("unknown OSC " + ::testing::PrintToString(std::string(command, len)));
    return 1;
  }
  static int OnDcs(const char* command, size_t len, void* user) {
    Of(user).Note("unknown DCS " + ::testing::PrintToString(std::string(command, len)));
    return 1;
  }

  static constexpr VTermScreenCallbacks kScreenCallbacks = {
      nullptr, nullptr, nullptr, &Terminal::OnProp, &Terminal::OnBell, nullptr, &Terminal::OnPushLine, nullptr};
  static constexpr VTermParserCallbacks kFallbacks = {
      nullptr, &Terminal::OnControl, nullptr, &Terminal::OnCsi, &Terminal::OnOsc, &Terminal::OnDcs, nullptr};

  VTerm* vt_;
  VTermScreen* screen_;
  std::vector<std::string> events_;
  bool cursorVisible_ = true;
  Grid grid_{0, 0};
};

}  // namespace vt
