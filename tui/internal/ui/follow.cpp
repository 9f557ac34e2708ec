/*
 * Matches job-history answers against the followed goals and puts each goal's progress into words.
 * followJobs and followTimeouts change the goals in place and return indexes into the same vector,
 * so a caller has to use them before it adds or removes goals. A goal stops being open once took
 * or givenUp is set, and line and activity pick their wording by which of the two it was.
 */
#include "ui/follow.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "services/processes.hpp"

namespace ui {

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
  // of UTF-8 text can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isDone(std::string_view status) {
  const std::string s = lowered(status);
  return s == "done" || s == "completed";
}

bool isFailed(std::string_view status) { return lowered(status) == "failed"; }

}  // namespace

bool jobUnfinished(std::string_view status) {
  const std::string s = lowered(status);
  return s == "running" || s == "queued" || s == "pending" || s == "started";
}

std::string clockText(std::chrono::steady_clock::duration d) {
  // A start stamp ahead of this machine's clock gives a negative duration, shown as 0:00. There is
  // no hours part: 3700 s is 3700 / 60 = 61 and 3700 % 60 = 40, so "61:40".
  const auto secs = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
  return fmt::format("{}:{:02}", secs / 60, secs % 60);
}

std::optional<std::chrono::system_clock::duration> jobTook(const api::Job& j,
                                                           std::chrono::system_clock::time_point now) {
  const auto start = services::parseRFC3339(j.CreatedAt);
  if (!start) return std::nullopt;
  if (jobUnfinished(j.Status)) return now - *start;
  // A final job without a readable end has no duration, and jobTimeText then falls back to the
  // bare status.
  const auto end = services::parseRFC3339(j.CompletedAt);
  if (!end) return std::nullopt;
  return *end - *start;
}

std::string jobTimeText(const api::Job& j, std::chrono::system_clock::time_point now) {
  const auto took = jobTook(j, now);
  const std::string status = j.Status.empty() ? "no status" : j.Status;
  if (!took) return status;
  const std::string t = clockText(*took);
  if (jobUnfinished(j.Status)) return lowered(j.Status) + " for " + t;
  if (isDone(j.Status)) return "done in " + t;
  if (isFailed(j.Status)) return "failed after " + t;
  return status + " after " + t;
}

bool FollowedGoal::failed() const { return isFailed(status); }

std::string FollowedGoal::line(Clock::time_point now) const {
  const std::string id = "  " + jobID;
  // Tested first because a goal given up has no took, and would otherwise be drawn below as still
  // running with its clock counting on.
  if (!givenUp.empty()) return "  ○ no longer followed: " + givenUp + id;
  if (took) {
    const std::string t = clockText(*took);
    if (isDone(status)) return "  ✓ done in " + t + id;
    if (failed()) return "  ✗ failed after " + t + id;
    return "  ○ " + status + " after " + t + id;
  }
  const std::string s = status.empty() ? "queued" : lowered(status);
  return std::string(s == "running" || s == "started" ? "  ● " : "  ○ ") + s + " " + clockText(now - sent) + id;
}

// The goal was typed and the status read clean from the answer.
text::Line FollowedGoal::activity() const {
  if (!givenUp.empty()) return text::Line::Own("goal no longer followed (" + givenUp + "): " + goal);
  const std::string t = took ? clockText(*took) : "?";
  if (isDone(status)) return text::Line::Own("goal done in " + t + ": " + goal);
  if (failed()) return text::Line::Own("goal failed after " + t + ": " + goal);
  return text::Line::Own("goal " + status + " after " + t + ": " + goal);
}

FollowStep followJobs(std::vector<FollowedGoal>& goals, const std::vector<api::Job>& listed,
                      FollowedGoal::Clock::time_point now) {
  FollowStep step;
  for (std::size_t i = 0; i < goals.size(); ++i) {
    FollowedGoal& g = goals[i];
    if (!g.lookedFor()) continue;
    const auto job = std::find_if(listed.begin(), listed.end(), [&](const api::Job& j) { return j.ID == g.jobID; });
    if (job == listed.end()) {
      // With a limit of 3, the first two misses in a row are skipped and the third gives up.
      if (++g.unseen < followUnseenAnswers) continue;
      if (g.open()) {
        g.givenUp = "not among the last 50 jobs";
        step.givenUp.push_back(i);
      } else {
        // The goal has already ended, so its result stands and just the search for its thread
        // stops.
        g.threadLost = true;
      }
      continue;
    }
    g.unseen = 0;
    // Done before the open() test, since a goal that has ended may still be waiting for its
    // thread.
    if (g.threadID.empty() && !job->ThreadID.empty()) {
      g.threadID = job->ThreadID;
      step.threadFound.push_back(i);
    }
    if (!g.open()) continue;
    // An empty status tells nothing new: the last one read stays and the goal remains open.
    if (!job->Status.empty()) g.status = job->Status;
    if (!job->Status.empty() && !jobUnfinished(job->Status)) {
      // The job's own times say how long it ran; the console's clock when they cannot be read.
      const auto ran = jobTook(*job, std::chrono::system_clock::now());
      g.took = ran ? std::chrono::duration_cast<FollowedGoal::Clock::duration>(*ran) : now - g.sent;
      step.ended.push_back(i);
    }
  }
  return step;
}

std::vector<std::size_t> followTimeouts(std::vector<FollowedGoal>& goals, FollowedGoal::Clock::time_point now) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < goals.size(); ++i) {
    FollowedGoal& g = goals[i];
    if (!g.open() || now - g.sent < followLongest) continue;
    g.givenUp = "after " + clockText(now - g.sent);
    out.push_back(i);
  }
  return out;
}

}  // namespace ui
