/*
 * Shows the health of the services and stops them all on request. A tick starts a check only while
 * the tab is shown, a session message starts one regardless, and the result replaces the whole
 * list. Stopping takes two steps: the first key sets confirmDown, which turns the next key into
 * the answer, and a confirmed shutdown keeps shutdownStatus busy until its result arrives.
 */
#include "ui/dashboard.hpp"

#include <utility>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/activity.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr char kStopping[] = "stopping…";

}  // namespace

// The environment is taken by value so the command works on its own copy, apart from the model.
term::Cmd doHealthCheck(EnvMap env) {
  return [env = std::move(env)]() -> term::Msg { return healthResultMsg{services::checkHealth(env)}; };
}

term::Cmd doShutdown() {
  return []() -> term::Msg {
    services::ProgramRuns ran;
    auto err = services::runShutdown(&ran);
    return shutdownResultMsg{std::move(err), std::move(ran)};
  };
}

const widgets::KeyMap<dashboardAction>& dashboardKeys() {
  static const widgets::KeyMap<dashboardAction> keys = {{{"S"}, "S", "Shutdown all services", dashboardAction::shutdown}};
  return keys;
}

const widgets::KeyMap<dashboardAction>& shutdownQuestionKeys() {
  static const widgets::KeyMap<dashboardAction> keys = {
      {{"y", "Y"}, "y", "stop all services", dashboardAction::confirm},
      {{}, "any other key", "cancel", dashboardAction::cancel},
  };
  return keys;
}

std::vector<widgets::KeyHelp> DashboardModel::keyHelp() const {
  return (confirmDown ? shutdownQuestionKeys() : dashboardKeys()).Keys();
}

DashboardModel NewDashboardModel() {
  DashboardModel m;
  m.env = services::loadEnv();
  return m;
}

// Returns an empty command while a check is out, so ticks do not pile up behind a slow one. The
// healthResultMsg branch of Update has to clear checking, or no further check would start.
term::Cmd DashboardModel::check() {
  if (checking) return {};
  checking = true;
  return doHealthCheck(env);
}

term::Cmd DashboardModel::Update(const term::Msg& msg) {
  if (const auto* s = term::As<tabShownMsg>(msg)) {
    shown = s->tab == tabDashboard;
    return {};
  }
  if (term::As<tickMsg>(msg)) return shown ? check() : term::Cmd{};
  // Another account may have other services running.
  if (term::As<sessionMsg>(msg)) return check();
  if (auto* r = term::As<healthResultMsg>(msg)) {
    checking = false;
    entries = r->results;
    lastRun = now();
    return {};
  }
  if (auto* r = term::As<shutdownResultMsg>(msg)) {
    shutdownStatus = r->err ? Status{StatusKind::Error, "error: " + errorWords(*r->err)}
                            : Status{StatusKind::Ok, "✓ all services stopped"};
    return noteActivity(describeRuns(r->ran));
  }
  auto* key = term::As<term::KeyMsg>(msg);
  if (!key) return {};
  if (confirmDown) {
    // Cleared before the key is looked up, so one key settles the question whatever it is.
    confirmDown = false;
    const auto* binding = shutdownQuestionKeys().Find(key->name);
    if (binding && binding->action == dashboardAction::confirm) {
      shutdownStatus = {StatusKind::Busy, kStopping};
      return doShutdown();
    }
    return {};
  }
  // One shutdown at a time: another starts only once this one has ended.
  const auto* binding = dashboardKeys().Find(key->name);
  if (binding && binding->action == dashboardAction::shutdown && shutdownStatus.kind != StatusKind::Busy) confirmDown = true;
  return {};
}

std::string DashboardModel::View() const {
  std::string out = StyleHeader.Render("  Platform Health") + "\n\n";
  if (entries.empty()) return out + StyleMuted.Render("  Checking services…") + "\n";

  for (const healthEntry& e : entries) {
    std::string icon = e.ok ? StyleOK.Render("✓") : StyleError.Render("✗");
    // A time below 1 ms is left out: 0 shows the detail alone, 12 adds "(12ms)".
    std::string detail = e.ms >= 1 ? fmt::format("{} ({}ms)", e.detail, e.ms) : e.detail;
    out += "  " + icon + "  " + style::padRight(e.name, 14) + " " + StyleMuted.Render(detail) + "\n";
  }
  // A default time point means no result has arrived yet.
  if (lastRun != std::chrono::system_clock::time_point{}) {
    out += "\n" + StyleMuted.Render("  Last checked: " + clockText(lastRun));
  }
  out += "\n\n";

  // One of three takes the last line: the open question, else the shutdown's status, else the key
  // help.
  if (confirmDown) return out + StyleError.Render("  ⚠ Stop all services? (y/n)");
  if (!shutdownStatus.text.empty()) return out + "  " + drawStatus(shutdownStatus);
  return out + StyleMuted.Render(dashboardKeys().HelpLine());
}

std::vector<std::string> DashboardModel::keyNames() { return widgets::KeyNamesOf(dashboardKeys(), shutdownQuestionKeys()); }

}  // namespace ui
