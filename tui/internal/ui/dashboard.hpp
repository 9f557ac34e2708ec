// The Dashboard tab: service health checks and the shutdown of all services.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/health.hpp"
#include "term/term.hpp"
#include "ui/shared.hpp"
#include "ui/tab.hpp"
#include "widgets/keymap.hpp"

namespace ui {

using services::EnvMap;
using services::healthEntry;

struct healthResultMsg {
  std::vector<healthEntry> results;
};

struct shutdownResultMsg {
  std::optional<text::Line> err;
  services::ProgramRuns ran = {};  // for the Logs tab's activity
};

class DashboardModel {
 public:
  std::vector<healthEntry> entries;
  EnvMap env;
  std::chrono::system_clock::time_point lastRun{};
  bool confirmDown = false;
  Status shutdownStatus;
  // A health check is in flight; a slow network must not pile up more of them.
  bool checking = false;
  // Where lastRun comes from; replaceable so results can be stamped deterministically.
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  term::Cmd Init() { return check(); }
  term::Cmd Update(const term::Msg& msg);
  // A new health check, or none while one is still running.
  term::Cmd check();
  std::string View() const;
  // The pending question answers "q" itself: it cancels.
  unsigned claimedKeys() const { return confirmDown ? claimQuit : claimNone; }
  // Every key of the tab in its state with what it does.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();
  // Health checks run on the tick only while the tab is shown.
  bool shown = false;
};

DashboardModel NewDashboardModel();

enum class dashboardAction { shutdown, confirm, cancel };
// The tab's key, and those of its shutdown question: "y" confirms, any other key cancels.
const widgets::KeyMap<dashboardAction>& dashboardKeys();
const widgets::KeyMap<dashboardAction>& shutdownQuestionKeys();
// services::checkHealth off the loop; yields healthResultMsg.
term::Cmd doHealthCheck(EnvMap env);
// services::runShutdown off the loop; yields shutdownResultMsg.
term::Cmd doShutdown();

}  // namespace ui
