// The frame the root draws around every tab: the tab bar above it and the key
// help below it. Tabs that fit themselves to the window ask it for its rows.
#pragma once

#include <string>

namespace ui {

// Every tab's label with `active` highlighted, as wide as the window and
// wrapped at its width; below 40 cells only the active tab's key.
std::string tabBarText(int width, int active);
// The key help under every tab.
std::string helpLineText();
// Rows the tab bar and the help line take together in a window `width` wide.
int frameRows(int width);

}  // namespace ui
