/*
 * Shares a tab's rows between a list and the lines around it, and supplies the texts that go with
 * such a list.
 */
#include "ui/list_rows.hpp"

#include <algorithm>

#include "ui/styles.hpp"

namespace ui {

void fitList(widgets::List& list, int length, int tabHeight, int otherRows) {
  list.SetLength(length);
  if (tabHeight <= 0) {
    list.SetHeight(0);
    return;
  }
  // With 20 rows, 5 of them taken, 15 are left: a list of 15 gets all 15, one of 16 gets 14 and
  // leaves the last to its range line.
  const int rows = tabHeight - otherRows;
  // Never 0, which would draw every row: a tab too short still shows the cursor's.
  list.SetHeight(length <= rows ? std::max(1, rows) : std::max(1, rows - 1));
}

std::string rangeLine(const widgets::List& list) {
  const std::string range = list.RangeText();
  return range.empty() ? std::string() : StyleMuted.Render("  " + range) + "\n";
}

int lineEnds(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

const std::vector<widgets::KeyHelp>& filterTypingKeys() {
  static const std::vector<widgets::KeyHelp> keys = {
      {"", "type to keep the rows that show the text"},
      {"enter", "keep the filter, back to the list"},
      {"esc", "clear the filter"},
  };
  return keys;
}

}  // namespace ui
