#include "services/actions.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "host_support.hpp"

extern char** environ;

namespace services {
namespace {

using namespace std::chrono_literals;

// A process of our own that sleeps under the given program path: the processes
// the actions may signal are only ever these.
class Child {
 public:
  explicit Child(const std::string& program) {
    std::string arg0 = program, seconds = "30";
    char* argv[] = {arg0.data(), seconds.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~Child() { end(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pid() const { return pid_; }
  void end() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
  }

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
};

// The sleep program, under a name of our choosing.
std::string sleepAs(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path sleep = std::filesystem::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep";
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(sleep, dir / name);
  return (dir / name).string();
}

// The actions run only recording stand-ins: docker, kill and the platform's tool.
class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    bin.add("docker", "case \"$2\" in gone) echo 'Error: No such container: gone' >&2; exit 1 ;; esac; echo \"$2\"");
    bin.add("kill", "case \"$2\" in 666) echo 'kill: (666) - No such process'; exit 1 ;; esac");
    // Started detached: it tells the test through a pipe that it ran.
    ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
    bin.add("vantorix", "echo \"vantorix $*\" > '" + fifo() + "'");
    tool = (bin.bin() / "vantorix").string();
    // Nothing else may be signalled or run.
    ASSERT_EQ(std::string(::getenv("PATH")), bin.bin().string());
  }
  std::string fifo() const { return (bin.root() / "started").string(); }
  // The line the detached tool wrote, or "" when it did not start within ten seconds.
  std::string started() const {
    const int fd = ::open(fifo().c_str(), O_RDONLY | O_NONBLOCK);
    std::string line;
    pollfd p{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return line;
  }
  ProcEntry row(const char* id) const {
    for (const ProcEntry& p : defaultCatalog())
      if (p.ID == id) return p;
    return {};
  }

  hosttest::StandIns bin;
  hosttest::ScopedEnv toolEnv{"VANTORIX_BIN", ""};
  std::string tool;  // the configured path of the platform's tool
};

TEST_F(Actions, ContainersGoThroughDockerByName) {
  ProcEntry pg = row("postgres");
  pg.ContName = "proj-postgres-1";
  ProcEntry gone = row("redis");
  gone.ContName = "gone";
  const ProcEntry unmatched = row("minio");
  struct Case {
    const char* what;
    Failure got;
    std::optional<std::string> want;
  } cases[] = {
      {"start", startProc(pg, tool), std::nullopt},
      {"stop", stopProc(pg), std::nullopt},
      {"restart", restartProc(pg, tool, 0ms), std::nullopt},
      {"stop gone", stopProc(gone), "exit status 1: Error: No such container: gone"},
      {"start unmatched", startProc(unmatched, tool), "container not found"},
      {"stop unmatched", stopProc(unmatched), "container not found"},
      {"restart unmatched", restartProc(unmatched, tool, 0ms), "container not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(bin.calls(),
            "docker start proj-postgres-1\n"
            "docker stop proj-postgres-1\n"
            "docker restart proj-postgres-1\n"
            "docker stop gone\n");
}

// The API server's row as a scan fills it when pgrep names `pid`.
ProcEntry scannedApi(const hosttest::StandIns& bin, int pid) {
  bin.add("pgrep", "case \"$3\" in uvicorn) echo " + std::to_string(pid) + " ;; *) exit 1 ;; esac");
  const ProcEntry api = scanProcs()[3];
  EXPECT_EQ(api.PID, pid);
  return api;
}

// The scan may be minutes old: its PID is signalled only while it is still the
// process found, never process 1, the console or its process group.
TEST_F(Actions, OnlyTheScannedProcessIsSignalled) {
  const std::filesystem::path progs = bin.root() / "progs";
  Child server(sleepAs(progs, "uvicorn"));
  Child other(sleepAs(progs, "sleeper"));
  Child gone(sleepAs(progs / "old", "uvicorn"));
  ASSERT_GT(server.pid(), 0);
  ASSERT_GT(other.pid(), 0);
  ASSERT_GT(gone.pid(), 0);
  const ProcEntry asScanned = scannedApi(bin, server.pid());
  ASSERT_NE(asScanned.StartTicks, -1);
  const ProcEntry otherProgram = scannedApi(bin, other.pid());
  const ProcEntry exited = scannedApi(bin, gone.pid());
  gone.end();
  ProcEntry startedLater = asScanned;  // the same PID, another process
  --startedLater.StartTicks;
  ProcEntry one = asScanned, console = asScanned, group = asScanned;
  one.PID = 1;
  console.PID = ::getpid();
  group.PID = ::getpgrp();
  const std::string pid = std::to_string(server.pid());

  struct Case {
    const char* what;
    const ProcEntry& row;
    Error want;
    std::string calls;  // of one action
  } cases[] = {
      {"still the scanned process", asScanned, std::nullopt, "kill -TERM " + pid + "\n"},
      {"another program", otherProgram, "process " + std::to_string(other.pid()) + " is no longer the API server", ""},
      {"exited", exited, "process " + std::to_string(gone.pid()) + " is no longer the API server", ""},
      {"started after the scan", startedLater, "process " + pid + " is no longer the API server", ""},
      {"process 1", one, "process 1 is not the API server", ""},
      {"the console", console, "process " + std::to_string(::getpid()) + " is not the API server", ""},
      {"the console's group", group, "process " + std::to_string(::getpgrp()) + " is not the API server", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(bin.root() / "calls.log");
    EXPECT_EQ(stopProc(c.row), c.want);
    EXPECT_EQ(restartProc(c.row, tool, 0ms), c.want);
    if (!c.want) {
      EXPECT_EQ(started(), "vantorix serve\n");
    }
    EXPECT_EQ(bin.calls(), c.want ? "" : c.calls + c.calls + "vantorix serve\n") << "nothing signalled, nothing started";
  }
  EXPECT_EQ(stopProc(row("celery")), "no PID");
}

TEST_F(Actions, StartAndRestartRunThePlatformToolDetached) {
  EXPECT_EQ(startProc(row("celery"), tool), std::nullopt);
  EXPECT_EQ(started(), "vantorix worker start\n");
  // Not running: started again without a kill.
  EXPECT_EQ(restartProc(row("api"), tool, 0ms), std::nullopt);
  EXPECT_EQ(started(), "vantorix serve\n");
  EXPECT_EQ(bin.calls(), "vantorix worker start\nvantorix serve\n");
}

TEST_F(Actions, HostProcessesWithoutStartCommandOrTool) {
  Child beatProcess(sleepAs(bin.root() / "progs", "celery-beat"));
  bin.add("pgrep", "case \"$3\" in 'celery.*beat') echo " + std::to_string(beatProcess.pid()) + " ;; *) exit 1 ;; esac");
  const ProcEntry beat = scanProcs()[5];
  EXPECT_EQ(startProc(row("beat"), tool), "no start command configured");
  std::filesystem::remove(bin.root() / "calls.log");
  EXPECT_EQ(restartProc(beat, tool, 0ms), "no restart command configured");
  EXPECT_EQ(bin.calls(), "kill -TERM " + std::to_string(beatProcess.pid()) + "\n") << "stopped, and not started again";

  hosttest::TempDir home;
  hosttest::ScopedEnv homeEnv("HOME", home.path().string());
  std::filesystem::remove(bin.bin() / "vantorix");
  EXPECT_EQ(startProc(row("api"), ""), "vantorix binary not found");
}

}  // namespace
}  // namespace services
