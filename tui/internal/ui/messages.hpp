// Messages and tab indices shared by several screens.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ui {

enum Tab : int {
  tabConnect = 0,
  tabSetup = 1,
  tabChat = 2,
  tabAgents = 3,
  tabMonitor = 4,
  tabOAuth = 5,
  tabLogs = 6,
  tabDashboard = 7,
  tabKB = 8,
};
inline constexpr int tabCount = 9;
inline constexpr std::array<const char*, tabCount> tabNames = {
    "Connect", "Setup", "Chat", "Agents", "Monitor", "OAuth", "Logs", "Dashboard", "KB"};

// Result of one GraphQL operation, tagged with the tab that asked.
struct graphqlResultMsg {
  nlohmann::json data;  // the answer's data; null on failure
  int tab = 0;
  std::optional<std::string> err;
  // Which of the tab's operations this answers; the root routes by `tab` alone.
  std::string op = {};
};

// Makes `tab` the active one.
struct switchTabMsg {
  int tab = 0;
};

// The periodic tick.
struct tickMsg {
  std::chrono::system_clock::time_point t;
};

}  // namespace ui
