#include "ui/oauth.hpp"

#include <string_view>
#include <utility>

#include "text/sanitize.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr const char* kNotLoggedInTab = "Not logged in — connect first (tab 1)";
constexpr const char* kNotLoggedIn = "Not logged in — connect first";
constexpr const char* kServerNotReachable = "Server not reachable — start it first (tab 2)";
constexpr const char* kPlaceholderAPIURL = "{YOUR_API_URL}";

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool unreachable(const std::string& err) {
  return contains(err, "connection refused") || contains(err, "i/o timeout");
}

// A provider's name for messages; an id outside the catalog stands for itself.
std::string nameOf(const std::string& id) {
  const OAuthProvider* p = findProvider(id);
  return p ? p->Name : text::Sanitize(id);
}

bool isTokenMethod(const std::string& method) { return method == "token" || method == "token+extra"; }

// Opening is a start of another program, so it runs off the loop; whether it
// started is not reported (the waiting screen shows the address to copy).
term::Cmd openBrowserCmd(std::string url) {
  return [url = std::move(url)]() -> term::Msg {
    (void)openBrowser(url);
    return {};
  };
}

}  // namespace

OAuthModel NewOAuthModel(api::ClientPtr apiClient) {
  OAuthModel m;
  m.apiClient = std::move(apiClient);
  m.shopInput.CharLimit = oauthShopCharLimit;
  m.shopInput.Placeholder = "your-store.myshopify.com";
  m.spinner = widgets::Spinner(widgets::SpinnerDot);
  m.spinner.Style = StyleWarning;
  return m;
}

term::Cmd OAuthModel::Init() const { return checkAll(); }

term::Cmd OAuthModel::checkAll() const {
  if (!apiClient) return {};
  std::vector<term::Cmd> checks;
  for (const OAuthProvider& p : providers) checks.push_back(doCheckOAuthStatus(apiClient, p.ID));
  return term::Batch(std::move(checks));
}

std::string OAuthModel::resolvedHelp(const std::string& text) const {
  const std::string base = apiClient && !apiClient->BaseURL.empty() ? apiClient->BaseURL : defaultAPIURL;
  const std::string_view placeholder = kPlaceholderAPIURL;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos; from = at + placeholder.size())
    out.append(text, from, at - from).append(base);
  return out.append(text, from);
}

const OAuthProvider& OAuthModel::current() const { return providers.at(static_cast<std::size_t>(cursor)); }

providerStatus OAuthModel::statusOf(const std::string& id) const {
  const auto it = statuses.find(id);
  return it == statuses.end() ? providerStatus{} : it->second;
}

term::Cmd OAuthModel::Update(const term::Msg& msg) {
  if (const auto* s = term::As<sessionMsg>(msg)) {
    const std::chrono::milliseconds interval = pollInterval;
    *this = NewOAuthModel(s->client);
    pollInterval = interval;
    return checkAll();
  }
  if (const auto* s = term::As<oauthStatusMsg>(msg)) {
    onStatus(*s);
    return pollStep(*s);
  }
  if (const auto* r = term::As<oauthRevokedMsg>(msg)) {
    onRevoked(*r);
    return {};
  }
  if (const auto* r = term::As<personalTokenSavedMsg>(msg)) {
    onTokenSaved(*r);
    return {};
  }
  if (const auto* r = term::As<oauthFlowStartedMsg>(msg)) return onFlowStarted(*r);
  if (term::As<widgets::SpinnerTickMsg>(msg)) return spinner.Update(msg);

  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    switch (state) {
      case oauthStateList: return handleListKey(key->name);
      case oauthStateTokenInput: return handleTokenInputKey(msg, key->name);
      case oauthStateSetupGuide: return handleSetupGuideKey(key->name);
      case oauthStateShopInput: return handleShopInputKey(msg, key->name);
      case oauthStateBrowserWait:
        if (key->name == "esc") state = oauthStateList;
        return {};
      default: return {};
    }
  }

  // Pastes and the cursor's blinking belong to the input being edited.
  if (state == oauthStateTokenInput && tokenFocused < static_cast<int>(tokenInputs.size()))
    return tokenInputs[static_cast<std::size_t>(tokenFocused)].Update(msg);
  if (state == oauthStateShopInput) return shopInput.Update(msg);
  return {};
}

// ---- Results ------------------------------------------------------------------

void OAuthModel::onStatus(const oauthStatusMsg& msg) {
  providerStatus& entry = statuses[msg.provider];
  entry.checked = true;
  entry.connected = !msg.err && msg.connected;
  entry.err.clear();
  if (msg.err) entry.err = unreachable(*msg.err) ? "server unreachable" : "not connected";
}

term::Cmd OAuthModel::pollStep(const oauthStatusMsg& msg) {
  if (state != oauthStateBrowserWait || msg.provider != flowProvider) return {};
  if (msg.connected && !msg.err) {
    state = oauthStateList;
    statusMsg = StyleOK.Render(nameOf(msg.provider) + " connected!");
    return {};
  }
  if (msg.err) {
    state = oauthStateList;
    statusMsg = StyleError.Render("Server unreachable — check connection and try again");
    return {};
  }
  if (++browserRetries >= oauthPollLimit) {
    state = oauthStateList;
    statusMsg = StyleWarning.Render("Timeout waiting for authorization — press Enter to retry");
    browserRetries = 0;
    return {};
  }
  if (!apiClient) return {};
  return doCheckOAuthStatus(apiClient, flowProvider, pollInterval);
}

void OAuthModel::onRevoked(const oauthRevokedMsg& msg) {
  if (msg.err) {
    statusMsg = StyleError.Render("Error disconnecting: " + text::Sanitize(*msg.err));
    return;
  }
  statusMsg = StyleOK.Render(nameOf(msg.provider) + " disconnected");
  statuses[msg.provider] = providerStatus{false, true, ""};
}

void OAuthModel::onTokenSaved(const personalTokenSavedMsg& msg) {
  state = oauthStateList;
  dropTokenInputs();
  if (msg.err && unreachable(*msg.err)) {
    statusMsg = StyleError.Render(kServerNotReachable);
  } else if (msg.err) {
    statusMsg = StyleError.Render("Error saving token: " + text::Sanitize(*msg.err));
  } else {
    statusMsg = StyleOK.Render(nameOf(msg.provider) + " token saved!");
    statuses[msg.provider] = providerStatus{true, true, ""};
  }
}

term::Cmd OAuthModel::onFlowStarted(const oauthFlowStartedMsg& msg) {
  if (msg.err) {
    state = oauthStateList;
    statusMsg = StyleError.Render(unreachable(*msg.err) ? std::string(kServerNotReachable)
                                                        : "Error: " + text::Sanitize(*msg.err));
    return {};
  }
  // Only a web address goes to the browser; anything else from the server ends the flow here.
  if (!isWebAddress(msg.authorizeURL)) {
    state = oauthStateList;
    statusMsg = StyleError.Render(msg.authorizeURL.empty()
                                      ? std::string("Error: the server sent no authorization address")
                                      : "Error: not a web address, not opened: " + text::Sanitize(msg.authorizeURL));
    return {};
  }
  authorizeURL = msg.authorizeURL;
  flowProvider = msg.provider;
  state = oauthStateBrowserWait;
  browserRetries = 0;
  statusMsg = StyleMuted.Render("Browser opened. Waiting…");
  std::vector<term::Cmd> cmds = {openBrowserCmd(authorizeURL), spinner.Tick()};
  if (apiClient) cmds.push_back(doCheckOAuthStatus(apiClient, flowProvider, pollInterval));
  return term::Batch(std::move(cmds));
}

// ---- The list -----------------------------------------------------------------

term::Cmd OAuthModel::handleListKey(const std::string& key) {
  const int last = static_cast<int>(providers.size()) - 1;
  if ((key == "up" || key == "k") && cursor > 0) --cursor;
  if ((key == "down" || key == "j") && cursor < last) ++cursor;
  if (key == "enter" || key == " ") return activateProvider();
  if (key == "d") return disconnectProvider();
  if (key == "r") {
    if (!apiClient) statusMsg = StyleError.Render(kNotLoggedInTab);
    return checkAll();
  }
  return {};
}

term::Cmd OAuthModel::activateProvider() {
  if (!apiClient) {
    statusMsg = StyleError.Render(kNotLoggedInTab);
    return {};
  }
  const OAuthProvider& p = current();
  if (statusOf(p.ID).connected) return disconnectProvider();
  if (isTokenMethod(p.AuthMethod)) {
    state = oauthStateTokenInput;
    tokenErr.clear();
    buildTokenInputs(p);
    return tokenInputs.front().Focus();
  }
  if (p.AuthMethod == "browser") {
    state = oauthStateSetupGuide;
    return {};
  }
  if (p.AuthMethod == "browser+shop") {
    state = oauthStateShopInput;
    tokenErr.clear();
    shopInput.SetValue("");
    return shopInput.Focus();
  }
  return {};
}

term::Cmd OAuthModel::disconnectProvider() {
  if (!apiClient) {
    statusMsg = StyleError.Render(kNotLoggedIn);
    return {};
  }
  return doRevokeOAuth(apiClient, current().ID);
}

// ---- The token form -----------------------------------------------------------

void OAuthModel::buildTokenInputs(const OAuthProvider& p) {
  std::vector<std::string> labels = {p.TokenLabel.empty() ? std::string("Token") : p.TokenLabel};
  labels.insert(labels.end(), p.ExtraFields.begin(), p.ExtraFields.end());
  tokenInputs.clear();
  for (std::string& label : labels) {
    widgets::TextInput in;
    in.Placeholder = std::move(label);
    in.CharLimit = oauthTokenCharLimit;
    tokenInputs.push_back(std::move(in));
  }
  tokenInputs.front().Echo = widgets::EchoMode::Password;
  tokenFocused = 0;
}

// A typed token is kept no longer than its form is open.
void OAuthModel::dropTokenInputs() {
  tokenInputs.clear();
  tokenFocused = 0;
}

term::Cmd OAuthModel::focusToken(int index) {
  tokenInputs[static_cast<std::size_t>(tokenFocused)].Blur();
  tokenFocused = index;
  return tokenInputs[static_cast<std::size_t>(tokenFocused)].Focus();
}

term::Cmd OAuthModel::handleTokenInputKey(const term::Msg& msg, const std::string& key) {
  if (key == "esc") {
    state = oauthStateList;
    dropTokenInputs();
    return {};
  }
  const int n = static_cast<int>(tokenInputs.size());
  if (n == 0) return {};
  if (key == "tab" || key == "down") return focusToken((tokenFocused + 1) % n);
  if (key == "shift+tab" || key == "up") return focusToken((tokenFocused + n - 1) % n);
  if (key == "enter") return tokenFocused < n - 1 ? focusToken(tokenFocused + 1) : submitToken();
  if (key == "ctrl+s") return submitToken();
  return tokenInputs[static_cast<std::size_t>(tokenFocused)].Update(msg);
}

term::Cmd OAuthModel::submitToken() {
  if (!apiClient) {
    tokenErr = StyleError.Render(kNotLoggedIn);
    return {};
  }
  std::string token = trimSpace(tokenInputs.front().Value());
  if (token.empty()) {
    tokenErr = StyleError.Render("Token cannot be empty");
    return {};
  }
  const OAuthProvider& p = current();
  std::map<std::string, std::string> extra;
  for (std::size_t i = 0; i < p.ExtraFields.size() && i + 1 < tokenInputs.size(); ++i)
    extra[p.ExtraFields[i]] = trimSpace(tokenInputs[i + 1].Value());
  return doStorePersonalToken(apiClient, p.ID, std::move(token), std::move(extra));
}

// ---- Browser authorization ----------------------------------------------------

term::Cmd OAuthModel::handleSetupGuideKey(const std::string& key) {
  if (key == "esc" || key == "q") {
    state = oauthStateList;
    return {};
  }
  if (key != "enter" || !apiClient) return {};
  statusMsg = StyleMuted.Render("Starting OAuth flow…");
  state = oauthStateList;
  return doStartOAuthFlow(apiClient, current().ID);
}

term::Cmd OAuthModel::handleShopInputKey(const term::Msg& msg, const std::string& key) {
  if (key == "esc") {
    state = oauthStateList;
    return {};
  }
  if (key != "enter") return shopInput.Update(msg);
  std::string domain = trimSpace(shopInput.Value());
  if (domain.empty()) {
    tokenErr = StyleError.Render("Store domain cannot be empty");
    return {};
  }
  if (!apiClient) {
    tokenErr = StyleError.Render(kNotLoggedIn);
    return {};
  }
  state = oauthStateBrowserWait;
  flowProvider = current().ID;
  // An earlier flow's address is spent; it must not be offered for copying.
  authorizeURL.clear();
  return doStartOAuthFlowWithShop(apiClient, flowProvider, std::move(domain));
}

}  // namespace ui
