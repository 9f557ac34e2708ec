#include "ui/list_filter.hpp"

namespace ui {

std::string ListFilter::View(int total) const {
  if (!line.Shown()) return {};
  return line.View(Count(total), total) + "\n";
}

}  // namespace ui
