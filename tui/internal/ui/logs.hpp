// The Logs tab: a scrolling, capped list of lines with a follow mode. It shows
// the console's own activity, or the output of one service the Monitor asked
// it to follow.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "term/term.hpp"
#include "ui/activity.hpp"
#include "ui/tab.hpp"
#include "widgets/keymap.hpp"
#include "widgets/viewport.hpp"

namespace ui {

inline constexpr std::size_t logsMaxLines = 2000;
// The most text a followed service's lines hold together, so long lines cannot
// take what 2000 short ones would not.
inline constexpr std::size_t logsMaxBytes = 8 * 1024 * 1024;

// One line for the activity, as it stands.
struct logAppendMsg {
  text::Line line;
};

class LogsModel {
 public:
  widgets::Viewport viewport;
  // Oldest first, at most logsMaxLines, each with its time; the viewport's lines too while it is shown.
  std::deque<std::string> activity;
  bool follow = true;

  // The service followed instead of the activity; none while the activity is shown.
  // Its lines are the viewport's own (oldest first, at most logsMaxLines and
  // logsMaxBytes): they only grow at the end and drop at the start.
  struct Followed {
    std::string title;       // "PostgreSQL · docker logs"
    std::string stream;      // the stream's id; empty once it has ended
    std::size_t bytes = 0;   // of the lines held
  };
  std::optional<Followed> service;
  std::uint64_t streams = 0;  // counts the streams started, for their ids

  // The clock that stamps the activity; replaceable so tests can fix it.
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  term::Cmd Init() const { return {}; }
  void SetSize(int w, int h);
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  unsigned claimedKeys() const { return claimNone; }
  // The lines on show: the service's while one is followed, else the activity.
  std::vector<std::string> lines() const;
  // Every key of the tab with what it does.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();

 private:
  void addActivity(const std::vector<text::Line>& lines, bool stamped);
  term::Cmd followService(const followLogsMsg& msg);
  term::Cmd showActivity();
  void onStreamLines(const term::StreamLinesMsg& msg);
  void onStreamEnd(const term::StreamEndMsg& msg);
  void addServiceLine(std::string line);
  // Drops the oldest of the service's lines past the bounds, then follows.
  void settleService();
  // Shows the activity again in place of a service's lines, at the bottom when following.
  void refresh();
  std::string header() const;
  static std::string help();
  // The rows the view takes besides the viewport.
  int chromeRows() const;
};

LogsModel NewLogsModel();

enum class logsAction { follow, scroll, activity };
// The tab's keys; the scrolling ones are the viewport's own.
const widgets::KeyMap<logsAction>& logsKeys();

}  // namespace ui
