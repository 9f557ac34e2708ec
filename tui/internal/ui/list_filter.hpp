// A "/" filter over one of a tab's lists: the filter line, and which rows of
// the list it keeps. The tab's widgets::List then runs over the kept rows, so
// its cursor is a position among them; RowAt turns it back into the row.
#pragma once

#include <string>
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

  // Finds the kept rows again, once, after the filter's text or the rows
  // changed (textOf(i): row i as it is drawn), and puts the cursor back on the
  // row it was on, or on the first kept row when that one is gone. Without a
  // filter the cursor keeps its place, as a list does when it is reloaded.
  template <class TextOf>
  void Refilter(widgets::List& list, int total, TextOf&& textOf) {
    const int before = Selected(list);
    if (line.Text().empty()) {
      filtering_ = false;
      kept_.clear();
      list.SetLength(total);
      if (before >= 0) list.Select(before);
      return;
    }
    kept_ = line.Apply(total, textOf);
    filtering_ = true;
    list.SetLength(static_cast<int>(kept_.size()));
    list.Select(widgets::PositionOf(kept_, before));
  }

  // The line under the tab's header while it is shown, with its line end.
  std::string View(int total) const;

 private:
  std::vector<int> kept_;
  bool filtering_ = false;
};

}  // namespace ui
