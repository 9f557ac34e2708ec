#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "term/keys.hpp"
#include "term/renderer.hpp"
#include "term/sequences.hpp"
#include "term/stream.hpp"
#include "term/term.hpp"
#include "term/tick.hpp"
#include "term/tty.hpp"

namespace term {
namespace {

// Where finished commands leave their messages. The loop and every running
// command share it, so a command that outlives Run still finds it; once
// closed it discards what arrives.
class Inbox {
 public:
  Inbox() {
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  }
  ~Inbox() {
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  bool Ok() const { return wake_[0] >= 0; }
  int WakeFd() const { return wake_[0]; }

  void Push(Msg msg) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      msgs_.push_back(std::move(msg));
    }
    Wake();
  }

  // For a stream with lines to take, which keeps them itself.
  void Wake() {
    // A full pipe already holds a wake-up.
    const char b = 1;
    if (write(wake_[1], &b, 1) < 0) return;
  }

  std::deque<Msg> Take() {
    char buf[256];
    while (read(wake_[0], buf, sizeof buf) > 0) {
    }
    std::lock_guard lock(mu_);
    return std::exchange(msgs_, {});
  }

  void Close() {
    std::deque<Msg> dropped;
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(msgs_);
  }

 private:
  int wake_[2];
  std::mutex mu_;
  std::deque<Msg> msgs_;
  bool closed_ = false;
};

void Start(const std::shared_ptr<Inbox>& inbox, Cmd cmd) {
  if (!cmd) return;
  try {
    std::thread([inbox, cmd = std::move(cmd)] {
      Msg msg;
      try {
        msg = cmd();
      } catch (...) {
        return;  // a failing command yields no message
      }
      if (msg.has_value()) inbox->Push(std::move(msg));
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the command is dropped like a failing one.
  }
}

class Program {
 public:
  Program(Model& model, Tty& tty, std::shared_ptr<Inbox> inbox, const Options& options)
      : model_(model),
        tty_(tty),
        inbox_(std::move(inbox)),
        options_(options),
        streams_([inbox = inbox_] { inbox->Wake(); }, options.streamInterval),
        readBuf_(64 * 1024) {}

  // Run is returning: no stream's program outlives it.
  void EndStreams() { streams_.EndAll(); }

  // Runs until a quit (nullopt) or a failure (its text). A terminating signal
  // ends the loop with `*signal` set.
  std::optional<std::string> Loop(int* signal);

 private:
  bool Dispatch();  // true on QuitMsg
  void SuspendJob();
  void Draw();
  // Timers wait on the loop; every other command is kept until the frame is out.
  void Launch(Cmd cmd);
  void StartLaunched();
  void FireTimers();
  void SettleInput();
  int PollTimeout() const;
  std::optional<std::string> Gather(const pollfd* fds, int* signal);
  std::optional<std::string> ReadInput();
  void NoteSize();

  Model& model_;
  Tty& tty_;
  std::shared_ptr<Inbox> inbox_;
  Options options_;
  detail::StreamTable streams_;
  KeyDecoder decoder_;
  Renderer renderer_;
  std::deque<Msg> pending_;
  std::vector<Cmd> launched_;
  // Due time -> tick; equal times fire in the order they were set.
  std::multimap<std::chrono::steady_clock::time_point, detail::TickCommand> timers_;
  std::vector<char> readBuf_;
  // When input the decoder holds (a lone Esc, an unended paste) is taken as it stands.
  std::chrono::steady_clock::time_point settleDeadline_;
  // A pass that handled nothing (a partial sequence, an empty timer) keeps the frame.
  bool needsDraw_ = false;
  bool releaseMemory_ = false;
};

void Program::NoteSize() {
  const WindowSizeMsg size = tty_.Size();
  renderer_.Resize(size.width, size.height);
  needsDraw_ = true;
  pending_.emplace_back(size);
}

bool Program::Dispatch() {
  while (!pending_.empty()) {
    Msg msg = std::move(pending_.front());
    pending_.pop_front();
    if (As<QuitMsg>(msg)) return true;
    if (As<SuspendMsg>(msg)) {
      SuspendJob();
      continue;
    }
    if (const auto* batch = As<BatchMsg>(msg)) {
      for (const Cmd& cmd : batch->cmds) Launch(cmd);
      continue;
    }
    if (const auto* start = As<StartStreamMsg>(msg)) {
      launched_.push_back(streams_.Start(*start));
      continue;
    }
    if (const auto* cancel = As<CancelStreamMsg>(msg)) {
      streams_.Cancel(cancel->id);
      continue;
    }
    needsDraw_ = true;
    Launch(model_.Update(msg));
  }
  return false;
}

// The terminal goes back as for a stop from outside; the messages still queued
// are handled once the job is continued. Streams' programs, in sessions of
// their own, are stopped and continued with it.
void Program::SuspendJob() {
  tty_.Suspend();
  detail::SignalStreamPrograms(SIGSTOP);
  tty_.StopJob();
  detail::SignalStreamPrograms(SIGCONT);
  tty_.Resume();
  renderer_.TakenAgain();
  NoteSize();
}

void Program::Launch(Cmd cmd) {
  if (!cmd) return;
  if (const auto* tick = cmd.target<detail::TickCommand>()) {
    // A year stands for longer waits, whose deadline would not fit the clock.
    constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365);
    timers_.emplace(std::chrono::steady_clock::now() + std::min(tick->delay, kLongestWait), *tick);
    return;
  }
  if (auto* batch = cmd.target<detail::BatchCommand>()) {
    for (Cmd& member : batch->cmds) Launch(std::move(member));
    return;
  }
  if (cmd.target<detail::QuitCommand>()) {
    pending_.emplace_back(QuitMsg{});
    return;
  }
  if (cmd.target<detail::SuspendCommand>()) {
    pending_.emplace_back(SuspendMsg{});
    return;
  }
  if (cmd.target<detail::ReleaseMemoryCommand>()) {
    releaseMemory_ = true;
    return;
  }
  if (auto* stream = cmd.target<detail::StreamCommand>()) {
    launched_.push_back(streams_.Start(std::move(stream->start)));
    return;
  }
  if (const auto* cancel = cmd.target<detail::CancelStreamCommand>()) {
    streams_.Cancel(cancel->id);
    return;
  }
  launched_.push_back(std::move(cmd));
}

// Starting a thread costs more than drawing a key's answer, so it waits for the frame.
// A thread inherits the signals blocked where it is made: with the loop's
// blocked, the loop's thread alone takes them, so no command's call is cut
// short by one and no command holds one back (under ThreadSanitizer a handler
// waits until its thread is back from the call it is blocked in).
void Program::StartLaunched() {
  if (launched_.empty()) return;
  const sigset_t loopSignals = LoopSignals();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &loopSignals, &old);
  for (Cmd& cmd : launched_) Start(inbox_, std::move(cmd));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  launched_.clear();
}

void Program::SettleInput() {
  if (!decoder_.Pending() || std::chrono::steady_clock::now() < settleDeadline_) return;
  for (Msg& m : decoder_.Timeout()) pending_.push_back(std::move(m));
}

void Program::FireTimers() {
  const auto now = std::chrono::steady_clock::now();
  while (!timers_.empty() && timers_.begin()->first <= now) {
    const detail::TickCommand tick = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    try {
      Msg msg = tick.Fire();
      if (msg.has_value()) pending_.push_back(std::move(msg));
    } catch (...) {
      // a failing command yields no message
    }
  }
}

int Program::PollTimeout() const {
  std::optional<std::chrono::steady_clock::time_point> due;
  if (decoder_.Pending()) due = settleDeadline_;
  if (!timers_.empty() && (!due || timers_.begin()->first < *due)) due = timers_.begin()->first;
  if (const auto next = streams_.NextDue(); next && (!due || *next < *due)) due = next;
  if (!due) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

void Program::Draw() {
  needsDraw_ = false;
  WriteFrame(renderer_.Render(model_.View()), [this](std::string_view bytes) { return tty_.Write(bytes); });
}

std::optional<std::string> Program::ReadInput() {
  const ssize_t n = read(tty_.InputFd(), readBuf_.data(), readBuf_.size());
  if (n == 0) return "reading input: end of file";
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return std::nullopt;
    return ErrnoText("reading input");
  }
  for (Msg& m : decoder_.Feed(std::string_view(readBuf_.data(), static_cast<size_t>(n))))
    pending_.push_back(std::move(m));
  if (decoder_.Pending()) {
    settleDeadline_ =
        std::chrono::steady_clock::now() + (decoder_.InPaste() ? options_.pasteTimeout : options_.escTimeout);
  }
  return std::nullopt;
}

// Takes in everything that is ready now, so the view is drawn once for all of it.
std::optional<std::string> Program::Gather(const pollfd* ready, int* signal) {
  constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
  pollfd fds[3];
  std::copy_n(ready, 3, fds);
  // Bounded, so a flood of input still gets drawn now and then.
  for (int round = 0; round < 64; ++round) {
    if (fds[2].revents & kReadable) {
      bool resized = false;
      bool resumed = false;
      for (int sig : tty_.ReadSignals()) {
        if (sig == SIGWINCH) {
          resized = true;
        } else if (sig == SIGTSTP) {
          // A stop from outside (ctrl+z is a key here, see Suspend): the shell gets its terminal back meanwhile.
          tty_.Suspend();
          detail::SignalStreamPrograms(SIGSTOP);
          raise(SIGSTOP);
          resumed = true;
        } else if (sig == SIGCONT) {
          resumed = true;
        } else if (EndsProgram(sig)) {
          *signal = sig;
          return std::nullopt;
        }
      }
      if (resumed) {
        detail::SignalStreamPrograms(SIGCONT);
        tty_.Resume();
        renderer_.TakenAgain();
      }
      // The screen may have been drawn over and resized while we were stopped.
      if (resized || resumed) NoteSize();
    }
    if (fds[0].revents & POLLNVAL) return "reading input: descriptor closed";
    if (fds[0].revents & kReadable) {
      if (auto err = ReadInput()) return err;
    }
    if (fds[1].revents & kReadable) {
      for (Msg& m : inbox_->Take()) pending_.push_back(std::move(m));
    }
    const int n = poll(fds, 3, 0);
    if (n <= 0) break;
  }
  return std::nullopt;
}

std::optional<std::string> Program::Loop(int* signal) {
  // The size goes first, so a quit from Init still comes after it.
  NoteSize();
  Launch(model_.Init());

  pollfd fds[3] = {{tty_.InputFd(), POLLIN, 0}, {inbox_->WakeFd(), POLLIN, 0}, {tty_.SignalFd(), POLLIN, 0}};
  while (true) {
    // Once a pass, so a stream gets one batch a frame at most.
    streams_.Collect(std::chrono::steady_clock::now(), pending_);
    if (Dispatch()) {
      StartLaunched();
      if (!options_.altScreen) {
        // Leave the last frame on screen with the shell's prompt below it.
        Draw();
        tty_.Write(seq::CursorToRow(renderer_.Lines() + 1));
      }
      return std::nullopt;
    }
    if (needsDraw_) Draw();
    StartLaunched();
    // After the draw, so a key's answer never waits for it; the messages that
    // held the memory were dropped by Dispatch.
    if (releaseMemory_) {
      releaseMemory_ = false;
      ReleaseFreeMemory();
    }

    for (auto& p : fds) p.revents = 0;
    const int n = poll(fds, 3, PollTimeout());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoText("waiting for input");
    }
    if (n > 0) {
      if (auto err = Gather(fds, signal)) return err;
      if (*signal != 0) return std::nullopt;
    }
    // Checked after gathering too: a steady stream of command results would
    // otherwise keep a lone Esc or an unended paste waiting for ever.
    SettleInput();
    FireTimers();
  }
}

std::atomic<bool> g_running{false};

}  // namespace

std::optional<std::string> Run(Model& model, const Options& options) {
  if (g_running.exchange(true)) return "a program is already running on the terminal";
  struct Release {
    ~Release() { g_running = false; }
  } release;

  ShareOneHeap();
  auto opened = Tty::Open(options);
  if (auto* err = std::get_if<std::string>(&opened)) return *err;
  Tty& tty = *std::get<std::unique_ptr<Tty>>(opened);

  auto inbox = std::make_shared<Inbox>();
  if (!inbox->Ok()) return ErrnoText("could not create the wake-up pipe");

  std::optional<std::string> result;
  int signal = 0;
  if (auto err = tty.Enter(options)) {
    result = err;
  } else {
    Program program(model, tty, inbox, options);
    try {
      result = program.Loop(&signal);
    } catch (const std::exception& e) {
      result = e.what();
    } catch (...) {
      result = "unknown exception";
    }
    program.EndStreams();
  }
  inbox->Close();
  tty.Restore();
  if (signal == 0) signal = tty.LateSignal();
  if (signal != 0) RaiseWithDefaultAction(signal);
  return result;
}

}  // namespace term
