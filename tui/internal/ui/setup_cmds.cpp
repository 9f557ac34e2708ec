// The Setup tab's background work: each step's run of the platform tool, the
// server's start and the pause before Connect is shown.
#include <utility>

#include "services/health.hpp"
#include "services/tool.hpp"
#include "ui/messages.hpp"
#include "ui/setup.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

// Each line is styled alone: as one block they would all be padded to the
// widest, and the log pane would then wrap the padding with their last words.
std::string outputTail(const std::vector<text::Line>& lines, std::size_t n) {
  std::size_t from = lines.size() > n ? lines.size() - n : 0;
  std::string joined;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) joined += "\n";
    joined += StyleMuted.Render(lines[i]);
  }
  return joined;
}

namespace {

constexpr char kBinMissing[] = "vantorix binary not found";
constexpr char kBinMissingHint[] = "vantorix binary not found — run: pip install vantorix";

// Commands run off the loop, so they take a copy of the configuration, not the shared record.
config::Config snapshot(const config::ConfigPtr& cfg) { return cfg ? *cfg : config::Config{}; }

term::Cmd findToolCheck(config::Config cfg) {
  return [cfg]() -> term::Msg {
    const services::ToolLookup tool =
        services::findTool(cfg.VantorixBinOverride, "vantorix not found in PATH or ~/.local/bin\n  → run:  pip install vantorix");
    // Not found, the error is the words given to findTool.
    if (tool.err) return setupDoneMsg{"", text::Line::Own(*tool.err)};
    return setupDoneMsg{StyleOK.Render("  Found: " + tool.shownPath.str()), std::nullopt};
  };
}

term::Cmd envFileCheck(bool retry) {
  return [retry]() -> term::Msg {
    // Only a missing file stops the wizard; any other answer lets bootstrap speak for itself.
    if (services::envFileMissing()) {
      return setupDoneMsg{"", retry ? text::Line(".env not found\n  → run:  vantorix init")
                                    : text::Line(".env not found in current directory\n  → run:  vantorix init")};
    }
    return setupDoneMsg{};
  };
}

term::Cmd doInitThenBootstrap(config::Config cfg, std::vector<std::string> extraArgs) {
  return [cfg, extraArgs]() -> term::Msg {
    services::ProgramRuns ran;
    services::runTool(cfg.VantorixBinOverride, {"init"}, kBinMissingHint, &ran);  // its outcome is bootstrap's to report
    std::vector<std::string> args = {"bootstrap"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    services::ToolRun r = services::runTool(cfg.VantorixBinOverride, args, kBinMissingHint, &ran);
    return setupDoneMsg{outputTail(r.lines, 20), r.err, std::move(ran)};
  };
}

term::Cmd doVantorixCmd(config::Config cfg, std::vector<std::string> args) {
  return [cfg, args]() -> term::Msg {
    services::ProgramRuns ran;
    services::ToolRun r = services::runTool(cfg.VantorixBinOverride, args, kBinMissingHint, &ran);
    return setupDoneMsg{outputTail(r.lines, 20), r.err, std::move(ran)};
  };
}

term::Cmd tenantCreate(config::Config cfg, std::string email, std::string password) {
  return [cfg, email, password]() -> term::Msg {
    services::ProgramRuns ran;
    // The tool may repeat the password in what it says.
    services::ToolRun r =
        services::runTool(cfg.VantorixBinOverride, createTenantArgs(email, password), kBinMissing, &ran, {password});
    return setupDoneMsg{outputTail(r.lines, 5), r.err, std::move(ran)};
  };
}

term::Cmd serverStart(config::Config cfg) {
  return [cfg]() -> term::Msg {
    services::ProgramRuns ran;
    if (auto err = services::startTool(cfg.VantorixBinOverride, {"serve"}, kBinMissing, &ran))
      return setupDoneMsg{"", err, std::move(ran)};
    return setupDoneMsg{StyleMuted.Render("  Server starting in background…"), std::nullopt, std::move(ran)};
  };
}

}  // namespace

term::Cmd SetupModel::findToolWork(bool) { return findToolCheck(snapshot(cfg)); }

term::Cmd SetupModel::envFileWork(bool retry) { return envFileCheck(retry); }

term::Cmd SetupModel::bootstrapWork(bool) {
  std::vector<std::string> extraArgs;
  if (mode == setupModeBareMetal) extraArgs = {"--mode", "native"};
  return doInitThenBootstrap(snapshot(cfg), extraArgs);
}

term::Cmd SetupModel::migrateWork(bool) { return doVantorixCmd(snapshot(cfg), {"migrate"}); }

term::Cmd SetupModel::serveWork(bool) { return serverStart(snapshot(cfg)); }

term::Cmd SetupModel::finishWork(bool) {
  return term::Tick(switchDelay, [](auto) -> term::Msg { return switchTabMsg{tabConnect}; });
}

term::Cmd SetupModel::tenantWork(std::string email, std::string password) {
  return tenantCreate(snapshot(cfg), std::move(email), std::move(password));
}

}  // namespace ui
