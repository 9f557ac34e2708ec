#include "services/actions.hpp"

#include <string>
#include <thread>

#include "runner/runner.hpp"
#include "services/tool.hpp"
#include "text/trim.hpp"

namespace services {

namespace {

constexpr const char* kNoContainer = "container not found";
constexpr const char* kNoTool = "vantorix binary not found";

// Docker's `command` on the row's container; its error carries what Docker said.
Error docker(const char* command, const ProcEntry& p) {
  if (p.ContName.empty()) return kNoContainer;
  const runner::Output out = runner::RunCombined("docker", {command, p.ContName});
  if (!out.err) return std::nullopt;
  return *out.err + ": " + text::TrimSpace(out.text);
}

Error terminate(int pid) { return runner::RunCombined("kill", {"-TERM", std::to_string(pid)}).err; }

// Starts the platform's tool with the row's arguments, without waiting for it.
Error startFromTool(const ProcEntry& p, const std::string& toolOverride, const char* noArgs) {
  if (p.RestartArgs.empty()) return noArgs;
  return startTool(toolOverride, p.RestartArgs, kNoTool);
}

}  // namespace

Error startProc(const ProcEntry& p, const std::string& toolOverride) {
  if (p.Kind == KindDocker) return docker("start", p);
  return startFromTool(p, toolOverride, "no start command configured");
}

Error stopProc(const ProcEntry& p) {
  if (p.Kind == KindDocker) return docker("stop", p);
  if (p.PID < 1) return "no PID";
  return terminate(p.PID);
}

Error restartProc(const ProcEntry& p, const std::string& toolOverride, std::chrono::milliseconds pause) {
  if (p.Kind == KindDocker) return docker("restart", p);
  if (p.PID > 0) {
    // A process that is already gone is no reason not to start it again.
    (void)terminate(p.PID);
    std::this_thread::sleep_for(pause);
  }
  return startFromTool(p, toolOverride, "no restart command configured");
}

}  // namespace services
