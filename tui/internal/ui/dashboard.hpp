// The Dashboard tab: service health checks and the shutdown of all services.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "term/term.hpp"
#include "ui/tab.hpp"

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
  // Health checks run on the tick only while the tab is shown.
  bool shown = false;
};

DashboardModel NewDashboardModel();
// Reads ".env" in the current folder, or the five variables from the environment.
EnvMap loadEnv();
// The same for the file at `path`.
EnvMap loadEnv(const std::string& path);
// The four checks one after the other; yields healthResultMsg.
term::Cmd doHealthCheck(EnvMap env);

// The dialable target of a service address: scheme, credentials and path removed.
std::string extractHost(const std::string& rawURL, const std::string& fallback);
healthEntry tcpCheck(const std::string& name, const std::string& urlStr, const std::string& fallback);
// A TCP probe of API_HOST:API_PORT, reported as an http address.
healthEntry httpCheck(const std::string& name, const EnvMap& env);

// Tried in order, relative to the current folder; only the first that exists is used.
inline const std::array<const char*, 2> composePaths = {
    "docker-compose.services.yml", "vantorix/_data/infra/docker/docker-compose.services.yml"};
// Compose down, then the API server and worker processes; returns the compose error.
std::optional<std::string> runShutdown();
// Yields shutdownResultMsg.
term::Cmd doShutdown();

}  // namespace ui
