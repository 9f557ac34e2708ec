// The programs streams run: started in a session of their own, read line by
// line, signalled as a group, and known to the signal handlers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/close_range.h>
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "term/stream.hpp"
#include "term/tty.hpp"

extern char** environ;

namespace term::detail {
namespace {

using Clock = std::chrono::steady_clock;

// How long a program asked to end (SIGTERM) has before it is killed.
constexpr std::chrono::seconds kStopGrace{1};

// The running programs, for the signals that stop, continue or end them all.
// A handler reads the slots without the lock; everything else takes it, so a
// program is never signalled after it has been waited for.
constexpr size_t kMaxPrograms = 64;
std::array<std::atomic<pid_t>, kMaxPrograms> g_programs{};
std::mutex g_programsMu;
bool g_programsStopped = false;
static_assert(std::atomic<pid_t>::is_always_lock_free);

bool Register(pid_t program) {
  std::lock_guard lock(g_programsMu);
  for (auto& slot : g_programs) {
    pid_t free = 0;
    if (slot.compare_exchange_strong(free, program)) {
      if (g_programsStopped) SignalProgram(program, SIGSTOP);
      return true;
    }
  }
  return false;
}

void Unregister(pid_t program) {
  std::lock_guard lock(g_programsMu);
  for (auto& slot : g_programs) {
    pid_t mine = program;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// A name without a slash is looked up on PATH, as a shell would.
std::optional<std::string> FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0;;) {
    const size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string text = strsignal(WTERMSIG(status));
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return "signal: " + text;
  }
  return "exit status unknown";
}

// In the child, between fork and exec: async-signal-safe calls only. Default
// handlers and no blocked signals, as a program expects; a session of its own,
// so no terminal (the console's screen stays ours) and a group to signal; and
// killed should the thread that started it go (the console dying).
// dup2 onto itself would keep close-on-exec, so that case clears it instead.
void HandOver(int fd, int target) {
  if (fd == target) {
    fcntl(target, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

[[noreturn]] void Exec(const char* path, char* const* argv, int out, int devnull, int status) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    // An ignored signal stays ignored across exec, as nohup relies on.
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
#if defined(__linux__)
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  HandOver(devnull, 0);
  HandOver(out, 1);
  HandOver(out, 2);
  // Descriptors not handed over must not leak into the program; kernels
  // before 5.11 and some sandboxes refuse close_range.
  bool marked = false;
#if defined(__linux__) && defined(SYS_close_range)
  marked = syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
#endif
  for (int fd = 3; !marked && fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  execve(path, argv, environ);
  const int e = errno;
  if (write(status, &e, sizeof e) < 0) {
  }
  _exit(127);
}

struct Started {
  pid_t pid = -1;
  int out = -1;  // the read end of its standard output and error
};

// Starts the program, owned by `state` and known to the handlers from the
// moment it exists; its error text when it could not be started.
std::optional<std::string> Start(const std::vector<std::string>& argv, StreamState& state, Started& started) {
  const auto path = FindProgram(argv[0]);
  if (!path) return "exec: \"" + argv[0] + "\": executable file not found in $PATH";
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  const std::string failure = "fork/exec " + *path + ": ";
  int out[2], status[2];
  const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devnull < 0) return failure + std::strerror(errno);
  if (pipe2(out, O_CLOEXEC) != 0) {
    const int e = errno;
    close(devnull);
    return failure + std::strerror(e);
  }
  if (pipe2(status, O_CLOEXEC) != 0) {
    const int e = errno;
    close(devnull), close(out[0]), close(out[1]);
    return failure + std::strerror(e);
  }
  // No handler of ours may run in the child before exec.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = fork();
  if (pid == 0) Exec(path->c_str(), cargs.data(), out[1], devnull, status[1]);
  const int forkErr = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(devnull), close(out[1]), close(status[1]);
  if (pid < 0) {
    close(out[0]), close(status[0]);
    return failure + std::strerror(forkErr);
  }
  const bool known = Register(pid);
  if (!known || !state.Own(pid)) SignalProgram(pid, SIGKILL);

  int e = 0;
  ssize_t n;
  while ((n = read(status[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(status[0]);
  started = {pid, out[0]};
  if (n == sizeof e) return failure + std::strerror(e);
  if (!known) return "too many programs running";
  return std::nullopt;
}

// Waits for the program after what is left of its group has been killed.
int Reap(StreamState& state, pid_t pid) {
  SignalProgram(pid, SIGKILL);
  state.Disown();
  Unregister(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

void SignalProgram(pid_t program, int sig) {
  if (kill(-program, sig) != 0 && errno == ESRCH) kill(program, sig);
}

void SignalStreamPrograms(int sig) {
  std::lock_guard lock(g_programsMu);
  if (sig == SIGSTOP) g_programsStopped = true;
  if (sig == SIGCONT) g_programsStopped = false;
  for (auto& slot : g_programs)
    if (const pid_t p = slot.load(); p > 0) SignalProgram(p, sig);
}

void KillStreamProgramsNow() {
  const int saved = errno;
  for (auto& slot : g_programs)
    if (const pid_t p = slot.load(); p > 0) SignalProgram(p, SIGKILL);
  errno = saved;
}

std::optional<std::string> RunStreamProgram(const std::vector<std::string>& argv, StreamState& state) {
  if (argv.empty()) return "no program to run";
  if (state.Stopping()) return std::nullopt;
  Started p;
  if (auto err = Start(argv, state, p)) {
    if (p.pid > 0) {
      close(p.out);
      Reap(state, p.pid);
    }
    return err;
  }

  // Readable once the program has exited. Without it (kernels before 5.3)
  // the end of its output stands for its end.
#if defined(SYS_pidfd_open)
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, p.pid, 0));
#else
  const int exited = -1;
#endif
  LineSplitter splitter;
  const auto push = [&state](std::string line) { state.Push(std::move(line)); };
  std::vector<char> buf(64 * 1024);
  bool outOpen = true, stopping = false, killed = false, gone = false;
  Clock::time_point killAt{};
  while (!gone) {
    pollfd fds[3] = {{outOpen ? p.out : -1, POLLIN, 0},
                     {stopping ? -1 : state.StopFd(), POLLIN, 0},
                     {exited, POLLIN, 0}};
    int timeout = -1;
    if (stopping && !killed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(killAt - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      const ssize_t n = read(p.out, buf.data(), buf.size());
      if (n > 0) {
        splitter.Feed(std::string_view(buf.data(), static_cast<size_t>(n)), push);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        outOpen = false;
      }
    }
    if (fds[1].revents && !stopping) {
      stopping = true;  // the stop itself sent SIGTERM
      killAt = Clock::now() + kStopGrace;
    }
    if (stopping && !killed && Clock::now() >= killAt) {
      SignalProgram(p.pid, SIGKILL);
      killed = true;
    }
    gone = exited >= 0 ? (fds[2].revents != 0) : !outOpen;
  }
  // What it wrote before it exited is still in the pipe; its group's
  // leftovers may hold the pipe open for ever, so only that is read.
  fcntl(p.out, F_SETFL, fcntl(p.out, F_GETFL) | O_NONBLOCK);
  for (ssize_t n; outOpen && (n = read(p.out, buf.data(), buf.size())) > 0;)
    splitter.Feed(std::string_view(buf.data(), static_cast<size_t>(n)), push);
  if (auto rest = splitter.Rest()) push(std::move(*rest));
  if (exited >= 0) close(exited);
  close(p.out);
  const int status = Reap(state, p.pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return ExitText(status);
}

}  // namespace term::detail
