// The platform's command-line tool: where it is, runs to completion and starts
// left running.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/runner.hpp"
#include "services/ran.hpp"

namespace services {

using Error = std::optional<std::string>;

// Where the tool is: `overridePath` (the configuration's) when something is
// there, then $VANTORIX_BIN likewise, "vantorix" on PATH, "vantorix.exe" beside
// our own program and ~/.local/bin/vantorix.exe; nullopt when it is nowhere.
std::optional<std::string> locateTool(const std::string& overridePath);

// locateTool's answer, or `missing` as the error when the tool is nowhere.
struct ToolLookup {
  std::string path;
  Error err;
  text::Line shownPath;  // path as drawn
};

// A run of the tool as the screens see it: each output line and the failure
// one clean row, with the secrets its arguments carried masked.
struct ToolRun {
  std::vector<text::Line> lines;
  Failure err;
  runner::FailureKind kind = runner::FailureKind::None;  // set with err
};
ToolLookup findTool(const std::string& overridePath, std::string_view missing);

// Runs the tool to completion; when it is nowhere, nothing runs and the error is `missing`.
// What ran is added to `ran`.
// A failed run whose output says "connection refused" or "i/o timeout" is
// Unreachable: the tool could not reach the server.
ToolRun runTool(const std::string& overridePath, const std::vector<std::string>& args, std::string_view missing,
                ProgramRuns* ran = nullptr, const text::Secrets& secrets = {});

// Starts the tool and returns at once, leaving it running after we exit; the
// error is `missing` when it is nowhere, else the start's own.
Failure startTool(const std::string& overridePath, const std::vector<std::string>& args, std::string_view missing,
                  ProgramRuns* ran = nullptr);

}  // namespace services
