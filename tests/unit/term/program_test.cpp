// The loop end to end on a pseudo-terminal: the test plays the terminal on
// the master side, the program runs on the slave.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "pty.hpp"
#include "term/sequences.hpp"
#include "term/term.hpp"
#include "term/tty.hpp"

namespace term {
namespace {

using namespace std::chrono_literals;
using namespace term::testing;

// What was written outside synchronized updates; nullopt when one began inside
// another or never ended.
std::optional<std::string> OutsideUpdates(std::string_view out) {
  std::string outside;
  while (true) {
    const size_t begin = out.find(kSyncBegin);
    outside += out.substr(0, begin);
    if (begin == std::string_view::npos) return outside;
    out.remove_prefix(begin + kSyncBegin.size());
    const size_t end = out.find(kSyncEnd);
    if (end == std::string_view::npos || out.substr(0, end).find(kSyncBegin) != std::string_view::npos)
      return std::nullopt;
    out.remove_prefix(end + kSyncEnd.size());
  }
}

struct UnblockedMsg {};

bool LoopSignalsBlockedHere() {
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  const sigset_t loop = LoopSignals();
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&loop, sig) && !sigismember(&blocked, sig)) return false;
  return true;
}

// Records what reaches Update and shows it. A command from Init blocks until the test releases it.
class Recorder : public Model {
 public:
  explicit Recorder(std::shared_future<void> release) : release_(std::move(release)) {}

  Cmd Init() override {
    auto release = release_;
    return Batch({
        [release]() -> Msg {
          release.wait();
          return UnblockedMsg{};
        },
        []() -> Msg { throw std::runtime_error("a failing command"); },
        Tick(1ms, [](auto) -> Msg { return std::string("tick"); }),
    });
  }

  Cmd Update(const Msg& msg) override {
    if (const auto* k = As<KeyMsg>(msg)) {
      if (k->name == "q") return Quit();
      if (k->name == "ctrl+z") return Suspend();
      if (k->name == "m") return Batch({ReleaseMemory(), [] { return Msg{std::string("after release")}; }});
      if (k->name == "!") throw std::runtime_error("update failed on purpose");
      if (k->name == "s") return [] { return Msg{std::string(LoopSignalsBlockedHere() ? "blocked" : "open")}; };
      events_ += k->name + ",";
    } else if (const auto* p = As<PasteMsg>(msg)) {
      events_ += "paste(" + p->text + "),";
    } else if (const auto* m = As<MouseMsg>(msg)) {
      events_ += "mouse(" + std::to_string(m->x) + " " + std::to_string(m->y) + "),";
    } else if (const auto* s = As<WindowSizeMsg>(msg)) {
      size_ = std::to_string(s->width) + "x" + std::to_string(s->height);
    } else if (const auto* t = As<std::string>(msg)) {
      events_ += *t + ",";
    } else if (As<UnblockedMsg>(msg)) {
      events_ += "unblocked,";
    } else {
      events_ += "unknown,";
    }
    return {};
  }

  std::string View() const override { return "size " + size_ + "\n[" + events_ + "]"; }

 private:
  std::shared_future<void> release_;
  std::string size_ = "?";
  std::string events_;
};

// Runs a Recorder on a fresh pty; whatever a test leaves running is quit and released.
// Runs the fixture's model on a pseudo-terminal while the test plays the terminal.
class OnPty : public ::testing::Test {
 protected:
  virtual Model& model() = 0;
  void Start() {
    result_ = std::async(std::launch::async, [this] {
      Options o = options_;
      o.inputFd = o.outputFd = pty_.Slave();
      return term::Run(model(), o);
    });
  }
  std::optional<std::string> Result() {
    EXPECT_EQ(result_.wait_for(kDeadline), std::future_status::ready);
    return result_.get();
  }
  void TearDown() override {
    if (result_.valid() && result_.wait_for(0s) != std::future_status::ready) {
      pty_.Type("q");
      result_.wait_for(kDeadline);
    }
    release_.set_value();
  }

  Options options_;
  Pty pty_;
  std::promise<void> release_;
  std::future<std::optional<std::string>> result_;
};

class RunOnPty : public OnPty {
 protected:
  Model& model() override { return model_; }
  Recorder model_{release_.get_future().share()};
};

TEST_F(RunOnPty, KeysAreHandledWhileACommandBlocksAndQuitRestoresTheTerminal) {
  Start();
  ASSERT_TRUE(pty_.WaitFor(kEnterAlt));
  ASSERT_TRUE(pty_.WaitFor("size 100x10"));
  ASSERT_TRUE(pty_.WaitFor("tick,"));
  pty_.Type("a");
  ASSERT_TRUE(pty_.WaitFor("a,"));
  pty_.Type("\x1b[Aé");
  ASSERT_TRUE(pty_.WaitFor("up,é,"));
  pty_.Type("\x1b");  // a lone Esc, settled by the loop's own wait
  ASSERT_TRUE(pty_.WaitFor("esc,"));
  pty_.Type("\x1b[200~pasted\x1b[201~\x1b[<0;3;4M");
  ASSERT_TRUE(pty_.WaitFor("paste(pasted),mouse(2 3),"));
  // Releasing memory is the loop's own work: no thread, no message of its own.
  pty_.Type("m");
  ASSERT_TRUE(pty_.WaitFor("mouse(2 3),after release,"));
  EXPECT_EQ(pty_.Seen().find("unblocked"), std::string::npos);

  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
  EXPECT_TRUE(pty_.WaitFor(kLeaveAlt));
  EXPECT_TRUE(pty_.SlaveRestored());
  // TearDown releases the blocked command after Run has returned; its message is dropped.
}

// Every frame is drawn inside an update of its own: nothing of it outside one.
TEST_F(RunOnPty, EveryFrameIsOneSynchronizedUpdate) {
  Start();
  ASSERT_TRUE(pty_.WaitFor("tick,"));
  pty_.Type("a");
  ASSERT_TRUE(pty_.WaitFor("a,"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
  const auto outside = OutsideUpdates(pty_.Seen());
  ASSERT_TRUE(outside.has_value()) << ::testing::PrintToString(pty_.Seen());
  EXPECT_EQ(outside->find(";1H"), std::string::npos) << ::testing::PrintToString(*outside);
  EXPECT_EQ(outside->find("size"), std::string::npos) << ::testing::PrintToString(*outside);
}

// The frame a cut-short write leaves open is ended before anything else is restored.
TEST(TtyRestore, EndsAnUpdateAFrameLeftOpenFirst) {
  Pty pty;
  Options o;
  o.inputFd = o.outputFd = pty.Slave();
  auto opened = Tty::Open(o);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Tty>>(opened));
  Tty& tty = *std::get<std::unique_ptr<Tty>>(opened);
  ASSERT_EQ(tty.Enter(o), std::nullopt);
  ASSERT_TRUE(tty.Write(kSyncBegin + "half a fr"));
  tty.Restore();
  ASSERT_TRUE(pty.WaitFor("half a fr"));
  EXPECT_TRUE(pty.WaitFor(kSyncEnd));
  EXPECT_TRUE(pty.WaitFor(kLeaveAlt)) << "after the end";
  EXPECT_TRUE(pty.SlaveRestored());
}

TEST_F(RunOnPty, APasteWithoutItsEndStillLetsKeysThrough) {
  options_.pasteTimeout = 100ms;
  Start();
  ASSERT_TRUE(pty_.WaitFor("size 100x10"));
  pty_.Type("\x1b[200~never ended");
  ASSERT_TRUE(pty_.WaitFor("paste(never ended),"));
  pty_.Type("a");
  ASSERT_TRUE(pty_.WaitFor("a,"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
}

// A SIGTERM that lands after the loop stopped reading must still end the process.
TEST(TtySignals, ASignalAfterTheLoopStoppedIsKeptForTheExit) {
  Pty pty;
  Options o;
  o.inputFd = o.outputFd = pty.Slave();
  auto opened = Tty::Open(o);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Tty>>(opened));
  Tty& tty = *std::get<std::unique_ptr<Tty>>(opened);
  ASSERT_EQ(tty.Enter(o), std::nullopt);
  raise(SIGWINCH);
  raise(SIGCONT);  // lived through, like the resize: not a reason to end
  raise(SIGTERM);  // caught: it only goes into the signal pipe
  tty.Restore();
  EXPECT_EQ(tty.LateSignal(), SIGTERM);
  EXPECT_TRUE(pty.SlaveRestored());
}

TEST_F(RunOnPty, ResizeIsReportedAndRedrawn) {
  Start();
  ASSERT_TRUE(pty_.WaitFor("size 100x10"));
  winsize ws{};
  ws.ws_col = 120;
  ws.ws_row = 12;
  ioctl(pty_.Slave(), TIOCSWINSZ, &ws);
  // The pty is nobody's controlling terminal, so the signal is sent by hand.
  kill(getpid(), SIGWINCH);
  ASSERT_TRUE(pty_.WaitFor("size 120x12"));
  // Taken by this thread, not the loop's: the handler still finds the loop's pipe.
  ws.ws_col = 90;
  ioctl(pty_.Slave(), TIOCSWINSZ, &ws);
  pthread_kill(pthread_self(), SIGWINCH);
  ASSERT_TRUE(pty_.WaitFor("size 90x12"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
}

// Only the loop's thread takes the signals it hears: a command's thread blocks
// them, and the loop's own thread has them open again once the command is out.
TEST_F(RunOnPty, CommandsLeaveTheLoopsSignalsToTheLoop) {
  Start();
  ASSERT_TRUE(pty_.WaitFor("size 100x10"));
  pty_.Type("s");
  ASSERT_TRUE(pty_.WaitFor("blocked,"));
  winsize ws{};
  ws.ws_col = 110;
  ws.ws_row = 10;
  ioctl(pty_.Slave(), TIOCSWINSZ, &ws);
  kill(getpid(), SIGWINCH);
  ASSERT_TRUE(pty_.WaitFor("size 110x10"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
}

TEST_F(RunOnPty, AnExceptionInUpdateEndsRunWithItsTextAndRestores) {
  Start();
  ASSERT_TRUE(pty_.WaitFor("size 100x10"));
  pty_.Type("!");
  EXPECT_EQ(Result(), "update failed on purpose");
  EXPECT_TRUE(pty_.WaitFor(kLeaveAlt));
  EXPECT_TRUE(pty_.SlaveRestored());
}

TEST(Run, WithoutATerminalItChangesNothingAndSaysWhy) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::promise<void> release;
  Recorder model(release.get_future().share());
  Options o;
  o.inputFd = fds[0];
  o.outputFd = fds[1];
  const auto err = term::Run(model, o);
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->starts_with("could not open a new TTY: ")) << *err;
  close(fds[0]);
  close(fds[1]);
  release.set_value();
}

TEST_F(RunOnPty, EndOfInputEndsRunWithAnError) {
  Start();
  ASSERT_TRUE(pty_.WaitFor("size 100x10"));
  pty_.HangUp();
  const auto err = Result();
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->starts_with("reading input")) << *err;
}

// A Recorder run in a child process on `pty`; the child exits 0 after a quit.
// Its process group is its own, so stopping its job never stops the tests.
pid_t RunInChild(Pty& pty) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    std::promise<void> never;
    Recorder model(never.get_future().share());
    Options o;
    o.inputFd = o.outputFd = pty.Slave();
    _exit(term::Run(model, o) ? 1 : 0);
  }
  return child;
}

// Each signal from outside restores the terminal, then ends the process by that signal.
class RunSignal : public ::testing::TestWithParam<int> {};

TEST_P(RunSignal, RestoresTheTerminalAndDiesByTheSignal) {
  const int sig = GetParam();
  Pty pty;
  const pid_t child = RunInChild(pty);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(pty.WaitFor("size 100x10"));
  kill(child, sig);
  EXPECT_TRUE(pty.WaitFor(kLeaveAlt));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), sig);
  EXPECT_TRUE(pty.SlaveRestored());
}

INSTANTIATE_TEST_SUITE_P(Signals, RunSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1));

// A stop sent from outside gives the shell its terminal back; on continuing the
// program takes it again and redraws.
TEST(RunStop, StopRestoresTheTerminalAndContinueRedraws) {
  Pty pty;
  const pid_t child = RunInChild(pty);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(pty.WaitFor("size 100x10"));
  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_TRUE(pty.WaitFor(kLeaveAlt));
  EXPECT_TRUE(pty.SlaveRestored());

  kill(child, SIGCONT);
  EXPECT_TRUE(pty.WaitFor(kEnterAlt));
  EXPECT_TRUE(pty.WaitFor("size 100x10"));
  EXPECT_FALSE(pty.SlaveRestored()) << "raw mode again";
  pty.Type("a");
  EXPECT_TRUE(pty.WaitFor("a,"));
  pty.Type("q");
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(pty.SlaveRestored());
}

// A process of the test put in `group`, waiting to be stopped, continued and killed.
pid_t JoinGroup(pid_t group) {
  const pid_t member = fork();
  if (member == 0) {
    setpgid(0, group);
    while (true) pause();
  }
  setpgid(member, group);  // either call may come first
  return member;
}

// ctrl+z, answered with Suspend, stops the whole job by SIGTSTP as the
// terminal's own ctrl+z would, with the terminal handed back meanwhile.
TEST(RunStop, SuspendStopsTheJobAndContinueTakesTheTerminalAgain) {
  Pty pty;
  const pid_t child = RunInChild(pty);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(pty.WaitFor("size 100x10"));
  const pid_t member = JoinGroup(child);
  ASSERT_GT(member, 0);

  pty.Type("\x1a");
  int status = 0;
  for (pid_t pid : {child, member}) {
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << pid << " status " << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  }
  EXPECT_TRUE(pty.WaitFor(kLeaveAlt));
  EXPECT_TRUE(pty.SlaveRestored());

  ASSERT_EQ(kill(-child, SIGCONT), 0);
  EXPECT_TRUE(pty.WaitFor(kEnterAlt));
  EXPECT_TRUE(pty.WaitFor("size 100x10"));
  EXPECT_FALSE(pty.SlaveRestored()) << "raw mode again";
  pty.Type("a");
  EXPECT_TRUE(pty.WaitFor("a,]"));
  pty.Type("q");
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(pty.SlaveRestored());
  kill(member, SIGKILL);
  waitpid(member, &status, 0);
}

// A text field's line: the terminal's cursor stands after what was typed.
class Field : public Model {
 public:
  Cmd Init() override { return {}; }
  Cmd Update(const Msg& msg) override {
    if (const auto* k = As<KeyMsg>(msg)) {
      if (k->name == "q") return Quit();
      if (k->name == "ctrl+z") return Suspend();
      typed_ += k->name;
    }
    return {};
  }
  std::string View() const override { return "> " + typed_ + std::string(kCursorMark); }

 private:
  std::string typed_;
};

// The cursor takes its bar shape with the screen, shows at the field's end,
// and is left as the shell had it on ctrl+z and on quitting; taken again, the
// terminal shows it once more.
TEST(RunStop, TheCursorsShapeAndPlaceGoAndComeBackWithTheTerminal) {
  const std::string enter = kEnterAlt + std::string(seq::kHideCursor) + std::string(seq::kCursorBlinkingBar);
  const std::string leave = std::string(seq::kCursorDefaultShape) + std::string(seq::kShowCursor) + kLeaveAlt;
  const std::string shown = std::string(seq::kShowCursor);
  Pty pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    Field model;
    Options o;
    o.inputFd = o.outputFd = pty.Slave();
    _exit(term::Run(model, o) ? 1 : 0);
  }
  ASSERT_TRUE(pty.WaitFor(enter));
  ASSERT_TRUE(pty.WaitFor("> \x1b[K\x1b[2;1H\x1b[J" + seq::CursorTo(1, 3) + shown));
  pty.Type("a");
  ASSERT_TRUE(pty.WaitFor("> a\x1b[K" + seq::CursorTo(1, 4) + kSyncEnd));

  pty.Type("\x1a");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_TRUE(pty.WaitFor(leave));
  ASSERT_EQ(kill(-child, SIGCONT), 0);
  EXPECT_TRUE(pty.WaitFor(enter));
  EXPECT_TRUE(pty.WaitFor("> a\x1b[K\x1b[2;1H\x1b[J" + seq::CursorTo(1, 4) + shown));

  pty.Type("q");
  EXPECT_TRUE(pty.WaitFor(leave));
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// In a session of its own the job is orphaned: no shell could continue it, so
// ctrl+z must not stop it for good.
TEST(RunStop, SuspendWithNobodyToContinueTheJobCarriesOn) {
  Pty pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    std::promise<void> never;
    Recorder model(never.get_future().share());
    Options o;
    o.inputFd = o.outputFd = pty.Slave();
    _exit(term::Run(model, o) ? 1 : 0);
  }
  ASSERT_TRUE(pty.WaitFor("size 100x10"));
  pty.Type("\x1a");
  EXPECT_TRUE(pty.WaitFor(kLeaveAlt));
  EXPECT_TRUE(pty.WaitFor(kEnterAlt));
  EXPECT_TRUE(pty.WaitFor("size 100x10"));
  pty.Type("a");
  EXPECT_TRUE(pty.WaitFor("a,]"));
  pty.Type("q");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(pty.SlaveRestored());
}

}  // namespace
}  // namespace term

namespace term {
namespace {

// Crashes on the loop thread at the first key.
class Crasher : public Model {
 public:
  explicit Crasher(int sig) : sig_(sig) {}
  Cmd Init() override { return {}; }
  Cmd Update(const Msg& msg) override {
    if (As<KeyMsg>(msg)) raise(sig_);
    return {};
  }
  std::string View() const override { return "ready"; }

 private:
  int sig_;
};

class RunFatalSignal : public ::testing::TestWithParam<int> {};

TEST_P(RunFatalSignal, ResetsTheTerminalBeforeTheProcessDies) {
  const int sig = GetParam();
  Pty pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    Crasher model(sig);
    Options o;
    o.inputFd = o.outputFd = pty.Slave();
    term::Run(model, o);
    _exit(3);
  }
  ASSERT_TRUE(pty.WaitFor("ready"));
  pty.Type("x");
  EXPECT_TRUE(pty.WaitFor(kLeaveAlt));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), sig);
  EXPECT_TRUE(pty.SlaveRestored());
}

INSTANTIATE_TEST_SUITE_P(Signals, RunFatalSignal, ::testing::Values(SIGSEGV, SIGABRT));

}  // namespace
}  // namespace term

namespace term {
namespace {

// Ticks set from Update: each key names what Update returns. Ticks report
// whether their function ran on the loop's thread.
class Ticker : public Model {
 public:
  Ticker(std::shared_future<void> release, std::atomic<bool>* lateFired)
      : release_(std::move(release)), lateFired_(lateFired) {}

  Cmd Init() override { return {}; }

  Cmd Update(const Msg& msg) override {
    loop_ = std::this_thread::get_id();
    if (const auto* k = As<KeyMsg>(msg)) {
      if (k->name == "q") return Quit();
      if (k->name == "b") {
        auto release = release_;
        return Batch({[release]() -> Msg {
                        release.wait();
                        return std::string("unblocked");
                      },
                      Named(1ms, "tock")});
      }
      if (k->name == "o") return Batch({Named(40ms, "third"), Named(0ms, "first"), Named(20ms, "second")});
      if (k->name == "l") {
        auto* fired = lateFired_;
        return Tick(1h, [fired](auto) -> Msg {
          *fired = true;
          return std::string("late");
        });
      }
    } else if (const auto* s = As<std::string>(msg)) {
      events_ += *s + ",";
    }
    return {};
  }

  std::string View() const override { return "[" + events_ + "]"; }

 private:
  Cmd Named(std::chrono::milliseconds d, std::string name) {
    return Tick(d, [this, name](auto) -> Msg {
      return std::this_thread::get_id() == loop_ ? name : name + " off the loop";
    });
  }

  std::shared_future<void> release_;
  std::atomic<bool>* lateFired_;
  std::thread::id loop_;
  std::string events_;
};

class TickOnPty : public OnPty {
 protected:
  void SetUp() override {
    Start();
    ASSERT_TRUE(pty_.WaitFor("[]"));
  }
  Model& model() override { return model_; }
  std::atomic<bool> lateFired_{false};
  Ticker model_{release_.get_future().share(), &lateFired_};
};

TEST_F(TickOnPty, ATickFromUpdateArrivesOnTheLoopWhileACommandBlocks) {
  pty_.Type("b");
  ASSERT_TRUE(pty_.WaitFor("[tock,]"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
  EXPECT_EQ(pty_.Seen().find("unblocked"), std::string::npos);
}

TEST_F(TickOnPty, TicksFireInTheOrderOfTheirDeadlines) {
  pty_.Type("o");
  ASSERT_TRUE(pty_.WaitFor("[first,second,third,]"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
}

TEST_F(TickOnPty, QuitDoesNotWaitForPendingTicks) {
  pty_.Type("l");
  pty_.Type("q");
  // The tick is an hour away; the deadline of Result is half a minute.
  EXPECT_EQ(Result(), std::nullopt);
  EXPECT_FALSE(lateFired_);
  EXPECT_TRUE(pty_.SlaveRestored());
}

}  // namespace
}  // namespace term

namespace term {
namespace {

// Frames far larger than a terminal takes in one write: each row carries a long
// run of styling, which takes no cells and is never cut.
class Bulky : public Model {
 public:
  static constexpr int kRuns = 3000;
  Cmd Init() override { return {}; }
  Cmd Update(const Msg& msg) override {
    if (const auto* k = As<KeyMsg>(msg); k && k->name == "q") return Quit();
    return {};
  }
  std::string View() const override {
    std::string view = "top";
    for (int row = 1; row < 10; ++row) {
      view += "\n";
      for (int i = 0; i < kRuns; ++i) view += "\x1b[1m";
      view += "row " + std::to_string(row);
    }
    return view;
  }
};

class BulkyOnPty : public OnPty {
 protected:
  Model& model() override { return model_; }
  Bulky model_;
};

// A non-blocking terminal takes part of the frame at a time and then refuses
// more for a while: the frame still goes out whole, as one update.
TEST_F(BulkyOnPty, AFrameWrittenInManyPiecesIsStillOneUpdate) {
  ASSERT_EQ(fcntl(pty_.Slave(), F_SETFL, fcntl(pty_.Slave(), F_GETFL) | O_NONBLOCK), 0);
  Start();
  ASSERT_TRUE(pty_.WaitFor("row 9"));
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
  const std::string& seen = pty_.Seen();
  ASSERT_TRUE(OutsideUpdates(seen).has_value());
  const size_t begin = seen.find(kSyncBegin);
  const size_t end = seen.find(kSyncEnd, begin);
  ASSERT_NE(end, std::string::npos);
  const std::string update = seen.substr(begin, end - begin);
  EXPECT_NE(update.find("top"), std::string::npos);
  EXPECT_NE(update.find("row 9"), std::string::npos);
  size_t runs = 0;
  for (size_t at = update.find("\x1b[1m"); at != std::string::npos; at = update.find("\x1b[1m", at + 1)) ++runs;
  EXPECT_EQ(runs, 9u * Bulky::kRuns);
}

}  // namespace
}  // namespace term

namespace term {
namespace {

// Counts the calls of Update and View; "t" sets a timer that yields nothing.
class DrawCounter : public Model {
 public:
  Cmd Init() override { return {}; }
  Cmd Update(const Msg& msg) override {
    ++updates_;
    if (const auto* k = As<KeyMsg>(msg)) {
      if (k->name == "q") return Quit();
      if (k->name == "t") return Tick(0ms, [](auto) -> Msg { return {}; });
    }
    return {};
  }
  std::string View() const override {
    ++views_;
    return "u=" + std::to_string(updates_) + " v=" + std::to_string(views_) + ";";
  }

 private:
  int updates_ = 0;
  mutable int views_ = 0;
};

class DrawOnPty : public OnPty {
 protected:
  Model& model() override { return model_; }
  DrawCounter model_;
};

TEST_F(DrawOnPty, APassThatHandledNothingDoesNotBuildTheView) {
  Start();
  ASSERT_TRUE(pty_.WaitFor("u=1 v=1;"));
  pty_.Type("t");
  ASSERT_TRUE(pty_.WaitFor("u=2 v=2;"));
  pty_.Type("\x1b[<0;0;0M");  // a dropped mouse report
  pty_.Type("x");
  ASSERT_TRUE(pty_.WaitFor("u=3 "));
  EXPECT_EQ(pty_.Seen().find("u=2 v=3;"), std::string::npos);
  EXPECT_NE(pty_.Seen().find("u=3 v=3;"), std::string::npos);
  pty_.Type("q");
  EXPECT_EQ(Result(), std::nullopt);
}

}  // namespace
}  // namespace term
