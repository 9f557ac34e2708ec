// A console on its own pseudo-terminal, started from a throw-away home and
// working folder: what every phase of bench_console runs its programs in.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCols = 120;
constexpr int kRows = 40;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_console: %s\n", what.c_str());
  std::exit(2);
}

inline void WriteFile(const fs::path& path, const std::string& text,
                      fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream out(path);
  out << text;
  out.close();
  if (!out) Fail("cannot write " + path.string());
  fs::permissions(path, perms);
}

// A process's CPU time in clock ticks (utime + stime, and its waited-for
// children's with `children`); -1 once it has gone.
inline long ProcStatTicks(int pid, bool children = false) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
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

inline std::string Joined(const std::vector<Chunk>& chunks) {
  std::string all;
  for (const auto& c : chunks) all += c.data;
  return all;
}
inline size_t Bytes(const std::vector<Chunk>& chunks) {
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
  long CpuTicks() const { return ProcStatTicks(pid_, false); }
  // The same with the programs it ran and waited for (cutime and cstime).
  long CpuTicksWithChildren() const { return ProcStatTicks(pid_, true); }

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
  pid_t pid_ = -1;
  int fd_ = -1;
  clockid_t cpuClock_ = -1;
  Clock::time_point spawned_;
  std::string transcript_;
};

}  // namespace bench
