#include "services/processes.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_support.hpp"

namespace services {
namespace {

using namespace std::chrono_literals;

TimePoint at(std::int64_t seconds) { return TimePoint(std::chrono::seconds(seconds)); }

TEST(ContainerList, NamesAndStatusesFillTheirKeys) {
  const ContainerMap m = readContainerList(
      "  proj-postgres-1\tUp 5 minutes (healthy)\tc1\n"
      "MY_POSTGRES\tUP 2 hours\tc2\n"  // later line wins the word
      "cache-redis-minio\tRestarting (1) 2 seconds ago\tc3\n"
      "store\tExited (0) 3 hours ago\tc4\n"
      "two\tfields\n"
      "no-id\tUp 1 second\t\n"  // the trailing tab is trimmed away with the line's white space
      "\n");
  struct Case {
    std::string key, name, status, id;
    bool running;
  } cases[] = {
      {"postgres", "MY_POSTGRES", "UP 2 hours", "c2", true},
      {"proj-postgres-1", "proj-postgres-1", "Up 5 minutes (healthy)", "c1", true},
      {"my_postgres", "MY_POSTGRES", "UP 2 hours", "c2", true},
      {"redis", "cache-redis-minio", "Restarting (1) 2 seconds ago", "c3", false},
      {"cache-redis-minio", "cache-redis-minio", "Restarting (1) 2 seconds ago", "c3", false},
      {"store", "store", "Exited (0) 3 hours ago", "c4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(m.count(c.key), 1u);
    const dockerInfo& d = m.at(c.key);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.running, c.running);
    EXPECT_EQ(d.pid, 0) << "nothing is inspected while reading";
  }
  EXPECT_EQ(m.count("minio"), 0u) << "a name holding two words counts for the first only";
  EXPECT_EQ(m.count("two"), 0u);
  EXPECT_EQ(m.count("no-id"), 0u);
  EXPECT_EQ(m.size(), 6u);
}

TEST(Inspection, PidAndStartTime) {
  const TimePoint started = TimePoint(std::chrono::sys_days(std::chrono::year{2024} / 3 / 1).time_since_epoch()) +
                            13h + 5min + 9s + 123456789ns;
  struct Case {
    std::string out;
    int pid;
    TimePoint start;
  } cases[] = {
      {" 4242|2024-03-01T13:05:09.123456789Z\n", 4242, started},
      {"4242 | 2024-03-01T15:05:09.123456789+02:00", 4242, started},
      // Docker's zero time, of a container never started: no start time (the clock cannot hold it).
      {"0|0001-01-01T00:00:00Z", 0, {}},
      {"7|2262-06-01T00:00:00Z", 7, {}},
      {"x|2024-03-01T13:05:09.123456789Z", 0, started},
      {"7|yesterday", 7, {}},
      {"7|2024-03-01 13:05:09Z", 7, {}},
      {"7", 0, {}},
      {"", 0, {}},
      {"7|a|b", 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Inspection i = readInspection(c.out);
    EXPECT_EQ(i.pid, c.pid);
    EXPECT_EQ(i.startedAt, c.start);
  }
}

TEST(ProcStat, StartTicksAreReadAfterTheLastParenthesis) {
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 1090 20 21";
  struct Case {
    std::string stat;
    std::optional<std::int64_t> ticks;
  } cases[] = {
      {"42 (celery)" + tail, 1090},
      {"42 (a) (b) x)" + tail, 1090},
      {"42 (name) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", std::nullopt},
      {"42 (name) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x", std::nullopt},
      {"42 name" + tail, std::nullopt},
      {"42 (name)", std::nullopt},
      {"42 (name) ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(statStartTicks(c.stat), c.ticks) << c.stat;
}

TEST(ProcStat, StartIsBootPlusWholeSeconds) {
  const TimePoint now = at(100000);
  struct Case {
    std::int64_t ticks;
    long perSecond;
    std::string uptime;
    TimePoint want;
  } cases[] = {
      {1090, 100, "500.00 900.00\n", at(100000 - 500 + 10)},  // 10.9 s after boot
      {1090, 100, "500.25", now - 500250ms + 10s},
      {250, 250, "10", now - 10s + 1s},
      {0, 100, "7", now - 7s},
      {1, 100, "", {}},
      {1, 100, "up", {}},
      // Numbers no kernel gives, which the clock cannot hold: no start time, not an overflow.
      {20000184467440730, 100, "500", {}},  // a start after now
      {-100, 100, "500", {}},
      {1090, 100, "1e300", {}},             // a boot before the clock's epoch
      {1090, 100, "-5", {}},
      {1090, 100, "nan", {}},
      {1090, 0, "500", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(startTimeFrom(c.ticks, c.perSecond, c.uptime, now), c.want) << c.uptime;
}

TEST(Catalog, SixRowsInScreenOrder) {
  const auto catalog = defaultCatalog();
  ASSERT_EQ(catalog.size(), 6u);
  std::vector<std::string> ids;
  for (const auto& p : catalog) {
    ids.push_back(p.ID);
    EXPECT_FALSE(p.Running);
    EXPECT_EQ(p.PID, 0);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"postgres", "redis", "minio", "api", "celery", "beat"}));
  EXPECT_EQ(catalog[4].SearchPat, "celery.*worker");
  EXPECT_EQ(catalog[4].RestartArgs, (std::vector<std::string>{"worker", "start"}));
  EXPECT_TRUE(catalog[5].RestartArgs.empty());
}

// The scan runs nothing but recording stand-ins; the one host process it finds
// is this test program, whose start time /proc really holds.
class Scan : public ::testing::Test {
 protected:
  hosttest::StandIns bin;
};

TEST_F(Scan, FillsEveryRowFromDockerAndPgrep) {
  bin.add("docker",
          "case \"$1\" in\n"
          "  ps) printf 'db-postgres-1\\tUp 3 minutes\\tabc\\nredis\\tExited (1) 2 hours ago\\tdef\\n' ;;\n"
          "  inspect) echo '77|2024-03-01T13:05:09Z' ;;\n"
          "esac");
  bin.add("pgrep", "case \"$3\" in uvicorn) echo " + std::to_string(::getpid()) + " ;; 'celery.*worker') echo x ;; "
                   "*) exit 1 ;; esac");
  bin.add("getconf", "echo 100");
  ASSERT_EQ(std::string(::getenv("PATH")), bin.bin().string());

  const TimePoint before = std::chrono::system_clock::now();
  const std::vector<ProcEntry> procs = scanProcs();
  EXPECT_EQ(bin.calls(),
            "docker ps -a --format {{.Names}}\t{{.Status}}\t{{.ID}}\n"
            "docker inspect --format {{.State.Pid}}|{{.State.StartedAt}} abc\n"
            "pgrep -n -f uvicorn\n"
            "getconf CLK_TCK\n"
            "pgrep -n -f celery.*worker\n"
            "pgrep -n -f celery.*beat\n");

  ASSERT_EQ(procs.size(), 6u);
  EXPECT_TRUE(procs[0].Running);
  EXPECT_EQ(procs[0].PID, 77);
  EXPECT_EQ(procs[0].ContName, "db-postgres-1");
  EXPECT_EQ(procs[0].Detail, "Up 3 minutes");
  EXPECT_EQ(procs[0].StartedAt, *parseRFC3339("2024-03-01T13:05:09Z"));

  EXPECT_FALSE(procs[1].Running);
  EXPECT_EQ(procs[1].ContName, "redis");
  EXPECT_EQ(procs[1].Detail, "Exited (1) 2 hours ago");

  EXPECT_FALSE(procs[2].Running);
  EXPECT_EQ(procs[2].Detail, "not found");
  EXPECT_EQ(procs[2].ContName, "");

  EXPECT_TRUE(procs[3].Running);
  EXPECT_EQ(procs[3].PID, ::getpid());
  EXPECT_EQ(procs[3].Detail, "");
  EXPECT_NE(procs[3].StartedAt, TimePoint{});
  // Whole seconds after a boot time read to the hundredth.
  EXPECT_LE(procs[3].StartedAt, before + 1s);
  EXPECT_GT(procs[3].StartedAt, before - 10min);

  for (int i : {4, 5}) {
    EXPECT_FALSE(procs[i].Running) << i;
    EXPECT_EQ(procs[i].PID, 0) << i;
    EXPECT_EQ(procs[i].Detail, "not running") << i;
  }
}

// A listing that failed tells nothing of the containers: their rows say their
// state is unknown, and why, rather than that they stopped. Without pgrep
// (here: not on PATH) the host processes read as not running.
TEST_F(Scan, AFailedDockerListingLeavesTheContainersUnknown) {
  for (const char* docker : {"echo 'Cannot connect to the Docker daemon' >&2; exit 1", ""}) {
    SCOPED_TRACE(docker);
    std::filesystem::remove(bin.bin() / "docker");
    if (*docker) bin.add("docker", docker);
    const std::vector<ProcEntry> procs = scanProcs();
    ASSERT_EQ(procs.size(), 6u);
    for (const ProcEntry& p : procs) {
      SCOPED_TRACE(p.ID);
      EXPECT_FALSE(p.Running);
      EXPECT_EQ(p.Unknown, p.Kind == KindDocker ? "docker failed" : "");
      EXPECT_EQ(p.Detail, p.Kind == KindDocker ? "" : "not running");
    }
  }
}

TEST_F(Scan, ClockTicksFallBackToOneHundred) {
  struct Case {
    std::string body;
    long want;
  } cases[] = {{"echo 250", 250}, {"echo 0", 100}, {"echo many", 100}, {"echo 300; exit 1", 100}};
  for (const Case& c : cases) {
    bin.add("getconf", c.body);
    EXPECT_EQ(clockTicksPerSecond(), c.want) << c.body;
  }
  std::filesystem::remove(bin.bin() / "getconf");
  EXPECT_EQ(clockTicksPerSecond(), 100);
}

TEST_F(Scan, ProcessWithoutProcEntryHasNoStartOrCommandLine) {
  // PIDs are below the kernel's pid_max; this one never exists.
  for (int pid : {1 << 30, 0, -1}) {
    EXPECT_EQ(procStartTicks(pid), std::nullopt) << pid;
    EXPECT_EQ(procCommandLine(pid), std::nullopt) << pid;
  }
  EXPECT_NE(procStartTicks(::getpid()), std::nullopt);
  EXPECT_NE(procCommandLine(::getpid()).value_or("").find("services_tests"), std::string::npos);
}

// Only the containers that fill a row are inspected: with 5,000 on the host the
// scan ran an inspection of each and never finished.
TEST_F(Scan, InspectsOnlyTheContainersOfTheRows) {
  std::string listing;
  for (int i = 0; i < 5000; ++i) listing += "app-" + std::to_string(i) + "\\tUp 1 hour\\tid" + std::to_string(i) + "\\n";
  listing += "db-postgres-1\\tUp 3 minutes\\tpg\\nredis\\tUp 1 minute\\trd\\nminio\\tExited (0)\\tmo\\n";
  bin.add("docker", "case \"$1\" in ps) printf '" + listing + "' ;; inspect) echo \"7|2024-03-01T13:05:09Z\" ;; esac");
  const std::vector<ProcEntry> procs = scanProcs();
  const std::string calls = bin.calls();
  EXPECT_EQ(calls.substr(calls.find('\n') + 1),
            "docker inspect --format {{.State.Pid}}|{{.State.StartedAt}} pg\n"
            "docker inspect --format {{.State.Pid}}|{{.State.StartedAt}} rd\n");
  EXPECT_EQ(procs[0].PID, 7);
  EXPECT_EQ(procs[1].PID, 7);
  EXPECT_EQ(procs[2].Detail, "Exited (0)");
}

// A warning on standard error used to come first in the output read for the PID.
TEST_F(Scan, ProgramsAreReadFromStandardOutputAlone) {
  bin.add("docker",
          "echo 'WARNING: Error loading config file: permission denied' >&2\n"
          "case \"$1\" in ps) printf 'postgres\\tUp 1 hour\\tpg\\n' ;; inspect) echo '77|2024-03-01T13:05:09Z' ;; esac");
  bin.add("pgrep", "echo 'pgrep: warning' >&2; echo " + std::to_string(::getpid()));
  const std::vector<ProcEntry> procs = scanProcs();
  EXPECT_EQ(procs[0].PID, 77);
  EXPECT_EQ(procs[0].Detail, "Up 1 hour");
  EXPECT_EQ(procs[3].PID, ::getpid());
  EXPECT_EQ(procs[3].StartTicks, procStartTicks(::getpid()));
}

// A hung program is ended at the time limit, and the rows whose state it
// was to read say that it is unknown, and which program it was.
TEST_F(Scan, AProgramPastTheTimeLimitIsEndedAndNamed) {
  struct Case {
    const char* hung;
    std::vector<std::string> unknown, details;
  } cases[] = {
      {"docker", {"docker timed out", "docker timed out", "docker timed out", "", "", ""}, {"", "", "", "", "", ""}},
      {"pgrep", {"", "", "", "pgrep timed out", "pgrep timed out", "pgrep timed out"},
       {"Up 1 hour", "not found", "not found", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hung);
    hosttest::StandIns stand;
    stand.add("docker", "case \"$1\" in ps) printf 'postgres\\tUp 1 hour\\tpg\\n' ;; esac");
    stand.add("pgrep", "echo " + std::to_string(::getpid()));
    stand.add(c.hung, std::string("exec ") + (std::filesystem::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep") + " 30");
    const std::vector<ProcEntry> procs = scanProcs(std::chrono::milliseconds(100));
    std::vector<std::string> unknown, details;
    for (const ProcEntry& p : procs) {
      unknown.push_back(p.Unknown);
      details.push_back(p.Detail);
      if (!p.Unknown.empty()) EXPECT_FALSE(p.Running) << p.ID;
    }
    EXPECT_EQ(unknown, c.unknown);
    EXPECT_EQ(details, c.details);
  }
}

}  // namespace
}  // namespace services
