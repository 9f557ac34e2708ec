// The Logs tab: a scrolling, capped list of lines with a follow mode.
#pragma once

#include <string>
#include <vector>

#include "term/term.hpp"
#include "ui/tab.hpp"
#include "widgets/viewport.hpp"

namespace ui {

inline constexpr std::size_t logsMaxLines = 2000;

struct logAppendMsg {
  std::string line;
};

class LogsModel {
 public:
  widgets::Viewport viewport;
  std::vector<std::string> lines;  // oldest first, at most logsMaxLines
  bool follow = true;

  term::Cmd Init() const { return {}; }
  void SetSize(int w, int h);
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  unsigned claimedKeys() const { return claimNone; }

 private:
  std::string header() const;
  static std::string help();
  // The rows the view takes besides the viewport.
  int chromeRows() const;
};

LogsModel NewLogsModel();

}  // namespace ui
