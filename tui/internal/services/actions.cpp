#include "services/actions.hpp"

#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

#include "runner/runner.hpp"
#include "services/programs.hpp"
#include "services/tool.hpp"
#include "text/trim.hpp"

namespace services {

namespace {

using Raw = std::optional<std::string>;

constexpr const char* kNoContainer = "container not found";
constexpr const char* kNoTool = "vantorix binary not found";

// An action's program, with both streams together for its error text; ended with the console.
runner::Output run(const std::string& name, const std::vector<std::string>& args, ProgramRuns* ran) {
  runner::RunOptions options;
  options.group = &hostPrograms();
  return runRecorded(name, args, options, ran);
}

// Docker's `command` on the row's container; its error carries what Docker said.
Raw docker(const char* command, const ProcEntry& p, ProgramRuns* ran) {
  if (p.ContName.empty()) return kNoContainer;
  const runner::Output out = run("docker", {command, p.ContName}, ran);
  if (!out.err) return std::nullopt;
  return *out.err + ": " + text::TrimSpace(out.text);
}

// Whether `line` holds a match of the extended regular expression `pattern`, as pgrep reads it.
bool matches(const std::string& line, const std::string& pattern) {
  try {
    return std::regex_search(line, std::regex(pattern, std::regex::extended | std::regex::nosubs));
  } catch (const std::regex_error&) {
    return false;
  }
}

// Why the row's process must not be signalled, or nothing when it is still the
// process the scan found: the scan may be minutes old, and its PID may now be
// another program's, ours or the system's.
Raw refusal(const ProcEntry& p) {
  const std::string noun = p.Noun.empty() ? p.DisplayName : p.Noun;
  const std::string process = "process " + std::to_string(p.PID);
  if (p.PID <= 1 || p.PID == ::getpid() || p.PID == ::getpgrp()) return process + " is not " + noun;
  const std::optional<std::int64_t> started = procStartTicks(p.PID);
  const std::optional<std::string> line = procCommandLine(p.PID);
  if (!started || *started != p.StartTicks || !line || !matches(*line, p.SearchPat)) {
    return process + " is no longer " + noun;
  }
  return std::nullopt;
}

Raw terminate(const ProcEntry& p, ProgramRuns* ran) {
  if (Raw refused = refusal(p)) return refused;
  return run("kill", {"-TERM", std::to_string(p.PID)}, ran).err;
}

// Starts the platform's tool with the row's arguments, without waiting for it.
Raw startFromTool(const ProcEntry& p, const std::string& toolOverride, const char* noArgs, ProgramRuns* ran) {
  if (p.RestartArgs.empty()) return noArgs;
  if (Failure err = startTool(toolOverride, p.RestartArgs, kNoTool, ran)) return err->str();
  return std::nullopt;
}

}  // namespace

static Raw startProcRaw(const ProcEntry& p, const std::string& toolOverride, ProgramRuns* ran) {
  if (p.Kind == KindDocker) return docker("start", p, ran);
  return startFromTool(p, toolOverride, "no start command configured", ran);
}

static Raw stopProcRaw(const ProcEntry& p, ProgramRuns* ran) {
  if (p.Kind == KindDocker) return docker("stop", p, ran);
  if (p.PID < 1) return "no PID";
  return terminate(p, ran);
}

static Raw restartProcRaw(const ProcEntry& p, const std::string& toolOverride, std::chrono::milliseconds pause,
                  ProgramRuns* ran) {
  if (p.Kind == KindDocker) return docker("restart", p, ran);
  if (p.PID > 0) {
    // A process that is not the scanned one is left alone, and not doubled by a start.
    if (Raw refused = refusal(p)) return refused;
    // One that has just gone is no reason not to start it again.
    (void)run("kill", {"-TERM", std::to_string(p.PID)}, ran);
    std::this_thread::sleep_for(pause);
  }
  return startFromTool(p, toolOverride, "no restart command configured", ran);
}

Failure startProc(const ProcEntry& p, const std::string& toolOverride, ProgramRuns* ran) {
  return cleaned(startProcRaw(p, toolOverride, ran));
}

Failure stopProc(const ProcEntry& p, ProgramRuns* ran) { return cleaned(stopProcRaw(p, ran)); }

Failure restartProc(const ProcEntry& p, const std::string& toolOverride, std::chrono::milliseconds pause,
                    ProgramRuns* ran) {
  return cleaned(restartProcRaw(p, toolOverride, pause, ran));
}

}  // namespace services
