#include "ui/frame.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace ui {

std::optional<int> TabBarLayout::tabAt(int x, int y) const {
  for (const auto& l : labels) {
    if (l.row == y && x >= l.first && x < l.end) return l.tab;
  }
  return std::nullopt;
}

TabBarLayout layoutTabBar(int width, int active, TabMark mark) {
  TabBarLayout bar;
  if (width < 40) {
    const std::string key = fmt::format("[{}]", active + 1);
    bar.text = StyleMuted.Render(key);
    bar.labels.push_back({active, 0, 0, style::Width(key)});
    return bar;
  }

  // A label is its key and name between blank cells in its own colours. Where
  // the bar wraps, the blanks either side of the break are left out, as words
  // wrapped at spaces lose them, so a wrapped row starts with a name.
  constexpr int kBlank = 3;
  struct Placed {
    std::string name;
    int row = 0;
    int lead = kBlank;
    int trail = kBlank;
  };
  std::array<Placed, tabCount> placed;
  int row = 0;
  int nameEnd = 0;  // where the last name on the row ends
  for (int i = 0; i < tabCount; ++i) {
    Placed& p = placed[i];
    p.name = fmt::format("{}:{}", i + 1, tabNames[i]);
    const int nameWidth = style::Width(p.name);
    // The last label's trailing blanks stay with it, on whichever row it lands.
    const int needs = nameWidth + (i + 1 == tabCount ? kBlank : 0);
    if (i > 0 && nameEnd + 2 * kBlank + needs > width) {
      placed[i - 1].trail = 0;
      p.lead = 0;
      ++row;
      nameEnd = 0;
    } else if (i > 0) {
      nameEnd += kBlank;  // the previous label's trailing blanks
    }
    p.row = row;
    nameEnd += p.lead + nameWidth;
  }

  // Each label's cells are those of the text drawn for it.
  std::vector<std::string> rows(row + 1);
  for (int i = 0; i < tabCount; ++i) {
    const Placed& p = placed[i];
    const style::Style tabStyle = (i == active ? StyleTabActive : StyleTabInactive).Padding(0, 0);
    const int first = style::Width(rows[p.row]);
    std::string label;
    if (i == mark.tab && i != active) {
      // " ●" in place of two trailing blanks; a label that lost them at a wrap grows by two.
      const int trail = std::max(p.trail - 2, 0);
      const std::string name = std::string(p.lead, ' ') + p.name + " ";
      const std::string dot = (mark.failed ? StyleError : StyleOK).Background(colorBackground).Render("●");
      rows[p.row] += tabStyle.Render(name) + dot + (trail > 0 ? tabStyle.Render(std::string(trail, ' ')) : "");
      label = name + "●" + std::string(trail, ' ');
    } else {
      label = std::string(p.lead, ' ') + p.name + std::string(p.trail, ' ');
      rows[p.row] += tabStyle.Render(label);
    }
    bar.labels.push_back({i, p.row, first, first + style::Width(label)});
  }
  std::string lines;
  for (const auto& r : rows) {
    if (!lines.empty()) lines += '\n';
    lines += r;
  }
  bar.text = StyleTabBar.Width(width).Render(lines);
  return bar;
}

const widgets::KeyMap<rootAction>& rootKeys() {
  static const widgets::KeyMap<rootAction> keys = {
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "1-9", "switch tabs", rootAction::show, true, ""},
      {{"tab", "shift+tab"}, "tab/shift+tab", "cycle", rootAction::cycle},
      {{"ctrl+c"}, "ctrl+c", "quit", rootAction::quit},
      {{"q"}, "q", "quit", rootAction::quit, false},
      {{"?"}, "?", "every key", rootAction::keys, false},
      {{"ctrl+z"}, "ctrl+z", "suspend", rootAction::suspend, false},
  };
  return keys;
}

std::string helpLineText() { return StyleHelp.Render(rootKeys().HelpLine()); }

int frameRows(int width) {
  // The labels are as wide whichever tab is active, so any will do.
  return style::Height(layoutTabBar(width, 0).text) + style::Height(helpLineText());
}

}  // namespace ui
