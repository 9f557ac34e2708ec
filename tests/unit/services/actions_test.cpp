#include "services/actions.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "host_support.hpp"

namespace services {
namespace {

using namespace std::chrono_literals;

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
    Error got, want;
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

TEST_F(Actions, HostProcessesAreSignalledOnlyByTheirScannedPid) {
  ProcEntry api = row("api");
  api.PID = 4242;
  ProcEntry vanished = row("celery");
  vanished.PID = 666;
  const ProcEntry down = row("celery");
  EXPECT_EQ(stopProc(api), std::nullopt);
  EXPECT_EQ(stopProc(vanished), "exit status 1");
  EXPECT_EQ(stopProc(down), "no PID");
  EXPECT_EQ(bin.calls(), "kill -TERM 4242\nkill -TERM 666\n");
}

TEST_F(Actions, StartAndRestartRunThePlatformToolDetached) {
  ProcEntry api = row("api");
  api.PID = 4242;
  EXPECT_EQ(restartProc(api, tool, 0ms), std::nullopt);
  EXPECT_EQ(started(), "vantorix serve\n");
  EXPECT_EQ(startProc(row("celery"), tool), std::nullopt);
  EXPECT_EQ(started(), "vantorix worker start\n");
  // Not running: started again without a kill.
  EXPECT_EQ(restartProc(row("api"), tool, 0ms), std::nullopt);
  EXPECT_EQ(started(), "vantorix serve\n");
  EXPECT_EQ(bin.calls(), "kill -TERM 4242\nvantorix serve\nvantorix worker start\nvantorix serve\n");
}

TEST_F(Actions, HostProcessesWithoutStartCommandOrTool) {
  ProcEntry beat = row("beat");
  beat.PID = 4243;
  EXPECT_EQ(startProc(row("beat"), tool), "no start command configured");
  EXPECT_EQ(restartProc(beat, tool, 0ms), "no restart command configured");
  EXPECT_EQ(bin.calls(), "kill -TERM 4243\n") << "stopped, and not started again";

  hosttest::TempDir home;
  hosttest::ScopedEnv homeEnv("HOME", home.path().string());
  std::filesystem::remove(bin.bin() / "vantorix");
  EXPECT_EQ(startProc(row("api"), ""), "vantorix binary not found");
}

}  // namespace
}  // namespace services
