#include "runner/runner.hpp"

#include "os/os.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace runner {
namespace {

// Everything the child needs, built before fork: after fork only
// async-signal-safe calls are allowed.
struct Spawn {
  std::string path;
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
  bool ownEnv = false;

  Spawn(const std::string& p, const std::string& name, const std::vector<std::string>& args,
        const std::vector<std::string>& env)
      : path(p), envStore(env), ownEnv(!env.empty()) {
    argStore.push_back(name);
    argStore.insert(argStore.end(), args.begin(), args.end());
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  char** environment() { return ownEnv ? envp.data() : environ; }

  // Where the fallback for close_range stops; read before fork.
  int fdLimit = openFileLimit();

  static int openFileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 65536;
    return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 65536));
  }
};

std::string startError(const std::string& path, int err) {
  return "fork/exec " + path + ": " + os::ErrnoText(err);
}

// Resolves `name` the way a shell would, worded as our callers expect.
std::optional<std::string> resolve(const std::string& name, Error& err) {
  if (auto p = os::LookPath(name)) return p;
  if (name.find('/') != std::string::npos) {
    // Let exec report the precise reason (missing, not executable, …).
    return name;
  }
  err = "exec: \"" + name + "\": executable file not found in $PATH";
  return std::nullopt;
}

// fork() with no signal delivered in between: until exec the child would run
// our handlers, which speak to the parent's event loop. The child starts with
// default handlers and no blocked signals, as a freshly started program expects.
pid_t forkQuietly() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction current {};
      if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
          (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL)) {
        continue;  // an ignored signal stays ignored across exec, as nohup relies on
      }
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    return 0;
  }
  int forkErr = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = forkErr;
  return pid;
}

// In the child: wire up the standard streams, then exec. On failure the errno
// goes up the close-on-exec status pipe, whose EOF otherwise means success.
// dup2 onto itself would keep close-on-exec: with our own stream closed, the
// null device or pipe may already sit on the target number.
void handOver(int fd, int target) {
  if (fd == target) {
    fcntl(target, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

// What the status pipe carries: the child's errno when exec failed, or the
// wait status of a watched program that ended badly at once.
struct StatusRecord {
  enum Kind : int { execFailed = 1, endedBadly = 2 };
  int kind = 0;
  int value = 0;
};

void sendStatus(int fd, StatusRecord::Kind kind, int value) {
  const StatusRecord r{kind, value};
  ssize_t w = write(fd, &r, sizeof r);
  (void)w;
}

// The first record of the status pipe; nothing when exec succeeded and nothing was reported.
std::optional<StatusRecord> readStatus(int fd) {
  StatusRecord r;
  ssize_t n;
  do n = read(fd, &r, sizeof r);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n == sizeof r) return r;
  return std::nullopt;
}

[[noreturn]] void childExec(Spawn& s, int in, int out, int err, int status) {
  handOver(in, 0);
  handOver(out, 1);
  handOver(err, 2);
  // Descriptors we did not hand over must not leak into the program. Kernels
  // before 5.11 and some sandboxes refuse close_range: then one by one.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < s.fdLimit; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execve(s.path.c_str(), s.argv.data(), s.environment());
  sendStatus(status, StatusRecord::execFailed, errno);
  _exit(127);
}

std::string waitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + os::lowerFirst(strsignal(WTERMSIG(status)));
  return "exit status unknown";
}

bool failed(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Whether the child has ended, without reaping it.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid == pid;
}

// Drops all but the last `keep` bytes of `out`, cutting at a line start when
// one falls in them.
void keepTail(std::string& out, size_t keep) {
  if (out.size() <= keep) return;
  size_t cut = out.size() - keep;
  if (size_t nl = out.find('\n', cut - 1); nl != std::string::npos) cut = nl + 1;
  out.erase(0, cut);
}

using Clock = std::chrono::steady_clock;

// One running program's pipes and what came out of them.
struct Reading {
  int fds[2] = {-1, -1};  // standard output (or both streams), standard error when apart
  std::string* into[2] = {nullptr, nullptr};
};

// Reads until both pipes are at their end and the child has ended; once it
// has, only what is already in the pipes is taken, so a program it left running
// with a pipe open, quiet or chatty, cannot hang us. The child is not reaped
// here. Past `deadline` its process group is killed.
void collect(Reading& r, pid_t pid, std::optional<Clock::time_point> deadline, bool& timedOut) {
  char buf[16384];
  // More than a pipe holds: what the child wrote before it ended.
  constexpr int kReadsAfterEnd = 64;
  int readsAfterEnd = 0;
  bool ended = false;
  for (;;) {
    if (!ended && hasEnded(pid)) ended = true;
    if (ended && readsAfterEnd++ == kReadsAfterEnd) return;
    int wait = 200;
    if (!ended && deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0 && !timedOut) {
        // Its own session, so its process group is all it started.
        kill(-pid, SIGKILL);
        timedOut = true;
      }
      if (!timedOut) wait = static_cast<int>(std::clamp<long long>(left, 1, wait));
    }
    pollfd p[2];
    std::size_t n = 0, which[2];
    for (std::size_t i = 0; i < 2; ++i) {
      if (r.fds[i] < 0) continue;
      p[n] = {r.fds[i], POLLIN, 0};
      which[n++] = i;
    }
    if (n == 0 && ended) return;
    const int ready = poll(n ? p : nullptr, n, ended ? 0 : wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (ready == 0 && ended)) return;
    for (std::size_t k = 0; k < n; ++k) {
      if (p[k].revents == 0) continue;
      const std::size_t i = which[k];
      const ssize_t got = read(r.fds[i], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(r.fds[i]);
        r.fds[i] = -1;
        continue;
      }
      std::string& out = *r.into[i];
      out.append(buf, size_t(got));
      // Trimming only at twice the limit keeps the copying linear in the output.
      if (out.size() > 2 * kMaxOutputBytes) keepTail(out, kMaxOutputBytes);
    }
  }
}

// The last non-blank line of `text`, without its line break.
std::string lastLine(const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  while (!lines.empty() && lines.back().find_first_not_of(" \t\r") == std::string::npos) lines.pop_back();
  return lines.empty() ? "" : lines.back();
}

std::string secondsText(std::chrono::milliseconds d) {
  const auto ms = d.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
}

}  // namespace

// Forks under the group's lock, so EndAll either sees the new child or stops
// it from being started; the child leaves the group once it has ended, before
// it is reaped.
struct GroupMembership {
  static std::optional<pid_t> forkInto(Group* g, Error& refused) {
    if (!g) return forkQuietly();
    std::lock_guard lock(g->mu_);
    if (g->ended_) {
      refused = "not started: its programs were ended";
      return std::nullopt;
    }
    const pid_t pid = forkQuietly();
    if (pid > 0) g->running_.insert(pid);
    return pid;
  }
  static void leave(Group* g, pid_t pid) {
    if (!g) return;
    std::lock_guard lock(g->mu_);
    g->running_.erase(pid);
  }
};

void Group::EndAll() {
  std::lock_guard lock(mu_);
  ended_ = true;
  for (const int pid : running_) kill(-pid, SIGKILL);
}

Output Run(const std::string& name, const std::vector<std::string>& args, const RunOptions& options) {
  Output result;
  auto path = resolve(name, result.err);
  if (!path) return result;
  Spawn spawn(*path, name, args, options.env);

  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out[2] = {-1, -1}, err[2] = {-1, -1}, status[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {devnull, out[0], out[1], err[0], err[1], status[0], status[1]})
      if (fd >= 0) close(fd);
  };
  if (devnull < 0 || pipe2(out, O_CLOEXEC) < 0 || (options.outputOnly && pipe2(err, O_CLOEXEC) < 0) ||
      pipe2(status, O_CLOEXEC) < 0) {
    result.err = startError(*path, errno);
    closeAll();
    return result;
  }
  Error refused;
  const std::optional<pid_t> forked = GroupMembership::forkInto(options.group, refused);
  if (!forked) {
    result.err = refused;
    closeAll();
    return result;
  }
  const pid_t pid = *forked;
  if (pid == 0) {
    // A session of its own has no controlling terminal: a program that would
    // write to the console's screen or read a password from its keyboard through
    // /dev/tty fails instead, in its own words.
    setsid();
    childExec(spawn, devnull, out[1], options.outputOnly ? err[1] : out[1], status[1]);
  }
  const int forkErr = errno;
  close(devnull), close(out[1]), close(status[1]);
  if (err[1] >= 0) close(err[1]);
  if (pid < 0) {
    close(out[0]), close(status[0]);
    if (err[0] >= 0) close(err[0]);
    result.err = startError(*path, forkErr);
    return result;
  }
  if (auto e = readStatus(status[0])) {
    close(out[0]);
    if (err[0] >= 0) close(err[0]);
    GroupMembership::leave(options.group, pid);
    waitChild(pid);
    result.err = startError(*path, e->value);
    return result;
  }
  std::string errText;
  Reading reading;
  reading.fds[0] = out[0];
  reading.into[0] = &result.text;
  reading.fds[1] = err[0];
  reading.into[1] = &errText;
  std::optional<Clock::time_point> deadline;
  if (options.timeLimit.count() > 0) deadline = Clock::now() + options.timeLimit;
  collect(reading, pid, deadline, result.timedOut);
  for (int fd : reading.fds)
    if (fd >= 0) close(fd);
  keepTail(result.text, kMaxOutputBytes);
  // Not reaped until it has left the group: its PID stays its own until then.
  while (!hasEnded(pid)) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno != EINTR) break;
  }
  GroupMembership::leave(options.group, pid);
  const int st = waitChild(pid);
  if (result.timedOut) {
    result.err = "timed out after " + secondsText(options.timeLimit);
  } else if (failed(st)) {
    result.err = waitText(st);
    if (const std::string line = lastLine(errText); !line.empty()) *result.err += ": " + line;
  }
  return result;
}

Output RunCombined(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  RunOptions options;
  options.env = env;
  return Run(name, args, options);
}

RunResult RunCommand(const std::string& name, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  auto out = RunCombined(name, args, env);
  return {splitLines(out.text), out.err, out.kind()};
}

namespace {

// Double fork: the middle process exits (at once, or after watching the program
// for `watch`) and is reaped here, so the program is adopted by init and never
// lingers as our zombie.
Error startApart(const std::string& name, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 std::chrono::milliseconds watch) {
  Error err;
  auto path = resolve(name, err);
  if (!path) return err;
  Spawn spawn(*path, name, args, env);

  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int status[2];
  if (devnull < 0) return startError(*path, errno);
  if (pipe2(status, O_CLOEXEC) < 0) {
    close(devnull);
    return startError(*path, errno);
  }
  const long long watchMs = watch.count();
  pid_t mid = forkQuietly();
  if (mid == 0) {
    setsid();
    pid_t pid = forkQuietly();
    if (pid == 0) childExec(spawn, devnull, devnull, devnull, status[1]);
    if (pid < 0) {
      sendStatus(status[1], StatusRecord::execFailed, errno);
      _exit(0);
    }
    // Only async-signal-safe calls here: waitpid, poll and write.
    for (long long waited = 0; waited < watchMs; waited += 10) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        if (failed(st)) sendStatus(status[1], StatusRecord::endedBadly, st);
        break;
      }
      poll(nullptr, 0, 10);
    }
    _exit(0);
  }
  int forkErr = errno;
  close(devnull), close(status[1]);
  if (mid < 0) {
    close(status[0]);
    return startError(*path, forkErr);
  }
  auto record = readStatus(status[0]);
  waitChild(mid);
  if (!record) return std::nullopt;
  if (record->kind == StatusRecord::execFailed) return startError(*path, record->value);
  return waitText(record->value);
}

}  // namespace

Error StartDetached(const std::string& name, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
  return startApart(name, args, env, std::chrono::milliseconds(0));
}

Error StartWatched(const std::string& name, const std::vector<std::string>& args, std::chrono::milliseconds watch) {
  return startApart(name, args, {}, watch);
}

std::vector<std::string> splitLines(std::string_view s) {
  constexpr size_t maxLine = 65535;
  std::vector<std::string> lines;
  while (!s.empty()) {
    size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (line.size() > maxLine) break;
    if (nl == std::string_view::npos) {
      lines.emplace_back(line);
      break;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    s.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace runner
