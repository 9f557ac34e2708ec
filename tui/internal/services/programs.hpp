// The programs the scans and the Monitor's actions run: each scan program has
// a time limit, and whatever still runs is ended when the console quits.
#pragma once

#include <chrono>

#include "runner/runner.hpp"

namespace services {

// The longest a program of a scan may take; its process group is killed then.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{10000};

// The group every program of a scan or an action belongs to while it runs.
runner::Group& hostPrograms();

// Ends them all and starts no more; for the console's quit.
inline void EndHostPrograms() { hostPrograms().EndAll(); }

}  // namespace services
