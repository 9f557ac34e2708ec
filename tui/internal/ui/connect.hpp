// The Connect tab: log in to the API server, or create the first admin account
// through the platform's tool.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "api/types.hpp"
#include "config/config.hpp"
#include "services/ran.hpp"
#include "runner/runner.hpp"
#include "term/term.hpp"
#include "ui/shared.hpp"
#include "ui/tab.hpp"
#include "widgets/form.hpp"
#include "widgets/keymap.hpp"

namespace ui {

enum connectMode : int { connectModeLogin = 0, connectModeRegister = 1 };

enum connectField : int { connectFieldServer = 0, connectFieldEmail = 1, connectFieldPassword = 2 };
inline constexpr int connectFieldCount = 3;

struct loginResultMsg {
  std::string token;
  text::Line email;
  text::Line name;
  std::string userID;
  std::optional<text::Line> err;
  api::FailureKind errKind = api::FailureKind::None;
};

struct registerResultMsg {
  std::string email;  // empty on failure
  std::optional<text::Line> err;
  services::ProgramRuns ran = {};  // for the Logs tab's activity
  runner::FailureKind errKind = runner::FailureKind::None;
};

class ConnectModel {
 public:
  connectMode mode = connectModeLogin;
  // Server, e-mail and password, by connectField.
  widgets::Form form{connectFieldCount};
  Status status;
  bool loading = false;
  config::ConfigPtr cfg;

  term::Cmd Init() const { return {}; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // Every key but ctrl+c and ctrl+z is typing here.
  unsigned claimedKeys() const { return claimText; }
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();

 private:
  term::Cmd handleKey(const term::Msg& msg, const std::string& key);
  void toggleMode();
  term::Cmd doLogin();
  term::Cmd doRegister();
  bool readCredentials(std::string& email, std::string& password);
  void onLogin(const loginResultMsg& msg);
  std::vector<text::Line> loginActivity(const loginResultMsg& msg) const;
  void onRegister(const registerResultMsg& msg);
};

ConnectModel NewConnectModel(config::ConfigPtr cfg);

// The last six output lines joined with " | ", then the run error in parentheses.
text::Line registerErrorText(const std::vector<text::Line>& lines, const text::Line& runErr);

}  // namespace ui
