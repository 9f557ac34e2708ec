// The OAuth tab: connecting outside services by token or browser authorization.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "services/ran.hpp"
#include "ui/load.hpp"
#include "ui/shared.hpp"
#include "ui/tab.hpp"
#include "term/term.hpp"
#include "widgets/form.hpp"
#include "widgets/keymap.hpp"
#include "widgets/list.hpp"
#include "widgets/spinner.hpp"
#include "widgets/textinput.hpp"

namespace ui {

struct OAuthProvider {
  std::string ID;
  std::string Name;
  std::string AuthMethod;  // "token", "token+extra", "browser" or "browser+shop"
  std::string TokenLabel;  // empty: "Token"
  std::vector<std::string> ExtraFields;
  std::string Description;
  std::string TokenHelp;  // lines; may hold "{YOUR_API_URL}"
  std::string EnvVars;
};

// The fixed catalog; the list's cursor indexes it.
extern const std::vector<OAuthProvider> providers;

// The catalog entry with this id, or null.
const OAuthProvider* findProvider(std::string_view id);

// A status check is asked this long after a flow starts and after each answer
// that finds the provider not yet connected.
inline constexpr std::chrono::milliseconds oauthPollInterval{2000};
// The answer that ends a flow's wait with the time-out.
inline constexpr int oauthPollLimit = 16;

inline constexpr int oauthTokenCharLimit = 300;
inline constexpr int oauthShopCharLimit = 100;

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

// The answers carry the ticket of their request, about the provider.
struct oauthStatusMsg {
  std::string provider;
  bool connected = false;
  std::optional<text::Line> err;
  Ticket ticket = {};
  // The browser authorization a poll belongs to; 0 for a plain check.
  std::uint64_t flow = 0;
  api::FailureKind errKind = api::FailureKind::None;
};

struct oauthRevokedMsg {
  std::string provider;
  std::optional<text::Line> err;
  Ticket ticket = {};
  api::FailureKind errKind = api::FailureKind::None;
};

struct personalTokenSavedMsg {
  std::string provider;
  std::optional<text::Line> err;
  Ticket ticket = {};
  api::FailureKind errKind = api::FailureKind::None;
};

struct oauthFlowStartedMsg {
  std::string provider;
  std::string authorizeURL;  // as sent, for the opener
  std::optional<text::Line> err;
  Ticket ticket = {};
  api::FailureKind errKind = api::FailureKind::None;
  text::Line shownURL = {};  // as drawn
};

// Whether the browser opener of a flow started.
struct browserOpenedMsg {
  std::uint64_t session = 0;
  std::uint64_t flow = 0;
  std::optional<text::Line> err;
  services::ProgramRuns ran = {};  // for the Logs tab's activity
};

class OAuthModel {
 public:
  // The cursor over the catalog, and the window of it drawn when the tab is short.
  widgets::List rows;
  oauthState state = oauthStateList;
  std::map<std::string, providerStatus> statuses;
  // The token input first, then one per extra field.
  widgets::Form tokenForm;
  std::string tokenErr;  // the open form's error
  widgets::TextInput shopInput;
  std::string authorizeURL;
  text::Line shownURL;  // authorizeURL as drawn
  widgets::Spinner spinner;
  Status statusLine;
  int browserRetries = 0;
  api::ClientPtr apiClient;
  // The provider whose browser authorization is awaited: the waiting screen
  // names it and only its answers count as polls, wherever the cursor stands.
  std::string flowProvider;
  // How long a poll waits before asking; tests make it zero.
  std::chrono::milliseconds pollInterval = oauthPollInterval;

  // The login the requests are made for.
  std::uint64_t session = 0;
  // Status checks and a flow's polls share one load per provider, so at most
  // one request about a provider's status is out.
  std::map<std::string, Load> statusLoads;
  std::map<std::string, Load> revokeLoads;
  std::map<std::string, Load> saveLoads;
  // One flow start at a time; a start for another provider replaces the one out.
  Load flowLoad;
  // Numbers the browser authorizations; each poll carries its flow's number,
  // so a new flow ends the chain of the one before.
  std::uint64_t flow = 0;
  // The save sent from the open token form: only its answer closes the form.
  Ticket formSave;
  // Rows the tab may draw in, 0 while unknown.
  int height = 0;

  term::Cmd Init();
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return state == oauthStateTokenInput || state == oauthStateShopInput; }
  // The setup guide answers "q" itself.
  unsigned claimedKeys() const {
    return isEditingText() ? claimText : state == oauthStateSetupGuide ? claimQuit : claimNone;
  }
  // The list's window, from the rows its surroundings take.
  void fit();
  // Every key of the screen shown with what it does.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();

  // A status check of every provider, in catalog order, as one batch; a
  // provider whose check is still out is left out.
  term::Cmd checkAll();
  // Every "{YOUR_API_URL}" replaced by the client's base address, or by os::defaults::kGuideAPIURL.
  std::string resolvedHelp(const std::string& text) const;
  const OAuthProvider& current() const;
  providerStatus statusOf(const std::string& id) const;

 private:
  term::Cmd react(const term::Msg& msg);
  term::Cmd update(const term::Msg& msg);
  void onStatus(const oauthStatusMsg& msg);
  static std::optional<text::Line> uncheckedWhy(const oauthStatusMsg& msg);
  term::Cmd pollStep(const oauthStatusMsg& msg);
  term::Cmd poll();
  void enter(oauthState next);
  void onRevoked(const oauthRevokedMsg& msg);
  void onTokenSaved(const personalTokenSavedMsg& msg);
  term::Cmd onFlowStarted(const oauthFlowStartedMsg& msg);

  term::Cmd handleListKey(const std::string& key);
  void clickList(const term::MouseMsg& mouse);
  term::Cmd activateProvider();
  term::Cmd disconnectProvider();
  void buildTokenInputs(const OAuthProvider& p);
  void dropTokenInputs();
  term::Cmd handleTokenInputKey(const term::Msg& msg, const std::string& key);
  term::Cmd submitToken();
  term::Cmd handleSetupGuideKey(const std::string& key);
  term::Cmd handleShopInputKey(const term::Msg& msg, const std::string& key);

  std::string aboveList() const;
  std::string belowList() const;
  // What each line of the list shows: a provider's index, or one of the lines around the rows.
  std::vector<int> listLines() const;
  std::string renderProviderList() const;
  std::string renderRow(int index) const;
  std::string renderTokenForm() const;
  std::string renderSetupGuide() const;
  std::string renderShopInput() const;
  std::string renderBrowserWait() const;
};

OAuthModel NewOAuthModel(api::ClientPtr apiClient);

enum class oauthAction { move, activate, disconnect, refresh, field, next, save, back, open };
// The keys of each screen of the tab, each screen's help line built from its table.
const widgets::KeyMap<oauthAction>& oauthListKeys();
const widgets::KeyMap<oauthAction>& oauthTokenKeys();
const widgets::KeyMap<oauthAction>& oauthGuideKeys();
const widgets::KeyMap<oauthAction>& oauthShopKeys();
const widgets::KeyMap<oauthAction>& oauthWaitKeys();

// The commands of the tab: each calls the client off the loop and yields one
// message carrying the ticket it was given.
term::Cmd doCheckOAuthStatus(api::ClientPtr client, std::string provider, Ticket ticket, std::uint64_t flow = 0,
                             std::chrono::milliseconds after = std::chrono::milliseconds(0));
term::Cmd doRevokeOAuth(api::ClientPtr client, std::string provider, Ticket ticket);
term::Cmd doStorePersonalToken(api::ClientPtr client, std::string provider, std::string token,
                               std::map<std::string, std::string> extra, Ticket ticket);
term::Cmd doStartOAuthFlow(api::ClientPtr client, std::string provider, Ticket ticket);
term::Cmd doStartOAuthFlowWithShop(api::ClientPtr client, std::string provider, std::string shop, Ticket ticket);

}  // namespace ui
