// The Logs tab's activity: what each tab's results add to it, through the root.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "services/processes.hpp"
#include "term/tick.hpp"
#include "ui/activity.hpp"
#include "ui/console_fixture.hpp"

namespace ui {
namespace {

using namespace std::chrono_literals;
using services::ProgramRun;
using uitest::allCommandsOf;
using uitest::key;

// The console's log clock stands still at 12:34:56, so whole lines can be compared, time included.
class Activity : public uitest::LoggedInConsole {
 protected:
  Activity() : LoggedInConsole(tabLogs) { root.logs.now = [] { return uitest::localTime(2026, 12, 16, 12, 34, 56); }; }

  // The lines the message adds to the activity, once the console has handed on what it reports.
  std::vector<std::string> added(const term::Msg& msg) {
    // The activity keeps growing through a test, so the lines already there are counted first and
    // left out of the result.
    const std::size_t before = root.logs.activity.size();
    // Update does not write the lines itself: it returns commands, and those of the noteActivity
    // kind carry the lines back in a second Update. Other commands, such as a reload after a
    // login, are left unrun, so nothing is sent from here.
    for (const term::Cmd& c : allCommandsOf(root.Update(msg)))
      if (uitest::sameKind(c, noteActivity({"x"}))) root.Update(c());
    return {root.logs.activity.begin() + static_cast<std::ptrdiff_t>(before), root.logs.activity.end()};
  }

  // The default catalogue with its first row set to running. A change of pid alone gives a scan
  // that differs from the one before.
  static procScanResultMsg scanWithPostgres(int pid) {
    procScanResultMsg scan{services::defaultCatalog()};
    scan.procs[0].Running = true;
    scan.procs[0].PID = pid;
    scan.procs[0].ContName = "vx-postgres";
    return scan;
  }
};

TEST_F(Activity, EachSourceGivesItsLine) {
  struct Case {
    const char* name;
    term::Msg msg;
    std::vector<std::string> want;
  };
  // The durations show the units: 412ms stays in milliseconds, 1234ms becomes 1.2s, 1000ms becomes
  // 1.0s and 61'000ms becomes 1m 1s. An argument with a blank is quoted, so it still reads as one
  // argument.
  const Case cases[] = {
      {"a setup step",
       setupDoneMsg{"", std::nullopt, {ProgramRun{{"/opt/vantorix", "migrate"}, "exit status 0", 1234ms}}},
       {"12:34:56 ran /opt/vantorix migrate: exit status 0 in 1.2s"}},
      {"a monitor action",
       procActionMsg{"postgres", "stop", std::nullopt, {ProgramRun{{"docker", "stop", "vx-postgres"}, "exit status 0", 412ms}}},
       {"12:34:56 ran docker stop vx-postgres: exit status 0 in 412ms"}},
      {"a restart, killed and started",
       procActionMsg{"api", "restart", std::nullopt,
                     {ProgramRun{{"kill", "-TERM", "4242"}, "signal: killed", 3ms},
                      ProgramRun{{"/opt/vantorix", "serve"}, "started", 61'000ms}}},
       {"12:34:56 ran kill -TERM 4242: signal: killed in 3ms", "12:34:56 ran /opt/vantorix serve: started in 1m 1s"}},
      {"the shutdown",
       shutdownResultMsg{std::nullopt, {ProgramRun{{"pkill", "-f", "celery"}, "exit status 1", 20ms}}},
       {"12:34:56 ran pkill -f celery: exit status 1 in 20ms"}},
      {"the browser opener",
       browserOpenedMsg{0, 0, std::nullopt, {ProgramRun{{"xdg-open", "https://auth.example/authorize"}, "started", 1000ms}}},
       {"12:34:56 ran xdg-open https://auth.example/authorize: started in 1.0s"}},
      {"an argument with blanks and escapes",
       registerResultMsg{"", "exit status 2",
                         {ProgramRun{{"vantorix", "a b", text::CleanLine("\x1b[31mred")}, "exit status 2", 5ms}}},
       {"12:34:56 ran vantorix \"a b\" red: exit status 2 in 5ms"}},
      {"a failed login", loginResultMsg{"", "", "", "", "connection refused"},
       {"12:34:56 request failed: POST /api/tui/auth/login: connection refused"}},
      {"a login", loginResultMsg{"tok2", "ops@corp.io", "Ops", "u1", std::nullopt},
       {"12:34:56 logged in as ops@corp.io at http://127.0.0.1:9"}},
      {"a failed GraphQL request", graphqlResultMsg{nullptr, tabChat, "API error 500: boom", "threads"},
       {"12:34:56 request failed: GraphQL Chat threads: API error 500: boom"}},
      {"a failed status check", oauthStatusMsg{"github", false, "connection refused"},
       {"12:34:56 request failed: GET /oauth/silo/github/status: connection refused"}},
      {"a refused token", personalTokenSavedMsg{"github", "API error 401: bad token"},
       {"12:34:56 request failed: POST /api/tui/oauth/token/github: API error 401: bad token"}},
      {"a scan that changed a row", scanWithPostgres(812),
       {"12:34:56 scan: PostgreSQL running (pid 812) as vx-postgres"}},
      {"an answer that went well", graphqlResultMsg{nullptr, tabChat, std::nullopt, "threads"}, {}},
  };
  // One console takes all the rows in order, so those after the login run against the state the
  // login left.
  for (const Case& c : cases) EXPECT_EQ(added(c.msg), c.want) << c.name;
}

// A scan adds a line for a row that differs from the scan before it. Pid 812 seen twice gives one
// line, 813 gives another, and a scan with the row stopped gives a third.
TEST_F(Activity, AnIdleMonitorAddsNothing) {
  ASSERT_EQ(added(scanWithPostgres(812)).size(), 1u);
  EXPECT_TRUE(added(scanWithPostgres(812)).empty()) << "the same rows again";
  EXPECT_TRUE(added(tickMsg{}).empty());
  EXPECT_EQ(added(scanWithPostgres(813)), (std::vector<std::string>{"12:34:56 scan: PostgreSQL running (pid 813) as vx-postgres"}));
  EXPECT_EQ(added(procScanResultMsg{services::defaultCatalog()}),
            (std::vector<std::string>{"12:34:56 scan: PostgreSQL not running"}));

  // Rows whose state a scan could not read say so, once.
  std::vector<services::ProcEntry> unread = services::defaultCatalog();
  // The scan before this one was the plain catalogue, so the second row is the one difference and
  // gives the one line.
  unread[1].Unknown = "docker timed out";
  EXPECT_EQ(added(procScanResultMsg{unread}),
            (std::vector<std::string>{"12:34:56 scan: Redis unknown: docker timed out"}));
  EXPECT_TRUE(added(procScanResultMsg{unread}).empty());
}

// A console whose server and platform tool repeat what they were sent.
class Secrets : public Activity {
 protected:
  apitest::TestServer server;
  uitest::StandIns standIns;

  void SetUp() override {
    // The request body comes back as the error text, so a password or token that was sent reaches
    // the code that writes failures to the log.
    server.answer([](const httplib::Request& req, httplib::Response& res, int) {
      res.status = 400;
      res.set_content(req.body, "text/plain");
    });
    standIns.add("vantorix", "echo \"$@\"; exit 1");
    cfg->APIURL = server.url();
    cfg->VantorixBinOverride = (standIns.bin() / "vantorix").string();
    root = NewRootModel(cfg);
    root.logs.now = [] { return uitest::localTime(2026, 12, 16, 12, 34, 56); };
  }

  // Runs what the console asks for and hands it the answers, as the runtime
  // would, without the waits (blinks, polls).
  void pump(const term::Cmd& first) {
    // Commands run first in, first out, and what an answer asks for joins the end of the queue.
    // The budget of 200 stops a console that keeps asking for more, such as one that polls.
    std::deque<term::Cmd> todo;
    for (const term::Cmd& c : allCommandsOf(first)) todo.push_back(c);
    for (int budget = 200; !todo.empty() && budget > 0; --budget) {
      const term::Cmd c = todo.front();
      todo.pop_front();
      // Running a tick command would wait for its time, so it is dropped unrun.
      if (c.target<term::detail::TickCommand>()) continue;
      const term::Msg msg = c();
      if (!msg.has_value()) continue;
      for (const term::Cmd& next : allCommandsOf(root.Update(msg))) todo.push_back(next);
    }
  }
  void press(const std::string& k) { pump(root.Update(key(k))); }
  void type(const std::string& text) {
    // One key press for each byte, which suits ASCII text; a longer UTF-8 character would be
    // split.
    for (char ch : text) press(std::string(1, ch));
  }
};

TEST_F(Secrets, TypedPasswordsAndTokensNeverReachTheLogs) {
  const std::string password = "pw-Zq81x";
  const std::string token = "ghp_TOKEN5517";

  root.activeTab = tabConnect;
  press("enter");
  type("ops@corp.io");
  press("enter");
  type(password);
  press("enter");  // logs in
  press("ctrl+r");
  press("enter");  // creates the account through the tool

  root.activeTab = tabSetup;
  // Starts from the migrate step and advances once, so the keys that follow land in the step that
  // takes an email and a password.
  root.setup.step = sStepMigrate;
  root.setup.advance();
  type("ops@corp.io");
  press("tab");
  type(password);
  press("enter");

  root.activeTab = tabOAuth;
  root.oauth.rows.Select(0);
  // The token is typed for the row selected above, and the count of failed requests below relies
  // on that row taking a token.
  ASSERT_EQ(providers[0].ID, "github");
  press("enter");
  type(token);
  press("enter");

  const auto& lines = root.logs.activity;
  // The searches for the secrets would pass on an empty log too. These counts show that the runs
  // and requests did happen and were logged, with the password masked and the email still
  // readable.
  int tool = 0, failed = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    if (line.find("create-tenant --email ops@corp.io --password *** --name ops: exit status 1") != std::string::npos) ++tool;
    if (line.find("request failed: ") != std::string::npos && line.find("API error 400") != std::string::npos) ++failed;
  }
  EXPECT_EQ(tool, 2) << "Connect's and Setup's runs";
  EXPECT_EQ(failed, 2) << "the login and the token";
}

}  // namespace
}  // namespace ui
