/*
 * Draws the filter line and maps a list row to its place among the kept rows.
 */
#include "ui/list_filter.hpp"

#include <algorithm>

namespace ui {

std::string ListFilter::View(int total) const {
  if (!line.Shown()) return {};
  return line.View(Count(total), total) + "\n";
}

// Binary search, so kept_ must be ascending: with {2, 5, 9}, row 5 gives 1 and row 6 gives -1.
int ListFilter::keptPosition(int row) const {
  const auto it = std::lower_bound(kept_.begin(), kept_.end(), row);
  return it != kept_.end() && *it == row ? static_cast<int>(it - kept_.begin()) : -1;
}

}  // namespace ui
