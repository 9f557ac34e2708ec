// Whole-program figures of the console, run as the operator runs it: on a
// pseudo-terminal, from a private home (so it starts on Connect) and a working
// folder whose .env points only at closed loopback ports, with recording
// stand-ins for docker, docker-compose and pkill first on PATH.
//
// Usage: bench_console [path-to-vantorix-tui] [--quick] [--samples FILE] [--bulk N] [--starts N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef VX_CONSOLE_PATH
#define VX_CONSOLE_PATH ""
#endif
#ifndef VX_START_FLOOR_PATH
#define VX_START_FLOOR_PATH ""
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCols = 120;
constexpr int kRows = 40;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_console: %s\n", what.c_str());
  std::exit(2);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  // Nearest rank: p99 of 300 samples is the 297th.
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  rank = std::clamp<size_t>(rank, 1, v.size());
  return v[rank - 1];
}
double Median(const std::vector<double>& v) { return Percentile(v, 50); }
size_t Over(const std::vector<double>& v, double limit) {
  return static_cast<size_t>(std::count_if(v.begin(), v.end(), [&](double x) { return x > limit; }));
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                  fs::perms::owner_write) {
  std::ofstream out(path);
  out << text;
  out.close();
  if (!out) Fail("cannot write " + path.string());
  fs::permissions(path, perms);
}

// A throw-away world: home, working folder with .env, stand-ins on PATH.
class Sandbox {
 public:
  Sandbox() {
    std::string tmpl = (fs::temp_directory_path() / "vx-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) Fail("mkdtemp: " + std::string(std::strerror(errno)));
    root_ = tmpl;
    fs::create_directories(Home());
    fs::create_directories(Work());
    fs::create_directories(Bin());
    WriteFile(Work() / ".env",
              "DATABASE_URL=postgresql://bench:bench@127.0.0.1:1/vantorix\n"
              "REDIS_URL=redis://127.0.0.1:1/0\n"
              "MINIO_ENDPOINT=127.0.0.1:1\n"
              "API_HOST=127.0.0.1\n"
              "API_PORT=1\n");
    const auto exec = fs::perms::owner_all;
    for (const char* name : {"docker", "docker-compose", "pkill"}) {
      WriteFile(Bin() / name,
                std::string("#!/bin/sh\nprintf '%s\\n' \"") + name + " $*\" >> '" + CallLog().string() + "'\nexit 0\n",
                exec);
    }
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  fs::path Home() const { return root_ / "home"; }
  fs::path Work() const { return root_ / "work"; }
  fs::path Bin() const { return root_ / "bin"; }
  fs::path CallLog() const { return root_ / "calls.log"; }

  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::ifstream in(CallLog());
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }

  std::vector<std::string> Env() const {
    return {
        "HOME=" + Home().string(),
        "PATH=" + Bin().string() + ":/usr/local/bin:/usr/bin:/bin",
        "TERM=xterm-256color",
        "COLORTERM=truecolor",
        "LANG=C.UTF-8",
    };
  }

 private:
  fs::path root_;
};

struct Chunk {
  Clock::time_point at;
  std::string data;
};

std::string Joined(const std::vector<Chunk>& chunks) {
  std::string all;
  for (const auto& c : chunks) all += c.data;
  return all;
}
size_t Bytes(const std::vector<Chunk>& chunks) {
  size_t n = 0;
  for (const auto& c : chunks) n += c.data.size();
  return n;
}

struct Memory {
  long rssKiB = -1;
  long hwmKiB = -1;
  long anonKiB = -1;  // of rssKiB: the heap and stacks; the rest is mapped files (code)
};

// One console on its own pseudo-terminal.
class Console {
 public:
  Console(std::vector<std::string> args, const Sandbox& box) {
    std::vector<std::string> env = box.Env();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string work = box.Work().string();

    winsize ws{};
    ws.ws_col = kCols;
    ws.ws_row = kRows;
    spawned_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) Fail("forkpty: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (clock_getcpuclockid(pid_, &cpuClock_) != 0) cpuClock_ = -1;
  }
  ~Console() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  pid_t Pid() const { return pid_; }
  // Everything read so far.
  const std::string& Transcript() const { return transcript_; }
  Clock::time_point Spawned() const { return spawned_; }

  // Everything that arrives until `quiet` passes without a byte, or `limit` in
  // all. With `awaitFirst` the quiet is counted from the first byte only.
  std::vector<Chunk> ReadUntilQuiet(milliseconds quiet, milliseconds limit, bool awaitFirst = false) {
    std::vector<Chunk> chunks;
    const auto deadline = Clock::now() + limit;
    auto lastByte = Clock::now();
    while (true) {
      const auto now = Clock::now();
      const auto until = awaitFirst && chunks.empty() ? deadline : std::min(deadline, lastByte + quiet);
      if (now >= until) break;
      auto chunk = ReadOnce(std::chrono::ceil<milliseconds>(until - now));
      if (!chunk) continue;
      if (chunk->data.empty()) break;  // the console is gone
      lastByte = chunk->at;
      chunks.push_back(std::move(*chunk));
    }
    return chunks;
  }

  // Everything that arrives within `span`.
  std::vector<Chunk> ReadFor(Clock::duration span) {
    std::vector<Chunk> chunks;
    const auto deadline = Clock::now() + span;
    while (Clock::now() < deadline) {
      auto chunk = ReadOnce(std::chrono::ceil<milliseconds>(deadline - Clock::now()));
      if (!chunk) continue;
      if (chunk->data.empty()) break;
      chunks.push_back(std::move(*chunk));
    }
    return chunks;
  }

  // One read after waiting at most `wait`; nullopt when nothing came, an empty
  // chunk at end of file.
  std::optional<Chunk> ReadOnce(milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno == EINTR) return std::nullopt;
    if (n <= 0) return std::nullopt;
    const auto at = Clock::now();
    char buf[65536];
    const ssize_t got = read(fd_, buf, sizeof buf);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
    if (got <= 0) return Chunk{at, {}};
    transcript_.append(buf, static_cast<size_t>(got));
    return Chunk{at, std::string(buf, static_cast<size_t>(got))};
  }

  bool Pending() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        Fail("writing to the console: " + std::string(std::strerror(errno)));
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Process CPU time, threads that already ended included.
  std::chrono::nanoseconds Cpu() const {
    timespec ts{};
    if (cpuClock_ == -1 || clock_gettime(cpuClock_, &ts) != 0) return std::chrono::nanoseconds(-1);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

  // CPU time of the loop's own thread (the process's first), from its schedstat.
  std::chrono::nanoseconds LoopCpu() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return std::chrono::nanoseconds(ns);
  }

  // utime + stime from /proc/PID/stat, in clock ticks.
  long CpuTicks() const { return StatTicks(false); }
  // The same with the programs it ran and waited for (cutime and cstime).
  long CpuTicksWithChildren() const { return StatTicks(true); }

  Memory Mem() const {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("VmRSS:", 0) == 0) m.rssKiB = std::stol(line.substr(6));
      if (line.rfind("VmHWM:", 0) == 0) m.hwmKiB = std::stol(line.substr(6));
      if (line.rfind("RssAnon:", 0) == 0) m.anonKiB = std::stol(line.substr(8));
    }
    return m;
  }

  int Threads() const {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
      ++n;
    return n;
  }

  // ctrl+c, then the exit status (-1 when it had to be killed).
  int Quit() {
    Send("\x03");
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
      ReadOnce(milliseconds(10));  // keep the pty drained so the console can finish writing
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }

 private:
  long StatTicks(bool children) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    // Fields after the name start at 3 (state); utime, stime, cutime and cstime are 14 to 17.
    for (int i = 3; i <= 17 && rest >> field; ++i)
      if (i == 14 || i == 15 || (children && (i == 16 || i == 17))) ticks += std::stol(field);
    return ticks;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  clockid_t cpuClock_ = -1;
  Clock::time_point spawned_;
  std::string transcript_;
};

// ---- Screen analysis --------------------------------------------------------

// A synchronized update's begin or end, but for its last letter.
constexpr std::string_view kSyncMode = "\x1b[?2026";

// The row addressed by a "ESC[<row>;1H" at s[i], or 0.
int RowAt(std::string_view s, size_t i, size_t* end) {
  if (s.compare(i, 2, "\x1b[") != 0) return 0;
  size_t j = i + 2;
  int row = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') row = row * 10 + (s[j++] - '0');
  if (j == i + 2 || s.compare(j, 3, ";1H") != 0) return 0;
  *end = j + 3;
  return row;
}

// The text a frame draws, escape sequences left out.
std::string Plain(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
      i = j + 1;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// What each row shows, as the console's row writes left it. Knows only the
// renderer's own vocabulary: row addressing, erase to the end of the line and
// erase below, and the synchronized update each frame is written in.
class Screen {
 public:
  struct Effect {
    std::vector<int> changed;  // rows whose look changed
    size_t wasted = 0;         // bytes of row writes that left their row as it was
  };

  Effect Apply(std::string_view out) {
    Effect e;
    size_t at = 0, end = 0;
    int row = 0;
    auto finish = [&](size_t stop) {
      if (!row) return;
      std::string_view draw = out.substr(end, stop - end);
      const bool eraseBelow = draw.size() >= 3 && draw.substr(draw.size() - 3) == "\x1b[J";
      if (eraseBelow) draw.remove_suffix(3);
      if (rows_[row] == draw) {
        e.wasted += stop - at;
      } else {
        rows_[row] = std::string(draw);
        e.changed.push_back(row);
      }
      if (eraseBelow)
        for (auto it = rows_.upper_bound(row); it != rows_.end(); ++it) it->second.clear();
    };
    for (size_t i = 0; (i = out.find("\x1b[", i)) != std::string_view::npos;) {
      size_t next = 0;
      if (int r = RowAt(out, i, &next)) {
        finish(i);
        at = i;
        end = next;
        row = r;
        i = next;
      } else if (out.compare(i, kSyncMode.size(), kSyncMode) == 0) {
        // The end of an update closes the row drawn before it.
        finish(i);
        row = 0;
        i += kSyncMode.size() + 1;
      } else {
        i += 2;
      }
    }
    finish(out.size());
    return e;
  }

  std::string Row(int row) const {
    auto it = rows_.find(row);
    return it == rows_.end() ? "" : it->second;
  }

 private:
  std::map<int, std::string> rows_;
};

// Output chunks that arrive less than `gap` apart are one frame.
std::vector<Chunk> Frames(const std::vector<Chunk>& chunks, milliseconds gap = milliseconds(5)) {
  std::vector<Chunk> frames;
  for (const auto& c : chunks) {
    if (!frames.empty() && c.at - frames.back().at < gap) {
      frames.back().data += c.data;
    } else {
      frames.push_back(c);
    }
  }
  return frames;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---- Report -----------------------------------------------------------------

struct Row {
  std::string figure;
  std::string measured;
  std::string budget;
  std::string reference;
  std::optional<bool> pass;
};

std::string Fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

void PrintTable(const std::vector<Row>& rows) {
  size_t w[4] = {6, 8, 6, 9};
  for (const auto& r : rows) {
    w[0] = std::max(w[0], r.figure.size());
    w[1] = std::max(w[1], r.measured.size());
    w[2] = std::max(w[2], r.budget.size());
    w[3] = std::max(w[3], r.reference.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                  const std::string& e) {
    std::printf("%-*s | %*s | %-*s | %-*s | %s\n", static_cast<int>(w[0]), a.c_str(), static_cast<int>(w[1]),
                b.c_str(), static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]), d.c_str(), e.c_str());
  };
  line("Figure", "Measured", "Budget", "Reference", "");
  std::printf("%s\n", std::string(w[0] + w[1] + w[2] + w[3] + 16, '-').c_str());
  for (const auto& r : rows) line(r.figure, r.measured, r.budget, r.reference, r.pass ? (*r.pass ? "PASS" : "FAIL") : "");
}

// ---- Measurements -----------------------------------------------------------

struct StartFigures {
  std::vector<double> firstByte, firstFrame, settled;
  std::vector<int> exitStatus;
  Memory mem;
};

void StartOnce(const std::vector<std::string>& argv, const Sandbox& box, StartFigures* f, bool readMemory) {
  Console c(argv, box);
  std::vector<Chunk> out = c.ReadUntilQuiet(milliseconds(50), std::chrono::seconds(5), true);
  if (out.empty()) Fail(argv[0] + " wrote nothing within 5 s of starting");
  f->firstByte.push_back(Ms(out.front().at - c.Spawned()));
  // The first frame begins where the renderer first addresses a row.
  std::string seen;
  for (const auto& ch : out) {
    seen += ch.data;
    if (seen.find("\x1b[1;1H") != std::string::npos) {
      f->firstFrame.push_back(Ms(ch.at - c.Spawned()));
      break;
    }
  }
  f->settled.push_back(Ms(out.back().at - c.Spawned()));
  if (readMemory) f->mem = c.Mem();
  f->exitStatus.push_back(c.Quit());
  std::this_thread::sleep_for(milliseconds(20));
}

StartFigures MeasureStart(const std::vector<std::string>& argv, const Sandbox& box, int runs) {
  StartFigures f;
  for (int i = 0; i < runs; ++i) StartOnce(argv, box, &f, i == runs - 1);
  return f;
}

// The console and the trivial program in turn, so both see the machine as it
// was; which goes first alternates, so neither always follows the other.
void MeasureStarts(const std::vector<std::string>& console, const std::vector<std::string>& floor,
                   const Sandbox& box, int runs, StartFigures* consoleFigures, StartFigures* floorFigures) {
  for (int i = 0; i < runs; ++i) {
    if (i % 2) StartOnce(floor, box, floorFigures, false);
    StartOnce(console, box, consoleFigures, i == runs - 1);
    if (i % 2 == 0) StartOnce(floor, box, floorFigures, false);
  }
}

struct KeySample {
  double latencyMs;
  size_t bytes;
};

// Sends `key` once the screen is quiet and times the first byte of the answer.
std::optional<KeySample> TimeKey(Console& c, std::string_view key, int* discarded) {
  c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  // Something else started drawing after all: its bytes would pass for the key's answer.
  while (c.Pending()) {
    ++*discarded;
    c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  }
  const auto sent = Clock::now();
  c.Send(key);
  auto first = c.ReadOnce(milliseconds(1000));
  if (!first || first->data.empty()) return std::nullopt;
  std::vector<Chunk> rest = c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  return KeySample{Ms(first->at - sent), first->data.size() + Bytes(rest)};
}

struct KeyRun {
  std::string name;
  std::vector<double> latency;
  std::vector<double> bytes;
  int noAnswer = 0;
};

// Alternates the two keys so the screen changes with every one. After each
// key the floor program gets one too, so both see the machine as it was then.
// Each pair of timings goes to `samples` when given.
KeyRun RunKeys(Console& c, Console& floor, std::vector<double>* floorMs, std::FILE* samples, const std::string& name,
               std::string_view a, std::string_view b, int count, int* discarded) {
  KeyRun run{name, {}, {}, 0};
  int floorDiscarded = 0;
  for (int i = 0; i < count; ++i) {
    auto s = TimeKey(c, i % 2 ? b : a, discarded);
    auto f = TimeKey(floor, "\t", &floorDiscarded);
    if (f) floorMs->push_back(f->latencyMs);
    if (samples) {
      std::fprintf(samples, "%s\t%d\t%.3f\t%.3f\n", name.c_str(), i, s ? s->latencyMs : NAN,
                   f ? f->latencyMs : NAN);
    }
    if (!s) {
      ++run.noAnswer;
      continue;
    }
    run.latency.push_back(s->latencyMs);
    run.bytes.push_back(static_cast<double>(s->bytes));
  }
  return run;
}

struct IdleFigures {
  double seconds = 0;
  double cpuMs = -1;
  double loopCpuMs = -1;
  long ticks = -1;
  long ticksWithChildren = -1;  // the programs it ran included
  size_t bytes = 0;
  size_t wasted = 0;  // bytes that left the screen as it was
  std::vector<Chunk> frames;
  std::vector<std::vector<int>> changed;  // per frame
  std::set<int> rows;
  std::map<int, std::set<std::string>> looks;  // per changed row, what it showed
};

// Watches an idle console for `span`. The screen as drawn so far is replayed
// first so each write can be judged against what the row already showed.
IdleFigures MeasureIdle(Console& c, Clock::duration span) {
  IdleFigures f;
  Screen screen;
  screen.Apply(c.Transcript());
  const auto cpu0 = c.Cpu();
  const auto loop0 = c.LoopCpu();
  const long ticks0 = c.CpuTicks();
  const long all0 = c.CpuTicksWithChildren();
  const auto t0 = Clock::now();
  std::vector<Chunk> out = c.ReadFor(span);
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpuMs = std::chrono::duration<double, std::milli>(c.Cpu() - cpu0).count();
  f.loopCpuMs = std::chrono::duration<double, std::milli>(c.LoopCpu() - loop0).count();
  f.ticks = c.CpuTicks() - ticks0;
  f.ticksWithChildren = c.CpuTicksWithChildren() - all0;
  f.bytes = Bytes(out);
  f.frames = Frames(out);
  for (const auto& fr : f.frames) {
    const Screen::Effect e = screen.Apply(fr.data);
    f.wasted += e.wasted;
    if (e.changed.empty()) f.wasted += fr.data.size() - e.wasted;  // a frame that changed nothing at all
    f.changed.push_back(e.changed);
    for (int r : e.changed) {
      f.rows.insert(r);
      f.looks[r].insert(screen.Row(r));
    }
  }
  return f;
}

// A cursor blink redraws one row, the same row each time, flipping between two
// looks about every 530 ms.
std::string BlinkVerdict(const IdleFigures& f, bool* allBlinks) {
  std::vector<double> gaps;
  int notBlink = 0;
  for (size_t i = 0; i < f.frames.size(); ++i) {
    if (f.changed[i].size() != 1 || f.rows.size() != 1) ++notBlink;
    if (i) gaps.push_back(Ms(f.frames[i].at - f.frames[i - 1].at));
  }
  const double gap = Median(gaps);
  const bool twoLooks = f.looks.size() == 1 && f.looks.begin()->second.size() == 2;
  *allBlinks = notBlink == 0 && twoLooks && !gaps.empty() && std::fabs(gap - 530) < 60;
  std::ostringstream v;
  v << f.frames.size() << " frames, rows changed {";
  for (int r : f.rows) v << ' ' << r;
  v << " }, " << (f.looks.empty() ? 0 : f.looks.begin()->second.size()) << " looks of the row, median gap "
    << Fmt("%.0f", gap) << " ms, " << notBlink << " frames not a one-row blink";
  return v.str();
}

// A raw `cat`: the least a program can do to answer a key on this machine.
std::vector<std::string> CatFloor() { return {"/bin/sh", "-c", "stty raw -echo && echo ready && exec cat"}; }

// ---- A logged-in console with a large state ----------------------------------

// The stand-in API server on a free loopback port, with `bulk` records added to
// each of `lists` (threads, sources, teams) in its demo data; ended by its pid.
class SimServer {
 public:
  SimServer(const fs::path& state, int bulk, const char* lists = "threads,sources,teams") {
    int out[2];
    if (pipe(out) != 0) Fail("pipe: " + std::string(std::strerror(errno)));
    const std::string stateArg = state.string(), bulkArg = std::to_string(bulk);
    pid_ = fork();
    if (pid_ < 0) Fail("fork: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(VX_SIM_SERVER_PATH, VX_SIM_SERVER_PATH, "--port", "0", "--seed", "--state", stateArg.c_str(), "--bulk",
            bulkArg.c_str(), "--bulk-lists", lists, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // Kept open: a server writing to a closed pipe would die of it.
    out_ = out[0];
    const auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) Fail("stand-in server: " + line);
    url_ = "http://127.0.0.1:" + line.substr(colon + 1);
  }
  ~SimServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(out_);
  }
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;
  const std::string& Url() const { return url_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string url_;
};

struct LoadedFigures {
  bool loggedIn = false, chatShown = false, kbShown = false, agentsShown = false;
  std::vector<KeyRun> runs;
  Memory mem;
  int exitStatus = -1;
};

// A console logged in through Connect against `server`, and a wait for a text.
struct LoggedIn {
  Console c;
  bool ok = false;

  LoggedIn(const std::string& binary, const Sandbox& box, const SimServer& server) : c({binary}, box) {
    fs::create_directories(box.Home() / ".config" / "vantorix");
    WriteFile(box.Home() / ".config" / "vantorix" / "tui.json", "{\"api_url\": \"" + server.Url() + "\"}\n");
    c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
    for (const char* k : {"\t", "demo@vantorix.local", "\t", "demo-password", "\r"}) c.Send(k);
    ok = WaitFor("Platform Health");
  }
  bool WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(2), true);
      if (Plain(c.Transcript()).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Logs in through Connect against a server holding `bulk` more threads (the
// newest with 50 long messages), sources and teams, then times j/k on Chat, KB
// and Agents.
LoadedFigures MeasureLoaded(const std::string& binary, const Sandbox& box, int bulk, int keyCount,
                            std::vector<double>* floorMs, int* discarded) {
  LoadedFigures f;
  SimServer server(box.Work() / "sim-state.json", bulk);
  LoggedIn session(binary, box, server);
  Console& c = session.c;
  auto waitFor = [&session](const std::string& text) { return session.WaitFor(text); };
  f.loggedIn = session.ok;
  c.Send("3");
  f.chatShown = waitFor(bulk > 0 ? "messages 39-50 of 50" : "h/l: panes");
  Console cat(CatFloor(), box);
  cat.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "Chat, threads j / k", "j", "k", keyCount, discarded));
  c.Send("l");
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "Chat, messages k / j", "k", "j", keyCount, discarded));
  c.Send("9");
  f.kbShown = waitFor(std::to_string(bulk + 9) + " providers connected");
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "KB, sources j / k", "j", "k", keyCount, discarded));
  c.Send("4");
  f.agentsShown = waitFor("Orvo Core");
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "Agents, teams j / k", "j", "k", keyCount, discarded));
  f.mem = c.Mem();
  f.exitStatus = c.Quit();
  return f;
}

// Resident memory with `bulk` more threads (the newest with 50 long messages)
// and sources loaded, Chat and KB shown; nullopt when they never showed.
std::optional<Memory> MeasureChatAndKB(const std::string& binary, const Sandbox& box, int bulk) {
  SimServer server(box.Work() / "sim-state-chat-kb.json", bulk, "threads,sources");
  LoggedIn session(binary, box, server);
  session.c.Send("3");
  bool shown = session.ok && session.WaitFor(bulk > 0 ? "messages 39-50 of 50" : "h/l: panes");
  session.c.Send("9");
  shown = shown && session.WaitFor(std::to_string(bulk + 9) + " providers connected");
  const Memory mem = session.c.Mem();
  session.c.Quit();
  if (!shown) return std::nullopt;
  return mem;
}

// The least a program can do to blink a cursor: wake every 530 ms and redraw
// one row, flipping between two looks as the console's blink does.
int IdleFloor() {
  const std::string on = "\x1b[13;1H  Server    > \x1b[7mh\x1b[0mttp://127.0.0.1:8080" + std::string(84, ' ');
  const std::string off = "\x1b[13;1H  Server    > http://127.0.0.1:8080" + std::string(84, ' ');
  char buf[256];
  for (bool lit = true;; lit = !lit) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int n = poll(&p, 1, 530);
    if (n > 0 && read(STDIN_FILENO, buf, sizeof buf) <= 0) return 0;
    const std::string& row = lit ? on : off;
    if (write(STDOUT_FILENO, row.data(), row.size()) < 0) return 0;
  }
}

// The console's time less the trivial program's, start by start.
std::vector<double> PairDifferences(const std::vector<double>& console, const std::vector<double>& floor) {
  std::vector<double> d;
  for (size_t i = 0; i < console.size() && i < floor.size(); ++i) d.push_back(console[i] - floor[i]);
  return d;
}

std::string Spread(const std::vector<double>& v) {
  if (v.empty()) return "-";
  return Fmt("%.2f", Median(v)) + Fmt(" (p10 %.2f", Percentile(v, 10)) + Fmt(", p90 %.2f", Percentile(v, 90)) +
         Fmt(", min %.2f", *std::min_element(v.begin(), v.end())) +
         Fmt(", max %.2f) ms", *std::max_element(v.begin(), v.end()));
}

// Start-up alone, `runs` times each, for comparing builds quickly.
int StartsOnly(const std::string& binary, int runs) {
  Sandbox box;
  std::printf("console: %s\nload average before: %s\n%d starts each, alternating with %s\n\n", binary.c_str(),
              LoadAverage().c_str(), runs, VX_START_FLOOR_PATH);
  std::fflush(stdout);
  StartFigures console, floor;
  MeasureStarts({binary}, {VX_START_FLOOR_PATH}, box, runs, &console, &floor);
  const std::vector<double> diff = PairDifferences(console.settled, floor.settled);
  std::vector<Row> rows = {
      {"console: first byte", Spread(console.firstByte), "", "", {}},
      {"console: first frame drawn", Spread(console.settled), "", "", {}},
      {"trivial program: first frame drawn", Spread(floor.settled), "", "", {}},
      {"console less trivial, per pair", Spread(diff), "<= 3 ms", "", Median(diff) <= 3},
  };
  PrintTable(rows);
  std::printf("\nload average after: %s\n", LoadAverage().c_str());
  int bad = 0;
  for (int s : console.exitStatus) bad += s != 0;
  return bad == 0 && Median(diff) <= 3 ? 0 : 1;
}

std::string SelfPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) Fail("cannot find this program: " + ec.message());
  return self.string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--idle-floor") return IdleFloor();
  std::string binary = VX_CONSOLE_PATH;
  bool quick = false;
  int bulk = 10000;
  std::string samplesPath;
  int startsOnly = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--bulk" && i + 1 < argc) {
      bulk = std::atoi(argv[++i]);
    } else if (a == "--samples" && i + 1 < argc) {
      samplesPath = argv[++i];
    } else if (a == "--starts" && i + 1 < argc) {
      startsOnly = std::max(1, std::atoi(argv[++i]));
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: %s [path-to-vantorix-tui] [--quick] [--samples FILE] [--bulk N] [--starts N]\n", argv[0]);
      return 0;
    } else {
      binary = a;
    }
  }
  if (binary.empty() || access(binary.c_str(), X_OK) != 0) Fail("no console binary at '" + binary + "'");
  // It is started from the sandbox's working folder.
  binary = fs::absolute(binary).string();
  signal(SIGPIPE, SIG_IGN);
  if (startsOnly) return StartsOnly(binary, startsOnly);

  const int startRuns = quick ? 5 : 21;
  const int keyCount = quick ? 60 : 300;
  const auto idleSpan = quick ? std::chrono::seconds(5) : std::chrono::seconds(20);
  // Longer than the blink interval, so timers armed by the last key have fired.
  const auto settle = milliseconds(1500);

  Sandbox box;
  const std::string loadBefore = LoadAverage();
  std::printf("console: %s\npty %dx%d, TERM=xterm-256color COLORTERM=truecolor, fresh HOME, .env -> 127.0.0.1:1\n",
              binary.c_str(), kCols, kRows);
  std::printf("load average before: %s (%ld CPUs)\n\n", loadBefore.c_str(), sysconf(_SC_NPROCESSORS_ONLN));

  // 1. Start-up.
  std::printf("[1/8] %d starts...\n", startRuns);
  std::fflush(stdout);
  StartFigures start, startFloor;
  MeasureStarts({binary}, {VX_START_FLOOR_PATH}, box, startRuns, &start, &startFloor);
  int badExits = 0;
  for (int s : start.exitStatus) badExits += s != 0;

  // One long session for the rest.
  Console c({binary}, box);
  std::vector<Chunk> first = c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  const std::string firstScreen = Plain(Joined(first));
  const bool onConnect = firstScreen.find("Welcome! Enter your credentials") != std::string::npos;
  const Memory memStart = c.Mem();

  // 2 and 3. Keys.
  std::printf("[2/8] %d keys of each kind...\n", keyCount);
  std::fflush(stdout);
  int discarded = 0;
  std::vector<KeyRun> runs;
  std::vector<double> floorKeyMs;
  {
    Console cat(CatFloor(), box);
    cat.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
    std::FILE* out = samplesPath.empty() ? nullptr : std::fopen(samplesPath.c_str(), "w");
    if (!samplesPath.empty() && !out) Fail("cannot write " + samplesPath + ": " + std::strerror(errno));
    if (out) std::fprintf(out, "keys\tindex\tconsole_ms\tcat_ms\n");
    runs.push_back(RunKeys(c, cat, &floorKeyMs, out, "tab / shift+tab (focus)", "\t", "\x1b[Z", keyCount, &discarded));
    runs.push_back(RunKeys(c, cat, &floorKeyMs, out, "down / up (focus, one row)", "\x1b[B", "\x1b[A", keyCount,
                           &discarded));
    runs.push_back(RunKeys(c, cat, &floorKeyMs, out, "type 'a' / backspace", "a", "\x7f", keyCount, &discarded));
    if (out) std::fclose(out);
  }
  std::vector<double> allLatency;
  for (const auto& r : runs) allLatency.insert(allLatency.end(), r.latency.begin(), r.latency.end());
  const Memory memKeys = c.Mem();

  // 4. Idle on Connect, the server field focused and blinking.
  std::printf("[3/8] idle %llds on Connect...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  // The floor blinks beside it over the same span, drained on its own thread.
  Console idleFloor({SelfPath(), "--idle-floor"}, box);
  c.ReadFor(settle);
  IdleFigures idleFloorFigures;
  std::thread floorThread([&] { idleFloorFigures = MeasureIdle(idleFloor, idleSpan); });
  IdleFigures idleConnect = MeasureIdle(c, idleSpan);
  floorThread.join();
  bool allBlinks = false;
  const std::string blinkVerdict = BlinkVerdict(idleConnect, &allBlinks);

  // Idle on the Dashboard: its health check every 3 s redraws the time of the last check.
  std::printf("[4/8] idle %llds on Dashboard...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  c.Send("\x1b");
  const std::string dashScreen = Plain(Joined(c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(3), true)));
  const bool onDashboard = dashScreen.find("Last checked") != std::string::npos;
  // Past the first check after the switch, so the window sees only repeats.
  c.ReadFor(std::chrono::milliseconds(3500));
  IdleFigures idleDash = MeasureIdle(c, idleSpan);

  // Idle on the Monitor: it rescans on the tick, running pgrep, docker and getconf.
  std::printf("[5/8] idle %llds on Monitor...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  c.Send("5");
  c.ReadFor(settle);
  IdleFigures idleMon = MeasureIdle(c, idleSpan);
  const Memory memEnd = c.Mem();
  const int threadsEnd = c.Threads();

  std::printf("[6/8] quitting...\n");
  std::fflush(stdout);
  const int exitStatus = c.Quit();

  std::printf("[7/8] logged in, %d more threads, sources and teams: %d keys of each kind on Chat, KB, Agents...\n", bulk,
              keyCount);
  std::fflush(stdout);
  const LoadedFigures loaded = MeasureLoaded(binary, box, bulk, keyCount, &floorKeyMs, &discarded);
  const std::optional<Memory> chatKBMem = MeasureChatAndKB(binary, box, bulk);
  const auto calls = box.Calls();

  std::printf("[8/8] the machine's floor for start-up (echo)...\n\n");
  std::fflush(stdout);
  const double echoStartMs = Median(MeasureStart({"/bin/echo", "x"}, box, startRuns).firstByte);
  const std::string loadAfter = LoadAverage();

  // ---- Report ----
  std::vector<Row> rows;
  const double firstByteMed = Median(start.firstByte);
  const double firstFrameMed = Median(start.firstFrame);
  const double settledMed = Median(start.settled);
  rows.push_back({"start: first byte (median)", Fmt("%.2f ms", firstByteMed), "", "", {}});
  rows.push_back({"start: first frame begins (median)", Fmt("%.2f ms", firstFrameMed), "", "", {}});
  rows.push_back({"start: first frame drawn (median)", Fmt("%.2f ms", settledMed), "<= 15 ms", "~45 ms (Go TUI)",
                  settledMed <= 15});
  rows.push_back({"start: first frame drawn (min)",
                  Fmt("%.2f ms", *std::min_element(start.settled.begin(), start.settled.end())), "", "", {}});
  rows.push_back({"start: floor, /bin/echo first byte (median)", Fmt("%.2f ms", echoStartMs), "", "", {}});
  rows.push_back({"start: floor, a trivial program's frame drawn (median)", Fmt("%.2f ms", Median(startFloor.settled)),
                  "", "", {}});
  const double startOver = Median(PairDifferences(start.settled, startFloor.settled));
  rows.push_back({"start: console less the trivial program (median of pairs)", Fmt("%.2f ms", startOver), "<= 3 ms",
                  "", startOver <= 3});
  for (const auto& r : runs) {
    rows.push_back({"key " + r.name + " median", Fmt("%.3f ms", Median(r.latency)), "<= 1 ms", "", {}});
    rows.push_back({"key " + r.name + " p99", Fmt("%.3f ms", Percentile(r.latency, 99)), "<= 3 ms", "", {}});
  }
  const double keyMed = Median(allLatency), keyP99 = Percentile(allLatency, 99);
  rows.push_back({"key to first byte, all keys, median", Fmt("%.3f ms", keyMed), "<= 1 ms",
                  "~9.5 ms (Go TUI), ~0.5 ms (htop)", keyMed <= 1});
  rows.push_back({"key to first byte, all keys, p99", Fmt("%.3f ms", keyP99), "<= 3 ms", "~20 ms (Go TUI)",
                  keyP99 <= 3});
  rows.push_back({"key floor, raw cat echo, median / p99",
                  Fmt("%.3f", Median(floorKeyMs)) + Fmt(" / %.3f ms", Percentile(floorKeyMs, 99)), "", "", {}});
  rows.push_back({"keys over 3 ms: console / cat floor",
                  std::to_string(Over(allLatency, 3)) + " of " + std::to_string(allLatency.size()) + " / " +
                      std::to_string(Over(floorKeyMs, 3)) + " of " + std::to_string(floorKeyMs.size()),
                  "", "", {}});
  const double rowBytes = Median(runs[1].bytes);
  rows.push_back({"bytes per key moving the cursor one row", Fmt("%.0f B", rowBytes), "<= 400 B", "706 B (Go TUI)",
                  rowBytes <= 400});
  rows.push_back({"bytes per key, tab / shift+tab (median)", Fmt("%.0f B", Median(runs[0].bytes)), "", "", {}});
  rows.push_back({"bytes per key, type / backspace (median)", Fmt("%.0f B", Median(runs[2].bytes)), "", "", {}});
  const double idleCpuPct = idleConnect.cpuMs / (idleConnect.seconds * 1000) * 100;
  rows.push_back({"idle Connect: CPU", Fmt("%.4f %%", idleCpuPct), "< 0.05 %", "~1 % (Go TUI)",
                  idleCpuPct >= 0 && idleCpuPct < 0.05});
  const double idleFloorPct = idleFloorFigures.cpuMs / (idleFloorFigures.seconds * 1000) * 100;
  rows.push_back({"idle floor: a bare 530 ms one-row blink", Fmt("%.4f %%", idleFloorPct), "", "", {}});
  rows.push_back({"idle Connect: utime+stime delta", std::to_string(idleConnect.ticks) + " ticks", "",
                  "1 tick = " + Fmt("%.0f ms", 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK))), {}});
  rows.push_back({"idle Connect: bytes written (cursor blinks)", std::to_string(idleConnect.bytes) + " B", "", "", {}});
  rows.push_back({"idle Connect: bytes with the view unchanged", std::to_string(idleConnect.wasted) + " B", "0 B", "",
                  idleConnect.wasted == 0 && allBlinks});
  const double dashCpuPct = idleDash.cpuMs / (idleDash.seconds * 1000) * 100;
  rows.push_back({"idle Dashboard: CPU (a check every 3 s)", Fmt("%.4f %%", dashCpuPct), "", "", {}});
  rows.push_back({"idle Dashboard: bytes written", std::to_string(idleDash.bytes) + " B", "", "", {}});
  rows.push_back({"idle Dashboard: bytes with the view unchanged", std::to_string(idleDash.wasted) + " B", "0 B", "",
                  idleDash.wasted == 0});
  const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double monCpuPct = idleMon.cpuMs / (idleMon.seconds * 1000) * 100;
  const double monAllPct = static_cast<double>(idleMon.ticksWithChildren) * tick / (idleMon.seconds * 1000) * 100;
  const double dashAllPct = static_cast<double>(idleDash.ticksWithChildren) * tick / (idleDash.seconds * 1000) * 100;
  rows.push_back({"idle Monitor: CPU (a scan every 6 s)", Fmt("%.4f %%", monCpuPct), "", "", {}});
  rows.push_back({"idle Monitor / Dashboard: CPU with the programs run", Fmt("%.3f", monAllPct) +
                  Fmt(" / %.3f %%", dashAllPct), "", "in 10 ms ticks", {}});
  rows.push_back({"idle Monitor: bytes written", std::to_string(idleMon.bytes) + " B", "", "", {}});
  rows.push_back({"idle Monitor: bytes with the view unchanged", std::to_string(idleMon.wasted) + " B", "0 B", "",
                  idleMon.wasted == 0});
  auto mib = [](long kib) { return Fmt("%.2f MiB", static_cast<double>(kib) / 1024); };
  rows.push_back({"VmRSS after start", mib(memStart.rssKiB), "< 8 MiB", "~8 MiB (Go TUI)", memStart.rssKiB < 8 * 1024});
  rows.push_back({"  of it anonymous (heap, stacks)", mib(memStart.anonKiB), "", "", {}});
  rows.push_back({"VmRSS after the keys", mib(memKeys.rssKiB), "< 8 MiB", "", memKeys.rssKiB < 8 * 1024});
  rows.push_back({"VmHWM after the keys", mib(memKeys.hwmKiB), "< 8 MiB", "", memKeys.hwmKiB < 8 * 1024});
  rows.push_back({"VmRSS / VmHWM at the end", mib(memEnd.rssKiB) + " / " + mib(memEnd.hwmKiB), "< 8 MiB", "",
                  memEnd.hwmKiB < 8 * 1024});
  for (const auto& r : loaded.runs) {
    const double med = Median(r.latency);
    rows.push_back({"key " + r.name + " median", Fmt("%.3f ms", med), "<= 1 ms", "", med <= 1});
    rows.push_back({"key " + r.name + " p99", Fmt("%.3f ms", Percentile(r.latency, 99)), "", "", {}});
  }
  if (chatKBMem) {
    rows.push_back({"VmRSS with " + std::to_string(bulk) + " more threads and sources", mib(chatKBMem->rssKiB),
                    "< 16 MiB", "", chatKBMem->rssKiB < 16 * 1024});
  } else {
    rows.push_back({"VmRSS with " + std::to_string(bulk) + " more threads and sources", "not shown", "< 16 MiB", "",
                    false});
  }
  rows.push_back({"VmRSS with " + std::to_string(bulk) + " more threads, sources, teams", mib(loaded.mem.rssKiB), "", "",
                  {}});
  rows.push_back({"  of it anonymous (heap, stacks) / VmHWM", mib(loaded.mem.anonKiB) + " / " + mib(loaded.mem.hwmKiB),
                  "", "", {}});
  PrintTable(rows);

  std::printf("\nstarts: %d, keys timed: %zu (redrawn before a key, waited out: %d; unanswered:", startRuns,
              allLatency.size(), discarded);
  for (const auto& r : runs) std::printf(" %d", r.noAnswer);
  std::printf(")\n");
  std::printf("started on Connect: %s; Esc reached the Dashboard: %s\n", onConnect ? "yes" : "NO",
              onDashboard ? "yes" : "NO");
  std::printf("idle Connect: %s\n", blinkVerdict.c_str());
  std::printf("idle Connect CPU: %.3f ms over %.1f s, %.3f ms of it on the loop's thread, %.3f ms per frame\n",
              idleConnect.cpuMs, idleConnect.seconds, idleConnect.loopCpuMs,
              idleConnect.cpuMs / static_cast<double>(std::max<size_t>(1, idleConnect.frames.size())));
  std::printf("idle Dashboard: %zu frames, CPU %.3f ms over %.1f s (%.3f ms on the loop's thread); rows changed:\n",
              idleDash.frames.size(), idleDash.cpuMs, idleDash.seconds, idleDash.loopCpuMs);
  for (const auto& [row, looks] : idleDash.looks) {
    std::printf("  row %d, %zu looks, e.g. \"%s\"\n", row, looks.size(), Plain(*looks.begin()).c_str());
  }
  std::printf("threads at the end: %d\n", threadsEnd);
  std::printf("exit status: %d (start runs not 0: %d)\n", exitStatus, badExits);
  std::printf("stand-in calls: %zu\n", calls.size());
  for (const auto& call : calls) std::printf("  %s\n", call.c_str());
  std::printf("load average after: %s\n", loadAfter.c_str());

  std::printf("logged in: %s; Chat filled: %s; KB filled: %s; Agents filled: %s; exit status: %d\n",
              loaded.loggedIn ? "yes" : "NO", loaded.chatShown ? "yes" : "NO", loaded.kbShown ? "yes" : "NO",
              loaded.agentsShown ? "yes" : "NO", loaded.exitStatus);
  bool ok = onConnect && onDashboard && exitStatus == 0 && badExits == 0 && loaded.loggedIn && loaded.chatShown &&
            loaded.kbShown && loaded.agentsShown && loaded.exitStatus == 0;
  for (const auto& r : rows) ok = ok && r.pass.value_or(true);
  return ok ? 0 : 1;
}
