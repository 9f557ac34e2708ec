// The Dashboard tab: service health checks and the shutdown of all services.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "term/term.hpp"

namespace ui {

struct healthEntry {
  std::string name;
  bool ok = false;
  std::string detail;
  int ms = 0;
};

struct healthResultMsg {
  std::vector<healthEntry> results;
};

struct shutdownResultMsg {
  std::optional<std::string> err;
};

using EnvMap = std::map<std::string, std::string>;

class DashboardModel {
 public:
  std::vector<healthEntry> entries;
  EnvMap env;
  std::chrono::system_clock::time_point lastRun{};
  bool confirmDown = false;
  std::string shutdownStatus;

  term::Cmd Init() const;
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
};

DashboardModel NewDashboardModel();
// Reads ".env" in the current folder, or the five variables from the environment.
EnvMap loadEnv();
// The four checks one after the other; yields healthResultMsg.
term::Cmd doHealthCheck(EnvMap env);

}  // namespace ui
