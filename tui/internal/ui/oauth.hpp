// The OAuth tab: connecting outside services by token or browser authorization.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "term/term.hpp"
#include "widgets/spinner.hpp"
#include "widgets/textinput.hpp"

namespace ui {

enum oauthState : int {
  oauthStateList = 0,
  oauthStateTokenInput = 1,
  oauthStateSetupGuide = 2,
  oauthStateBrowserWait = 3,
  oauthStateShopInput = 4,
};

struct providerStatus {
  bool connected = false;
  bool checked = false;
  std::string err;
};

struct oauthStatusMsg {
  std::string provider;
  bool connected = false;
  std::optional<std::string> err;
};

struct oauthRevokedMsg {
  std::string provider;
  std::optional<std::string> err;
};

struct personalTokenSavedMsg {
  std::string provider;
  std::optional<std::string> err;
};

struct oauthFlowStartedMsg {
  std::string provider;
  std::string authorizeURL;
  std::optional<std::string> err;
};

class OAuthModel {
 public:
  int cursor = 0;
  int state = oauthStateList;
  std::map<std::string, providerStatus> statuses;
  std::vector<widgets::TextInput> tokenInputs;
  int tokenFocused = 0;
  std::string tokenErr;  // already rendered
  widgets::TextInput shopInput;
  std::string authorizeURL;
  widgets::Spinner spinner;
  std::string statusMsg;  // already rendered
  int browserRetries = 0;
  api::ClientPtr apiClient;

  term::Cmd Init() const;
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return state == oauthStateTokenInput || state == oauthStateShopInput; }
};

OAuthModel NewOAuthModel(api::ClientPtr apiClient);

}  // namespace ui
