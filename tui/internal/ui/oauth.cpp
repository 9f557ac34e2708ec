#include "ui/oauth.hpp"

#include <string_view>
#include <utility>

#include "os/defaults.hpp"
#include "services/browser.hpp"
#include "ui/activity.hpp"
#include "ui/list_rows.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr char kNotLoggedInTab[] = "Not logged in — connect first (tab 1)";
constexpr char kNotLoggedIn[] = "Not logged in — connect first";
constexpr char kServerNotReachable[] = "Server not reachable — start it first (tab 2)";
constexpr char kPlaceholderAPIURL[] = "{YOUR_API_URL}";
constexpr char kStartingFlow[] = "Starting OAuth flow…";
constexpr char kStatusRefused[] = "Status unknown: invalid credentials — log in again (tab 1)";

bool unreachable(api::FailureKind kind) { return kind == api::FailureKind::Unreachable; }

// A provider's name for messages; an id outside the catalog (one the console
// itself asked about) stands for itself.
text::Line nameOf(const std::string& id) {
  const OAuthProvider* p = findProvider(id);
  return text::Line::Own(p ? p->Name : id);
}

bool isTokenMethod(const std::string& method) { return method == "token" || method == "token+extra"; }

bool sameRequest(const Ticket& a, const Ticket& b) {
  return a.session == b.session && a.request == b.request && a.about == b.about;
}

// Whether the answer about `provider` is the one its load waits for.
bool accept(std::map<std::string, Load>& loads, const std::string& provider, const Ticket& ticket) {
  const auto it = loads.find(provider);
  return it != loads.end() && it->second.Accept(ticket);
}

// Opening is a start of another program, so it runs off the loop; the wait
// says whether a browser opened, and where the address is when none did.
term::Cmd openBrowserCmd(std::string url, std::uint64_t session, std::uint64_t flow) {
  return [url = std::move(url), session, flow]() -> term::Msg {
    services::ProgramRuns ran;
    auto err = services::openBrowser(url, services::kOpenerWatch, &ran);
    return browserOpenedMsg{session, flow, std::move(err), std::move(ran)};
  };
}

// The failed requests and the opener's run a result reports, whoever asked.
std::vector<text::Line> activityOf(const term::Msg& msg) {
  const auto failed = [](const std::string& what, const api::Error& err) {
    return err ? std::vector<text::Line>{describeFailedRequest(text::Line::Own(what), *err)} : std::vector<text::Line>{};
  };
  if (const auto* s = term::As<oauthStatusMsg>(msg)) return failed("GET /oauth/silo/" + s->provider + "/status", s->err);
  if (const auto* r = term::As<oauthRevokedMsg>(msg)) return failed("POST /oauth/silo/" + r->provider + "/revoke", r->err);
  if (const auto* r = term::As<personalTokenSavedMsg>(msg))
    return failed("POST /api/tui/oauth/token/" + r->provider, r->err);
  if (const auto* r = term::As<oauthFlowStartedMsg>(msg)) return failed("GET /oauth/silo/" + r->provider + "/start", r->err);
  if (const auto* r = term::As<browserOpenedMsg>(msg)) return describeRuns(r->ran);
  return {};
}

}  // namespace

OAuthModel NewOAuthModel(api::ClientPtr apiClient) {
  OAuthModel m;
  m.apiClient = std::move(apiClient);
  m.shopInput.CharLimit = oauthShopCharLimit;
  m.shopInput.Placeholder = "your-store.myshopify.com";
  m.spinner = widgets::Spinner(widgets::SpinnerDot);
  m.spinner.Style = StyleWarning;
  m.rows.GoKeys = true;
  m.fit();
  return m;
}

term::Cmd OAuthModel::Init() { return checkAll(); }

term::Cmd OAuthModel::checkAll() {
  if (!apiClient) return {};
  std::vector<term::Cmd> checks;
  for (const OAuthProvider& p : providers)
    if (std::optional<Ticket> ticket = statusLoads[p.ID].Start(session, p.ID))
      checks.push_back(doCheckOAuthStatus(apiClient, p.ID, std::move(*ticket)));
  return term::Batch(std::move(checks));
}

std::string OAuthModel::resolvedHelp(const std::string& text) const {
  const std::string base = apiClient && !apiClient->BaseURL.empty() ? apiClient->BaseURL : os::defaults::kGuideAPIURL;
  const std::string_view placeholder = kPlaceholderAPIURL;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos; from = at + placeholder.size())
    out.append(text, from, at - from).append(base);
  return out.append(text, from);
}

const OAuthProvider& OAuthModel::current() const { return providers.at(static_cast<std::size_t>(rows.Cursor())); }

providerStatus OAuthModel::statusOf(const std::string& id) const {
  const auto it = statuses.find(id);
  return it == statuses.end() ? providerStatus{} : it->second;
}

term::Cmd OAuthModel::Update(const term::Msg& msg) {
  std::vector<text::Line> activity = activityOf(msg);
  if (activity.empty()) return react(msg);
  return withActivity(react(msg), std::move(activity));
}

term::Cmd OAuthModel::react(const term::Msg& msg) {
  term::Cmd cmd = update(msg);
  fit();
  return cmd;
}

term::Cmd OAuthModel::update(const term::Msg& msg) {
  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    height = size->height;
    return {};
  }
  if (const auto* s = term::As<sessionMsg>(msg)) {
    const std::chrono::milliseconds interval = pollInterval;
    const int tabHeight = height;
    *this = NewOAuthModel(s->client);
    pollInterval = interval;
    height = tabHeight;
    session = s->generation;
    return checkAll();
  }
  if (const auto* s = term::As<oauthStatusMsg>(msg)) {
    if (!accept(statusLoads, s->provider, s->ticket)) return {};
    onStatus(*s);
    return pollStep(*s);
  }
  if (const auto* r = term::As<oauthRevokedMsg>(msg)) {
    if (accept(revokeLoads, r->provider, r->ticket)) onRevoked(*r);
    return {};
  }
  if (const auto* r = term::As<personalTokenSavedMsg>(msg)) {
    if (accept(saveLoads, r->provider, r->ticket)) onTokenSaved(*r);
    return {};
  }
  if (const auto* r = term::As<oauthFlowStartedMsg>(msg)) {
    if (!flowLoad.Accept(r->ticket)) return {};
    return onFlowStarted(*r);
  }
  if (const auto* r = term::As<browserOpenedMsg>(msg)) {
    if (state != oauthStateBrowserWait || r->session != session || r->flow != flow) return {};
    statusLine = r->err ? Status{StatusKind::Warning, "No browser opened: " + errorWords(*r->err) + ". Copy the URL above."}
                        : Status{StatusKind::Busy, "Browser opened. Waiting…"};
    return {};
  }
  // The spinner turns while the tab waits for the browser, shown or not; its
  // chain of ticks ends with the wait.
  if (term::As<widgets::SpinnerTickMsg>(msg))
    return state == oauthStateBrowserWait ? spinner.Update(msg) : term::Cmd{};

  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    switch (state) {
      case oauthStateList: return handleListKey(key->name);
      case oauthStateTokenInput: return handleTokenInputKey(msg, key->name);
      case oauthStateSetupGuide: return handleSetupGuideKey(key->name);
      case oauthStateShopInput: return handleShopInputKey(msg, key->name);
      case oauthStateBrowserWait:
        if (const auto* b = oauthWaitKeys().Find(key->name); b && b->action == oauthAction::back)
          enter(oauthStateList);
        return {};
      default: return {};
    }
  }
  if (const auto* mouse = term::As<term::MouseMsg>(msg)) {
    if (state == oauthStateList) clickList(*mouse);
    return {};
  }

  // Pastes belong to the input being edited; a
  // refused paste is said where the form's errors are.
  if (state == oauthStateTokenInput) return tokenForm.Update(msg).cmd;
  if (state == oauthStateShopInput) return shopInput.Update(msg);
  return {};
}

// ---- Results ------------------------------------------------------------------

// A refused check, or an answer that does not say, tells nothing of the
// provider: its row keeps what it showed and the status line says why.
std::optional<text::Line> OAuthModel::uncheckedWhy(const oauthStatusMsg& msg) {
  if (!msg.err) return std::nullopt;
  if (msg.errKind == api::FailureKind::RefusedCredentials) return kStatusRefused;
  if (msg.errKind == api::FailureKind::BadAnswer) return nameOf(msg.provider) + " status unknown: " + errorWords(*msg.err);
  return std::nullopt;
}

void OAuthModel::onStatus(const oauthStatusMsg& msg) {
  providerStatus& entry = statuses[msg.provider];
  if (const std::optional<text::Line> why = uncheckedWhy(msg)) {
    if (!entry.checked) entry = providerStatus{false, true, "unknown"};
    statusLine = {StatusKind::Warning, *why};
    return;
  }
  entry.checked = true;
  entry.connected = !msg.err && msg.connected;
  entry.err.clear();
  if (msg.err) entry.err = unreachable(msg.errKind) ? "server unreachable" : "not connected";
}

// Only the poll of the flow awaited moves the wait on; a plain check (flow 0),
// or a poll of a flow left since, only fills in the row.
term::Cmd OAuthModel::pollStep(const oauthStatusMsg& msg) {
  if (state != oauthStateBrowserWait || msg.flow != flow || msg.provider != flowProvider) return {};
  if (msg.connected && !msg.err) {
    enter(oauthStateList);
    statusLine = {StatusKind::Ok, nameOf(msg.provider) + " connected!"};
    return {};
  }
  if (msg.err) {
    enter(oauthStateList);
    const std::optional<text::Line> why = uncheckedWhy(msg);
    statusLine = why ? Status{StatusKind::Warning, *why}
                     : Status{StatusKind::Error, "Server unreachable — check connection and try again"};
    return {};
  }
  if (++browserRetries >= oauthPollLimit) {
    enter(oauthStateList);
    statusLine = {StatusKind::Warning, "Timeout waiting for authorization — press Enter to retry"};
    browserRetries = 0;
    return {};
  }
  return poll();
}

// The next status check of the flow's provider, after the interval.
term::Cmd OAuthModel::poll() {
  if (!apiClient) return {};
  std::optional<Ticket> ticket = statusLoads[flowProvider].Start(session, flowProvider);
  if (!ticket) return {};
  return doCheckOAuthStatus(apiClient, flowProvider, std::move(*ticket), flow, pollInterval);
}

void OAuthModel::onRevoked(const oauthRevokedMsg& msg) {
  if (msg.err) {
    statusLine = {StatusKind::Error, "Error disconnecting: " + errorWords(*msg.err)};
    return;
  }
  statusLine = {StatusKind::Ok, nameOf(msg.provider) + " disconnected"};
  statuses[msg.provider] = providerStatus{false, true, ""};
}

// Only the open form's own save closes it or shows its error in it; the answer
// to a form closed since only tells the status line.
void OAuthModel::onTokenSaved(const personalTokenSavedMsg& msg) {
  const bool fromOpenForm = state == oauthStateTokenInput && sameRequest(msg.ticket, formSave);
  if (!msg.err) {
    if (fromOpenForm) enter(oauthStateList);
    statusLine = {StatusKind::Ok, nameOf(msg.provider) + " token saved!"};
    statuses[msg.provider] = providerStatus{true, true, ""};
    return;
  }
  const text::Line err =
      unreachable(msg.errKind) ? text::Line(kServerNotReachable) : "Error saving token: " + errorWords(*msg.err);
  // A refused token stays in its form, to be corrected and sent again.
  if (fromOpenForm) {
    tokenErr = err;
  } else {
    statusLine = {StatusKind::Error, err};
  }
}

// The answer belongs to the list the setup guide went back to, or to the wait
// the store prompt opened; a screen the operator has gone on to is left alone.
term::Cmd OAuthModel::onFlowStarted(const oauthFlowStartedMsg& msg) {
  if (state != oauthStateList && state != oauthStateBrowserWait) {
    if (statusLine == Status{StatusKind::Busy, kStartingFlow}) statusLine = {};
    return {};
  }
  if (msg.err) {
    enter(oauthStateList);
    statusLine = {StatusKind::Error, unreachable(msg.errKind) ? text::Line(kServerNotReachable)
                                                           : "Error: " + errorWords(*msg.err)};
    return {};
  }
  // Only a web address goes to the browser; anything else from the server ends the flow here.
  if (!services::isWebAddress(msg.authorizeURL)) {
    enter(oauthStateList);
    statusLine = {StatusKind::Error, msg.authorizeURL.empty()
                                      ? text::Line("Error: the server sent no authorization address")
                                      : "Error: not a web address, not opened: " + msg.shownURL};
    return {};
  }
  authorizeURL = msg.authorizeURL;
  shownURL = msg.shownURL;
  flowProvider = msg.provider;
  enter(oauthStateBrowserWait);
  browserRetries = 0;
  statusLine = {StatusKind::Busy, "Opening the browser…"};
  // The first poll replaces any request about the provider still out, a poll
  // of an earlier flow included.
  statusLoads[flowProvider].Cancel();
  return term::Batch({openBrowserCmd(authorizeURL, session, flow), spinner.Tick(), poll()});
}

// ---- The list -----------------------------------------------------------------

term::Cmd OAuthModel::handleListKey(const std::string& key) {
  const auto* binding = oauthListKeys().Find(key);
  if (!binding) return {};
  switch (binding->action) {
    case oauthAction::move: rows.Key(key); return {};
    case oauthAction::activate: return activateProvider();
    case oauthAction::disconnect: return disconnectProvider();
    case oauthAction::refresh:
      if (!apiClient) statusLine = {StatusKind::Error, kNotLoggedInTab};
      return checkAll();
    default: return {};
  }
}

// A click on a provider's row selects it; the headings between the rows are no rows.
void OAuthModel::clickList(const term::MouseMsg& mouse) {
  if (mouse.button != term::MouseButton::Left || mouse.action != term::MouseAction::Press) {
    rows.Mouse(mouse, -1);
    return;
  }
  const std::vector<int> lines = listLines();
  const int line = mouse.y - lineEnds(aboveList());
  if (line >= 0 && line < static_cast<int>(lines.size()) && lines[static_cast<std::size_t>(line)] >= 0)
    rows.Select(lines[static_cast<std::size_t>(line)]);
}

term::Cmd OAuthModel::activateProvider() {
  if (!apiClient) {
    statusLine = {StatusKind::Error, kNotLoggedInTab};
    return {};
  }
  const OAuthProvider& p = current();
  if (statusOf(p.ID).connected) return disconnectProvider();
  if (isTokenMethod(p.AuthMethod)) {
    enter(oauthStateTokenInput);
    tokenErr.clear();
    buildTokenInputs(p);
    tokenForm.Focus(0);
    return {};
  }
  if (p.AuthMethod == "browser") {
    enter(oauthStateSetupGuide);
    return {};
  }
  if (p.AuthMethod == "browser+shop") {
    enter(oauthStateShopInput);
    tokenErr.clear();
    shopInput.SetValue("");
    shopInput.Focus();
    return {};
  }
  return {};
}

term::Cmd OAuthModel::disconnectProvider() {
  if (!apiClient) {
    statusLine = {StatusKind::Error, kNotLoggedIn};
    return {};
  }
  // "d" again while the disconnect is out sends nothing more.
  const std::string& id = current().ID;
  std::optional<Ticket> ticket = revokeLoads[id].Start(session, id);
  if (!ticket) return {};
  return doRevokeOAuth(apiClient, id, std::move(*ticket));
}

// Every change of screen goes through here, so a typed token never outlives its form.
void OAuthModel::enter(oauthState next) {
  if (state == oauthStateTokenInput && next != oauthStateTokenInput) dropTokenInputs();
  state = next;
}

// ---- The token form -----------------------------------------------------------

void OAuthModel::buildTokenInputs(const OAuthProvider& p) {
  std::vector<std::string> labels = {p.TokenLabel.empty() ? std::string("Token") : p.TokenLabel};
  labels.insert(labels.end(), p.ExtraFields.begin(), p.ExtraFields.end());
  tokenForm = widgets::Form(static_cast<int>(labels.size()));
  for (int i = 0; i < tokenForm.Size(); ++i) {
    widgets::TextInput& in = tokenForm.Field(i);
    in.Placeholder = std::move(labels[static_cast<std::size_t>(i)]);
    in.CharLimit = oauthTokenCharLimit;
  }
  tokenForm.Field(0).Echo = widgets::EchoMode::Password;
  formSave = {};  // a new form has sent nothing yet
}

// A typed token is kept no longer than its form is open.
void OAuthModel::dropTokenInputs() { tokenForm = widgets::Form(); }

term::Cmd OAuthModel::handleTokenInputKey(const term::Msg& msg, const std::string& key) {
  const auto* binding = oauthTokenKeys().Find(key);
  if (binding && binding->action == oauthAction::back) {
    enter(oauthStateList);
    return {};
  }
  if (tokenForm.Size() == 0) return {};
  if (binding && binding->action == oauthAction::save) return submitToken();
  // Moving between the fields, enter and typing are the form's.
  widgets::Form::Step step = tokenForm.Update(msg);
  return step.submit ? submitToken() : step.cmd;
}

term::Cmd OAuthModel::submitToken() {
  if (!apiClient) {
    tokenErr = kNotLoggedIn;
    return {};
  }
  std::string token = trimSpace(tokenForm.Field(0).Value());
  if (token.empty()) {
    tokenErr = "Token cannot be empty";
    return {};
  }
  const OAuthProvider& p = current();
  Load& load = saveLoads[p.ID];
  // A save still out from a form closed since gives way to this form's.
  if (load.Out() && !sameRequest(load.Latest(), formSave)) load.Cancel();
  std::optional<Ticket> ticket = load.Start(session, p.ID);
  if (!ticket) return {};  // this form's save is out
  formSave = *ticket;
  std::map<std::string, std::string> extra;
  for (std::size_t i = 0; i < p.ExtraFields.size() && static_cast<int>(i) + 1 < tokenForm.Size(); ++i)
    extra[p.ExtraFields[i]] = trimSpace(tokenForm.Field(static_cast<int>(i) + 1).Value());
  return doStorePersonalToken(apiClient, p.ID, std::move(token), std::move(extra), std::move(*ticket));
}

// ---- Browser authorization ----------------------------------------------------

term::Cmd OAuthModel::handleSetupGuideKey(const std::string& key) {
  const auto* binding = oauthGuideKeys().Find(key);
  if (binding && binding->action == oauthAction::back) {
    enter(oauthStateList);
    return {};
  }
  if (!binding || binding->action != oauthAction::open || !apiClient) return {};
  statusLine = {StatusKind::Busy, kStartingFlow};
  enter(oauthStateList);
  // Enter again while this provider's start is out sends nothing more.
  std::optional<Ticket> ticket = flowLoad.Start(session, current().ID);
  if (!ticket) return {};
  ++flow;
  return doStartOAuthFlow(apiClient, current().ID, std::move(*ticket));
}

term::Cmd OAuthModel::handleShopInputKey(const term::Msg& msg, const std::string& key) {
  const auto* binding = oauthShopKeys().Find(key);
  if (binding && binding->action == oauthAction::back) {
    enter(oauthStateList);
    return {};
  }
  if (!binding || binding->action != oauthAction::next) return shopInput.Update(msg);
  std::string domain = trimSpace(shopInput.Value());
  if (domain.empty()) {
    tokenErr = "Store domain cannot be empty";
    return {};
  }
  if (!apiClient) {
    tokenErr = kNotLoggedIn;
    return {};
  }
  enter(oauthStateBrowserWait);
  flowProvider = current().ID;
  // An earlier flow's address is spent; it must not be offered for copying.
  authorizeURL.clear();
  shownURL.clear();
  // The store may differ from the one of a start still out, so this start replaces it.
  flowLoad.Cancel();
  ++flow;
  std::optional<Ticket> ticket = flowLoad.Start(session, flowProvider);
  return doStartOAuthFlowWithShop(apiClient, flowProvider, std::move(domain), std::move(*ticket));
}

}  // namespace ui
