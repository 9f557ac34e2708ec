// The stand-in server's GraphQL operations, recognised by field name.
#pragma once

#include <cstdint>

#include "sim/state.hpp"

namespace sim {

// Answers one request ({"query", "variables"}) with {"data": …} and, for failed
// or unknown operations, "errors". Sets `changed` when `state` was modified. With
// `ignoreLimits` the messages and the job history come whole, whatever limit the
// query asks for, as from a server that does not honour it. With `goalSeconds`
// above 0 a goal runs the way the platform runs it: its job is queued for a
// second, then running for that many seconds, and only then is the answer added
// to its thread (a goal that holds "fail" ends failed); without, it is done at once.
json AnswerGraphQL(json& state, const json& request, const json& account, bool& changed,
                   bool ignoreLimits = false, int goalSeconds = 0);

// Moves the goals' jobs on to where they stand at `nowMs` (milliseconds since
// the epoch), adding the answers of those that ended; true when anything changed.
bool AdvanceJobs(json& state, std::int64_t nowMs);

// Starts the jobs the state holds as unfinished (running, queued, pending or
// started) at `nowMs`, so that they end after `goalSeconds` like a goal sent now.
void RunUnfinishedJobs(json& state, std::int64_t nowMs, int goalSeconds);

// The milliseconds since the epoch.
std::int64_t NowMs();

}  // namespace sim
