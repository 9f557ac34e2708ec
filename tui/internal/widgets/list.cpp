/*
 * Keeps a cursor and a scroll offset in step over a list of rows. Keys, clicks and size changes go
 * through Select, which clamps the cursor and lets the offset follow; the wheel works the other
 * way, through scrollTo, which moves the offset and pulls the cursor after it. Update reports
 * whether either handler took the message.
 */
#include "widgets/list.hpp"

#include <algorithm>

namespace widgets {

void List::SetLength(int rows) {
  length_ = std::max(0, rows);
  Select(cursor_);
}

void List::SetHeight(int rows) {
  height_ = std::max(0, rows);
  Select(cursor_);
}

int List::End() const { return std::min(length_, offset_ + window()); }

void List::Select(int row) {
  // An empty list keeps the cursor at 0, so a caller must check the length before using it as an
  // index.
  cursor_ = std::clamp(row, 0, std::max(0, length_ - 1));
  follow();
}

// Scrolls as little as shows the cursor, and never past the last full window.
void List::follow() {
  if (Fits()) {
    offset_ = 0;
    return;
  }
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + height_) offset_ = cursor_ - height_ + 1;
  // Matters after the list shrinks: from 100 rows to 50 with height 20, offset 80 and cursor 99,
  // the cursor becomes 49, the offset first 49, then 30.
  offset_ = std::clamp(offset_, 0, length_ - height_);
}

void List::scrollTo(int offset) {
  if (Fits()) return;
  offset_ = std::clamp(offset, 0, length_ - height_);
  cursor_ = std::clamp(cursor_, offset_, offset_ + height_ - 1);
}

bool List::Key(std::string_view key) {
  const int page = std::max(1, window());
  if (key == "up" || key == "k") {
    Select(cursor_ - 1);
  } else if (key == "down" || key == "j") {
    Select(cursor_ + 1);
  } else if (key == "pgup") {
    Select(cursor_ - page);
  } else if (key == "pgdown") {
    Select(cursor_ + page);
  } else if (key == "home" || (GoKeys && key == "g")) {
    Select(0);
  } else if (key == "end" || (GoKeys && key == "G")) {
    Select(length_ - 1);
  } else {
    return false;
  }
  return true;
}

bool List::Mouse(const term::MouseMsg& mouse, int firstRow) {
  if (mouse.action != term::MouseAction::Press) return false;
  if (mouse.button == term::MouseButton::WheelUp) {
    scrollTo(offset_ - WheelStep);
    return true;
  }
  if (mouse.button == term::MouseButton::WheelDown) {
    scrollTo(offset_ + WheelStep);
    return true;
  }
  // A negative firstRow turns clicks off but leaves the wheel working.
  if (mouse.button != term::MouseButton::Left || firstRow < 0) return false;
  const int row = offset_ + mouse.y - firstRow;
  // Without the first test, a click above the window could select a hidden row: offset 10,
  // firstRow 4 and y 2 give row 8.
  if (mouse.y < firstRow || row >= End()) return false;
  Select(row);
  return true;
}

bool List::Update(const term::Msg& msg, int firstRow) {
  if (const auto* key = term::As<term::KeyMsg>(msg)) return Key(key->name);
  if (const auto* mouse = term::As<term::MouseMsg>(msg)) return Mouse(*mouse, firstRow);
  return false;
}

std::string List::RangeText() const {
  if (Fits()) return {};
  return "rows " + std::to_string(offset_ + 1) + "–" + std::to_string(End()) + " of " + std::to_string(length_);
}

}  // namespace widgets
