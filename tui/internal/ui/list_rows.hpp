// A list inside a tab: it gets the rows the tab's other lines leave it, and
// while some rows are hidden a line under it says which ones show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "widgets/keymap.hpp"
#include "widgets/list.hpp"

namespace ui {

// Sizes `list` for `length` rows in a tab `tabHeight` rows high, of which
// `otherRows` hold the tab's other lines (its last, empty row included). A list
// that fits is drawn whole; one that does not gives a row to its range line.
// A tab height of 0 (not known yet) draws every row.
void fitList(widgets::List& list, int length, int tabHeight, int otherRows);

// "  rows 41–60 of 100" in the muted style and a line end while rows are hidden, else "".
std::string rangeLine(const widgets::List& list);

// The rows a view's text takes up to its last line end: what goes above or
// below a list.
int lineEnds(std::string_view text);

// The keys of a "/" filter line while it is typed in.
const std::vector<widgets::KeyHelp>& filterTypingKeys();

}  // namespace ui
