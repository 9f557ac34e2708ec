/*
 * Runs programs through the runner and adds each run to the caller's list: arguments, outcome and
 * time taken. The wrappers note the start time, call the runner and hand its result to record,
 * which redacts the arguments before cleaning them into rows. The runner itself gets the arguments
 * unredacted, and its result goes back to the caller unchanged, so a null list loses only the
 * record.
 */
#include "services/ran.hpp"

#include <array>
#include <string_view>

namespace services {

namespace {

// Option names whose value is a secret: "--password", "--admin-password",
// "--token", "--api-key", "--client-secret".
bool secretOption(std::string_view arg) {
  // Only long options qualify, so a plain argument "token" is not taken for an option name. The
  // words below match anywhere in the name.
  if (arg.substr(0, 2) != "--") return false;
  constexpr std::array<std::string_view, 4> words = {"password", "token", "secret", "key"};
  for (std::string_view w : words)
    if (arg.find(w) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::vector<std::string> redactSecrets(std::vector<std::string> argv) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string& arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      // Only the part before "=" is tested: "--token=abc" becomes "--token=***", while
      // "--name=token" stays whole.
      if (secretOption(std::string_view(arg).substr(0, eq))) arg = arg.substr(0, eq + 1) + kRedacted;
      continue;
    }
    // The increment also steps over the replaced value, so it is not read as an option in its
    // turn. An option that comes last has no value to replace.
    if (secretOption(arg) && i + 1 < argv.size()) argv[++i] = kRedacted;
  }
  return argv;
}

Failure cleaned(const std::optional<std::string>& raw, const text::Secrets& secrets) {
  if (!raw) return std::nullopt;
  return text::CleanLine(*raw, secrets);
}

void record(ProgramRuns* ran, const std::string& name, const std::vector<std::string>& args,
            const std::optional<std::string>& err, std::chrono::steady_clock::time_point started) {
  if (!ran) return;
  std::vector<std::string> argv = {name};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::vector<text::Line> shown;
  for (const std::string& arg : redactSecrets(std::move(argv))) shown.push_back(text::CleanLine(arg));
  // No error is recorded as exit status 0, which is why startRecorded passes "started" for a
  // launch that succeeded.
  ran->push_back({std::move(shown), text::CleanLine(err.value_or("exit status 0")), took});
}

runner::Output runRecorded(const std::string& name, const std::vector<std::string>& args,
                           const runner::RunOptions& options, ProgramRuns* ran) {
  const auto started = std::chrono::steady_clock::now();
  runner::Output out = runner::Run(name, args, options);
  record(ran, name, args, out.err, started);
  return out;
}

runner::Output runCombinedRecorded(const std::string& name, const std::vector<std::string>& args, ProgramRuns* ran) {
  const auto started = std::chrono::steady_clock::now();
  runner::Output out = runner::RunCombined(name, args);
  record(ran, name, args, out.err, started);
  return out;
}

runner::Error startRecorded(const std::string& name, const std::vector<std::string>& args, ProgramRuns* ran) {
  const auto started = std::chrono::steady_clock::now();
  runner::Error err = runner::StartDetached(name, args);
  record(ran, name, args, err ? err : std::optional<std::string>("started"), started);
  return err;
}

}  // namespace services
