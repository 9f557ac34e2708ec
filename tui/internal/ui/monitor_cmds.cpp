// The Monitor's commands: the scan and the actions of the services library, run
// off the loop and turned into the tab's messages.
#include <utility>

#include "services/actions.hpp"
#include "services/output.hpp"
#include "ui/activity.hpp"
#include "ui/monitor.hpp"

namespace ui {

// The scan happens when the command is run, not when it is built. Its message has to come back, as
// that is what clears scanOut and lets the next scan start.
term::Cmd doScanProcs() {
  return []() -> term::Msg { return procScanResultMsg{services::scanProcs()}; };
}

term::Cmd doStartProc(ProcEntry p, config::Config cfg) {
  return [p = std::move(p), cfg = std::move(cfg)]() -> term::Msg {
    services::ProgramRuns ran;
    // The runs are collected through the pointer and sent along with an error as well, so a failed
    // start still shows in the activity.
    auto err = services::startProc(p, cfg.VantorixBinOverride, &ran);
    // The id must be that of the row whose key was pressed: update removes it from actionsOut, and
    // until then the row refuses further actions.
    return procActionMsg{p.ID, "start", std::move(err), std::move(ran)};
  };
}

term::Cmd doStopProc(ProcEntry p) {
  return [p = std::move(p)]() -> term::Msg {
    services::ProgramRuns ran;
    auto err = services::stopProc(p, &ran);
    return procActionMsg{p.ID, "stop", std::move(err), std::move(ran)};
  };
}

term::Cmd doRestartProc(ProcEntry p, config::Config cfg) {
  return [p = std::move(p), cfg = std::move(cfg)]() -> term::Msg {
    services::ProgramRuns ran;
    auto err = services::restartProc(p, cfg.VantorixBinOverride, monitorRestartPause, &ran);
    return procActionMsg{p.ID, "restart", std::move(err), std::move(ran)};
  };
}

term::Cmd doFollowProc(ProcEntry p) {
  return [p = std::move(p)]() -> term::Msg { return followLogsMsg{p.DisplayName, services::outputSourceOf(p)}; };
}

term::Cmd rescanAfter(std::chrono::milliseconds delay) {
  return term::Tick(delay, [](auto) -> term::Msg { return procRescanMsg{}; });
}

}  // namespace ui
