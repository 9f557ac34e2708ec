// The console's own activity: what it ran for the operator, the requests that
// failed, logins and what the Monitor's scans changed. A tab words what its
// result says into lines and sends them as activityMsg, which reaches every
// tab like any other result; the Logs tab keeps them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "services/output.hpp"
#include "services/ran.hpp"
#include "term/term.hpp"

namespace ui {

struct activityMsg {
  std::vector<std::string> lines;  // outside text still in them: the Logs tab cleans each
};

// Asks the Logs tab to show a service's output in place of what it shows.
struct followLogsMsg {
  std::string service;  // the row's display name
  services::OutputSource source;
};

// Yields activityMsg with `lines`; no command when there are none.
term::Cmd noteActivity(std::vector<std::string> lines);
// A result's command together with the activity it reports.
term::Cmd withActivity(term::Cmd cmd, std::vector<std::string> lines);

// "ran docker stop vx-postgres: exit status 0 in 412ms"
std::string describeRun(const services::ProgramRun& run);
std::vector<std::string> describeRuns(const services::ProgramRuns& runs);

// "request failed: POST /api/tui/auth/login: connection refused"
std::string describeFailedRequest(std::string_view what, std::string_view err);

// "412ms", "3.2s", "2m 5s".
std::string durationText(std::chrono::milliseconds d);

// `text` with every occurrence of `secret` replaced by "***": an error an
// outside server words may quote what it was sent.
std::string withoutSecret(std::string text, std::string_view secret);

}  // namespace ui
