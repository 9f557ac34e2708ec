#include "ui/model.hpp"

#include <algorithm>
#include <utility>

#include "style/style.hpp"
#include "ui/frame.hpp"
#include "ui/keys_box.hpp"
#include "widgets/textinput.hpp"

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

bool isPress(const term::Msg& msg) {
  const auto* m = term::As<term::MouseMsg>(msg);
  return m && m->action == term::MouseAction::Press;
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
  m.dashboard.shown = m.activeTab == tabDashboard;
  return m;
}

// The tick, then each tab's own start: the health check, the process scan and,
// with a client, the loads of the tabs that talk to the server.
term::Cmd RootModel::Init() {
  std::vector<term::Cmd> cmds = {tickEvery(rootTickInterval)};
  for (int tab = 0; tab < tabCount; ++tab)
    cmds.push_back(withTab(*this, tab, [](auto& model) { return model.Init(); }));
  return term::Batch(std::move(cmds));
}

unsigned RootModel::claimedKeys() const {
  return withTab(*this, activeTab, [](const auto& tab) { return tab.claimedKeys(); });
}

term::Cmd RootModel::forward(const term::Msg& msg) {
  return withTab(*this, activeTab, [&msg](auto& model) { return model.Update(msg); });
}

term::Cmd RootModel::broadcast(const term::Msg& msg) {
  std::vector<term::Cmd> cmds;
  for (int tab = 0; tab < tabCount; ++tab)
    cmds.push_back(withTab(*this, tab, [&msg](auto& model) { return model.Update(msg); }));
  return term::Batch(std::move(cmds));
}

term::Cmd RootModel::show(int tab) {
  // An index outside the tabs would leave nothing to draw.
  if (tab < 0 || tab >= tabCount || tab == activeTab) return {};
  activeTab = tab;
  // The shown tab's focused field, if it has one, blinks from now on.
  return term::Batch({broadcast(tabShownMsg{tab}), widgets::Blink()});
}

// Input and the cursor's blinking go to the tab that is shown; everything
// else to every tab, each acting only on its own messages.
term::Cmd RootModel::Update(const term::Msg& msg) {
  // The list of keys stands in front of the tab: the next input only closes it.
  if (keysShown && (term::As<term::KeyMsg>(msg) || term::As<term::PasteMsg>(msg) || isPress(msg))) {
    keysShown = false;
    return {};
  }
  if (const auto* key = term::As<term::KeyMsg>(msg)) return handleKey(msg, key->name);

  if (const auto* m = term::As<term::MouseMsg>(msg)) {
    // A click is never text, so a label switches tabs in any state, unlike a digit.
    if (m->button == term::MouseButton::Left && m->action == term::MouseAction::Press) {
      if (const auto tab = tabBar().tabAt(m->x, m->y)) return show(*tab);
    }
    // Tabs count rows from their own first one, below the tab bar: the one
    // place where the frame's rows come off.
    term::MouseMsg inTab = *m;
    inTab.y -= style::Height(tabBar().text);
    return forward(inTab);
  }
  if (term::As<term::PasteMsg>(msg)) return forward(msg);

  if (const auto* size = term::As<term::WindowSizeMsg>(msg)) {
    width = size->width;
    height = size->height;
    return broadcast(tabSizeMsg{width, std::max(0, height - frameRows(width))});
  }

  if (term::As<tickMsg>(msg)) return term::Batch({tickEvery(rootTickInterval), broadcast(msg)});
  // A cursor blinks only on the tab shown: a hidden field's chain ends, and
  // each blink wakes one tab rather than all of them.
  if (term::As<widgets::BlinkMsg>(msg) || term::As<widgets::InitialBlinkMsg>(msg)) return forward(msg);
  if (const auto* s = term::As<switchTabMsg>(msg)) return show(s->tab);
  if (const auto* r = term::As<loginResultMsg>(msg)) return handleLogin(*r);
  return broadcast(msg);
}

term::Cmd RootModel::handleKey(const term::Msg& msg, const std::string& key) {
  const auto* binding = rootKeys().Find(key);
  if (!binding) return forward(msg);
  // ctrl+c and ctrl+z are never text; the others are the tab's while it claims them.
  if ((claimedKeys() & claimFor(key)) != 0) return forward(msg);
  switch (binding->action) {
    case rootAction::quit: return term::Quit();
    case rootAction::suspend: return term::Suspend();
    case rootAction::keys: keysShown = true; return {};
    case rootAction::show: return show(key[0] - '1');
    case rootAction::cycle: return show((activeTab + (key == "tab" ? 1 : tabCount - 1)) % tabCount);
  }
  return forward(msg);
}

term::Cmd RootModel::handleLogin(const loginResultMsg& msg) {
  std::vector<term::Cmd> cmds = {broadcast(msg)};
  if (msg.err) return term::Batch(std::move(cmds));

  cfg->AccessToken = msg.token;
  cfg->UserEmail = msg.email;
  cfg->UserName = msg.name;
  cfg->UserID = msg.userID;
  // The session works without the file; the next login writes it again.
  (void)cfg->Save();

  api = api::New(cfg->APIURL, msg.token);
  cmds.push_back(broadcast(sessionMsg{api, cfg->UserID, ++generation}));
  cmds.push_back(show(tabDashboard));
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
  const TabMark mark = chat.mark == chatMark::none ? TabMark{} : TabMark{tabChat, chat.mark == chatMark::failed};
  if (!tabBar_.valid || tabBar_.width != width || tabBar_.tab != activeTab || tabBar_.mark != mark ||
      tabBar_.profile != profile)
    tabBar_ = {true, width, activeTab, mark, profile, layoutTabBar(width, activeTab, mark)};
  return tabBar_.value;
}

std::string RootModel::renderActiveTab() const {
  if (keysShown) return keysBox(tabNames[activeTab], keyHelp(), width, std::max(0, height - frameRows(width)));
  return withTab(*this, activeTab, [](const auto& tab) { return tab.View(); });
}

std::vector<widgets::KeyHelp> RootModel::keyHelp() const {
  return withTab(*this, activeTab, [](const auto& tab) { return tab.keyHelp(); });
}

const std::string& RootModel::renderHelp() const {
  const style::Profile profile = style::CurrentProfile();
  if (!help_.valid || help_.profile != profile)
    help_ = {true, 0, 0, {}, profile, helpLineText()};
  return help_.value;
}

}  // namespace ui
