// A scrolling window over lines of text.
//
// Keys: page down "pgdown", " ", "f"; page up "pgup", "b"; half page down "d",
// "ctrl+d"; half page up "u", "ctrl+u"; line down "down", "j"; line up "up", "k".
// Mouse wheel: 3 lines per step.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/term.hpp"

namespace widgets {

class Viewport {
 public:
  Viewport(int width = 0, int height = 0);

  int Width = 0;
  int Height = 0;
  int MouseWheelDelta = 3;
  bool MouseWheelEnabled = true;

  void SetContent(std::string_view content);
  void SetSize(int width, int height);  // keeps the offset within the new bounds
  int YOffset() const { return yOffset_; }
  void SetYOffset(int y);  // clamped
  void GotoTop();
  void GotoBottom();
  bool AtTop() const;
  bool AtBottom() const;
  int TotalLines() const { return static_cast<int>(lines_.size()); }

  term::Cmd Update(const term::Msg& msg);
  // Exactly Height lines, each cut to Width cells.
  std::string View() const;

 private:
  int maxYOffset() const;
  std::vector<std::string> lines_;
  int yOffset_ = 0;
};

}  // namespace widgets
