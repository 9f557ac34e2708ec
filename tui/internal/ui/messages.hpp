// Messages and tab indices shared by several screens.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "term/term.hpp"
#include "ui/load.hpp"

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
  nlohmann::json data;  // the answer's data; null on failure, and once decoded
  int tab = 0;
  std::optional<text::Line> err;
  // Which of the tab's operations this answers: a failure carries no data.
  std::string op = {};
  Ticket ticket = {};
  // What the operation's decoder read from the data, off the loop.
  std::any records = {};
  // About how many bytes the answer took, so a large one's memory is handed back.
  std::size_t bytes = 0;
};

// Makes `tab` the active one.
struct switchTabMsg {
  int tab = 0;
};

// Yields switchTabMsg: how a tab sends the operator to another one.
term::Cmd switchTab(int tab);

// The periodic tick.
struct tickMsg {
  std::chrono::system_clock::time_point t;
};

}  // namespace ui
