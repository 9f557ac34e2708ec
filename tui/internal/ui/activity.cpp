#include "ui/activity.hpp"

#include <fmt/format.h>

#include <utility>

namespace ui {

namespace {

// An argument as a shell would need it to be one word.
std::string word(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"'") == std::string::npos) return arg;
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

term::Cmd noteActivity(std::vector<std::string> lines) {
  if (lines.empty()) return {};
  return [lines = std::move(lines)]() -> term::Msg { return activityMsg{lines}; };
}

term::Cmd withActivity(term::Cmd cmd, std::vector<std::string> lines) {
  return term::Batch({std::move(cmd), noteActivity(std::move(lines))});
}

std::string durationText(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  if (ms < 60'000) return fmt::format("{}.{}s", ms / 1000, ms % 1000 / 100);
  return fmt::format("{}m {}s", ms / 60'000, ms % 60'000 / 1000);
}

std::string describeRun(const services::ProgramRun& run) {
  std::string line = "ran";
  for (const std::string& arg : run.argv) line += ' ' + word(arg);
  return line + ": " + run.outcome + " in " + durationText(run.took);
}

std::vector<std::string> describeRuns(const services::ProgramRuns& runs) {
  std::vector<std::string> lines;
  lines.reserve(runs.size());
  for (const auto& run : runs) lines.push_back(describeRun(run));
  return lines;
}

std::string describeFailedRequest(std::string_view what, std::string_view err) {
  return fmt::format("request failed: {}: {}", what, err);
}

std::string withoutSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  const std::string_view mask = services::kRedacted;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size()))
    text.replace(at, secret.size(), mask);
  return text;
}

}  // namespace ui
