#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <poll.h>

#include "term/sequences.hpp"
#include "term/stream.hpp"
#include "term/tty.hpp"

namespace term {
namespace {

// State the signal handlers read. Only one program runs at a time (Run refuses a second).
// A handler runs on whichever thread takes the signal (a crash on a command's
// thread, a signal caught while Run is on another thread), so what it reads is
// published through lock-free atomics: volatile orders nothing across threads.
int g_signalRead = -1;
std::atomic<int> g_signalWrite{-1};
int g_fatalIn = -1;
int g_fatalOut = -1;
termios g_savedTermios;
std::atomic<bool> g_haveSavedTermios{false};
std::array<char, 256> g_fatalReset;
std::atomic<size_t> g_fatalResetLen{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<size_t>::is_always_lock_free);

// Forwarded to the loop: those that end the program, then those it lives on through.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
constexpr int kLoopSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Best effort: a full pipe already holds a wake-up, a gone terminal cannot be helped.
void WriteOnce(int fd, const void* data, size_t len) {
  if (write(fd, data, len) < 0) return;
}

// Ordinary signals only wake the loop, which does the work.
void OnSignal(int sig) {
  const int saved = errno;
  const auto b = static_cast<unsigned char>(sig);
  const int fd = g_signalWrite.load(std::memory_order_acquire);
  if (fd >= 0) WriteOnce(fd, &b, 1);
  errno = saved;
}

// A crash must not leave the shell in raw mode on the alternate screen, nor a
// stream's program running: only async-signal-safe calls, with everything
// prepared beforehand.
void OnFatalSignal(int sig) {
  detail::KillStreamProgramsNow();
  const size_t len = g_fatalResetLen.load(std::memory_order_acquire);
  if (len > 0 && g_fatalOut >= 0) WriteOnce(g_fatalOut, g_fatalReset.data(), len);
  if (g_haveSavedTermios.load(std::memory_order_acquire)) tcsetattr(g_fatalIn, TCSANOW, &g_savedTermios);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void ShareOneHeap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

bool EndsProgram(int sig) {
  return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), sig) != std::end(kEndingSignals);
}

sigset_t LoopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  for (int sig : kLoopSignals) sigaddset(&set, sig);
  return set;
}

std::variant<std::unique_ptr<Tty>, std::string> Tty::Open(const Options& options) {
  int in = options.inputFd, out = options.outputFd, owned = -1;
  if (in < 0) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      in = STDIN_FILENO;
      out = STDOUT_FILENO;
    } else {
      owned = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (owned < 0) return ErrnoText("could not open a new TTY");
      in = out = owned;
    }
  } else if (out < 0) {
    out = in;
  }
  termios t;
  if (tcgetattr(in, &t) != 0) {
    std::string err = ErrnoText("could not open a new TTY");
    if (owned >= 0) close(owned);
    return err;
  }
  return std::unique_ptr<Tty>(new Tty(in, out, owned));
}

Tty::~Tty() {
  Restore();
  if (owned_ >= 0) close(owned_);
}

std::optional<std::string> Tty::Enter(const Options& options) {
  // Handlers first and removed last: a signal never finds the terminal raw
  // with nobody there to restore it.
  if (auto err = InstallSignals()) return err;
  undo_.push_back([this] {
    if (!suspended_) Leave();
  });

  termios saved;
  if (tcgetattr(in_, &saved) != 0) return ErrnoText("could not read the terminal's settings");
  termios raw = saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;  // every line is placed with a cursor move, no "\n" translation needed
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in_, TCSANOW, &raw) != 0) return ErrnoText("could not set raw mode");
  g_savedTermios = saved;
  g_fatalIn = in_;
  g_fatalOut = out_;
  g_haveSavedTermios.store(true, std::memory_order_release);
  screen_.push_back({[this, raw] {
                       tcsetattr(in_, TCSANOW, &raw);
                       g_haveSavedTermios.store(true, std::memory_order_release);
                     },
                     [this, saved] {
                       g_haveSavedTermios.store(false, std::memory_order_release);
                       tcflush(in_, TCIFLUSH);  // mouse reports still in flight must not reach the shell
                       tcsetattr(in_, TCSANOW, &saved);
                     }});

  PushMode("", seq::kResetStyle);
  if (options.altScreen) PushMode(seq::kAltScreenOn, seq::kAltScreenOff);
  PushMode(seq::kHideCursor, seq::kShowCursor);
  PushMode(seq::kCursorBlinkingBar, seq::kCursorDefaultShape);
  if (options.mouseCellMotion) PushMode(seq::kMouseOn, seq::kMouseOff);
  if (options.bracketedPaste) PushMode(seq::kPasteOn, seq::kPasteOff);
  // Undone first: a frame cut short may have left an update open, and the
  // terminal would hold back everything after it, the restore included.
  PushMode("", seq::kSyncEnd);
  return std::nullopt;
}

void Tty::PushMode(std::string_view on, std::string_view off) {
  held_.append(on);
  screen_.push_back({[this, on = std::string(on)] { Write(on); }, [this, off = std::string(off)] { Write(off); }});
  fatalReset_.insert(0, off);
  // Published length last, so a handler never reads a half-copied string.
  g_fatalResetLen.store(0, std::memory_order_release);
  const size_t n = std::min(fatalReset_.size(), g_fatalReset.size());
  std::copy_n(fatalReset_.data(), n, g_fatalReset.data());
  g_fatalResetLen.store(n, std::memory_order_release);
}

std::optional<std::string> Tty::InstallSignals() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return ErrnoText("could not create the signal pipe");
  g_signalRead = fds[0];
  g_signalWrite.store(fds[1], std::memory_order_release);
  // Runs after the old handlers are back, so no new handler call starts on a
  // closed pipe. A signal that came after the loop stopped reading is kept.
  undo_.push_back([this] {
    for (int sig : ReadSignals()) {
      if (EndsProgram(sig) && lateSignal_ == 0) lateSignal_ = sig;
    }
    const int r = g_signalRead, w = g_signalWrite.exchange(-1, std::memory_order_acq_rel);
    g_signalRead = -1;
    close(w);
    close(r);
  });
  const auto install = [this](int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN && sig != SIGWINCH) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    undo_.push_back([sig, old] { sigaction(sig, &old, nullptr); });
  };
  for (int sig : kEndingSignals) install(sig, OnSignal, SA_RESTART);
  for (int sig : kLoopSignals) install(sig, OnSignal, SA_RESTART);
  for (int sig : kFatalSignals) install(sig, OnFatalSignal, SA_RESETHAND);
  return std::nullopt;
}

void Tty::Leave() {
  for (auto step = screen_.rbegin(); step != screen_.rend(); ++step) step->off();
}

void Tty::Suspend() {
  if (suspended_) return;
  Leave();
  suspended_ = true;
}

void Tty::Resume() {
  for (const auto& step : screen_) step.on();
  suspended_ = false;
}

void Tty::StopJob() {
  struct sigaction ours {};
  sigaction(SIGTSTP, nullptr, &ours);
  if (ours.sa_handler == SIG_IGN) return;  // the caller chose not to be stopped
  // Ignored while the group's signal goes out, so the handler does not take it
  // for a stop from outside; then raised with its default action on this
  // thread alone, so the process has stopped before raise returns. The kernel
  // drops both in a group no shell could continue.
  struct sigaction ignore {}, stop {};
  ignore.sa_handler = SIG_IGN;
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &ignore, nullptr);
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &stop, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

void Tty::Restore() {
  while (!undo_.empty()) {
    auto step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
  g_fatalResetLen.store(0, std::memory_order_release);
  fatalReset_.clear();
}

int Tty::SignalFd() const { return g_signalRead; }

std::vector<int> Tty::ReadSignals() {
  std::vector<int> sigs;
  unsigned char buf[64];
  ssize_t n;
  while ((n = read(g_signalRead, buf, sizeof buf)) > 0) sigs.insert(sigs.end(), buf, buf + n);
  return sigs;
}

WindowSizeMsg Tty::Size() const {
  winsize ws{};
  if ((ioctl(out_, TIOCGWINSZ, &ws) == 0 || ioctl(in_, TIOCGWINSZ, &ws) == 0) && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  return {80, 24};
}

bool Tty::Write(std::string_view data) {
  // The screen modes go out with the first frame: one write wakes the terminal
  // once, where a write per mode would have it read and draw each on its own.
  std::string first;
  if (!held_.empty()) {
    first = std::exchange(held_, {}).append(data);
    data = first;
  }
  while (!data.empty()) {
    const ssize_t n = write(out_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

void RaiseWithDefaultAction(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace term
