#include "ui/keys_box.hpp"

#include <algorithm>

#include "style/style.hpp"
#include "ui/frame.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// Labels wider than this wrap their help under them rather than push every row right.
constexpr int kLabelCells = 22;
// The least the box is drawn in: its header and one key (with the border, the
// blank row above and the "…" row, six rows), and eight cells of each row
// inside the indent, border and padding. In less it would be an empty frame.
constexpr int kLeastRows = 6;
constexpr int kLeastWidth = 2 + 4 + 8;
constexpr char kTooSmall[] = "Window too small for the list of keys";

const style::Style kBox =
    style::Style().Border(style::BorderKind::Rounded).BorderForeground(colorBorder).Padding(0, 1);

void addKeys(std::vector<std::string>& rows, const std::vector<widgets::KeyHelp>& keys, int labelCells) {
  for (const auto& k : keys) {
    if (k.keys.empty()) {
      rows.push_back(StyleMuted.Render(k.help));
      continue;
    }
    rows.push_back(StyleWarning.Render(style::padRight(k.keys, labelCells)) + "  " + k.help);
  }
}

}  // namespace

const std::vector<widgets::KeyHelp>& globalKeys() {
  static const std::vector<widgets::KeyHelp> keys = [] {
    std::vector<widgets::KeyHelp> k = rootKeys().Keys();
    k.push_back({"click a tab's label", "switch to it"});
    return k;
  }();
  return keys;
}

std::string keysBox(std::string_view tabName, const std::vector<widgets::KeyHelp>& tabKeys, int width, int height) {
  if (height < kLeastRows || width < kLeastWidth)
    return height < 1 ? std::string() : style::CutToWidth("  " + StyleWarning.Render(kTooSmall), std::max(0, width));
  int labelCells = 0;
  for (const auto* keys : {&tabKeys, &globalKeys()})
    for (const auto& k : *keys) labelCells = std::max(labelCells, style::Width(k.keys));
  labelCells = std::min(labelCells, kLabelCells);

  std::vector<std::string> rows = {StyleHeader.MarginBottom(0).Render("Keys: " + std::string(tabName))};
  if (tabKeys.empty()) rows.push_back(StyleMuted.Render("no keys of its own"));
  addKeys(rows, tabKeys, labelCells);
  rows.push_back("");
  rows.push_back(StyleHeader.MarginBottom(0).Render("Every tab"));
  addKeys(rows, globalKeys(), labelCells);
  rows.push_back("");
  rows.push_back(StyleMuted.Render("Any key closes this box."));

  // The border takes two rows, and a blank row stands above the box.
  const int room = std::max(1, height - 3);
  if (static_cast<int>(rows.size()) > room) {
    rows.resize(static_cast<std::size_t>(std::max(0, room - 1)));
    rows.push_back(StyleMuted.Render("…"));
  }
  std::string body;
  for (const auto& r : rows) body += (body.empty() ? "" : "\n") + r;

  std::string box = kBox.Render(body);
  // A window too small for even the border keeps its top rows.
  std::string out;
  int lines = 1;
  for (std::size_t start = 0; start <= box.size() && lines < height; ++lines) {
    const std::size_t end = std::min(box.find('\n', start), box.size());
    out += "\n" + style::CutToWidth("  " + box.substr(start, end - start), std::max(0, width));
    start = end + 1;
  }
  return out;
}

}  // namespace ui
