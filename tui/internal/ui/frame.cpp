#include "ui/frame.hpp"

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace ui {

std::string tabBarText(int width, int active) {
  if (width < 40) return StyleMuted.Render(fmt::format("[{}]", active + 1));
  std::string labels;
  for (int i = 0; i < tabCount; ++i) {
    const auto& s = i == active ? StyleTabActive : StyleTabInactive;
    labels += s.Render(fmt::format(" {}:{} ", i + 1, tabNames[i]));
  }
  return StyleTabBar.Width(width).Render(labels);
}

std::string helpLineText() { return StyleHelp.Render("1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit"); }

int frameRows(int width) {
  // The labels are as wide whichever tab is active, so any will do.
  return style::Height(tabBarText(width, 0)) + style::Height(helpLineText());
}

}  // namespace ui
