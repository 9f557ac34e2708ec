#include "ui/list_filter.hpp"

namespace ui {

std::string ListFilter::View(int total) const {
  if (!line.Shown()) return {};
  return line.View(Count(total), total) + "\n";
}

std::vector<widgets::KeyHelp> filterTypingKeys() {
  return {{"enter", "keep the filter, back to the list"}, {"esc", "clear the filter"}};
}

}  // namespace ui
