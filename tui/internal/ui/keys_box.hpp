// The box "?" draws over a tab: the tab's keys in its current state, then the
// keys that work on every tab.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "widgets/keymap.hpp"

namespace ui {

// What the root does itself, whichever tab is shown.
const std::vector<widgets::KeyHelp>& globalKeys();

// The box, at most `width` cells wide and `height` rows high (rows that do
// not fit give way to a "…" line). A window too small for even one key gets
// a line that says so, cut to the width.
std::string keysBox(std::string_view tabName, const std::vector<widgets::KeyHelp>& tabKeys, int width, int height);

}  // namespace ui
