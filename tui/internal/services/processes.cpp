/*
 * Reports the state of a fixed list of services, using docker for the containers, and pgrep and
 * /proc for the host processes. scanProcs drives the work: it takes the catalog, lists the
 * containers once, then fills in the rows one by one through the parsers above it. Those parsers
 * answer unreadable text with nullopt, an empty value or a default, so one bad reply costs a field
 * and not the scan. The external programs all run through probe, whose limit holds for each run
 * separately. A host process's start ticks are kept beside its PID, since a PID alone may later
 * belong to another process.
 */
#include "services/processes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

#include "os/os.hpp"
#include "runner/runner.hpp"
#include "text/clean.hpp"
#include "text/trim.hpp"

namespace services {

namespace {

// readContainerList splits on these tabs and takes the columns by position, so the two must change
// together.
constexpr const char* kListFormat = "{{.Names}}\t{{.Status}}\t{{.ID}}";
constexpr const char* kInspectFormat = "{{.State.Pid}}|{{.State.StartedAt}}";
// These words must match the catalog's container keys in lower case. Their order matters: a name
// holding two of them is filed under the first.
constexpr std::array<const char*, 3> kContainerWords = {"postgres", "redis", "minio"};
// Used when getconf gives no usable answer.
constexpr long kDefaultTicksPerSecond = 100;

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for a negative char, which a
  // byte above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The whole text must be the number: "12x", " 12", "+12", an empty text or a value too large for
// Int gives nullopt. That is why callers trim program output first.
template <class Int>
std::optional<Int> readInt(std::string_view s) {
  Int v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Runs of blanks count as one separator, so no field is empty. The views point into `s`, which
// must outlive them.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  constexpr std::string_view ws = " \t\n\r\v\f";
  for (std::size_t at = s.find_first_not_of(ws); at != std::string_view::npos; at = s.find_first_not_of(ws, at)) {
    const std::size_t end = std::min(s.find_first_of(ws, at), s.size());
    out.push_back(s.substr(at, end - at));
    at = end;
  }
  return out;
}

// Unlike fields, this keeps empty pieces, so "a\t\tb" gives three and the columns stay in place.
// An empty text gives one empty piece. The views point into `s` here too.
std::vector<std::string_view> splitAt(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = s.find(sep, at);
    out.push_back(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

// A program of the scan: standard output alone (a warning on standard error
// must not spoil it), within `limit`, ended with the console.
runner::Output probe(const std::string& name, const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  runner::RunOptions options;
  options.outputOnly = true;
  options.timeLimit = limit;
  options.group = &hostPrograms();
  return runner::Run(name, args, options);
}

// A row's detail when its program ran out of time; short enough for the column.
std::string timedOut(const char* program) { return std::string(program) + " timed out"; }

// Digits at `at` of exactly `n` characters.
std::optional<int> digitsAt(std::string_view s, std::size_t at, std::size_t n) {
  // The length is checked first because substr throws when `at` is past the end.
  if (at + n > s.size()) return std::nullopt;
  return readInt<int>(s.substr(at, n));
}

}  // namespace

std::vector<ProcEntry> defaultCatalog() {
  auto docker = [](const char* id, const char* name, const char* key, const char* noun) {
    ProcEntry e;
    e.ID = id;
    e.DisplayName = name;
    e.Kind = KindDocker;
    e.ContainerKey = key;
    e.Noun = noun;
    return e;
  };
  auto process = [](const char* id, const char* name, const char* pat, std::vector<std::string> args,
                    const char* noun) {
    ProcEntry e;
    e.ID = id;
    e.DisplayName = name;
    e.Kind = KindProcess;
    e.SearchPat = pat;
    e.RestartArgs = std::move(args);
    e.Noun = noun;
    return e;
  };
  // scanProcs returns the rows in this order. The process patterns are regular expressions matched
  // against whole command lines, which is how the two Celery rows are told apart.
  return {
      docker("postgres", "PostgreSQL", "postgres", "the PostgreSQL container"),
      docker("redis", "Redis", "redis", "the Redis container"),
      docker("minio", "MinIO", "minio", "the MinIO container"),
      process("api", "API Server (uvicorn)", "uvicorn", {"serve"}, "the API server"),
      process("celery", "Celery Worker", "celery.*worker", {"worker", "start"}, "the Celery worker"),
      process("beat", "Celery Beat", "celery.*beat", {}, "Celery beat"),
  };
}

std::optional<TimePoint> parseRFC3339(std::string_view s) {
  // 2006-01-02T15:04:05[.fraction](Z|±hh:mm)
  const auto year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  const auto hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
  // The minimum of 20 is the 19 characters up to the seconds plus at least one for the zone, so
  // s[19] below exists. The digit checks come first and stop a short text before its separators
  // are indexed.
  if (!year || !month || !day || !hour || !minute || !second || s.size() < 20 || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month(*month),
                                         std::chrono::day(*day)};
  // ok() refuses days such as February 30. Second 60 is let through for a leap second and lands on
  // the start of the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  // The clock counts nanoseconds, so it spans about 1678 to 2262. Outside that
  // (docker says "0001-01-01T00:00:00Z" of a container never started) there is
  // no start time to give, and converting would overflow.
  if (date.year() < std::chrono::year{1678} || date.year() > std::chrono::year{2261}) return std::nullopt;

  std::size_t at = 19;
  std::chrono::nanoseconds fraction{0};
  if (s[at] == '.') {
    const std::size_t start = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    const std::size_t n = at - start;
    if (n == 0 || n > 9) return std::nullopt;
    std::int64_t ns = *readInt<std::int64_t>(s.substr(start, n));
    // Scales the digits to nanoseconds: ".25" reads as 25 with n = 2, and seven multiplications
    // make it 250000000. More than nine digits were refused above, so the value always fits.
    for (std::size_t i = n; i < 9; ++i) ns *= 10;
    fraction = std::chrono::nanoseconds(ns);
  }
  std::chrono::minutes offset{0};
  const std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto oh = digitsAt(zone, 1, 2), om = digitsAt(zone, 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    offset = std::chrono::hours(*oh) + std::chrono::minutes(*om);
    // The sign covers hours and minutes together: "-03:30" becomes minus 210 minutes.
    if (zone[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  const auto local = std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
                     std::chrono::seconds(*second) + fraction;
  // Subtracting the offset gives UTC: 12:00:00+02:00 becomes 10:00:00.
  return std::chrono::time_point_cast<TimePoint::duration>(local - offset);
}

// Each half falls back by itself: "4242|0001-01-01T00:00:00Z" keeps PID 4242 and leaves the start
// time at its default.
Inspection readInspection(std::string_view out) {
  const std::string trimmed = text::TrimSpace(out);
  const std::size_t bar = trimmed.find('|');
  if (bar == std::string::npos) return {};
  Inspection i;
  i.pid = readInt<int>(text::TrimSpace(std::string_view(trimmed).substr(0, bar))).value_or(0);
  i.startedAt = parseRFC3339(text::TrimSpace(std::string_view(trimmed).substr(bar + 1))).value_or(TimePoint{});
  return i;
}

// A container is filed under its full name in lower case and, when the name holds a known word,
// under that word as well. Thus "app-redis-1" is found as "redis". When two containers share a
// word, the later line takes it.
ContainerMap readContainerList(std::string_view listing) {
  ContainerMap containers;
  const std::string lines = text::TrimSpace(listing);
  for (std::string_view raw : splitAt(lines, '\n')) {
    const std::string line = text::TrimSpace(raw);
    const std::vector<std::string_view> parts = splitAt(line, '\t');
    if (parts.size() < 3) continue;
    dockerInfo info;
    info.name = std::string(parts[0]);
    info.status = std::string(parts[1]);
    info.id = std::string(parts[2]);
    // docker's status starts with "Up" for a started container, as in "Up 3 hours", and with
    // another word such as "Exited" otherwise.
    info.running = lower(info.status).rfind("up", 0) == 0;
    const std::string name = lower(info.name);
    for (const char* word : kContainerWords) {
      if (name.find(word) != std::string::npos) {
        containers[word] = info;
        break;
      }
    }
    containers[name] = info;
  }
  return containers;
}

std::optional<std::int64_t> statStartTicks(std::string_view stat) {
  // The program name stands in parentheses and may itself hold blanks or ")", so counting starts
  // after the last one.
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string_view::npos || paren + 2 > stat.size()) return std::nullopt;
  const std::vector<std::string_view> rest = fields(stat.substr(paren + 2));
  if (rest.size() < 20) return std::nullopt;
  // The first field after the name is the third of the stat line, so index 19 is the 22nd, the
  // start time in clock ticks since boot.
  return readInt<std::int64_t>(rest[19]);
}

// The result is at least 1 whatever getconf does, so it can be divided by.
long clockTicksPerSecond(std::chrono::milliseconds limit) {
  const runner::Output out = probe("getconf", {"CLK_TCK"}, limit);
  if (out.err) return kDefaultTicksPerSecond;
  const long ticks = readInt<long>(text::TrimSpace(out.text)).value_or(0);
  return ticks >= 1 ? ticks : kDefaultTicksPerSecond;
}

// Counts back to the boot, then forward to the start. With 12345 ticks at 100 a second and an
// uptime of "1000.50 ...", boot is 1000.5 s before `now` and the start 123 s after it, so 877.5 s
// ago. Ticks short of a full second are dropped.
TimePoint startTimeFrom(std::int64_t ticks, long ticksPerSecond, std::string_view uptime, TimePoint now) {
  const std::vector<std::string_view> up = fields(uptime);
  if (up.empty()) return {};
  const std::string first(up[0]);
  char* end = nullptr;
  const double seconds = std::strtod(first.c_str(), &end);
  if (end != first.c_str() + first.size()) return {};
  // No kernel boots before the clock's epoch or starts a process after now, and
  // such numbers would overflow the clock: they give no start time.
  const double sinceEpoch = std::chrono::duration<double>(now.time_since_epoch()).count();
  // Written as a negated range so that a NaN, which strtod accepts and which fails both
  // comparisons, is refused too.
  if (!(seconds >= 0 && seconds <= sinceEpoch) || ticks < 0 || ticksPerSecond < 1) return {};
  const std::int64_t afterBoot = ticks / ticksPerSecond;
  if (static_cast<double>(afterBoot) > seconds) return {};
  const TimePoint boot = now - std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
  return boot + std::chrono::seconds(afterBoot);
}

std::optional<std::int64_t> procStartTicks(int pid) {
  if (pid < 1) return std::nullopt;
  const os::FileText stat = os::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.status != os::FileText::Status::ok) return std::nullopt;
  return statStartTicks(stat.text);
}

std::optional<std::string> procCommandLine(int pid) {
  if (pid < 1) return std::nullopt;
  os::FileText cmdline = os::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  if (cmdline.status != os::FileText::Status::ok) return std::nullopt;
  std::string& line = cmdline.text;
  // The arguments each end in a NUL. The last one goes first so that it does not turn into a
  // trailing blank: "uvicorn\0app\0" becomes "uvicorn app". An empty file gives an empty line, not
  // nullopt.
  if (!line.empty() && line.back() == '\0') line.pop_back();
  std::replace(line.begin(), line.end(), '\0', ' ');
  // `line` is a reference, so without the move the text would be copied.
  return std::move(line);
}

// The programs run one after the other: one listing, an inspect for each running container, then
// pgrep and perhaps getconf for each host process. With this catalog that is at most ten runs,
// each allowed `limit`.
std::vector<ProcEntry> scanProcs(std::chrono::milliseconds limit) {
  std::vector<ProcEntry> procs = defaultCatalog();
  const runner::Output listing = probe("docker", {"ps", "-a", "--format", kListFormat}, limit);
  const ContainerMap containers = listing.err ? ContainerMap{} : readContainerList(listing.text);
  for (ProcEntry& p : procs) {
    if (p.Kind == KindDocker) {
      // Without a listing nothing is known of the container, stopped least of all.
      if (listing.err) {
        p.Unknown = listing.timedOut ? timedOut("docker") : "docker failed";
        continue;
      }
      const auto it = containers.find(lower(p.ContainerKey));
      const dockerInfo* found = it == containers.end() ? nullptr : &it->second;
      if (!found) {
        p.Detail = "not found";
        continue;
      }
      p.ContName = text::CleanLine(found->name);
      p.Running = found->running;
      p.Detail = text::CleanLine(found->status);
      // Only the containers shown are inspected: a host may hold thousands.
      if (!found->running || found->id.empty()) continue;
      const runner::Output inspected = probe("docker", {"inspect", "--format", kInspectFormat, found->id}, limit);
      // The timeout replaces the status text only; the row stays running, without a PID or start
      // time.
      if (inspected.timedOut) p.Detail = text::Line::Own(timedOut("docker"));
      if (inspected.err) continue;
      const Inspection i = readInspection(inspected.text);
      p.PID = i.pid;
      p.StartedAt = i.startedAt;
      continue;
    }
    // With -n only the newest match is reported, so a service of several processes gives one PID.
    // With -f the pattern sees the arguments as well as the program's name.
    const runner::Output found = probe("pgrep", {"-n", "-f", p.SearchPat}, limit);
    if (found.timedOut) {
      p.Unknown = timedOut("pgrep");
      continue;
    }
    // pgrep also exits with an error when nothing matches, so a failure other than a timeout reads
    // as not running.
    p.PID = found.err ? 0 : readInt<int>(text::TrimSpace(found.text)).value_or(0);
    p.Running = p.PID > 0;
    if (!p.Running) {
      p.PID = 0;
      p.Detail = "not running";
      continue;
    }
    if (const std::optional<std::int64_t> ticks = procStartTicks(p.PID)) {
      // outputSourceOf compares this with a fresh reading before it follows the PID's output.
      p.StartTicks = *ticks;
      const long ticksPerSecond = clockTicksPerSecond(limit);
      // Read after the process's own ticks, so the uptime already covers its start; startTimeFrom
      // gives no time for a start later than the uptime.
      const os::FileText uptime = os::ReadFile("/proc/uptime");
      if (uptime.status == os::FileText::Status::ok) {
        p.StartedAt = startTimeFrom(*ticks, ticksPerSecond, uptime.text, std::chrono::system_clock::now());
      }
    }
  }
  return procs;
}

}  // namespace services
