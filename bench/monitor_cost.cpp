// The Monitor's idle cost beside the Dashboard's: each idles on a console of
// its own while the Monitor rescans every 6 s, once with the recording docker
// stand-in and once with the machine's own docker client, whose start-up is
// most of a scan. The client's listing is timed alone as well, and what it
// answered is reported: on a machine without a running engine it fails at
// once, so no container is inspected.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "phases.hpp"

namespace bench {
namespace {

// The program on our own PATH, as the console would find it; empty when none.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(at, end - at);
    at = end + 1;
    if (dir.empty() || dir[0] != '/') continue;
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate.string();
  }
  return "";
}

struct Listing {
  double wallMs = NAN;
  double cpuMs = NAN;
  std::string answer;
};

// One `docker ps -a` as a scan runs it, in the sandbox's environment, timed.
Listing ListOnce(const std::string& docker, const Sandbox& box) {
  const fs::path out = box.Work() / "docker-ps.out";
  std::vector<std::string> env = box.Env();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string a0 = docker, a1 = "ps", a2 = "-a", a3 = "--format", a4 = "{{.Names}}\t{{.Status}}\t{{.ID}}";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Listing l;
  l.wallMs = Ms(Clock::now() - t0);
  getrusage(RUSAGE_CHILDREN, &after);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
  l.cpuMs = ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    l.answer = std::to_string(std::count(text.begin(), text.end(), '\n')) + " containers listed";
  } else {
    l.answer = "failed (" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "): " +
               text.substr(0, text.find('\n'));
  }
  return l;
}

struct Idle {
  double pct = NAN;  // CPU with the programs it ran, % of one CPU
  int scans = 0;
  double seconds = 0;
};

// A fresh console idling `span` on the Dashboard (tab 8) or the Monitor (tab 5),
// past the switch and its first check or scan.
Idle IdleOn(const std::string& binary, const Sandbox& box, const char* tab, Clock::duration span) {
  Console c({binary}, box);
  c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  c.Send("\x1b");
  c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(3), true);
  c.Send(tab);
  c.ReadFor(std::chrono::milliseconds(3500));
  const long ticks0 = c.CpuTicksWithChildren();
  const auto t0 = Clock::now();
  const std::string out = Joined(c.ReadFor(span));
  Idle f;
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  f.pct = static_cast<double>(c.CpuTicksWithChildren() - ticks0) * tickMs / (f.seconds * 1000) * 100;
  // Each scan's result rewrites the line with its time.
  for (std::size_t at = out.find("last scan: "); at != std::string::npos; at = out.find("last scan: ", at + 1))
    ++f.scans;
  c.Quit();
  return f;
}

}  // namespace

MonitorCostFigures MeasureMonitorCost(const std::string& binary, std::chrono::seconds span) {
  MonitorCostFigures f;
  f.seconds = static_cast<double>(span.count());
  {
    Sandbox box;
    const Idle dash = IdleOn(binary, box, "8", span);
    f.dashboardPct = dash.pct;
    const Idle mon = IdleOn(binary, box, "5", span);
    f.monitorStandInPct = mon.pct;
    f.scansStandIn = mon.scans;
  }
  f.docker = FindOnPath("docker");
  if (f.docker.empty()) return f;
  Sandbox box;
  std::vector<double> wall, cpu;
  for (int i = 0; i < 5; ++i) {
    const Listing l = ListOnce(f.docker, box);
    wall.push_back(l.wallMs);
    cpu.push_back(l.cpuMs);
    f.dockerAnswer = l.answer;
  }
  f.dockerPsMs = Median(wall);
  f.dockerPsCpuMs = Median(cpu);
  // The scans find the machine's client in place of the stand-in.
  fs::remove(box.Bin() / "docker");
  fs::create_symlink(f.docker, box.Bin() / "docker");
  const Idle mon = IdleOn(binary, box, "5", span);
  f.monitorRealPct = mon.pct;
  f.scansReal = mon.scans;
  return f;
}

void AddMonitorCostRows(const MonitorCostFigures& f, std::vector<Row>* rows) {
  const std::string over = Fmt(" over %.0f s", f.seconds);
  rows->push_back({"idle Dashboard, programs included: CPU", Fmt("%.3f %%", f.dashboardPct) + over, "", "", {}});
  rows->push_back({"idle Monitor, docker stand-in: CPU", Fmt("%.3f %%", f.monitorStandInPct) + over,
                   "", std::to_string(f.scansStandIn) + " scans", {}});
  if (f.docker.empty()) {
    rows->push_back({"idle Monitor, the machine's docker client", "no docker on PATH", "", "", {}});
    return;
  }
  rows->push_back({"idle Monitor, the machine's docker client: CPU", Fmt("%.3f %%", f.monitorRealPct) + over, "",
                   std::to_string(f.scansReal) + " scans", {}});
  rows->push_back({"docker ps -a alone: wall / CPU (median of 5)",
                   Fmt("%.1f ms", f.dockerPsMs) + Fmt(" / %.1f ms", f.dockerPsCpuMs), "", "", {}});
}

std::string MonitorCostSummary(const MonitorCostFigures& f) {
  if (f.docker.empty()) return "docker client: none on PATH, the Monitor ran the stand-in only";
  return "docker client: " + f.docker + ", its listing " + f.dockerAnswer;
}

}  // namespace bench
