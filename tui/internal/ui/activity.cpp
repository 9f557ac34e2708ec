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

term::Cmd noteActivity(std::vector<text::Line> lines) {
  if (lines.empty()) return {};
  for (text::Line& line : lines) line = line.Cut(kActivityBytes);
  return [lines = std::move(lines)]() -> term::Msg { return activityMsg{lines}; };
}

term::Cmd withActivity(term::Cmd cmd, std::vector<text::Line> lines) {
  return term::Batch({std::move(cmd), noteActivity(std::move(lines))});
}

std::string durationText(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  if (ms < 60'000) return fmt::format("{}.{}s", ms / 1000, ms % 1000 / 100);
  return fmt::format("{}m {}s", ms / 60'000, ms % 60'000 / 1000);
}

text::Line describeRun(const services::ProgramRun& run) {
  std::string line = "ran";
  for (const text::Line& arg : run.argv) line += ' ' + word(arg);
  return text::Line::Own(line + ": " + run.outcome.str() + " in " + durationText(run.took));
}

std::vector<text::Line> describeRuns(const services::ProgramRuns& runs) {
  std::vector<text::Line> lines;
  lines.reserve(runs.size());
  for (const auto& run : runs) lines.push_back(describeRun(run));
  return lines;
}

text::Line describeFailedRequest(const text::Line& what, const text::Line& err) {
  return text::Line::Own(fmt::format("request failed: {}: {}", what.str(), err.str())).Cut(kActivityBytes);
}

}  // namespace ui
