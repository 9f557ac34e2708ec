/*
 * Finds the platform's tool and runs it, either to completion or detached. Both ways go through
 * findTool on each call, so a changed configuration or environment takes effect at the next run,
 * and both record what they ran. Raw output and errors stay inside runRaw, where the failure is
 * classified; runTool then masks the secrets and cleans the text for the screens.
 */
#include "services/tool.hpp"

#include "text/clean.hpp"

#include <cstdlib>

#include "os/os.hpp"

namespace services {

namespace {

// An unset variable and an empty one look the same to locateTool, which skips both.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The tool reports that it could not reach the server only in its output, in
// the transport's words.
bool saysUnreachable(const std::string& s) {
  return s.find("connection refused") != std::string::npos || s.find("i/o timeout") != std::string::npos;
}

}  // namespace

std::optional<std::string> locateTool(const std::string& overridePath) {
  // The first path that exists wins. A configured path with nothing there is no error: the search
  // goes on to the next place.
  if (!overridePath.empty() && os::Exists(overridePath)) return overridePath;
  const std::string env = envOr("VANTORIX_BIN");
  if (!env.empty() && os::Exists(env)) return env;
  if (auto found = os::LookPath("vantorix")) return found;
  if (auto self = os::SelfExecutable()) {
    const std::string beside = folderOf(*self) + "/vantorix.exe";
    if (os::Exists(beside)) return beside;
  }
  const std::string home = envOr("HOME");
  if (!home.empty()) {
    const std::string local = home + "/.local/bin/vantorix.exe";
    if (os::Exists(local)) return local;
  }
  return std::nullopt;
}

ToolLookup findTool(const std::string& overridePath, std::string_view missing) {
  if (auto path = locateTool(overridePath)) {
    // Made before the return moves the path out, since it reads the same string.
    text::Line shown = text::CleanLine(*path);
    return {std::move(*path), std::nullopt, std::move(shown)};
  }
  return {"", std::string(missing), {}};
}

namespace {

runner::RunResult runRaw(const std::string& overridePath, const std::vector<std::string>& args,
                         std::string_view missing, ProgramRuns* ran) {
  ToolLookup tool = findTool(overridePath, missing);
  if (tool.err) return {{}, tool.err, runner::FailureKind::Other};
  runner::Output out = runCombinedRecorded(tool.path, args, ran);
  runner::RunResult run{runner::splitLines(out.text), out.err, out.kind()};
  // Success and the kinds the runner has already told apart are kept. Below here run.err is read
  // without a test, so Other must come with an error.
  if (run.kind != runner::FailureKind::Other) return run;
  bool unreachable = saysUnreachable(*run.err);
  for (const std::string& line : run.lines) unreachable = unreachable || saysUnreachable(line);
  if (unreachable) run.kind = runner::FailureKind::Unreachable;
  return run;
}

}  // namespace

ToolRun runTool(const std::string& overridePath, const std::vector<std::string>& args, std::string_view missing,
                ProgramRuns* ran, const text::Secrets& secrets) {
  runner::RunResult raw = runRaw(overridePath, args, missing, ran);
  // The same secrets mask both the error and the output lines, as the tool may repeat its
  // arguments in either.
  ToolRun run{{}, cleaned(raw.err, secrets), raw.kind};
  run.lines.reserve(raw.lines.size());
  for (const std::string& line : raw.lines) run.lines.push_back(text::CleanLine(line, secrets));
  return run;
}

Failure startTool(const std::string& overridePath, const std::vector<std::string>& args, std::string_view missing,
                  ProgramRuns* ran) {
  ToolLookup tool = findTool(overridePath, missing);
  if (tool.err) return cleaned(tool.err);
  return cleaned(startRecorded(tool.path, args, ran));
}

}  // namespace services
