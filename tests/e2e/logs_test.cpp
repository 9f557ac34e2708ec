// The Logs tab: the console's activity, and a service's output followed from the
// Monitor, a container's through the docker stand-in and a host process's from
// the file its output goes to.
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

std::string writerPath() { return std::filesystem::path(SimToolPath()).parent_path() / "vantorix-sim-writer"; }

class LogsTest : public ::testing::Test {
 protected:
  Sandbox box;

  // A docker stand-in with one running PostgreSQL container whose `logs` runs `logs`.
  void PostgresContainer(const std::string& logs) {
    // The script picks its answer by docker's subcommand. `logs` is pasted in as shell text, so it
    // may hold several commands, and its quoting is up to the caller. The inspect answer carries
    // the current UTC time.
    box.StandIn("docker",
                "case \"$1\" in\n"
                "  ps) printf 'proj-postgres-1\\tUp 2 hours\\tc1\\n' ;;\n"
                "  inspect) echo \"812|$(date -u +%Y-%m-%dT%H:%M:%SZ)\" ;;\n"
                "  logs) " + logs + " ;;\n"
                "esac");
  }

  // Compares the whole recorded call, so an added or missing argument makes it false.
  bool Called(const std::string& call) const {
    for (const auto& c : box.Calls())
      if (c == call) return true;
    return false;
  }
};

TEST_F(LogsTest, FollowsAContainersOutputUntilTheActivityIsShownAgain) {
  // With exec the writer takes the shell's place, so a signal sent to the started program reaches
  // the writer itself.
  PostgresContainer("exec '" + writerPath() + "' --rate 50 --prefix 'pg says'");
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(OpenMonitor(tmux)) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "● running")) << tmux.Screen();

  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitForText("follow: on  PostgreSQL · docker logs")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("pg says 30")) << tmux.Screen();
  EXPECT_TRUE(Called("docker logs --follow --tail 200 proj-postgres-1"));
  EXPECT_TRUE(Has(tmux.Screen(), "  f: toggle follow  ↑↓/PgUp/PgDn: scroll  a: activity")) << tmux.Screen();

  tmux.Keys({"a"});
  ASSERT_TRUE(tmux.WaitForText("follow: on  activity")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return Has(s, "following PostgreSQL: docker logs --follow --tail 200 proj-postgres-1");
  })) << tmux.Screen();
  // The predicate ignores the screen and uses WaitFor as a polling loop. Cmdline joins arguments
  // with spaces, so the two arguments --prefix and "pg says" are found as one piece of text.
  EXPECT_TRUE(tmux.WaitFor([](const std::string&) { return PidsWithCmdline("--prefix pg says").empty(); }, 20s))
      << "the stream's program ends with it";
}

// A `docker logs` that ignores SIGTERM is killed a second after "a": following
// again and again leaves no program behind.
TEST_F(LogsTest, AContainersProgramIgnoringTermIsKilledAfterTheActivityIsShown) {
  // An ignored signal stays ignored across exec, so the writer inherits the shell's deafness to
  // SIGTERM.
  PostgresContainer("trap '' TERM; exec '" + writerPath() + "' --rate 50 --prefix 'deaf pg says'");
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(OpenMonitor(tmux)) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "● running")) << tmux.Screen();
  for (int round = 0; round < 2; ++round) {
    tmux.Keys({"l"});
    ASSERT_TRUE(tmux.WaitForText("deaf pg says 3")) << tmux.Screen();
    tmux.Keys({"a"});
    ASSERT_TRUE(tmux.WaitForText("follow: on  activity")) << tmux.Screen();
    // The clock starts once the activity is on the screen. The 2.5 seconds allowed below leave 1.5
    // spare beyond the one-second grace, while the 20-second wait lets a slower end be measured
    // and reported.
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(tmux.WaitFor([](const std::string&) { return PidsWithCmdline("--prefix deaf pg says").empty(); }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - shown, 2500ms) << "killed a second after TERM";
    // "a" left the console on the Logs tab, so the next round has to return to the Monitor before
    // pressing "l".
    tmux.Keys({"5"});
    ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "● running")) << tmux.Screen();
  }
}

TEST_F(LogsTest, FollowsAHostProcessesFileAcrossATruncation) {
  const std::string file = box.root() + "/api.out";
  // The service is this test's child, writing to a file it appends to, with the
  // word the API server's row looks for in its command line.
  Process api({"/bin/sh", "-c", "exec \"$0\" --rate 20 --prefix 'api says' uvicorn >> '" + file + "'", writerPath()}, {},
              box.work());
  box.StandIn("pgrep", "exec /usr/bin/pgrep -P " + std::to_string(::getpid()) + " \"$@\"");
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(OpenMonitor(tmux)) << tmux.Screen();
  // The shell became the writer by exec, so api.pid() is the pid of the process whose command line
  // holds "uvicorn", and the row must show that number.
  ASSERT_TRUE(WaitForLine(tmux, "API Server", "● running  " + std::to_string(api.pid()))) << tmux.Screen();

  tmux.Keys({"j", "j", "j"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ API Server", "")) << tmux.Screen();
  tmux.Keys({"l"});
  // The test gives this path to the shell's redirection alone, so the heading shows that the
  // console found the file from the process.
  ASSERT_TRUE(tmux.WaitForText("follow: on  API Server (uvicorn) · " + file)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("api says 5")) << tmux.Screen();

  // The shell opened the file with >>, so the writer's next line lands at the new end, offset 0,
  // and not at its old position after a gap.
  std::filesystem::resize_file(file, 0);
  ASSERT_TRUE(tmux.WaitForText("(the file was cut shorter: reading it again from its start)", 20s)) << tmux.Screen();
  // What comes after the cut shows under the note.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    // Searches from the note onward, because lines from before the cut may still be on the screen
    // above it.
    const std::size_t note = s.find("cut shorter");
    return note != std::string::npos && s.find("api says", note) != std::string::npos;
  })) << tmux.Screen();
}

TEST_F(LogsTest, AFailedRequestAndAMonitorActionInTheActivity) {
  // There is no branch for stop: a case without a match ends with status 0, which is the exit
  // status expected in the activity below.
  box.StandIn("docker",
              "case \"$1\" in\n"
              "  ps) printf 'proj-postgres-1\\tUp 2 hours\\tc1\\n' ;;\n"
              "  inspect) echo \"812|$(date -u +%Y-%m-%dT%H:%M:%SZ)\" ;;\n"
              "esac");
  SimServer server(box.root());
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();

  httplib::Client control(server.url());
  // The fault is set after the login, so it can't upset the login itself.
  ASSERT_TRUE(control.Post("/_sim/fault", R"({"fail": {"/graphql": 500}})", "application/json"));
  tmux.Keys({"5", "J", "r"});
  ASSERT_TRUE(tmux.WaitForText("  Error: ", 20s)) << tmux.Screen();
  tmux.Keys({"P"});
  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "● running")) << tmux.Screen();
  tmux.Keys({"s"});
  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "✓ stopped")) << tmux.Screen();

  tmux.Keys({"7"});
  ASSERT_TRUE(tmux.WaitForText("follow: on  activity")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("logged in as demo@vantorix.local at " + server.url())) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("request failed: GraphQL Monitor jobs: API error 500")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("ran docker stop proj-postgres-1: exit status 0 in ")) << tmux.Screen();
  const std::string line = LineWith(tmux.Screen(), "ran docker stop");
  // In a line such as "14:03:27 ran docker stop" the colons are at 2 and 5 and the space at 8. The
  // size is tested first, so a missing line, returned as an empty string, fails without being
  // indexed.
  EXPECT_TRUE(line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ') << "the local time first: " << line;
}

}  // namespace
}  // namespace e2e
