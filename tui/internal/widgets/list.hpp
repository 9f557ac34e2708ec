// A cursor over a list of rows, drawn through a window of Height rows.
//
// The selected row is always inside the window; the window moves only when the
// list is longer than it. Keys: "up"/"k", "down"/"j" one row; "pgup"/"pgdown"
// one window; "home"/"end" the first and last row, and "g"/"G" too where the
// screen turns GoKeys on. A left click on a drawn row selects it; the wheel moves
// the window WheelStep rows and takes the cursor along when it would leave it.
#pragma once

#include <string>
#include <string_view>

#include "term/term.hpp"

namespace widgets {

class List {
 public:
  int WheelStep = 3;
  bool GoKeys = false;

  // The rows there are; the cursor stays on the same row, or the last one.
  void SetLength(int rows);
  // Rows drawn at once; 0 or less draws every row.
  void SetHeight(int rows);
  int Length() const { return length_; }
  int Height() const { return height_; }

  int Cursor() const { return cursor_; }
  void Select(int row);  // clamped into the list; the window follows

  // The drawn rows are [Offset(), End()).
  int Offset() const { return offset_; }
  int End() const;
  bool Fits() const { return height_ <= 0 || length_ <= height_; }

  // True when the key moved or is one of the list's keys.
  bool Key(std::string_view key);
  // firstRow: the screen row (0-based, as the mouse reports it) where the
  // window's first row is drawn. True when the message was the list's.
  bool Mouse(const term::MouseMsg& mouse, int firstRow);
  // Keys and mouse messages; anything else is not the list's.
  bool Update(const term::Msg& msg, int firstRow = -1);

  // "rows 41–60 of 100" while the window hides rows, else empty.
  std::string RangeText() const;

 private:
  void scrollTo(int offset);
  void follow();
  int window() const { return height_ > 0 ? height_ : length_; }

  int length_ = 0;
  int height_ = 0;
  int cursor_ = 0;
  int offset_ = 0;
};

}  // namespace widgets
