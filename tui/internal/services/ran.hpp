// What the console ran for the operator, as plain records: the program and its
// arguments, how it ended and how long it took. Secrets never reach a record.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "runner/runner.hpp"
#include "text/clean.hpp"

namespace services {

// Both cleaned as recorded: a path or an argument may hold anything.
struct ProgramRun {
  std::vector<text::Line> argv;  // the program first; secret values replaced by "***"
  // "exit status 0", "signal: killed", "timed out after 10s", "started" for a
  // program left running, or why it could not start.
  text::Line outcome;
  std::chrono::milliseconds took{0};
};
using ProgramRuns = std::vector<ProgramRun>;

inline constexpr const char* kRedacted = "***";

// A failure as the screens see it: one clean row.
using Failure = std::optional<text::Line>;
// `raw` cleaned into one row, `secrets` masked.
Failure cleaned(const std::optional<std::string>& raw, const text::Secrets& secrets = {});

// `argv` with the value of every secret option replaced: the argument after
// "--password", "--token", "--secret" or an "--…-key" option, and the part after
// "=" of "--password=…" and the like.
std::vector<std::string> redactSecrets(std::vector<std::string> argv);

// Adds the run of `name` with `args` to `ran` (when there is one), redacted.
void record(ProgramRuns* ran, const std::string& name, const std::vector<std::string>& args,
            const std::optional<std::string>& err, std::chrono::steady_clock::time_point started);

// runner::Run, runner::RunCombined and runner::StartDetached, each recorded in `ran`.
runner::Output runRecorded(const std::string& name, const std::vector<std::string>& args,
                           const runner::RunOptions& options, ProgramRuns* ran);
runner::Output runCombinedRecorded(const std::string& name, const std::vector<std::string>& args, ProgramRuns* ran);
runner::Error startRecorded(const std::string& name, const std::vector<std::string>& args, ProgramRuns* ran);

}  // namespace services
