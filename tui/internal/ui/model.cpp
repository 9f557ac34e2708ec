#include "ui/model.hpp"

#include <utility>

#include "style/style.hpp"
#include "ui/frame.hpp"

namespace ui {

namespace {

// Calls `f` with the tab model at index `tab`: the one place where an index
// picks a model. An index outside the tabs gives `f`'s empty result.
template <class Root, class F>
auto withTab(Root& root, int tab, F&& f) -> decltype(f(root.connect)) {
  switch (tab) {
    case tabConnect: return f(root.connect);
    case tabSetup: return f(root.setup);
    case tabChat: return f(root.chat);
    case tabAgents: return f(root.agents);
    case tabMonitor: return f(root.monitor);
    case tabOAuth: return f(root.oauth);
    case tabLogs: return f(root.logs);
    case tabDashboard: return f(root.dashboard);
    case tabKB: return f(root.kb);
    default: return {};
  }
}

}  // namespace

term::Cmd tickEvery(std::chrono::milliseconds d) {
  return term::Tick(d, [](std::chrono::system_clock::time_point t) -> term::Msg { return tickMsg{t}; });
}

RootModel NewRootModel(config::ConfigPtr cfg) {
  RootModel m;
  m.cfg = std::move(cfg);
  if (m.cfg->IsLoggedIn()) {
    m.api = api::New(m.cfg->APIURL, m.cfg->AccessToken);
    m.activeTab = tabDashboard;
  }
  m.connect = NewConnectModel(m.cfg);
  m.setup = NewSetupModel(m.cfg);
  m.chat = NewChatModel(m.api, m.cfg->UserID);
  m.agents = NewAgentsModel(m.api);
  m.monitor = NewMonitorModel(m.api, m.cfg);
  m.oauth = NewOAuthModel(m.api);
  m.logs = NewLogsModel();
  m.dashboard = NewDashboardModel();
  m.kb = NewKBModel(m.api);
  return m;
}

std::vector<term::Cmd> RootModel::apiLoads() const {
  return {chat.loadThreads(), agents.loadTeams(), monitor.loadJobs(), kb.loadSources(), oauth.Init()};
}

term::Cmd RootModel::Init() {
  std::vector<term::Cmd> cmds = {dashboard.Init(), tickEvery(rootTickInterval), monitor.Init()};
  if (api) {
    for (auto& c : apiLoads()) cmds.push_back(std::move(c));
  }
  return term::Batch(std::move(cmds));
}

bool RootModel::isEditingText() const {
  return withTab(*this, activeTab, [](const auto& tab) { return tab.isEditingText(); });
}

term::Cmd RootModel::deliver(int tab, const term::Msg& msg) {
  return withTab(*this, tab, [&msg](auto& model) { return model.Update(msg); });
}

term::Cmd RootModel::forward(const term::Msg& msg) { return deliver(activeTab, msg); }

term::Cmd RootModel::Update(const term::Msg& msg) {
  if (const auto* key = term::As<term::KeyMsg>(msg)) return handleKey(msg, key->name);

  if (const auto* m = term::As<term::MouseMsg>(msg)) {
    // A click is never text, so a label switches tabs in any state, unlike a digit.
    if (m->button == term::MouseButton::Left && m->action == term::MouseAction::Press) {
      if (const auto tab = tabBar().tabAt(m->x, m->y)) {
        activeTab = *tab;
        return {};
      }
    }
    return forward(msg);
  }

  if (const auto* size = term::As<term::WindowSizeMsg>(msg)) {
    width = size->width;
    height = size->height;
    logs.SetSize(width, height - 8);
    auto setupCmd = setup.Update(msg);
    // KB and Agents leave out rows below the window, so a height they missed on
    // another tab would hide rows once they are shown again.
    if (activeTab != tabKB) kb.Update(msg);
    if (activeTab != tabAgents) agents.Update(msg);
    // Setup has just had it; once is enough.
    auto activeCmd = activeTab == tabSetup ? term::Cmd{} : forward(msg);
    return term::Batch({std::move(setupCmd), std::move(activeCmd)});
  }

  if (term::As<tickMsg>(msg)) {
    std::vector<term::Cmd> cmds = {tickEvery(rootTickInterval)};
    if (activeTab == tabDashboard) cmds.push_back(dashboard.check());
    if (activeTab == tabMonitor) cmds.push_back(monitor.TriggerScan());
    cmds.push_back(forward(msg));
    return term::Batch(std::move(cmds));
  }

  if (const auto* r = term::As<graphqlResultMsg>(msg)) {
    switch (r->tab) {
      case tabChat:
      case tabAgents:
      case tabMonitor:
      case tabKB:
        return deliver(r->tab, msg);
      default:
        return {};
    }
  }

  if (const auto* s = term::As<switchTabMsg>(msg)) {
    // An index outside the tabs would leave nothing to draw, so it is ignored.
    if (s->tab >= 0 && s->tab < tabCount) activeTab = s->tab;
    return {};
  }

  if (const auto* r = term::As<loginResultMsg>(msg)) return handleLogin(*r);
  if (term::As<registerResultMsg>(msg)) return deliver(tabConnect, msg);
  if (term::As<setupDoneMsg>(msg)) return deliver(tabSetup, msg);
  if (term::As<healthResultMsg>(msg) || term::As<shutdownResultMsg>(msg)) return deliver(tabDashboard, msg);
  if (term::As<procScanResultMsg>(msg) || term::As<procActionMsg>(msg)) return deliver(tabMonitor, msg);
  if (term::As<oauthStatusMsg>(msg) || term::As<oauthRevokedMsg>(msg) || term::As<personalTokenSavedMsg>(msg) ||
      term::As<oauthFlowStartedMsg>(msg)) {
    return deliver(tabOAuth, msg);
  }

  return forward(msg);
}

term::Cmd RootModel::handleKey(const term::Msg& msg, const std::string& key) {
  if (key == "ctrl+c") return term::Quit();
  // Before any tab sees it: ctrl+z is never text.
  if (key == "ctrl+z") return term::Suspend();

  if (key == "esc") {
    if (activeTab == tabConnect && !connect.loading) {
      activeTab = tabDashboard;
      return {};
    }
    return forward(msg);
  }

  if (key == "q") {
    if (activeTab == tabOAuth && oauth.state == oauthStateSetupGuide) return forward(msg);
    if (activeTab == tabDashboard && dashboard.confirmDown) {
      dashboard.confirmDown = false;
      return {};
    }
    if (isEditingText()) return forward(msg);
    return term::Quit();
  }

  const bool digit = key.size() == 1 && key[0] >= '1' && key[0] <= '9';
  if (digit || key == "tab" || key == "shift+tab") {
    if (isEditingText()) return forward(msg);
    if (digit) {
      activeTab = key[0] - '1';
    } else {
      activeTab = (activeTab + (key == "tab" ? 1 : tabCount - 1)) % tabCount;
    }
    return {};
  }

  return forward(msg);
}

term::Cmd RootModel::handleLogin(const loginResultMsg& msg) {
  std::vector<term::Cmd> cmds = {connect.Update(msg)};
  if (msg.err) return term::Batch(std::move(cmds));

  cfg->AccessToken = msg.token;
  cfg->UserEmail = msg.email;
  cfg->UserName = msg.name;
  cfg->UserID = msg.userID;
  // The session works without the file; the next login writes it again.
  (void)cfg->Save();

  api = api::New(cfg->APIURL, msg.token);
  oauth = NewOAuthModel(api);
  chat = NewChatModel(api, cfg->UserID);
  agents = NewAgentsModel(api);
  monitor = NewMonitorModel(api, cfg);
  kb = NewKBModel(api);
  // The fresh models have not seen the window yet.
  kb.Update(term::WindowSizeMsg{width, height});
  agents.Update(term::WindowSizeMsg{width, height});
  for (auto& c : apiLoads()) cmds.push_back(std::move(c));

  activeTab = tabDashboard;
  cmds.push_back(dashboard.check());
  return term::Batch(std::move(cmds));
}

// The parts are stacked as they are, without padding them to one width: the
// renderer clears what a shorter line leaves of its row, so padding would only
// add a pass measuring every line and trailing spaces to every line written.
std::string RootModel::View() const {
  const std::string& bar = renderTabBar();
  const std::string tab = renderActiveTab();
  const std::string& help = renderHelp();
  std::string view;
  view.reserve(bar.size() + tab.size() + help.size() + 2);
  view.append(bar).append(1, '\n').append(tab).append(1, '\n').append(help);
  return view;
}

const TabBarLayout& RootModel::tabBar() const {
  const style::Profile profile = style::CurrentProfile();
  if (!tabBar_.valid || tabBar_.width != width || tabBar_.tab != activeTab || tabBar_.profile != profile)
    tabBar_ = {true, width, activeTab, profile, layoutTabBar(width, activeTab)};
  return tabBar_.value;
}

std::string RootModel::renderActiveTab() const {
  return withTab(*this, activeTab, [](const auto& tab) { return tab.View(); });
}

const std::string& RootModel::renderHelp() const {
  const style::Profile profile = style::CurrentProfile();
  if (!help_.valid || help_.profile != profile)
    help_ = {true, 0, 0, profile, helpLineText()};
  return help_.value;
}

}  // namespace ui
