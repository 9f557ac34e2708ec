// The Monitor tab: the services found through recording docker, pgrep and kill
// stand-ins, a stand-in worker that the test itself started, found by the real
// pgrep and stopped by its true PID, and the job history of the stand-in server.
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <regex>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

class MonitorTest : public ::testing::Test {
 protected:
  Sandbox box;

  std::vector<std::string> CallsFrom(std::size_t first) const {
    auto calls = box.Calls();
    // A start past the end is clamped to an empty range: with 3 calls and first at 5, it runs from
    // 3 to 3.
    return std::vector<std::string>(calls.begin() + static_cast<long>(std::min(first, calls.size())), calls.end());
  }
  // The first call from `first` on that is not part of a scan, which the
  // console's timer may run at any moment; empty when there is none.
  std::string FirstActionFrom(std::size_t first) const {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "docker ps -a" is skipped, "docker stop x" is returned.
    for (const std::string& c : CallsFrom(first))
      if (c.rfind("docker ps ", 0) != 0 && c.rfind("docker inspect ", 0) != 0 && c.rfind("pgrep ", 0) != 0) return c;
    return "";
  }
  // Whether a container listing follows the call `action` from `first` on.
  bool ScanAfter(std::size_t first, const std::string& action) const {
    // Both searches use this one copy, as the log may grow meanwhile.
    const auto calls = CallsFrom(first);
    const auto at = std::find(calls.begin(), calls.end(), action);
    // The search starts at the action, so a listing logged before it does not count.
    return at != calls.end() && std::any_of(at, calls.end(), [](const std::string& c) {
             return c.rfind("docker ps -a --format ", 0) == 0;
           });
  }
};

TEST_F(MonitorTest, ContainerRowsStatesAndActionsGoThroughDocker) {
  // The listing gives name, status and id with tabs between them; the doubled backslashes leave
  // the escapes to the shell's printf. The answers are fixed, so PostgreSQL is still listed as up
  // after a stop. Other subcommands match no case, print nothing and succeed.
  box.StandIn("docker",
              "case \"$1\" in\n"
              "  ps) printf 'proj-postgres-1\\tUp 2 hours\\tc1\\nredis-old\\tExited (0) 3 hours ago\\tc2\\n' ;;\n"
              "  inspect) echo \"812|$(date -u -d '-90 minutes' +%Y-%m-%dT%H:%M:%S.123456789Z)\" ;;\n"
              "esac");
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(OpenMonitor(tmux)) << tmux.Screen();

  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "● running  pid:812")) << tmux.Screen();
  std::string screen = tmux.Screen();
  // The PID is the part of the inspect answer before the bar, and a start 90 minutes ago reads as
  // 1h 30m.
  EXPECT_TRUE(Has(LineWith(screen, "PostgreSQL"), " ▶ PostgreSQL                 ● running  pid:812  1h 30m      Up 2 hours"))
      << screen;
  // The 22 characters of the status are cut to 17 and an ellipsis.
  EXPECT_TRUE(Has(LineWith(screen, "Redis"), "   Redis                      ✗ stopped  —        —           Exited (0) 3 hour…"))
      << screen;
  // MinIO is missing from the listing, which reads differently from a listed container that has
  // exited.
  EXPECT_TRUE(Has(LineWith(screen, "MinIO"), "✗ stopped  —        —           not found")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Celery Beat"), "✗ stopped  —        —           not running")) << screen;
  EXPECT_TRUE(Has(screen, "  s: stop   r: restart")) << screen;
  EXPECT_TRUE(Has(screen, "  last scan: ")) << screen;

  const std::size_t before = box.Calls().size();
  tmux.Keys({"s"});
  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "✓ stopped")) << tmux.Screen();
  // The rescan follows the action.
  EXPECT_EQ(FirstActionFrom(before), "docker stop proj-postgres-1");
  // The rescan may come after the message, so the log is polled; the screen passed in is ignored.
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return ScanAfter(before, "docker stop proj-postgres-1"); }, 10s))
      << ::testing::PrintToString(CallsFrom(before));

  // A listed but stopped container starts by its name; Enter on a running row does nothing.
  tmux.Keys({"Enter", "j"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ Redis", "")) << tmux.Screen();
  // The key hints follow the selected row, hence the wait for the cursor above.
  EXPECT_TRUE(Has(tmux.Screen(), "  Enter: start")) << tmux.Screen();
  const std::size_t beforeStart = box.Calls().size();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(WaitForLine(tmux, "Redis", "✓ started")) << tmux.Screen();
  EXPECT_EQ(FirstActionFrom(beforeStart), "docker start redis-old");

  tmux.Keys({"j", "Enter"});
  ASSERT_TRUE(WaitForLine(tmux, "MinIO", "error: container not found")) << tmux.Screen();
  tmux.Keys({"j", "s"});
  ASSERT_TRUE(WaitForLine(tmux, "API Server", "error: no PID")) << tmux.Screen();
  // Goes through the whole log: the refused stop of the API Server ran no kill, and Enter on the
  // running PostgreSQL started nothing.
  for (const auto& c : box.Calls()) {
    EXPECT_NE(c.rfind("kill", 0), 0u) << c;
    EXPECT_NE(c, "docker start proj-postgres-1");
  }
}

// Without a container listing nothing is known of the containers: their rows
// say so, and why, rather than that they stopped.
TEST_F(MonitorTest, AFailedDockerListingLeavesTheContainersUnknown) {
  box.MakeFail("docker", "Cannot connect to the Docker daemon at unix:///var/run/docker.sock");
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(OpenMonitor(tmux)) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "PostgreSQL", "? unknown — docker failed")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  for (const char* row : {"Redis", "MinIO"})
    EXPECT_TRUE(Has(LineWith(screen, row), "? unknown — docker failed")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Celery Beat"), "✗ stopped")) << "pgrep answered for the host processes";
}

TEST_F(MonitorTest, TheTestsOwnWorkerIsFoundByItsPidAndStopped) {
  // The worker is this test's child; the real pgrep looks only among our children,
  // and kill passes on only the signal meant for this worker.
  Process worker({SimToolPath(), "worker", "start"}, {}, box.work());
  ASSERT_TRUE(worker.ReadLine(20s)) << "the worker did not start";
  const std::string pid = std::to_string(worker.pid());
  box.StandIn("pgrep", "exec /usr/bin/pgrep -P " + std::to_string(::getpid()) + " \"$@\"");
  // The inner kill is the shell's built-in, so the script does not call itself. For PID 4321 only
  // "-TERM 4321" passes; other arguments end with status 1.
  box.StandIn("kill", "if [ \"$1 $2\" = \"-TERM " + pid + "\" ]; then kill -TERM " + pid + "; else exit 1; fi");
  // The tool must show up under the command line of a real worker, or the console's search would
  // not find it.
  ASSERT_EQ(Cmdline(worker.pid()), "celery -A vantorix worker --loglevel=info");

  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  ASSERT_TRUE(OpenMonitor(tmux)) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "Celery Worker", "● running  " + pid)) << tmux.Screen();
  const std::string line = LineWith(tmux.Screen(), "Celery Worker");
  // The worker is only seconds old, so its uptime is a plain number of seconds, such as 7s.
  EXPECT_TRUE(std::regex_search(line, std::regex("● running  " + pid + " +[0-9]+s *$"))) << line;
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), "API Server"), "not running")) << tmux.Screen();

  // Four steps from PostgreSQL pass Redis, MinIO and API Server. The wait that follows matters
  // because "s" acts on the selected row.
  tmux.Keys({"j", "j", "j", "j"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ Celery Worker", "")) << tmux.Screen();
  tmux.Keys({"s"});
  ASSERT_TRUE(WaitForLine(tmux, "Celery Worker", "✓ stopped")) << tmux.Screen();
  EXPECT_TRUE(WaitGone(worker.pid(), 10s));
  // The loop alone would also pass on a log without any kill, so the flag demands at least one.
  bool killed = false;
  for (const auto& c : box.Calls()) {
    if (c.rfind("kill", 0) == 0) {
      EXPECT_EQ(c, "kill -TERM " + pid);
    }
    killed = killed || c == "kill -TERM " + pid;
  }
  EXPECT_TRUE(killed);
  worker.Stop();  // reaps it
  // An ended child keeps its process entry until its parent collects it, so the row is checked
  // only after that.
  ASSERT_TRUE(WaitForLine(tmux, "Celery Worker", "not running")) << tmux.Screen();
}

TEST_F(MonitorTest, JobHistoryFromTheServerWithItsErrors) {
  SimServer server(box.root());
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
  tmux.Keys({"5", "J"});
  ASSERT_TRUE(tmux.WaitForText("Job History")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "Draft onboarding", " ▶ ● running    Draft onboarding doc in Notion   ")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(screen, "  Status     Goal                             Started             Completed")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "weekly sales"), "   ✓ done       Build a weekly sales report…     ")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Jira"), "   ✗ failed     Sync Jira sprint into Linear     ")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Re-index"), "   ○ queued     Re-index the knowledge base      ")) << screen;
  // The 17 letters of this status overflow its 10-column field; they are shown whole and push the
  // goal to the right.
  EXPECT_TRUE(Has(LineWith(screen, "release notes"), "   ○ cancelled_by_user Post the release notes")) << screen;
  // The start is shown to the minute, and the dash stands for the completion time a running job
  // lacks.
  EXPECT_TRUE(std::regex_search(LineWith(screen, "Draft onboarding"),
                                std::regex("   [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}    —$")))
      << screen;

  httplib::Client control(server.url());
  ASSERT_TRUE(control.Post("/_sim/fault", R"({"graphql_errors_on": ["getJobHistory"]})", "application/json"));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitForText("  Error: ")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "Draft onboarding doc in Notion")) << "the list stays under the error";

  // Drops the GraphQL error and makes the request itself fail with an HTTP status, the other way a
  // refresh can go wrong.
  ASSERT_TRUE(control.Post("/_sim/fault", R"({"reset": true, "fail": {"/graphql": 401}})", "application/json"));
  tmux.Keys({"r"});
  // The earlier error may still be on the screen, so the wait is for the new status and not just
  // for an error line.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(LineWith(s, "  Error: "), "401"); }, 20s))
      << tmux.Screen();

  ASSERT_TRUE(control.Post("/_sim/fault", R"({"reset": true})", "application/json"));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "  Error: "); }, 20s)) << tmux.Screen();
  tmux.Keys({"P"});
  ASSERT_TRUE(tmux.WaitForText("Process Control")) << tmux.Screen();
}

}  // namespace
}  // namespace e2e
