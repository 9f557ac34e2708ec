// A Logs stream under pressure: the Monitor follows a container whose docker
// stand-in writes 20,000 lines a second for 10 s (the writer goes as fast as it
// can, capped at that rate), or 20 KB lines as fast as it can (a flood).
// Meanwhile "f" is pressed now and then on the Logs tab and timed to its
// answer, the header's follow status (every byte before it may be the stream's
// own frames), and the console's CPU, the writer's and the console's resident
// memory are read; last, "a" ends the stream and the memory is read again.
#include <dirent.h>

#include <cmath>
#include <regex>
#include <thread>

#include "phases.hpp"

namespace bench {
namespace {

// The writer the stand-in started: the process whose command line holds `needle`.
int FindProcess(const std::string& needle) {
  DIR* d = opendir("/proc");
  if (!d) return -1;
  int found = -1;
  while (dirent* e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string cmd((std::istreambuf_iterator<char>(in)), {});
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (cmd.find(needle) != std::string::npos) found = pid;
  }
  closedir(d);
  return found;
}

// Reads until `text` has come (in what arrives from now on), or `limit` passed.
bool ReadUntil(Console& c, const std::string& text, milliseconds limit, Clock::time_point* at = nullptr) {
  std::string seen;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    auto chunk = c.ReadOnce(milliseconds(20));
    if (!chunk) continue;
    if (chunk->data.empty()) return false;
    seen += chunk->data;
    if (seen.find(text) != std::string::npos) {
      if (at) *at = chunk->at;
      return true;
    }
    // Only the tail can hold the start of a text split across reads.
    if (seen.size() > 4 * text.size() + 65536) seen.erase(0, seen.size() - text.size());
  }
  return false;
}

}  // namespace

LogsStreamFigures MeasureLogsStream(const std::string& binary, const std::string& writer, std::chrono::seconds span,
                                    double rate, std::size_t lineBytes) {
  LogsStreamFigures f;
  f.seconds = static_cast<double>(span.count());
  f.rate = rate;
  f.lineBytes = lineBytes;
  Sandbox box;
  const std::string prefix = "bench-logs-line";
  WriteFile(box.Bin() / "docker",
            "#!/bin/sh\n"
            "case \"$1\" in\n"
            "  ps) printf 'proj-postgres-1\\tUp 2 hours\\tc1\\n' ;;\n"
            "  inspect) echo \"812|$(date -u +%Y-%m-%dT%H:%M:%SZ)\" ;;\n"
            "  logs) exec '" + writer + "' --rate " + Fmt("%.0f", rate) + " --seconds " + Fmt("%.0f", f.seconds + 2) +
                " --prefix " + prefix + (lineBytes ? " --bytes " + std::to_string(lineBytes) : "") + " ;;\n"
            "esac\n",
            fs::perms::owner_all);

  Console c({binary}, box);
  c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  c.Send("\x1b");
  c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(3), true);
  c.Send("5");
  if (!ReadUntil(c, "running", std::chrono::seconds(15))) {
    f.exitStatus = c.Quit();
    return f;
  }
  c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(3));
  f.beforeKiB = c.Mem().rssKiB;
  c.Send("l");
  if (!ReadUntil(c, prefix, std::chrono::seconds(10))) {
    f.exitStatus = c.Quit();
    return f;
  }
  f.streamed = true;
  const int writerPid = FindProcess("--prefix " + prefix);
  const long tick0 = c.CpuTicks(), writer0 = writerPid > 0 ? ProcStatTicks(writerPid) : -1;
  const auto t0 = Clock::now();
  const auto end = t0 + span;
  bool followOn = true;
  auto nextMem = t0;
  while (Clock::now() < end) {
    if (Clock::now() >= nextMem) {
      f.rssKiB.push_back(c.Mem().rssKiB);
      nextMem += std::chrono::seconds(1);
    }
    // A key, timed to the frame whose header shows it.
    const auto sent = Clock::now();
    c.Send("f");
    followOn = !followOn;
    Clock::time_point at;
    if (ReadUntil(c, followOn ? "follow: on" : "follow: off", std::chrono::seconds(2), &at)) {
      f.keyMs.push_back(Ms(at - sent));
    } else {
      ++f.unanswered;
    }
    c.ReadFor(milliseconds(100));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  f.consolePct = static_cast<double>(c.CpuTicks() - tick0) * tickMs / (elapsed * 1000) * 100;
  const long writer1 = writerPid > 0 ? ProcStatTicks(writerPid) : -1;
  if (writer0 >= 0 && writer1 >= 0) f.writerPct = static_cast<double>(writer1 - writer0) * tickMs / (elapsed * 1000) * 100;
  f.hwmKiB = c.Mem().hwmKiB;

  // Following again shows the newest line drawn, against what was written.
  if (!followOn) c.Send("f");
  c.ReadFor(std::chrono::seconds(3));
  const std::string tail = c.Transcript().substr(c.Transcript().size() > 200000 ? c.Transcript().size() - 200000 : 0);
  const std::regex number(prefix + " ([0-9]+)");
  for (auto it = std::sregex_iterator(tail.begin(), tail.end(), number); it != std::sregex_iterator(); ++it)
    f.newestLine = std::max(f.newestLine, std::stol((*it)[1]));
  // The activity again: the stream ends and what it held is let go.
  c.Send("a");
  ReadUntil(c, "follow: on  activity", std::chrono::seconds(5));
  c.ReadFor(std::chrono::seconds(2));
  f.afterKiB = c.Mem().rssKiB;
  f.exitStatus = c.Quit();
  return f;
}

void AddLogsStreamRows(const LogsStreamFigures& f, std::vector<Row>* rows) {
  const std::string name = f.lineBytes ? "Logs flood" : "Logs stream";
  const std::string over = Fmt(" over %.0f s", f.seconds) +
                           (f.lineBytes ? " at " + std::to_string(f.lineBytes) + " B lines, as fast as written"
                                        : Fmt(" at %.0f lines/s", f.rate));
  if (!f.streamed) {
    rows->push_back({name, "the followed output never showed", "", "", false});
    return;
  }
  // A flood is judged on its worst key and memory; a stream of short lines on its median key and CPU.
  const double median = Median(f.keyMs);
  const double worst = f.keyMs.empty() ? NAN : *std::max_element(f.keyMs.begin(), f.keyMs.end());
  rows->push_back({name + ": key f to its answer, median / max", Fmt("%.1f ms", median) + Fmt(" / %.1f ms", worst),
                   f.lineBytes ? "max <= 50 ms" : "median <= 1 ms",
                   std::to_string(f.keyMs.size()) + " keys, " + std::to_string(f.unanswered) + " unanswered",
                   f.lineBytes ? worst <= 50 && f.unanswered == 0 : median <= 1});
  rows->push_back({name + ": console CPU / writer CPU", Fmt("%.1f %%", f.consolePct) + Fmt(" / %.1f %%", f.writerPct) + over,
                   f.lineBytes ? "" : "console <= 6 %", "",
                   f.lineBytes ? std::optional<bool>() : std::optional<bool>(f.consolePct <= 6)});
  std::string rss;
  for (long k : f.rssKiB) rss += (rss.empty() ? "" : " ") + Fmt("%.1f", static_cast<double>(k) / 1024);
  rows->push_back({name + ": VmRSS each second (MiB)", rss, f.lineBytes ? "VmHWM < 30 MiB" : "",
                   Fmt("VmHWM %.1f MiB", static_cast<double>(f.hwmKiB) / 1024),
                   f.lineBytes ? std::optional<bool>(f.hwmKiB < 30 * 1024) : std::optional<bool>()});
  rows->push_back({name + ": VmRSS before \"l\" / 2 s after \"a\"",
                   Fmt("%.1f MiB", static_cast<double>(f.beforeKiB) / 1024) +
                       Fmt(" / %.1f MiB", static_cast<double>(f.afterKiB) / 1024),
                   "within 2 MiB", "", f.afterKiB - f.beforeKiB <= 2 * 1024});
}

std::string LogsStreamSummary(const LogsStreamFigures& f) {
  if (f.lineBytes) {
    return Fmt("Logs flood: newest line drawn %.0f", static_cast<double>(f.newestLine)) + "; exit status " +
           std::to_string(f.exitStatus);
  }
  return Fmt("Logs stream: newest line drawn %.0f", static_cast<double>(f.newestLine)) +
         Fmt(" of %.0f written; exit status ", f.rate * (f.seconds + 2)) + std::to_string(f.exitStatus);
}

}  // namespace bench
