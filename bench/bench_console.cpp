// Whole-program figures of the console, run as the operator runs it: on a
// pseudo-terminal, from a private home (so it starts on Connect) and a working
// folder whose .env points only at closed loopback ports, with recording
// stand-ins for docker, docker-compose and pkill first on PATH.
//
// Usage: bench_console [path-to-vantorix-tui] [--quick]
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
};

// One console on its own pseudo-terminal.
class Console {
 public:
  Console(const std::string& binary, const Sandbox& box) {
    std::vector<std::string> env = box.Env();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = binary;
    char* argv[] = {bin.data(), nullptr};
    const std::string work = box.Work().string();

    winsize ws{};
    ws.ws_col = kCols;
    ws.ws_row = kRows;
    spawned_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) Fail("forkpty: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      execve(argv[0], argv, envp.data());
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
  Clock::time_point Spawned() const { return spawned_; }

  // Everything that arrives until `quiet` passes without a byte, or `limit` in all.
  std::vector<Chunk> ReadUntilQuiet(milliseconds quiet, milliseconds limit) {
    std::vector<Chunk> chunks;
    const auto deadline = Clock::now() + limit;
    auto lastByte = Clock::now();
    while (true) {
      const auto now = Clock::now();
      const auto until = std::min(deadline, lastByte + quiet);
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

  // utime + stime from /proc/PID/stat, in clock ticks.
  long CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name start at 3 (state); utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  }

  Memory Mem() const {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("VmRSS:", 0) == 0) m.rssKiB = std::stol(line.substr(6));
      if (line.rfind("VmHWM:", 0) == 0) m.hwmKiB = std::stol(line.substr(6));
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
  pid_t pid_ = -1;
  int fd_ = -1;
  clockid_t cpuClock_ = -1;
  Clock::time_point spawned_;
};

// ---- Screen analysis --------------------------------------------------------

// The rows a frame moves the cursor to (the renderer addresses each changed row).
std::vector<int> RowsTouched(std::string_view frame) {
  std::vector<int> rows;
  for (size_t i = 0; (i = frame.find("\x1b[", i)) != std::string_view::npos;) {
    size_t j = i + 2;
    int row = 0;
    bool digits = false;
    while (j < frame.size() && frame[j] >= '0' && frame[j] <= '9') {
      row = row * 10 + (frame[j] - '0');
      ++j;
      digits = true;
    }
    if (digits && frame.substr(j, 3) == ";1H") rows.push_back(row);
    i = j;
  }
  return rows;
}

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

StartFigures MeasureStart(const std::string& binary, const Sandbox& box, int runs) {
  StartFigures f;
  for (int i = 0; i < runs; ++i) {
    Console c(binary, box);
    std::vector<Chunk> out = c.ReadUntilQuiet(milliseconds(50), std::chrono::seconds(5));
    if (out.empty()) Fail("the console wrote nothing within 5 s of starting");
    f.firstByte.push_back(Ms(out.front().at - c.Spawned()));
    // The first frame begins where the renderer first addresses a row.
    std::string seen;
    for (const auto& ch : out) {
      seen += ch.data;
      if (seen.find("\x1b[1;1H") != std::string::npos) {
        f.firstFrame.push_back(Ms(ch.at - c.Spawned()));
        break;
      }
    }
    f.settled.push_back(Ms(out.back().at - c.Spawned()));
    if (i == runs - 1) f.mem = c.Mem();
    f.exitStatus.push_back(c.Quit());
  }
  return f;
}

struct KeySample {
  double latencyMs;
  size_t bytes;
};

// Sends `key` once the screen is quiet and times the first byte of the answer.
std::optional<KeySample> TimeKey(Console& c, std::string_view key, int* discarded) {
  c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  if (c.Pending()) {  // something started drawing after all: not this key's answer
    ++*discarded;
    return std::nullopt;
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

// Alternates the two keys so the screen changes with every one.
KeyRun RunKeys(Console& c, const std::string& name, std::string_view a, std::string_view b, int count,
               int* discarded) {
  KeyRun run{name, {}, {}, 0};
  for (int i = 0; i < count; ++i) {
    auto s = TimeKey(c, i % 2 ? b : a, discarded);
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
  long ticks = -1;
  size_t bytes = 0;
  std::vector<Chunk> frames;
  std::set<int> rows;
  size_t unexplainedBytes = 0;
  std::string verdict;
};

IdleFigures MeasureIdle(Console& c, Clock::duration span) {
  IdleFigures f;
  const auto cpu0 = c.Cpu();
  const long ticks0 = c.CpuTicks();
  const auto t0 = Clock::now();
  std::vector<Chunk> out = c.ReadFor(span);
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpuMs = std::chrono::duration<double, std::milli>(c.Cpu() - cpu0).count();
  f.ticks = c.CpuTicks() - ticks0;
  f.bytes = Bytes(out);
  f.frames = Frames(out);
  for (const auto& fr : f.frames)
    for (int r : RowsTouched(fr.data)) f.rows.insert(r);
  return f;
}

// A cursor blink redraws one row, the same row each time, alternating between
// two looks about every 530 ms. Anything else was written while nothing changed.
void CheckBlinks(IdleFigures& f) {
  std::map<std::string, int> looks;
  int badShape = 0;
  std::vector<double> gaps;
  for (size_t i = 0; i < f.frames.size(); ++i) {
    const auto& fr = f.frames[i];
    const auto rows = RowsTouched(fr.data);
    const bool oneRow = rows.size() == 1 && f.rows.size() == 1;
    const bool alternates = i < 2 || fr.data == f.frames[i - 2].data;
    const bool differs = i == 0 || fr.data != f.frames[i - 1].data;
    if (!oneRow || !alternates || !differs) {
      ++badShape;
      f.unexplainedBytes += fr.data.size();
    }
    ++looks[fr.data];
    if (i) gaps.push_back(Ms(fr.at - f.frames[i - 1].at));
  }
  const double gap = Median(gaps);
  std::ostringstream v;
  v << f.frames.size() << " frames, rows touched {";
  for (int r : f.rows) v << ' ' << r;
  v << " }, " << looks.size() << " distinct, median gap " << Fmt("%.0f", gap) << " ms, " << badShape
    << " not a blink";
  if (!gaps.empty() && std::fabs(gap - 530) > 60) {
    v << " (gap is not the blink interval)";
    f.unexplainedBytes = f.bytes;
  }
  f.verdict = v.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = VX_CONSOLE_PATH;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: %s [path-to-vantorix-tui] [--quick]\n", argv[0]);
      return 0;
    } else {
      binary = a;
    }
  }
  if (binary.empty() || access(binary.c_str(), X_OK) != 0) Fail("no console binary at '" + binary + "'");
  signal(SIGPIPE, SIG_IGN);

  const int startRuns = quick ? 5 : 21;
  const int keyCount = quick ? 60 : 300;
  const auto idleSpan = quick ? std::chrono::seconds(5) : std::chrono::seconds(20);

  Sandbox box;
  std::printf("console: %s\npty %dx%d, TERM=xterm-256color COLORTERM=truecolor, fresh HOME, .env -> 127.0.0.1:1\n\n",
              binary.c_str(), kCols, kRows);

  // 1. Start-up.
  std::printf("[1/5] %d starts...\n", startRuns);
  std::fflush(stdout);
  StartFigures start = MeasureStart(binary, box, startRuns);
  int badExits = 0;
  for (int s : start.exitStatus) badExits += s != 0;

  // One long session for the rest.
  Console c(binary, box);
  std::vector<Chunk> first = c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5));
  const std::string firstScreen = Plain(Joined(first));
  const bool onConnect = firstScreen.find("Welcome! Enter your credentials") != std::string::npos;
  const Memory memStart = c.Mem();

  // 2 and 3. Keys.
  std::printf("[2/5] %d keys of each kind...\n", keyCount);
  std::fflush(stdout);
  int discarded = 0;
  std::vector<KeyRun> runs;
  runs.push_back(RunKeys(c, "tab / shift+tab (focus)", "\t", "\x1b[Z", keyCount, &discarded));
  runs.push_back(RunKeys(c, "down / up (focus, one row)", "\x1b[B", "\x1b[A", keyCount, &discarded));
  runs.push_back(RunKeys(c, "type 'a' / backspace", "a", "\x7f", keyCount, &discarded));
  std::vector<double> allLatency;
  for (const auto& r : runs) allLatency.insert(allLatency.end(), r.latency.begin(), r.latency.end());
  const Memory memKeys = c.Mem();

  // 4. Idle on Connect, the server field focused and blinking.
  std::printf("[3/5] idle %llds on Connect...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  IdleFigures idleConnect = MeasureIdle(c, idleSpan);
  CheckBlinks(idleConnect);

  // Idle on the Dashboard: its health check redraws only the time of the last check.
  std::printf("[4/5] idle %llds on Dashboard...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  c.Send("\x1b");
  const std::string dashScreen = Plain(Joined(c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(3))));
  const bool onDashboard = dashScreen.find("Last checked") != std::string::npos ||
                           dashScreen.find("PostgreSQL") != std::string::npos;
  // Let the first check's rows settle, then start at a fresh 3-second period.
  c.ReadFor(std::chrono::milliseconds(3500));
  IdleFigures idleDash = MeasureIdle(c, idleSpan);
  std::vector<std::string> dashChanges;
  size_t dashOtherBytes = 0;
  for (const auto& fr : idleDash.frames) {
    const std::string text = Plain(fr.data);
    if (text.find("Last checked") == std::string::npos || RowsTouched(fr.data).size() != 1) {
      dashOtherBytes += fr.data.size();
      dashChanges.push_back(text);
    }
  }
  const Memory memEnd = c.Mem();
  const int threadsEnd = c.Threads();

  std::printf("[5/5] quitting...\n\n");
  const int exitStatus = c.Quit();
  const auto calls = box.Calls();

  // ---- Report ----
  std::vector<Row> rows;
  const double firstByteMed = Median(start.firstByte);
  const double firstFrameMed = Median(start.firstFrame);
  const double settledMed = Median(start.settled);
  rows.push_back({"start: first byte (median)", Fmt("%.2f ms", firstByteMed), "", "", {}});
  rows.push_back({"start: first frame begins (median)", Fmt("%.2f ms", firstFrameMed), "", "", {}});
  rows.push_back({"start: first frame drawn (median)", Fmt("%.2f ms", settledMed), "<= 15 ms", "~45 ms (Go TUI)",
                  settledMed <= 15});
  rows.push_back({"start: first frame drawn (max)", Fmt("%.2f ms", *std::max_element(start.settled.begin(),
                                                                                       start.settled.end())),
                  "", "", {}});
  for (const auto& r : runs) {
    rows.push_back({"key " + r.name + " median", Fmt("%.3f ms", Median(r.latency)), "<= 1 ms", "", {}});
    rows.push_back({"key " + r.name + " p99", Fmt("%.3f ms", Percentile(r.latency, 99)), "<= 3 ms", "", {}});
  }
  const double keyMed = Median(allLatency), keyP99 = Percentile(allLatency, 99);
  rows.push_back({"key to first byte, all keys, median", Fmt("%.3f ms", keyMed), "<= 1 ms",
                  "~9.5 ms (Go TUI), ~0.5 ms (htop)", keyMed <= 1});
  rows.push_back({"key to first byte, all keys, p99", Fmt("%.3f ms", keyP99), "<= 3 ms", "~20 ms (Go TUI)",
                  keyP99 <= 3});
  const double rowBytes = Median(runs[1].bytes);
  rows.push_back({"bytes per key moving the cursor one row", Fmt("%.0f B", rowBytes), "<= 400 B", "706 B (Go TUI)",
                  rowBytes <= 400});
  rows.push_back({"bytes per key, tab / shift+tab (median)", Fmt("%.0f B", Median(runs[0].bytes)), "", "", {}});
  rows.push_back({"bytes per key, type / backspace (median)", Fmt("%.0f B", Median(runs[2].bytes)), "", "", {}});
  const double idleCpuPct = idleConnect.cpuMs / (idleConnect.seconds * 1000) * 100;
  rows.push_back({"idle Connect: CPU", Fmt("%.4f %%", idleCpuPct), "< 0.05 %", "~1 % (Go TUI)",
                  idleCpuPct >= 0 && idleCpuPct < 0.05});
  rows.push_back({"idle Connect: CPU (utime+stime ticks)", std::to_string(idleConnect.ticks) + " ticks", "",
                  "1 tick = " + Fmt("%.0f ms", 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK))), {}});
  rows.push_back({"idle Connect: bytes written (all blinks)", std::to_string(idleConnect.bytes) + " B", "", "", {}});
  rows.push_back({"idle Connect: bytes not from a blink", std::to_string(idleConnect.unexplainedBytes) + " B", "0 B",
                  "", idleConnect.unexplainedBytes == 0});
  const double dashCpuPct = idleDash.cpuMs / (idleDash.seconds * 1000) * 100;
  rows.push_back({"idle Dashboard: CPU (checks every 3 s)", Fmt("%.4f %%", dashCpuPct), "", "", {}});
  rows.push_back({"idle Dashboard: bytes written", std::to_string(idleDash.bytes) + " B", "", "", {}});
  rows.push_back({"idle Dashboard: bytes beyond \"Last checked\"", std::to_string(dashOtherBytes) + " B", "0 B", "",
                  dashOtherBytes == 0});
  auto mib = [](long kib) { return Fmt("%.2f MiB", static_cast<double>(kib) / 1024); };
  rows.push_back({"VmRSS after start", mib(memStart.rssKiB), "< 8 MiB", "~8 MiB (Go TUI)", memStart.rssKiB < 8 * 1024});
  rows.push_back({"VmRSS after the keys", mib(memKeys.rssKiB), "< 8 MiB", "", memKeys.rssKiB < 8 * 1024});
  rows.push_back({"VmHWM after the keys", mib(memKeys.hwmKiB), "< 8 MiB", "", memKeys.hwmKiB < 8 * 1024});
  rows.push_back({"VmRSS / VmHWM at the end", mib(memEnd.rssKiB) + " / " + mib(memEnd.hwmKiB), "< 8 MiB", "",
                  memEnd.hwmKiB < 8 * 1024});
  PrintTable(rows);

  std::printf("\nstarts: %d, keys timed: %zu (discarded while drawing: %d, unanswered:", startRuns,
              allLatency.size(), discarded);
  for (const auto& r : runs) std::printf(" %d", r.noAnswer);
  std::printf(")\n");
  std::printf("started on Connect: %s; Esc reached the Dashboard: %s\n", onConnect ? "yes" : "NO",
              onDashboard ? "yes" : "NO");
  std::printf("idle Connect: %s\n", idleConnect.verdict.c_str());
  std::printf("idle Connect CPU: %.3f ms over %.1f s\n", idleConnect.cpuMs, idleConnect.seconds);
  std::printf("idle Dashboard: %zu frames, rows touched {", idleDash.frames.size());
  for (int r : idleDash.rows) std::printf(" %d", r);
  std::printf(" }, CPU %.3f ms over %.1f s\n", idleDash.cpuMs, idleDash.seconds);
  for (const auto& t : dashChanges) std::printf("  other change: %.100s\n", t.c_str());
  std::printf("threads at the end: %d\n", threadsEnd);
  std::printf("exit status: %d (start runs not 0: %d)\n", exitStatus, badExits);
  std::printf("stand-in calls: %zu\n", calls.size());
  for (const auto& call : calls) std::printf("  %s\n", call.c_str());

  bool ok = onConnect && exitStatus == 0 && badExits == 0;
  for (const auto& r : rows) ok = ok && r.pass.value_or(true);
  return ok ? 0 : 1;
}
