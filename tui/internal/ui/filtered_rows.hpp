// The rows of a list a "/" filter keeps, as indices into the list, found once
// each time the filter's text or the list changes and never while drawing.
#pragma once

#include <string>
#include <vector>

#include "widgets/filter.hpp"
#include "widgets/list.hpp"

namespace ui {

class FilteredRows {
 public:
  widgets::Filter filter;

  // Rows were left out at the last Refresh: there was text to match.
  bool Active() const { return active_; }
  int Count(int total) const { return active_ ? static_cast<int>(kept_.size()) : total; }
  // The list's index of the row drawn at `row`.
  int RecordAt(int row) const { return active_ ? kept_[static_cast<std::size_t>(row)] : row; }

  // Finds the kept rows among `total` again, textOf(i) being the text row i
  // shows, and keeps `cursor` on the row it was on while that row is kept,
  // else on the first kept row.
  template <class TextOf>
  void Refresh(int total, TextOf&& textOf, widgets::List& cursor) {
    // Without a filter a row's place is its index: a shorter list keeps it on the last.
    const int at = cursor.Cursor();
    const int record = !active_ ? at : at < static_cast<int>(kept_.size()) ? kept_[static_cast<std::size_t>(at)] : 0;
    active_ = !filter.Text().empty();
    kept_.clear();
    if (active_) kept_ = filter.Apply(total, textOf);
    cursor.SetLength(Count(total));
    cursor.Select(active_ ? widgets::PositionOf(kept_, record) : record);
  }

  // The filter's line and its line end while it is shown, else "".
  std::string Line(int total) const {
    return filter.Shown() ? filter.View(Count(total), total) + "\n" : std::string();
  }

 private:
  bool active_ = false;
  std::vector<int> kept_;
};

}  // namespace ui
