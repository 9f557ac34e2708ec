// Following the goals Chat sent: each one's job is looked for in the job
// history until its status is final, and its thread shows how far it got.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"

namespace ui {

// Running, queued, pending or started, in any case; every other status is final.
bool jobUnfinished(std::string_view status);

// "0:03", "1:12", "61:40": minutes and seconds, the seconds rounded down.
std::string clockText(std::chrono::steady_clock::duration d);

// How long a job took by its own time stamps (or has run until `now`); none
// when its start cannot be read.
std::optional<std::chrono::system_clock::duration> jobTook(const api::Job& j,
                                                           std::chrono::system_clock::time_point now);

// The job view's words for a job's time: "running for 1:12", "done in 2:04",
// "failed after 0:30", "cancelled after 0:05"; its status alone when its times
// are not known.
std::string jobTimeText(const api::Job& j, std::chrono::system_clock::time_point now);

// A follow gives up on a job missing from this many answers in a row, or after this long.
inline constexpr int followUnseenAnswers = 3;
inline constexpr std::chrono::minutes followLongest{30};

// What the Chat label's mark says about the goals that ended while Chat was not shown.
enum class chatMark : int { none = 0, done = 1, failed = 2 };

struct FollowedGoal {
  using Clock = std::chrono::steady_clock;

  std::string jobID;
  std::string threadID;  // empty until the job history names it, for a goal into a new thread
  std::string goal;
  std::string status;
  Clock::time_point sent;
  // Set once the status is final; how long the goal took by then.
  std::optional<Clock::duration> took;
  // Answers in a row that did not list the job.
  int unseen = 0;
  // Why following stopped before the status was final; empty otherwise.
  std::string givenUp;
  // A goal into a new thread that ended before its thread was known, and was not listed since.
  bool threadLost = false;

  // Still followed: its status is not final yet.
  bool open() const { return !took && givenUp.empty(); }
  // Still looked for in the job history: followed, or ended with its new thread not known yet.
  bool lookedFor() const { return open() || (took && threadID.empty() && !threadLost); }
  bool failed() const;
  // The line under the thread's messages: "  ● running 0:42  job-17", "  ✓ done in 1:12  job-17".
  std::string line(Clock::time_point now) const;
  // The activity line of an ended goal: "goal done in 1:12: Plan the Q3 launch".
  text::Line activity() const;
};

// What one job-history answer changed for the goals followed.
struct FollowStep {
  std::vector<std::size_t> ended;       // indexes of goals whose status turned final
  std::vector<std::size_t> givenUp;     // indexes of goals no longer followed
  std::vector<std::size_t> threadFound; // indexes of goals whose new thread became known
};

// Reads a job-history answer into the goals followed; `listed` is the jobs the answer held.
FollowStep followJobs(std::vector<FollowedGoal>& goals, const std::vector<api::Job>& listed,
                      FollowedGoal::Clock::time_point now);
// Gives up on the goals followed longer than followLongest.
std::vector<std::size_t> followTimeouts(std::vector<FollowedGoal>& goals, FollowedGoal::Clock::time_point now);

}  // namespace ui
