// The Monitor's actions on one service: start, stop and restart through docker,
// kill and the platform's tool.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/processes.hpp"
#include "services/ran.hpp"

namespace services {

using Error = std::optional<std::string>;

// Each works on the row as the scan found it and runs to its end; the tool is
// found from `toolOverride`, the configured path (see locateTool). A host
// process is signalled only while it is still the one the scan found (the same
// start in /proc, a command line that still matches the row's pattern), and
// never when it is process 1, the console or the console's process group.
// The programs run are added to `ran`.
Failure startProc(const ProcEntry& p, const std::string& toolOverride, ProgramRuns* ran = nullptr);
Failure stopProc(const ProcEntry& p, ProgramRuns* ran = nullptr);
// A host process is signalled, then started again after `pause`; one that is
// no longer the scanned process is neither.
Failure restartProc(const ProcEntry& p, const std::string& toolOverride, std::chrono::milliseconds pause,
                    ProgramRuns* ran = nullptr);

}  // namespace services
