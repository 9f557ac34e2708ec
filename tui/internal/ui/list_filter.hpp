// A "/" filter over one of a tab's lists: the filter line, and which rows of
// the list it keeps. The tab's widgets::List then runs over the kept rows, so
// its cursor is a position among them; RowAt turns it back into the row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/list_rows.hpp"  // filterTypingKeys
#include "widgets/filter.hpp"
#include "widgets/keymap.hpp"
#include "widgets/list.hpp"

namespace ui {

class ListFilter {
 public:
  widgets::Filter line;

  // Rows are left out: the kept rows were found for a text. Until Refilter
  // runs they are those of the text before, whatever the line holds now.
  bool Active() const { return filtering_; }
  // Rows kept of `total`: every row while nothing is typed.
  int Count(int total) const { return filtering_ ? static_cast<int>(kept_.size()) : total; }
  int RowAt(int position) const { return filtering_ ? kept_[static_cast<std::size_t>(position)] : position; }
  // The row at the cursor, -1 when no row is kept.
  int Selected(const widgets::List& list) const { return list.Length() > 0 ? RowAt(list.Cursor()) : -1; }

  // Finds the kept rows again, once, after the filter's text changed
  // (textOf(i): row i as it is drawn), and puts the cursor back on the row it
  // was on, or on the first kept row when that one is gone. Without a filter
  // the cursor keeps its place.
  template <class TextOf>
  void Refilter(widgets::List& list, int total, TextOf&& textOf) {
    const int before = Selected(list);
    find(list, total, textOf);
    if (filtering_) {
      list.Select(widgets::PositionOf(kept_, before));
    } else if (before >= 0) {
      list.Select(before);
    }
  }

  // After a reload replaced the rows: `row` is where the record the cursor was
  // on is now (-1: gone), and the cursor follows it there while the filter
  // keeps it; otherwise it keeps its position. A list that is now empty
  // closes the filter, whose line would otherwise hide and still take the keys.
  template <class TextOf>
  void Reload(widgets::List& list, int total, TextOf&& textOf, int row) {
    const int position = list.Cursor();
    if (total == 0) line.Clear();
    find(list, total, textOf);
    const int at = row < 0 ? -1 : filtering_ ? keptPosition(row) : row;
    list.Select(at >= 0 ? at : position);
  }

  // The line under the tab's header while it is shown, with its line end.
  std::string View(int total) const;

 private:
  // Where `row` is among the kept rows, -1 when the filter leaves it out.
  int keptPosition(int row) const;
  template <class TextOf>
  void find(widgets::List& list, int total, TextOf&& textOf) {
    filtering_ = !line.Text().empty();
    kept_ = filtering_ ? line.Apply(total, textOf) : std::vector<int>{};
    list.SetLength(filtering_ ? static_cast<int>(kept_.size()) : total);
  }

  std::vector<int> kept_;
  bool filtering_ = false;
};

// The index of the first record whose key (keyOf(record)) is `key`; -1 when
// none is or the key is empty, which no record can be found again by.
template <class Records, class KeyOf>
int indexOfKey(const Records& records, std::string_view key, KeyOf&& keyOf) {
  if (key.empty()) return -1;
  int i = 0;
  for (const auto& record : records) {
    if (keyOf(record) == key) return i;
    ++i;
  }
  return -1;
}

}  // namespace ui
