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
  int e = errno;
  ssize_t w = write(status, &e, sizeof e);
  (void)w;
  _exit(127);
}

// Reads the child's errno from the status pipe; nullopt when exec succeeded.
std::optional<int> readExecStatus(int fd) {
  int e = 0;
  ssize_t n;
  do n = read(fd, &e, sizeof e);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n == sizeof e) return e;
  return std::nullopt;
}

std::string waitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + os::lowerFirst(strsignal(WTERMSIG(status)));
  return "exit status unknown";
}

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Drops all but the last `keep` bytes of `out`, cutting at a line start when
// one falls in them.
void keepTail(std::string& out, size_t keep) {
  if (out.size() <= keep) return;
  size_t cut = out.size() - keep;
  if (size_t nl = out.find('\n', cut - 1); nl != std::string::npos) cut = nl + 1;
  out.erase(0, cut);
}

// Reads until EOF or until the child itself has exited; then only what is
// already in the pipe is taken, so a program it left running with the pipe
// open, quiet or chatty, cannot hang us.
void collect(int fd, pid_t pid, std::string& out, int& status, bool& reaped) {
  char buf[16384];
  // More than a pipe holds: what the child wrote before it exited.
  constexpr int kReadsAfterExit = 64;
  int readsAfterExit = 0;
  for (;;) {
    if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    if (reaped && readsAfterExit++ == kReadsAfterExit) return;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, reaped ? 0 : 200);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (r == 0 && reaped)) return;
    if (r == 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    out.append(buf, size_t(n));
    // Trimming only at twice the limit keeps the copying linear in the output.
    if (out.size() > 2 * kMaxOutputBytes) keepTail(out, kMaxOutputBytes);
  }
}

}  // namespace

Output RunCombined(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  Output result;
  auto path = resolve(name, result.err);
  if (!path) return result;
  Spawn spawn(*path, name, args, env);

  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out[2], status[2];
  if (devnull < 0 || pipe2(out, O_CLOEXEC) < 0) {
    result.err = startError(*path, errno);
    if (devnull >= 0) close(devnull);
    return result;
  }
  if (pipe2(status, O_CLOEXEC) < 0) {
    result.err = startError(*path, errno);
    close(devnull), close(out[0]), close(out[1]);
    return result;
  }
  pid_t pid = forkQuietly();
  if (pid == 0) {
    // A session of its own has no controlling terminal: a program that would
    // write to the console's screen or read a password from its keyboard through
    // /dev/tty fails instead, in its own words.
    setsid();
    childExec(spawn, devnull, out[1], out[1], status[1]);
  }
  int forkErr = errno;
  close(devnull), close(out[1]), close(status[1]);
  if (pid < 0) {
    close(out[0]), close(status[0]);
    result.err = startError(*path, forkErr);
    return result;
  }
  if (auto e = readExecStatus(status[0])) {
    close(out[0]);
    waitChild(pid);
    result.err = startError(*path, *e);
    return result;
  }
  int st = 0;
  bool reaped = false;
  collect(out[0], pid, result.text, st, reaped);
  close(out[0]);
  keepTail(result.text, kMaxOutputBytes);
  if (!reaped) st = waitChild(pid);
  if (!(WIFEXITED(st) && WEXITSTATUS(st) == 0)) result.err = waitText(st);
  return result;
}

RunResult RunCommand(const std::string& name, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  auto out = RunCombined(name, args, env);
  return {splitLines(out.text), out.err};
}

Error StartDetached(const std::string& name, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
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
  // Double fork: the middle process exits at once and is reaped here, so the
  // program is adopted by init and never lingers as our zombie.
  pid_t mid = forkQuietly();
  if (mid == 0) {
    setsid();
    pid_t pid = forkQuietly();
    if (pid == 0) childExec(spawn, devnull, devnull, devnull, status[1]);
    if (pid < 0) {
      int e = errno;
      ssize_t w = write(status[1], &e, sizeof e);
      (void)w;
    }
    _exit(0);
  }
  int forkErr = errno;
  close(devnull), close(status[1]);
  if (mid < 0) {
    close(status[0]);
    return startError(*path, forkErr);
  }
  waitChild(mid);
  if (auto e = readExecStatus(status[0])) return startError(*path, *e);
  return std::nullopt;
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
