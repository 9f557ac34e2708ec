// Streams under the loop on a pseudo-terminal: producers and programs, their
// batches and their ends, and the programs' lives with the console's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <mutex>
#include <thread>

#include "pty.hpp"
#include "term/stream.hpp"
#include "term/term.hpp"

namespace term {
namespace {

using namespace std::chrono_literals;
using namespace term::testing;

// What the model heard, for the test's thread to wait on.
class Events {
 public:
  void Add(std::string e) {
    std::lock_guard lock(mu_);
    list_.push_back(std::move(e));
    cv_.notify_all();
  }
  // Until an event equal to `e` has come.
  bool WaitFor(const std::string& e) {
    return WaitFor([&e](const std::string& seen) { return seen == e; }).has_value();
  }
  // The first event that `match` takes, once it has come.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& match) {
    std::unique_lock lock(mu_);
    std::optional<std::string> found;
    cv_.wait_for(lock, kDeadline, [&] {
      const auto it = std::find_if(list_.begin(), list_.end(), match);
      if (it != list_.end()) found = *it;
      return found.has_value();
    });
    return found;
  }
  std::vector<std::string> All() {
    std::lock_guard lock(mu_);
    return list_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> list_;
};

std::string Describe(const StreamLinesMsg& m) {
  std::string s = m.id + ":";
  if (m.skipped > 0) s += "+" + std::to_string(m.skipped) + " ";
  for (size_t i = 0; i < m.lines.size(); ++i) s += (i ? "," : "") + m.lines[i].str();
  return s;
}

std::string Describe(const StreamEndMsg& m) {
  return m.id + ":end " + (m.cancelled ? std::string("cancelled") : m.err ? m.err->str() : std::string("ok"));
}

// Records every stream message; keys map to the commands a test gives them.
class Streamer : public Model {
 public:
  Cmd Init() override { return init; }
  Cmd Update(const Msg& msg) override {
    if (const auto* k = As<KeyMsg>(msg)) {
      if (k->name == "q") return Quit();
      if (k->name == "ctrl+z") return Suspend();
      if (auto it = keys.find(k->name); it != keys.end()) return it->second();
      events.Add("key:" + k->name);
    } else if (const auto* l = As<StreamLinesMsg>(msg)) {
      batches.push_back(*l);
      if (first.empty() && !l->lines.empty()) first = l->lines.front();
      events.Add(Describe(*l));
      if (onLines) onLines(*l);
    } else if (const auto* e = As<StreamEndMsg>(msg)) {
      ++ends;
      events.Add(Describe(*e));
    }
    return {};
  }
  std::string View() const override { return "first=[" + first + "] ends=" + std::to_string(ends); }

  Cmd init;
  std::map<std::string, std::function<Cmd()>> keys;
  // Called on the loop for every batch; may hold the loop up.
  std::function<void(const StreamLinesMsg&)> onLines;
  Events events;
  std::vector<StreamLinesMsg> batches;
  std::string first;
  int ends = 0;
};

class StreamOnPty : public ::testing::Test {
 protected:
  void Start() {
    result_ = std::async(std::launch::async, [this] {
      Options o = options_;
      o.inputFd = o.outputFd = pty_.Slave();
      return term::Run(model_, o);
    });
  }
  std::optional<std::string> Quit() {
    pty_.Type("q");
    EXPECT_EQ(result_.wait_for(kDeadline), std::future_status::ready);
    return result_.get();
  }
  void TearDown() override {
    if (result_.valid() && result_.wait_for(0s) != std::future_status::ready) Quit();
  }

  // Stream "s" pushes `first`, then `rest` while the model holds the loop on
  // the batch of `first`, so the rest waits to be taken together.
  void StreamRestWhileTheLoopIsHeld(std::string first, std::vector<std::string> rest) {
    auto firstSeen = std::make_shared<std::promise<void>>();
    auto restPushed = std::make_shared<std::promise<void>>();
    auto seen = firstSeen->get_future().share();
    auto pushed = restPushed->get_future().share();
    model_.init = Stream("s", [=](StreamSink& sink) -> std::optional<std::string> {
      sink.Push(first);
      seen.wait();
      for (const std::string& line : rest) sink.Push(line);
      restPushed->set_value();
      return std::nullopt;
    });
    model_.onLines = [firstSeen, pushed, once = std::make_shared<bool>(false)](const StreamLinesMsg&) {
      if (std::exchange(*once, true)) return;
      firstSeen->set_value();
      pushed.wait();
    };
  }

  Options options_ = [] {
    Options o;
    o.streamInterval = 0ms;
    return o;
  }();
  Pty pty_;
  Streamer model_;
  std::future<std::optional<std::string>> result_;
};

// A shell script for a stream: a child in its group, both waiting; it says
// "pids SHELL CHILD" first.
Cmd Holder(const std::string& id) {
  return StreamProgram(id, {"/bin/sh", "-c", "sleep 1000 & echo \"pids $$ $!\"; wait"});
}

// The pids a Holder's first line names, from an event or a screen.
std::vector<pid_t> PidsIn(const std::string& line) {
  std::vector<pid_t> pids;
  std::istringstream in(line.substr(line.find("pids ") + 5));
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

// Until the process has exited (whoever waits for it); false at the deadline.
bool Exits(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool exited = poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) == 1;
  close(fd);
  return exited;
}

// The state letter of /proc/PID/stat ('T' when stopped), '?' once it has gone.
char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Waits for a process of another's to reach or leave the stopped state: the
// kernel tells nobody but its parent, so /proc is read until it does.
bool WaitStopped(pid_t pid, bool stopped) {
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while ((StateOf(pid) == 'T') != stopped) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ---- Lines and ends -------------------------------------------------------------

// Lines pushed while the loop is held come as one batch, in order; the end
// comes once, after them.
TEST_F(StreamOnPty, LinesComeInOrderAsBatchesAndTheEndOnce) {
  StreamRestWhileTheLoopIsHeld("a", {"b", "c", "d"});
  Start();
  ASSERT_TRUE(model_.events.WaitFor("s:end ok"));
  pty_.Type("k");  // another pass of the loop, which must bring nothing more of the stream
  ASSERT_TRUE(model_.events.WaitFor("key:k"));
  EXPECT_EQ(Quit(), std::nullopt);
  EXPECT_EQ(model_.events.All(), (std::vector<std::string>{"s:a", "s:b,c,d", "s:end ok", "key:k"}));
}

struct EndCase {
  std::string name;
  Cmd start;
  std::string lines;  // every batch's lines, joined by ","
  std::string end;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class StreamEnds : public StreamOnPty, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StreamEnds, LinesThenTheEndSayingWhy) {
  model_.init = GetParam().start;
  Start();
  ASSERT_TRUE(model_.events.WaitFor("s:end " + GetParam().end)) << ::testing::PrintToString(model_.events.All());
  EXPECT_EQ(Quit(), std::nullopt);
  std::string lines;
  for (const auto& b : model_.batches) {
    EXPECT_EQ(b.skipped, 0u);
    for (const auto& l : b.lines) lines += (lines.empty() ? "" : ",") + l.str();
  }
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(model_.ends, 1);
}

Cmd Script(const std::string& script) { return StreamProgram("s", {"/bin/sh", "-c", script}); }

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamEnds,
    ::testing::Values(
        // A "\r" inside a line reaches no terminal.
        EndCase{"OutputAndErrorInOrder", Script("printf 'one\\r\\ntwo\\n'; printf 'thr\\ree' >&2; exit 3"),
                "one,two,three", "exit status 3"},
        EndCase{"Silent", Script("exit 0"), "", "ok"},
        EndCase{"KilledBySignal", Script("echo bye; kill -TERM $$"), "bye", "signal: terminated"},
        EndCase{"LongLineCutAtACharacter",
                Script("printf 'x%.0s' $(seq 16383); printf 'é and the rest\\nnext'"), std::string(16383, 'x') + ",next",
                "ok"},
        EndCase{"NoSuchFile", StreamProgram("s", {"/nonexistent/vx-program"}), "",
                "fork/exec /nonexistent/vx-program: No such file or directory"},
        EndCase{"NotOnPath", StreamProgram("s", {"vx-no-such-program"}), "",
                "exec: \"vx-no-such-program\": executable file not found in $PATH"},
        // Started by a message another command yields, as when a command first finds what to follow.
        EndCase{"FromACommandsMessage", [] { return StreamProgram("s", {"/bin/echo", "hi"})(); }, "hi", "ok"},
        EndCase{"ProducerError", Stream("s", [](StreamSink&) -> std::optional<std::string> { return "it broke"; }), "",
                "it broke"},
        EndCase{"ProducerThrows", Stream("s", [](StreamSink& sink) -> std::optional<std::string> {
                  sink.Push("before");
                  throw std::runtime_error("thrown");
                }),
                "before", "thrown"}),
    [](const auto& info) { return info.param.name; });

// A batch of a stream waits out the interval after the one before; a cancel
// drops what waits and ends the stream.
TEST_F(StreamOnPty, ALaterBatchWaitsForTheIntervalAndACancelDropsIt) {
  options_.streamInterval = 1h;
  std::promise<void> firstSeen, secondPushed;
  model_.init = Stream("s", [&](StreamSink& sink) -> std::optional<std::string> {
    sink.Push("a");
    firstSeen.get_future().wait();
    sink.Push("b");
    secondPushed.set_value();
    while (!sink.WaitStop(1h)) {
    }
    EXPECT_FALSE(sink.Push("after the stop"));
    return "not reported: cancelled";
  });
  model_.keys["c"] = [] { return CancelStream("s"); };
  Start();
  ASSERT_TRUE(model_.events.WaitFor("s:a"));
  firstSeen.set_value();
  secondPushed.get_future().wait();
  // The key's pass collects the streams after "b" woke the loop.
  pty_.Type("k");
  ASSERT_TRUE(model_.events.WaitFor("key:k"));
  pty_.Type("c");
  ASSERT_TRUE(model_.events.WaitFor("s:end cancelled"));
  EXPECT_EQ(Quit(), std::nullopt);
  EXPECT_EQ(model_.events.All(), (std::vector<std::string>{"s:a", "key:k", "s:end cancelled"}));
}

// A writer far faster than the model: the stream keeps the newest lines it
// holds, never more than its backlog, and says how many it dropped before them.
TEST_F(StreamOnPty, AFastWriterIsBoundedAndCountsWhatItDropped) {
  char dir[] = "/tmp/vx-stream-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/done", go = std::string(dir) + "/go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  constexpr int kLines = 30000;  // far more than the pipe holds, so most pass the backlog
  model_.init = StreamProgram(
      "s", {"/bin/sh", "-c", "echo ready; read go < \"$1\"; i=0; while [ $i -lt " + std::to_string(kLines) +
                                 " ]; do echo $i; i=$((i+1)); done; echo done > \"$0\"",
            fifo, go});
  // The first batch ("ready" alone, as the writer waits for it to be seen)
  // holds the loop until the writer has written everything.
  model_.onLines = [fifo, go, once = std::make_shared<bool>(false)](const StreamLinesMsg&) {
    if (std::exchange(*once, true)) return;
    std::ofstream(go) << "go\n";
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())), 1);
    close(fd);
  };
  Start();
  ASSERT_TRUE(model_.events.WaitFor("s:end ok"));
  EXPECT_EQ(Quit(), std::nullopt);
  unlink(fifo.c_str());
  unlink(go.c_str());
  rmdir(dir);

  ASSERT_FALSE(model_.batches.empty());
  ASSERT_EQ(model_.batches.front().lines.front(), "ready");
  long next = -1;  // the line expected next; "ready" stands for -1
  size_t skipped = 0;
  for (const auto& b : model_.batches) {
    EXPECT_LE(b.lines.size(), kStreamBacklog);
    next += static_cast<long>(b.skipped);
    skipped += b.skipped;
    for (const auto& line : b.lines) {
      ASSERT_EQ(line, next < 0 ? "ready" : std::to_string(next)) << Describe(b).substr(0, 80);
      ++next;
    }
  }
  EXPECT_EQ(next, kLines);
  EXPECT_GT(skipped, 0u);
}

// Lines reach the model cleaned, on the producer's thread, and what waits for
// the model is bounded by bytes too: long lines hold far fewer.
TEST_F(StreamOnPty, LinesComeCleanedAndWhatWaitsIsBoundedByBytes) {
  constexpr int kLong = 300;
  std::vector<std::string> longLines;
  for (int i = 0; i < kLong; ++i) longLines.push_back(std::to_string(i) + " " + std::string(20000, 'x'));
  StreamRestWhileTheLoopIsHeld("\x1b[2Jred\x07\tline", std::move(longLines));
  Start();
  ASSERT_TRUE(model_.events.WaitFor("s:end ok"));
  EXPECT_EQ(Quit(), std::nullopt);
  ASSERT_EQ(model_.batches.size(), 2u);
  ASSERT_EQ(model_.batches[0].lines.size(), 1u);
  EXPECT_EQ(model_.batches[0].lines[0].str(), "red line");
  const StreamLinesMsg& longOnes = model_.batches[1];
  std::size_t bytes = 0;
  for (const auto& l : longOnes.lines) {
    EXPECT_LE(l.size(), kStreamLineBytes);
    bytes += l.size();
  }
  EXPECT_LE(bytes, kStreamBacklogBytes);
  EXPECT_EQ(longOnes.skipped + longOnes.lines.size(), static_cast<std::size_t>(kLong));
  ASSERT_FALSE(longOnes.lines.empty());
  EXPECT_TRUE(longOnes.lines.back().str().starts_with(std::to_string(kLong - 1) + " xxx"));
}

// ---- The programs' lives ------------------------------------------------------------

TEST_F(StreamOnPty, ACancelEndsTheProgramsGroupBeforeTheEndComes) {
  model_.init = Holder("s");
  model_.keys["c"] = [] { return CancelStream("s"); };
  Start();
  const auto first = model_.events.WaitFor([](const std::string& e) { return e.starts_with("s:pids "); });
  ASSERT_TRUE(first);
  const auto pids = PidsIn(*first);
  ASSERT_EQ(pids.size(), 2u);
  for (pid_t p : pids) EXPECT_EQ(kill(p, 0), 0) << p;
  pty_.Type("c");
  ASSERT_TRUE(model_.events.WaitFor("s:end cancelled"));
  for (pid_t p : pids) EXPECT_TRUE(Exits(p)) << p;
  EXPECT_EQ(kill(pids[0], 0), -1) << "the program was waited for before the end came";
  EXPECT_EQ(Quit(), std::nullopt);
  EXPECT_EQ(model_.ends, 1);
}

// A program that ignores SIGTERM, and its child that does too, are killed a
// second after the cancel, so following again and again leaves none behind.
TEST_F(StreamOnPty, AProgramIgnoringTermIsKilledASecondLater) {
  model_.init = StreamProgram("s", {"/bin/sh", "-c", "trap '' TERM; sleep 1000 & echo \"pids $$ $!\"; wait"});
  model_.keys["c"] = [] { return CancelStream("s"); };
  Start();
  const auto first = model_.events.WaitFor([](const std::string& e) { return e.starts_with("s:pids "); });
  ASSERT_TRUE(first);
  const auto pids = PidsIn(*first);
  ASSERT_EQ(pids.size(), 2u);
  const auto cancelled = std::chrono::steady_clock::now();
  pty_.Type("c");
  ASSERT_TRUE(model_.events.WaitFor("s:end cancelled"));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 2s);
  for (pid_t p : pids) EXPECT_TRUE(Exits(p)) << p;
  EXPECT_EQ(Quit(), std::nullopt);
}

// A stream started under a running one's id ends the old program unheard;
// quitting ends the new one.
TEST_F(StreamOnPty, AReplacementEndsTheOldProgramAndQuittingTheNew) {
  model_.init = Holder("s");
  model_.keys["r"] = [] { return Holder("s"); };
  Start();
  const auto isPids = [](const std::string& e) { return e.starts_with("s:pids "); };
  const auto first = model_.events.WaitFor(isPids);
  ASSERT_TRUE(first);
  const auto old = PidsIn(*first);
  ASSERT_EQ(old.size(), 2u);
  pty_.Type("r");
  for (pid_t p : old) EXPECT_TRUE(Exits(p)) << p;
  const auto second = model_.events.WaitFor([&](const std::string& e) { return isPids(e) && e != *first; });
  ASSERT_TRUE(second);
  const auto fresh = PidsIn(*second);
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(Quit(), std::nullopt);
  for (pid_t p : fresh) EXPECT_TRUE(Exits(p)) << p;
  EXPECT_EQ(model_.ends, 0) << "neither end is heard: the old stream was replaced, the new one outlived Run";
}

// ---- With the console in a process of its own -------------------------------------

// A console following a Holder in a child process, in a group of its own so
// stopping its job never stops the tests; "x" crashes it.
pid_t RunStreamerInChild(Pty& pty) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    Streamer model;
    model.init = Holder("s");
    model.keys["x"] = []() -> Cmd {
      raise(SIGSEGV);
      return {};
    };
    Options o;
    o.inputFd = o.outputFd = pty.Slave();
    _exit(term::Run(model, o) ? 1 : 0);
  }
  return child;
}

// The pids the child's stream shows on its screen.
std::vector<pid_t> ShownPids(Pty& pty) {
  if (!pty.WaitFor("first=[pids ") || !pty.WaitFor("]")) return {};
  const std::string& seen = pty.Seen();
  const size_t at = seen.rfind("first=[pids ");
  return PidsIn(seen.substr(at, seen.find(']', at) - at));
}

struct StopCase {
  std::string name;
  std::function<void(Pty&, pid_t)> stop;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StreamStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(StreamStop, TheProgramStopsAndContinuesWithTheConsole) {
  Pty pty;
  const pid_t child = RunStreamerInChild(pty);
  ASSERT_GT(child, 0);
  const auto pids = ShownPids(pty);
  ASSERT_EQ(pids.size(), 2u);
  GetParam().stop(pty, child);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  for (pid_t p : pids) EXPECT_TRUE(WaitStopped(p, true)) << p;

  ASSERT_EQ(kill(-child, SIGCONT), 0);  // as a shell's fg
  for (pid_t p : pids) EXPECT_TRUE(WaitStopped(p, false)) << p;
  pty.Type("q");
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  for (pid_t p : pids) EXPECT_TRUE(Exits(p)) << "quitting ends it: " << p;
}

INSTANTIATE_TEST_SUITE_P(Stops, StreamStop,
                         ::testing::Values(StopCase{"CtrlZ", [](Pty& pty, pid_t) { pty.Type("\x1a"); }},
                                           StopCase{"FromOutside", [](Pty&, pid_t child) { kill(child, SIGTSTP); }}),
                         [](const auto& info) { return info.param.name; });

struct DeathCase {
  std::string name;
  int sig;
  std::function<void(Pty&, pid_t)> end;
};

void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.name; }

class StreamDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(StreamDeath, TheProgramDiesWithTheConsole) {
  Pty pty;
  const pid_t child = RunStreamerInChild(pty);
  ASSERT_GT(child, 0);
  const auto pids = ShownPids(pty);
  ASSERT_EQ(pids.size(), 2u);
  GetParam().end(pty, child);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().sig);
  for (pid_t p : pids) EXPECT_TRUE(Exits(p)) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, StreamDeath,
    ::testing::Values(DeathCase{"Terminated", SIGTERM, [](Pty&, pid_t child) { kill(child, SIGTERM); }},
                      DeathCase{"Crashed", SIGSEGV, [](Pty& pty, pid_t) { pty.Type("x"); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace term
