// The root model: owns every tab, routes every message and draws the frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "config/config.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "ui/agents.hpp"
#include "ui/chat.hpp"
#include "ui/connect.hpp"
#include "ui/dashboard.hpp"
#include "ui/frame.hpp"
#include "ui/kb.hpp"
#include "ui/logs.hpp"
#include "ui/messages.hpp"
#include "ui/monitor.hpp"
#include "ui/oauth.hpp"
#include "ui/setup.hpp"
#include "ui/tab.hpp"
#include "widgets/keymap.hpp"

namespace ui {

inline constexpr std::chrono::milliseconds rootTickInterval{3000};

// Waits `d`, then yields one tickMsg.
term::Cmd tickEvery(std::chrono::milliseconds d);

class RootModel : public term::Model {
 public:
  int activeTab = tabConnect;
  int width = 0;
  int height = 0;
  // Counts the logins, so an answer to a request of an earlier session is known.
  std::uint64_t generation = 0;
  // "?" was pressed: the tab's area shows every key until the next key.
  bool keysShown = false;
  config::ConfigPtr cfg;
  api::ClientPtr api;
  ConnectModel connect;
  SetupModel setup;
  ChatModel chat;
  AgentsModel agents;
  MonitorModel monitor;
  OAuthModel oauth;
  LogsModel logs;
  DashboardModel dashboard;
  KBModel kb;

  term::Cmd Init() override;
  term::Cmd Update(const term::Msg& msg) override;
  std::string View() const override;

  const TabBarLayout& tabBar() const;
  const std::string& renderTabBar() const { return tabBar().text; }
  std::string renderActiveTab() const;
  const std::string& renderHelp() const;
  // The global keys the active tab takes for itself in its state.
  unsigned claimedKeys() const;
  bool isEditingText() const { return claimedKeys() == claimText; }
  // The keys of the active tab in its state, for the list "?" shows.
  std::vector<widgets::KeyHelp> keyHelp() const;

 private:
  term::Cmd handleKey(const term::Msg& msg, const std::string& key);
  term::Cmd handleLogin(const loginResultMsg& msg);
  term::Cmd forward(const term::Msg& msg);
  term::Cmd broadcast(const term::Msg& msg);
  term::Cmd show(int tab);

  // The tab bar and the help line are the same frame after frame; kept until
  // what they are drawn from changes.
  template <class T>
  struct Cached {
    bool valid = false;
    int width = 0;
    int tab = 0;
    TabMark mark;
    style::Profile profile = style::Profile::NoColor;
    T value;
  };
  mutable Cached<TabBarLayout> tabBar_;
  mutable Cached<std::string> help_;
};

RootModel NewRootModel(config::ConfigPtr cfg);

}  // namespace ui
