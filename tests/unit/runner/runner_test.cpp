/*
 * Runs real programs through the runner and compares captured output, error wording and failure
 * kind with exact expectations. Line splitting is tested on its own from a parameter table; the
 * other tests share a fixture whose fresh scratch folder holds helper scripts and PID files.
 * Programs meant to outlive a call write their PID into that folder, and the test reads it back to
 * check on them or end them. Two tests fork, so that closing descriptor 0 or taking a controlling
 * terminal changes a throwaway process, which reports back by exit status or pipe.
 */
#include "runner/runner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using runner::RunCommand;
using runner::splitLines;
using Lines = std::vector<std::string>;

namespace {

struct SplitCase {
  // Becomes the suffix of the generated test's name, so it must be unique and hold just letters,
  // digits and underscores.
  const char* name;
  std::string in;
  Lines want;
};
// GoogleTest finds this by argument-dependent lookup, so a failure is labelled with the case's
// name instead of a dump of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, Splits) { EXPECT_EQ(splitLines(GetParam().in), GetParam().want); }

// The two sides of the length limit: 65535 characters come through whole, 65536 end the splitting.
const std::string longLine(65536, 'x');
const std::string maxLine(65535, 'y');

// An overlong line stops the splitting rather than being skipped: "after" is short, yet it is
// missing from the expected lines. Empty input gives no lines, while a single newline gives one
// empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    testing::Values(SplitCase{"crlf_then_unterminated", "alpha\r\nbeta", {"alpha", "beta"}},
                    SplitCase{"blank_line_kept_final_newline_dropped",
                              "alpha\n\nbeta\n",
                              {"alpha", "", "beta"}},
                    SplitCase{"empty", "", {}}, SplitCase{"only_newline", "\n", {""}},
                    SplitCase{"lone_cr_inside_kept", "a\rb\n", {"a\rb"}},
                    SplitCase{"longest_allowed_line", maxLine + "\nz", {maxLine, "z"}},
                    SplitCase{"too_long_line_stops", "first\n" + longLine + "\nafter\n", {"first"}},
                    SplitCase{"too_long_final_line_stops", "first\n" + longLine, {"first"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A scratch folder with a helper script, removed afterwards.
class RunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/vx-runner-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The temporary stream closes at the end of its statement; a script still open for writing could
  // not be executed. Passing false for executable gives mode 0644, which the permission-denied
  // case needs.
  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  std::string dir;
};

TEST_F(RunnerTest, KeepsWriteOrderAcrossStdoutAndStderr) {
  auto path = script("mixed.sh", "echo one\necho two >&2\necho three\necho four >&2\n");
  auto r = RunCommand(path, {});
  // The streamed *r.err is evaluated only if the check fails, which is when there is an error to
  // read.
  EXPECT_FALSE(r.err) << *r.err;
  EXPECT_EQ(r.lines, (Lines{"one", "two", "three", "four"}));
}

TEST_F(RunnerTest, StderrOnlyOutputIsCollected) {
  auto r = RunCommand("sh", {"-c", "printf 'oops\\r\\nbad\\n' >&2"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.lines, (Lines{"oops", "bad"}));
}

TEST_F(RunnerTest, NonZeroExitKeepsLinesAndNamesStatus) {
  auto r = RunCommand("sh", {"-c", "echo a; echo b; echo c; exit 2"});
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "exit status 2");
  EXPECT_EQ(r.kind, runner::FailureKind::Other);
  EXPECT_EQ(r.lines, (Lines{"a", "b", "c"}));
}

TEST_F(RunnerTest, SignalDeathIsWorded) {
  // The shell signals its own PID, so it dies by the signal and has no exit status to report.
  auto r = RunCommand("sh", {"-c", "echo before; kill -KILL $$"});
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "signal: killed");
  EXPECT_EQ(r.lines, (Lines{"before"}));
}

// The event loop's thread blocks or catches signals for itself; a program we
// start must not inherit that and outlive a signal meant to end it.
TEST_F(RunnerTest, ProgramsStartWithNoBlockedSignals) {
  // A signal mask passes through fork and exec. Were SIGUSR1 still blocked in the shell, the
  // signal would stay pending and "survived" would be printed.
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old);
  auto r = RunCommand("sh", {"-c", "kill -USR1 $$; echo survived"});
  // Restored before the assertions, as a failing ASSERT returns early and would leave the signal
  // blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "signal: user defined signal 1");
  EXPECT_TRUE(r.lines.empty());
}

TEST_F(RunnerTest, ArgumentsAreNotInterpretedByAShell) {
  // printf repeats its format for each remaining argument, so three arguments give three "|"
  // endings. A shell would have expanded $HOME and * and split "a b".
  auto r = RunCommand("printf", {"%s|", "$HOME", "a b", "*"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.lines, (Lines{"$HOME|a b|*|"}));
}

TEST_F(RunnerTest, StandardInputIsTheNullDevice) {
  auto r = RunCommand("sh", {"-c", "cat; echo done"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.lines, (Lines{"done"}));
}

TEST_F(RunnerTest, GivenEnvironmentReplacesOurs) {
  // env prints its whole environment, so an inherited variable would show up as an extra line.
  auto r = RunCommand("/usr/bin/env", {}, {"ONLY=1"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.lines, (Lines{"ONLY=1"}));
}

TEST_F(RunnerTest, StartFailuresGiveNoLines) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"vx-no-such-program", "exec: \"vx-no-such-program\": executable file not found in $PATH"},
      {dir + "/missing", "fork/exec " + dir + "/missing: no such file or directory"},
      {script("plain.sh", "echo hi\n", false), "fork/exec " + dir + "/plain.sh: permission denied"},
  };
  for (const auto& c : cases) {
    auto r = RunCommand(c.name, {"x"});
    ASSERT_TRUE(r.err) << c.name;
    EXPECT_EQ(*r.err, c.want);
    EXPECT_EQ(r.kind, runner::FailureKind::Other) << c.name;
    EXPECT_TRUE(r.lines.empty()) << c.name;
    // A detached start must report the same failure in the same words, although the program never
    // becomes our child.
    EXPECT_EQ(runner::StartDetached(c.name, {}), c.want);
  }
}

TEST_F(RunnerTest, BackgroundGrandchildHoldingThePipeDoesNotHang) {
  // The sleep inherits the output pipe, so waiting for end of file would take 30 seconds after the
  // shell has gone.
  auto r = RunCommand("sh", {"-c", "echo parent; sleep 30 & echo $! > " + dir + "/bg.pid"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.lines, (Lines{"parent"}));
  pid_t bg = 0;
  std::ifstream(dir + "/bg.pid") >> bg;
  // A PID of 0 would signal the test's own process group, hence the guard.
  if (bg > 0) kill(bg, SIGTERM);
}

TEST_F(RunnerTest, ChattyBackgroundGrandchildDoesNotKeepUsReading) {
  // 200 ticks, one every 50 ms: reading them all would take ten seconds.
  auto r = RunCommand("sh", {"-c", "echo parent; (i=0; while [ $i -lt 200 ]; do echo tick; i=$((i+1)); sleep 0.05; done) & "
                                   "echo $! > " + dir + "/bg.pid"});
  // The loop is ended before the assertions, so a failing one cannot leave it running.
  pid_t bg = 0;
  std::ifstream(dir + "/bg.pid") >> bg;
  if (bg > 0) kill(bg, SIGTERM);
  EXPECT_FALSE(r.err);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "parent");
  // Reading to the end would give 201 lines: "parent" and 200 ticks.
  EXPECT_LT(r.lines.size(), 100u);
}

TEST_F(RunnerTest, LongOutputKeepsOnlyItsLastLines) {
  // Three times the limit, so the beginning has to be dropped.
  const size_t total = 3 * runner::kMaxOutputBytes;
  auto r = runner::RunCombined(
      "sh", {"-c", "yes 'some output line' | head -c " + std::to_string(total) + "; echo last"});
  EXPECT_FALSE(r.err) << *r.err;
  EXPECT_LE(r.text.size(), runner::kMaxOutputBytes);
  // These 17 characters are one whole line with its newline: the kept text starts at a line
  // boundary, not in the middle of a line.
  EXPECT_EQ(r.text.substr(0, 17), "some output line\n");
  // head cuts at a byte count, perhaps within a line, so "last" may follow a fragment; the final
  // five characters are certain.
  EXPECT_EQ(r.text.substr(r.text.size() - 5), "last\n");
}

// With our own standard input closed, the null device lands on descriptor 0 itself.
TEST_F(RunnerTest, ChildGetsItsStreamsWhenOursAreClosed) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    auto r = RunCommand("sh", {"-c", "cat && echo read-ok"});
    // cat fails on a closed descriptor 0, so "read-ok" proves the stream was supplied. _exit keeps
    // the forked copy from going on as a second test run and removing the scratch folder.
    _exit(!r.err && r.lines == Lines{"read-ok"} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The setup wizard's steps must not reach the console's terminal: a program
// writing there garbles the screen, one asking for a password there takes the
// operator's keys. Proven from a process whose controlling terminal is a
// pseudo-terminal of ours, so it holds without a terminal around the tests too.
TEST_F(RunnerTest, ProgramsRunInASessionOfTheirOwnWithoutATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after grantpt and unlockpt.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    // A terminal can be claimed only by a session leader without one; setsid makes the forked
    // child just that.
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);
    ioctl(tty, TIOCSCTTY, 0);
    // Opening /dev/tty succeeds only with a controlling terminal, so this tells whether the setup
    // worked.
    const bool ours = open("/dev/tty", O_RDWR | O_CLOEXEC) >= 0;
    auto toTty = runner::RunCombined("sh", {"-c", "echo hi >/dev/tty"});
    auto self = runner::RunCombined("sh", {"-c", "exec cat /proc/self/stat"});
    // NUL separates the four parts because the captured texts contain newlines.
    std::string out = std::string(ours ? "terminal" : "none") + '\0' + toTty.err.value_or("ok") + '\0' +
                      toTty.text + '\0' + self.text;
    ssize_t n = write(report[1], out.data(), out.size());
    _exit(n == ssize_t(out.size()) ? 0 : 1);
  }
  // While our copy of the write end is open, the read loop below would never see end of file.
  close(report[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The child has been reaped, so whatever it wrote is already there: poll need not wait, and it
  // spares a read that could block.
  pollfd p{master, POLLIN, 0};
  std::string onTerminal;
  if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) onTerminal.assign(buf, size_t(n));
  }
  close(master);

  std::vector<std::string> parts;
  std::istringstream in(got);
  for (std::string part; std::getline(in, part, '\0');) parts.push_back(part);
  ASSERT_EQ(parts.size(), 4u) << got;
  ASSERT_EQ(parts[0], "terminal") << "the check needs a controlling terminal to mean anything";
  EXPECT_NE(parts[1], "ok") << "a program needing the terminal fails";
  EXPECT_NE(parts[2].find("/dev/tty"), std::string::npos) << "with its own words: " << parts[2];
  EXPECT_EQ(onTerminal.find("hi"), std::string::npos) << onTerminal;
  // /proc/PID/stat: "pid (comm) state ppid pgrp session tty_nr ..."
  std::istringstream fields(parts[3].substr(parts[3].rfind(')') + 1));
  // Parsing starts after the last ")", since the program name in parentheses may itself hold
  // spaces or parentheses.
  std::string state;
  long ppid = 0, pgrp = 0, session = 0, ttyNr = -1;
  fields >> state >> ppid >> pgrp >> session >> ttyNr;
  // stol stops at the first space and so yields the PID; a session leader's session ID equals its
  // PID.
  EXPECT_EQ(session, std::stol(parts[3])) << "leads a session of its own: " << parts[3];
  EXPECT_EQ(ttyNr, 0) << "has no controlling terminal: " << parts[3];
}

TEST_F(RunnerTest, StartDetachedReturnsAtOnceAndLeavesNoChild) {
  std::string pidFile = dir + "/detached.pid";
  // The rename makes the PID file appear complete, never half written, and exec lets sleep keep
  // the PID that was recorded.
  auto err = runner::StartDetached("sh", {"-c", "echo $$ > " + pidFile + ".tmp; mv " + pidFile +
                                                    ".tmp " + pidFile + "; exec sleep 60"});
  ASSERT_FALSE(err) << *err;
  // The program runs on, but it is no child of ours: nothing to reap, no zombie.
  errno = 0;
  // With WNOHANG, a running child would give 0 and a zombie its PID; -1 with ECHILD means there is
  // no child at all.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  pid_t pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream(pidFile) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0) << "detached program should still run";
  kill(pid, SIGTERM);
}

// The PID a program wrote into `file`, once it is there (0 after five seconds without).
pid_t pidFrom(const std::string& file) {
  pid_t pid = 0;
  // A missing or empty file leaves pid at 0 and is tried again, 500 times 10 ms apart.
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream(file) >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

// Whether a process of that PID is there; only its /proc entry is looked at.
bool running(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

TEST_F(RunnerTest, OutputOnlyKeepsStandardErrorForTheError) {
  runner::RunOptions apart;
  apart.outputOnly = true;
  // On failure the last non-blank line of standard error follows the exit status; on success a
  // warning there is neither text nor error.
  struct Case {
    std::string script, text;
    std::optional<std::string> err;
  } cases[] = {
      {"echo 'WARNING: no swap' >&2; echo '42|2024-03-01T13:05:09Z'", "42|2024-03-01T13:05:09Z\n", std::nullopt},
      {"echo out; printf 'first\\nno such container\\n\\n' >&2; exit 1", "out\n", "exit status 1: no such container"},
      {"exit 2", "", "exit status 2"},
  };
  for (const Case& c : cases) {
    const runner::Output r = runner::Run("sh", {"-c", c.script}, apart);
    EXPECT_EQ(r.text, c.text) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
}

// A program that never ends, and a child of its own holding the pipe, are both
// killed once the limit has passed.
TEST_F(RunnerTest, TimeLimitEndsTheWholeProcessGroup) {
  runner::RunOptions limited;
  limited.outputOnly = true;
  limited.timeLimit = std::chrono::milliseconds(200);
  const std::string pidFile = dir + "/child.pid";
  const runner::Output r =
      runner::Run("sh", {"-c", "echo partial; sleep 30 & echo $! > " + pidFile + "; exec sleep 30"}, limited);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.err, "timed out after 200ms");
  EXPECT_EQ(r.kind(), runner::FailureKind::TimedOut);
  EXPECT_EQ(r.text, "partial\n");
  const pid_t child = pidFrom(pidFile);
  ASSERT_GT(child, 0);
  // A killed process keeps its /proc entry until its adoptive parent reaps it, so it gets up to
  // five seconds to vanish.
  for (int i = 0; i < 500 && running(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(running(child)) << "the program's own child is ended too";

  limited.timeLimit = std::chrono::seconds(10);
  EXPECT_EQ(runner::Run("sh", {"-c", "exit 0"}, limited).err, std::nullopt);
  EXPECT_EQ(runner::Run("sh", {"-c", "exit 0"}, limited).kind(), runner::FailureKind::None);
}

TEST_F(RunnerTest, AGroupEndsItsRunningProgramsAndStartsNoMore) {
  runner::Group group;
  runner::RunOptions inGroup;
  inGroup.group = &group;
  const std::string pidFile = dir + "/hung.pid";
  runner::Output hung;
  std::thread waiting([&] { hung = runner::Run("sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"}, inGroup); });
  // Waiting for the PID file ensures the program is running before EndAll; ended earlier, the
  // group would refuse to start it.
  const pid_t pid = pidFrom(pidFile);
  group.EndAll();
  // Joined before hung is read, which the thread writes, and before an ASSERT could return and
  // destroy a joinable thread, ending the whole test program.
  waiting.join();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(hung.err, "signal: killed");
  EXPECT_FALSE(running(pid));
  EXPECT_EQ(runner::Run("sh", {"-c", "exit 0"}, inGroup).err, "not started: its programs were ended");
}

TEST_F(RunnerTest, StartWatchedReportsAProgramThatFailsAtOnce) {
  const auto watch = std::chrono::milliseconds(300);
  // The error is the bare status: "no method" from standard error is not added to it.
  EXPECT_EQ(runner::StartWatched("sh", {"-c", "echo no method >&2; exit 3"}, watch), "exit status 3");
  EXPECT_EQ(runner::StartWatched("sh", {"-c", "exit 0"}, watch), std::nullopt);
  EXPECT_EQ(runner::StartWatched(dir + "/missing", {}, watch), "fork/exec " + dir + "/missing: no such file or directory");

  // Still running when the watch ends: started, and no child of ours.
  const std::string pidFile = dir + "/watched.pid";
  EXPECT_EQ(runner::StartWatched("sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"}, watch), std::nullopt);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  const pid_t pid = pidFrom(pidFile);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(running(pid));
  kill(pid, SIGTERM);
}

}  // namespace
