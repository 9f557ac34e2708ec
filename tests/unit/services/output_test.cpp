#include "services/output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.hpp"
#include "services/ran.hpp"

extern char** environ;

namespace services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), flags, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string sh = "/bin/sh", c = "-c", script = "echo started; exec sleep 30";
    char* argv[] = {sh.data(), c.data(), script.data(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Writer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  int pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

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
  moved.Noun = "the API server";
  moved.StartTicks = 1;  // not the process the scan found
  EXPECT_EQ(outputSourceOf(moved).nothing,
            "process " + std::to_string(toFile.pid()) + " is no longer the API server: nothing to follow");
}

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
        std::ofstream(dir.path() / "api.log.1", std::ios::app) << "last of the old";
        writeLines(log, 7, 8);
      },
      [&] { writeLines(log, 9, 9); },
  });
  for (const auto& l : numbered(301, 302)) want.push_back(l);
  want.push_back("half a line");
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

}  // namespace
}  // namespace services
