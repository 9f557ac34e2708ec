#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "runner/runner.hpp"
#include "ui/monitor.hpp"
#include "ui/shared.hpp"

namespace ui {

namespace {

constexpr const char* kNoContainer = "container not found";
constexpr const char* kNoTool = "vantorix binary not found";

// Docker's `command` on the row's container; its error carries what Docker said.
runner::Error docker(const char* command, const ProcEntry& p) {
  if (p.ContName.empty()) return kNoContainer;
  const runner::Output out = runner::RunCombined("docker", {command, p.ContName});
  if (!out.err) return std::nullopt;
  return fmt::format("{}: {}", *out.err, trimSpace(out.text));
}

runner::Error terminate(int pid) { return runner::RunCombined("kill", {"-TERM", std::to_string(pid)}).err; }

// Starts the platform's tool with the row's arguments, without waiting for it.
runner::Error startTool(const ProcEntry& p, const config::Config& cfg, const char* noArgs) {
  if (p.RestartArgs.empty()) return noArgs;
  const ToolLookup tool = findTool(cfg, kNoTool);
  if (tool.err) return tool.err;
  return runner::StartDetached(tool.path, p.RestartArgs);
}

}  // namespace

procActionMsg startProc(const ProcEntry& p, const config::Config& cfg) {
  if (p.Kind == KindDocker) return {p.ID, "start", docker("start", p)};
  return {p.ID, "start", startTool(p, cfg, "no start command configured")};
}

procActionMsg stopProc(const ProcEntry& p) {
  if (p.Kind == KindDocker) return {p.ID, "stop", docker("stop", p)};
  if (p.PID < 1) return {p.ID, "stop", "no PID"};
  return {p.ID, "stop", terminate(p.PID)};
}

procActionMsg restartProc(const ProcEntry& p, const config::Config& cfg, std::chrono::milliseconds pause) {
  if (p.Kind == KindDocker) return {p.ID, "restart", docker("restart", p)};
  if (p.PID > 0) {
    // A process that is already gone is no reason not to start it again.
    (void)terminate(p.PID);
    std::this_thread::sleep_for(pause);
  }
  return {p.ID, "restart", startTool(p, cfg, "no restart command configured")};
}

term::Cmd doStartProc(ProcEntry p, config::Config cfg) {
  return [p = std::move(p), cfg = std::move(cfg)]() -> term::Msg { return startProc(p, cfg); };
}

term::Cmd doStopProc(ProcEntry p) {
  return [p = std::move(p)]() -> term::Msg { return stopProc(p); };
}

term::Cmd doRestartProc(ProcEntry p, config::Config cfg) {
  return [p = std::move(p), cfg = std::move(cfg)]() -> term::Msg { return restartProc(p, cfg, restartPause); };
}

term::Cmd rescanAfter(std::chrono::milliseconds delay) {
  return [delay]() -> term::Msg {
    std::this_thread::sleep_for(delay);
    return procScanResultMsg{scanProcs()};
  };
}

}  // namespace ui
