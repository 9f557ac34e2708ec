// The platform's six local services, found in the container runtime and the
// process table: plain records, filled in by running docker, pgrep and getconf
// and reading /proc.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  std::string Detail;
};

// The six services, in the order of the screen's rows.
std::vector<ProcEntry> defaultCatalog();

struct dockerInfo {
  std::string name;
  bool running = false;
  int pid = 0;
  std::string status;
  TimePoint startedAt{};
};
using ContainerMap = std::map<std::string, dockerInfo>;

struct Inspection {
  int pid = 0;
  TimePoint startedAt{};
};
using Inspector = std::function<Inspection(const std::string& id)>;

// The containers of `docker ps -a`, or none when the listing fails.
std::optional<ContainerMap> dockerContainerMap();
// The listing's output read into the map; `inspect` is asked only about running containers.
ContainerMap readContainerList(std::string_view listing, const Inspector& inspect);
Inspection dockerInspect(const std::string& id);
// "PID|RFC 3339 time" as docker inspect prints it.
Inspection readInspection(std::string_view out);
// An RFC 3339 time with optional fractional seconds, or none.
std::optional<TimePoint> parseRFC3339(std::string_view s);

// The newest process whose command line matches `pattern`; 0 for none.
int pgrepNewest(const std::string& pattern);

// When the process started, from /proc; the zero time point when unknown.
TimePoint procStartTime(int pid);
// Field 22 of a /proc/PID/stat line, the start in clock ticks after boot.
std::optional<std::int64_t> statStartTicks(std::string_view stat);
// Clock ticks per second as getconf reports them, else 100.
long clockTicksPerSecond();
// Boot (now less the first field of /proc/uptime) plus the whole seconds of `ticks`;
// the zero time point when they make no start between the epoch and now.
TimePoint startTimeFrom(std::int64_t ticks, long ticksPerSecond, std::string_view uptime, TimePoint now);

// Every catalog row filled in from the container map and pgrep; never fails as a whole.
std::vector<ProcEntry> scanProcs();

}  // namespace services
