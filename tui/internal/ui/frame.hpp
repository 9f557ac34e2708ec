// The frame the root draws around every tab: the tab bar above it and the key
// help below it. Tabs that fit themselves to the window ask it for its rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "widgets/keymap.hpp"

namespace ui {

// The cells a tab's label takes in the tab bar: columns [first, end) of `row`.
struct TabLabelCells {
  int tab = 0;
  int row = 0;
  int first = 0;
  int end = 0;
};

// The tab bar as drawn and where its labels are, from one layout, so a click
// is read against what is on the screen.
struct TabBarLayout {
  std::string text;
  std::vector<TabLabelCells> labels;
  // The tab whose label takes the cell at column x of row y of the bar.
  std::optional<int> tabAt(int x, int y) const;
};

// A "●" after a tab's label: something ended there while another tab was shown.
struct TabMark {
  int tab = -1;  // none
  bool failed = false;
  bool operator==(const TabMark&) const = default;
};

// Every tab's label with `active` highlighted, as wide as the window and
// wrapped at its width; below 40 cells only the active tab's key. The mark
// takes two of its label's trailing blanks, so no other label moves.
TabBarLayout layoutTabBar(int width, int active, TabMark mark = {});
enum class rootAction { show, cycle, keys, quit, suspend };
// The keys the root takes before the tab shown (unless the tab claims them);
// the help under every tab is built from them.
const widgets::KeyMap<rootAction>& rootKeys();
// The key help under every tab.
std::string helpLineText();
// Rows the tab bar and the help line take together in a window `width` wide.
int frameRows(int width);

}  // namespace ui
