/*
 * Checks that secrets are masked in recorded commands, where the output of a row can be read, and
 * how a file is followed while it changes. Writer starts real processes with a chosen standard
 * output, and outputSourceOf has to find that target from the PID alone. The follow() helper
 * drives followFile without timing: the wait callback of its LineSink runs when everything has
 * been read, so each wait applies one change to the file and the wait after the last change stops
 * the follow. FollowReplaced runs that helper over a table of replacements and also limits the
 * time taken.
 */
#include "services/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.hpp"
#include "services/ran.hpp"

// POSIX leaves this declaration to the program; Writer passes it on so that the child gets the
// test's environment.
extern char** environ;

namespace services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both spellings are masked, the value after an equals sign and the value in the next argument,
// which is replaced whole even when it holds a space. An option that comes last has no value to
// mask and stays as it is.
TEST(Redact, SecretOptionValuesNeverReachARecord) {
  struct Case {
    std::vector<std::string> argv, want;
  };
  const Case cases[] = {
      {{"vantorix", "create-tenant", "--email", "a@b.c", "--password", "s3 cret", "--name", "a"},
       {"vantorix", "create-tenant", "--email", "a@b.c", "--password", "***", "--name", "a"}},
      {{"tool", "--admin-password=pw", "--token", "ghp_1", "--api-key", "k", "--client-secret=s"},
       {"tool", "--admin-password=***", "--token", "***", "--api-key", "***", "--client-secret=***"}},
      {{"docker", "logs", "--follow", "--tail", "200", "vx-postgres"},
       {"docker", "logs", "--follow", "--tail", "200", "vx-postgres"}},
      {{"tool", "--password"}, {"tool", "--password"}},
  };
  for (const Case& c : cases) EXPECT_EQ(redactSecrets(c.argv), c.want) << c.argv[1];
}

// A process of ours whose standard output and error go where the test says.
class Writer {
 public:
  Writer(const std::string& out, int flags) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened first and then duplicated to 2, so both share one
    // open file. The mode 0600 counts only when the flags create the file.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), flags, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // exec turns the shell into sleep under the same PID, so the process stays alive with its
    // output open and the signal in the destructor reaches it directly.
    std::string sh = "/bin/sh", c = "-c", script = "echo started; exec sleep 30";
    char* argv[] = {sh.data(), c.data(), script.data(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Writer() {
    // After a failed start pid_ is 0, and kill with 0 would signal the test's own process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  int pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// StartTicks keeps its default here, and such a row is accepted without a matching start time; the
// test of a moved process sets it.
ProcEntry hostRow(int pid, bool running = true) {
  ProcEntry p;
  p.DisplayName = "API server";
  p.Kind = KindProcess;
  p.Running = running;
  p.PID = pid;
  return p;
}

TEST(OutputSource, WhereEachKindOfRowWrites) {
  hosttest::TempDir dir;
  const std::string file = (dir.path() / "api.log").string();
  Writer toFile(file, O_WRONLY | O_CREAT | O_TRUNC);
  Writer toNull("/dev/null", O_WRONLY);
  ASSERT_GT(toFile.pid(), 0);
  ASSERT_GT(toNull.pid(), 0);

  ProcEntry container;
  container.DisplayName = "PostgreSQL";
  container.Running = true;
  container.ContName = "vx-postgres";

  const OutputSource c = outputSourceOf(container);
  EXPECT_EQ(c.kind, OutputSource::Kind::container);
  EXPECT_EQ(c.argv0, "docker");
  EXPECT_EQ(c.args, (std::vector<std::string>{"logs", "--follow", "--tail", "200", "vx-postgres"}));

  const OutputSource f = outputSourceOf(hostRow(toFile.pid()));
  EXPECT_EQ(f.kind, OutputSource::Kind::file);
  EXPECT_EQ(f.name, file);

  const OutputSource n = outputSourceOf(hostRow(toNull.pid()));
  EXPECT_EQ(n.kind, OutputSource::Kind::none);
  EXPECT_EQ(n.nothing, "API server (process " + std::to_string(toNull.pid()) +
                           ") writes to /dev/null, not a file we can read: there is nothing to follow");

  const OutputSource stopped = outputSourceOf(hostRow(0, false));
  EXPECT_EQ(stopped.kind, OutputSource::Kind::none);
  EXPECT_EQ(stopped.nothing, "API server is not running: there is no output to follow");

  ProcEntry moved = hostRow(toFile.pid());
  // With a Noun set, the message names the row by it and not by DisplayName. A PID can be given to
  // another process, so the start ticks are what tells the two apart.
  moved.Noun = "the API server";
  moved.StartTicks = 1;  // not the process the scan found
  EXPECT_EQ(outputSourceOf(moved).nothing,
            "process " + std::to_string(toFile.pid()) + " is no longer the API server: nothing to follow");
}

// Both ends are included, and the default mode appends. The stream closes on return, so the
// follower finds complete lines at its next read.
void writeLines(const fs::path& p, int from, int to, std::ios::openmode mode = std::ios::app) {
  std::ofstream out(p, mode);
  for (int i = from; i <= to; ++i) out << "line " << i << "\n";
}

// Follows `path`; each time the follower has read everything and would wait,
// the next of `steps` changes the file, and after the last one it stops.
std::vector<std::string> follow(const fs::path& path, std::size_t tail, std::vector<std::function<void()>> steps,
                                std::optional<std::string>* err = nullptr) {
  std::vector<std::string> lines;
  std::size_t step = 0;
  // The two callbacks answer in opposite senses: true from the line callback means go on, true
  // from the wait callback means stop. With two steps the wait runs three times, twice to change
  // the file and once to end.
  LineSink sink{[&](std::string line) {
                  lines.push_back(std::move(line));
                  return true;
                },
                [&](std::chrono::milliseconds) {
                  if (step == steps.size()) return true;
                  steps[step++]();
                  return false;
                }};
  auto e = followFile(path.string(), tail, sink, 0ms);
  if (err) *err = e;
  return lines;
}

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(FollowFile, TailThenGrowthTruncationAndRotation) {
  hosttest::TempDir dir;
  const fs::path log = dir.path() / "api.log";
  writeLines(log, 1, 300);

  // Of 300 lines the last 200 are wanted, so the first one is 300 - 200 + 1 = 101.
  std::vector<std::string> want = numbered(101, 300);
  const std::vector<std::string> got = follow(log, 200, {
      [&] { writeLines(log, 301, 302); },
      [&] {
        std::ofstream(log, std::ios::app) << "half";  // a line not yet ended waits for its end
      },
      [&] { std::ofstream(log, std::ios::app) << " a line\r\n"; },
      [&] { writeLines(log, 1, 1, std::ios::trunc); },
      [&] {
        fs::rename(log, dir.path() / "api.log.1");
        // Written after the rename, through the new name, to the file the follower still has open.
        // It must be read before the switch, and since no more can follow, it is handed on without
        // a line break.
        std::ofstream(dir.path() / "api.log.1", std::ios::app) << "last of the old";
        writeLines(log, 7, 8);
      },
      [&] { writeLines(log, 9, 9); },
  });
  for (const auto& l : numbered(301, 302)) want.push_back(l);
  // The two writes are joined into one line, and the carriage return before the line break is
  // dropped.
  want.push_back("half a line");
  // Notices arrive through the same callback as lines. The rewritten file holds 7 bytes, far fewer
  // than were already read, which shows that it was cut.
  want.push_back("(the file was cut shorter: reading it again from its start)");
  want.push_back("line 1");
  want.push_back("last of the old");
  want.push_back("(the file was replaced: reading the new one)");
  for (const auto& l : numbered(7, 9)) want.push_back(l);
  EXPECT_EQ(got, want);
}

TEST(FollowFile, ShortFilesWholeAndMissingFilesSaySo) {
  hosttest::TempDir dir;
  const fs::path log = dir.path() / "short.log";
  writeLines(log, 1, 3);
  EXPECT_EQ(follow(log, 200, {}), numbered(1, 3));
  EXPECT_EQ(follow(log, 2, {}), numbered(2, 3));

  std::optional<std::string> err;
  EXPECT_TRUE(follow(dir.path() / "none.log", 200, {}, &err).empty());
  EXPECT_EQ(err, "open " + (dir.path() / "none.log").string() + ": no such file or directory");
}

TEST(FollowFile, AStopFromTheSinkEndsIt) {
  hosttest::TempDir dir;
  const fs::path log = dir.path() / "api.log";
  writeLines(log, 1, 10);
  int pushed = 0;
  LineSink sink{[&](std::string) { return ++pushed < 3; }, [](std::chrono::milliseconds) { return false; }};
  EXPECT_EQ(followFile(log.string(), 200, sink, 0ms), std::nullopt);
  EXPECT_EQ(pushed, 3);
}

// What a followed path can become. Each case follows `path` from `start`
// through `steps` (one each time the follow has read everything), and must end
// within a bound, however large the file or whatever is put in its place.
struct Replaced {
  // Used as the test's name, so it must be unique and made of letters and digits.
  std::string name;
  std::function<void(const fs::path& dir, const fs::path& path)> start;
  std::vector<std::function<void(const fs::path& dir, const fs::path& path)>> steps;
  std::vector<std::string> lines;  // "…" at the end of one: a line that starts so
  std::string err;                 // "" for none, else what follows the path
};

// GoogleTest finds this by argument type and prints the name instead of the bytes of the struct.
void PrintTo(const Replaced& c, std::ostream* os) { *os << c.name; }

// Readable lines, so that a follow which went through the link would show them in its result.
void passwdLike(const fs::path& dir) {
  std::ofstream(dir / "passwd") << "root:x:0:0:root:/root:/bin/sh\nvx:x:1000:1000::/home/vx:/bin/sh\n";
}

void replaceWithLink(const fs::path& path, const fs::path& to) {
  // create_symlink fails when the name exists, so the old file has to go first.
  fs::remove(path);
  fs::create_symlink(to, path);
}

// Opening a FIFO to read can block until a writer comes, which the time bound in the test would
// show. ASSERT_EQ needs a function returning void and leaves only this one.
void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

class FollowReplaced : public ::testing::TestWithParam<Replaced> {};

TEST_P(FollowReplaced, EndsSayingWhatTheOutputHasBecome) {
  const Replaced& c = GetParam();
  hosttest::TempDir dir;
  const fs::path log = dir.path() / "api.log";
  c.start(dir.path(), log);
  std::vector<std::function<void()>> steps;
  // The captured references stay valid: the steps belong to the test parameter, and dir and log
  // outlive the follow.
  for (const auto& step : c.steps) steps.push_back([&] { step(dir.path(), log); });

  std::optional<std::string> err;
  const auto began = std::chrono::steady_clock::now();
  const std::vector<std::string> got = follow(log, kFollowTail, steps, &err);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);

  // The sizes must agree before the loop indexes both lists. The printed text is cut because a
  // single line can be megabytes long.
  ASSERT_EQ(got.size(), c.lines.size()) << ::testing::PrintToString(got).substr(0, 400);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The ellipsis takes 3 bytes in UTF-8, which are cut off before comparing: "xxxx…" accepts a
    // line that starts with xxxx, and "(…" accepts any notice.
    if (c.lines[i].ends_with("…")) {
      EXPECT_TRUE(got[i].starts_with(c.lines[i].substr(0, c.lines[i].size() - 3))) << got[i].substr(0, 80);
    } else {
      EXPECT_EQ(got[i], c.lines[i]);
    }
  }
  EXPECT_EQ(err, c.err.empty() ? std::nullopt : std::optional<std::string>(log.string() + c.err));
}

const auto threeLines = [](const fs::path&, const fs::path& p) { writeLines(p, 1, 3); };
const std::vector<std::string> kThree = {"line 1", "line 2", "line 3"};
// The LL suffix makes the product 64 bits wide; 200,000,000,000 does not fit in a 32-bit int.
constexpr off_t k200GB = 200LL * 1000 * 1000 * 1000;

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowReplaced,
    ::testing::Values(
        Replaced{"ALinkToDevZeroInItsPlace", threeLines,
                 {[](const fs::path&, const fs::path& p) { replaceWithLink(p, "/dev/zero"); }}, kThree,
                 " is now a link: not followed"},
        Replaced{"ALinkToDevZeroFromTheStart",
                 [](const fs::path&, const fs::path& p) { fs::create_symlink("/dev/zero", p); }, {}, {},
                 " is now a link: not followed"},
        Replaced{"ALinkToAnotherFileInItsPlace", threeLines,
                 {[](const fs::path& d, const fs::path& p) {
                   passwdLike(d);
                   replaceWithLink(p, d / "passwd");
                 }},
                 kThree, " is now a link: not followed"},
        Replaced{"AFIFOFromTheStart", [](const fs::path&, const fs::path& p) { makeFifo(p); }, {}, {},
                 " is now a FIFO: not followed"},
        Replaced{"RenamedAndRecreatedAsAFIFO", threeLines,
                 {[](const fs::path&, const fs::path& p) {
                   // The old file lives on under another name, so its three lines can still be
                   // read while the path already leads to something else.
                   fs::rename(p, p.string() + ".1");
                   makeFifo(p);
                 }},
                 kThree, " is now a FIFO: not followed"},
        Replaced{"ADirectoryInItsPlace", threeLines,
                 {[](const fs::path&, const fs::path& p) {
                   fs::rename(p, p.string() + ".1");
                   fs::create_directory(p);
                 }},
                 kThree, " is now a directory: not followed"},
        Replaced{"A200GBSparseFileFromTheStart",
                 [](const fs::path&, const fs::path& p) {
                   // The lines stand at the very start, followed by a hole of zeros without a line
                   // break. Reading the tail from the end meets only zeros, so no line is
                   // expected, and the hole needs next to no disk space.
                   writeLines(p, 1, 3);
                   fs::resize_file(p, static_cast<std::uintmax_t>(k200GB));
                 },
                 {}, {}, ""},
        Replaced{"GrownTo200GBSparse", threeLines,
                 {[](const fs::path&, const fs::path& p) { fs::resize_file(p, static_cast<std::uintmax_t>(k200GB)); },
                  [](const fs::path&, const fs::path& p) { std::ofstream(p, std::ios::app) << "\nafter\n"; }},
                 // The file's last bytes (zeros, no break) are read on from: the start of a line.
                 {"line 1", "line 2", "line 3", "(…", std::string(1, '\0') + "…", "after"}, ""},
        Replaced{"AFiftyMBLine",
                 [](const fs::path&, const fs::path& p) {
                   // Without a line break nothing is complete yet; the step below ends this line
                   // and adds a second one.
                   std::ofstream(p) << std::string(50 * 1000 * 1000, 'x');
                 },
                 {[](const fs::path&, const fs::path& p) { std::ofstream(p, std::ios::app) << "\nend\n"; }},
                 {"xxxx…", "end"}, ""}),
    [](const auto& info) { return info.param.name; });

// Whatever the file holds, a stop asked for between chunks ends the follow
// before it reads on: a line without end, or a file far larger than any log.
TEST(FollowFile, AStopIsHeardBetweenChunks) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"AFiftyMBLine", [](const fs::path& p) { std::ofstream(p) << std::string(50 * 1000 * 1000, 'x'); }},
      {"A200GBSparseFile", [](const fs::path& p) {
         std::ofstream(p) << "line 1\n";
         fs::resize_file(p, static_cast<std::uintmax_t>(k200GB));
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hosttest::TempDir dir;
    const fs::path log = dir.path() / "api.log";
    c.make(log);
    int asked = 0, waited = 0;
    LineSink sink{[](std::string) { return true; },
                  [&](std::chrono::milliseconds) {
                    ++waited;
                    return true;
                  },
                  [&] { return ++asked > 3; }};
    // The stop callback says no three times and yes the fourth, so exactly 4 questions show that
    // the first yes was obeyed. A requested stop is not an error, hence no message.
    EXPECT_EQ(followFile(log.string(), kFollowTail, sink, 0ms), std::nullopt);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(waited, 0) << "it stopped before it had read to the end";
  }
}

// The file is opened through the process's own descriptor: what has its name
// by then is not what the process writes.
TEST(FollowFile, ThroughTheProcessesDescriptorNotItsName) {
  hosttest::TempDir dir;
  const fs::path log = dir.path() / "api.log";
  Writer writer(log.string(), O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GT(writer.pid(), 0);
  const OutputSource src = outputSourceOf(hostRow(writer.pid()));
  ASSERT_EQ(src.kind, OutputSource::Kind::file) << src.nothing.str();
  EXPECT_EQ(src.via, "/proc/" + std::to_string(writer.pid()) + "/fd/1");
  // The shell writes its line some time after the start, so this waits for it, at most 200 times
  // 10 ms, or 2 seconds.
  for (int i = 0; i < 200 && fs::file_size(log) == 0; ++i) std::this_thread::sleep_for(10ms);

  passwdLike(dir.path());
  // A rename does not affect the open descriptor: the process goes on writing to the renamed file
  // while the old name becomes a link to other content.
  fs::rename(log, log.string() + ".old");
  fs::create_symlink(dir.path() / "passwd", log);

  std::vector<std::string> lines;
  LineSink sink{[&](std::string l) {
                  lines.push_back(std::move(l));
                  return true;
                },
                [](std::chrono::milliseconds) { return false; }};
  // The descriptor path supplies the content and the name is still checked: the line from the
  // renamed file arrives first, then the link found under the name ends the follow. No line of
  // passwd may appear.
  EXPECT_EQ(followFile(src.name, kFollowTail, sink, 0ms, src.via), log.string() + " is now a link: not followed");
  EXPECT_EQ(lines, std::vector<std::string>{"started"});
}

TEST(OutputSource, ADeviceOrAFIFOIsNotFollowed) {
  hosttest::TempDir dir;
  const fs::path fifo = dir.path() / "out.fifo";
  makeFifo(fifo);
  Writer toZero("/dev/zero", O_WRONLY);
  Writer toFifo(fifo.string(), O_RDWR);  // read and write: opening it does not wait for a reader
  for (const Writer* w : {&toZero, &toFifo}) {
    ASSERT_GT(w->pid(), 0);
    const OutputSource s = outputSourceOf(hostRow(w->pid()));
    EXPECT_EQ(s.kind, OutputSource::Kind::none);
    // Only the end is compared, as the text before it differs with the PID and the target.
    EXPECT_TRUE(s.nothing.str().ends_with(", not a file we can read: there is nothing to follow")) << s.nothing.str();
  }
}

}  // namespace
}  // namespace services
