// The platform's six local services, found in the container runtime and the
// process table: plain records, filled in by running docker, pgrep and getconf
// and reading /proc.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/programs.hpp"
#include "text/clean.hpp"

namespace services {

using TimePoint = std::chrono::system_clock::time_point;

enum ProcKind : int { KindDocker = 0, KindProcess = 1 };

struct ProcEntry {
  std::string ID;
  std::string DisplayName;
  ProcKind Kind = KindDocker;
  std::string ContainerKey;  // containers: the word looked for in container names
  std::string SearchPat;     // host processes: pgrep's pattern for the full command line
  std::vector<std::string> RestartArgs;
  bool Running = false;
  int PID = 0;
  std::string ContName;
  TimePoint StartedAt{};
  text::Line Detail;
  // Why the scan could not read the state ("docker timed out"); empty when it
  // could. Running is then false, which says nothing of the service.
  std::string Unknown;
  std::string Noun;              // how messages name the service: "the API server"
  std::int64_t StartTicks = -1;  // host processes: the start the scan read in /proc; -1 when unknown
};

// The six services, in the order of the screen's rows.
std::vector<ProcEntry> defaultCatalog();

struct dockerInfo {
  std::string name;
  bool running = false;
  int pid = 0;
  std::string status;
  TimePoint startedAt{};
  std::string id;
};
using ContainerMap = std::map<std::string, dockerInfo>;

struct Inspection {
  int pid = 0;
  TimePoint startedAt{};
};

// The output of `docker ps -a` read into the map, nothing inspected yet.
ContainerMap readContainerList(std::string_view listing);
// "PID|RFC 3339 time" as docker inspect prints it.
Inspection readInspection(std::string_view out);
// An RFC 3339 time with optional fractional seconds, or none.
std::optional<TimePoint> parseRFC3339(std::string_view s);

// When the process started, in clock ticks after boot (field 22 of /proc/PID/stat); none when it is not there.
std::optional<std::int64_t> procStartTicks(int pid);
// Field 22 of a /proc/PID/stat line.
std::optional<std::int64_t> statStartTicks(std::string_view stat);
// The process's arguments joined by blanks, as pgrep -f matches them; none when they cannot be read.
std::optional<std::string> procCommandLine(int pid);
// Clock ticks per second as getconf reports them, else 100.
long clockTicksPerSecond(std::chrono::milliseconds limit = kProbeTimeLimit);
// Boot (now less the first field of /proc/uptime) plus the whole seconds of `ticks`;
// the zero time point when they make no start between the epoch and now.
TimePoint startTimeFrom(std::int64_t ticks, long ticksPerSecond, std::string_view uptime, TimePoint now);

// Every catalog row filled in from docker and pgrep, each program given `limit`;
// never fails as a whole: a row whose state a program could not read (a docker
// listing that failed, a listing or pgrep that ran out of time) says why in
// Unknown. Only the containers that fill a row are inspected.
std::vector<ProcEntry> scanProcs(std::chrono::milliseconds limit = kProbeTimeLimit);

}  // namespace services
