// The Monitor's commands: the scan and the actions of the services library, run
// off the loop and turned into the tab's messages.
#include <utility>

#include "services/actions.hpp"
#include "ui/monitor.hpp"

namespace ui {

term::Cmd doScanProcs() {
  return []() -> term::Msg { return procScanResultMsg{services::scanProcs()}; };
}

term::Cmd doStartProc(ProcEntry p, config::Config cfg) {
  return [p = std::move(p), cfg = std::move(cfg)]() -> term::Msg {
    return procActionMsg{p.ID, "start", services::startProc(p, cfg.VantorixBinOverride)};
  };
}

term::Cmd doStopProc(ProcEntry p) {
  return [p = std::move(p)]() -> term::Msg { return procActionMsg{p.ID, "stop", services::stopProc(p)}; };
}

term::Cmd doRestartProc(ProcEntry p, config::Config cfg) {
  return [p = std::move(p), cfg = std::move(cfg)]() -> term::Msg {
    return procActionMsg{p.ID, "restart", services::restartProc(p, cfg.VantorixBinOverride, restartPause)};
  };
}

term::Cmd rescanAfter(std::chrono::milliseconds delay) {
  return term::Tick(delay, [](auto) -> term::Msg { return procRescanMsg{}; });
}

}  // namespace ui
