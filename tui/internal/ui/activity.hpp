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
#include "text/clean.hpp"

namespace ui {

// The most bytes of one activity entry, "…" included.
inline constexpr std::size_t kActivityBytes = 1000;

// Each line one row of at most kActivityBytes, so no outside text inside one
// can begin a row of its own; the Logs tab stamps and appends them.
struct activityMsg {
  std::vector<text::Line> lines;
};

// Asks the Logs tab to show a service's output in place of what it shows.
struct followLogsMsg {
  std::string service;  // the row's display name
  services::OutputSource source;
};

// Yields activityMsg with `lines`; no command when there are none.
term::Cmd noteActivity(std::vector<text::Line> lines);
// A result's command together with the activity it reports.
term::Cmd withActivity(term::Cmd cmd, std::vector<text::Line> lines);

// "ran docker stop vx-postgres: exit status 0 in 412ms"
text::Line describeRun(const services::ProgramRun& run);
std::vector<text::Line> describeRuns(const services::ProgramRuns& runs);

// The one wording of a failed request: "request failed: POST
// /api/tui/auth/login: connection refused". `what` names the request by its
// method and path (or "GraphQL <tab> <operation>"), never by the server's
// address, which is the configuration's to show.
text::Line describeFailedRequest(const text::Line& what, const text::Line& err);

// "412ms", "3.2s", "2m 5s".
std::string durationText(std::chrono::milliseconds d);

}  // namespace ui
