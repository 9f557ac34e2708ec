/*
 * Checks the monitor tab's model, which has a process view fed by scans of the host and a job view
 * fed by the server. Each test hands messages or keys to Update and then looks at the model's
 * fields, the drawn screen and the command returned. Most commands are compared by kind and not
 * run, so the tests start no scan and stop no service; their results are made up and fed back as
 * messages. Two clocks are replaced, a wall clock for what is shown and a monotonic one for the
 * limit on rescans. The job tests also depend on order, since an answer belongs to the load it was
 * built for.
 */
#include "ui/monitor.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "style/style.hpp"
#include "ui/activity.hpp"
#include "ui/ui_test_support.hpp"
#include "answers.hpp"

namespace ui {
namespace {

using namespace std::chrono_literals;
using uitest::key;
using uitest::sameKind;

// The "last scan: 13:05:09" line and all uptimes are worked out from this moment, so the expected
// screens do not change with the day.
const TimePoint kNow = uitest::localTime(2024, 3, 1, 13, 5, 9);

// Stands well past the clock's zero, which lets the tests go back by some seconds from it. Its
// value is not shown anywhere.
const std::chrono::steady_clock::time_point kMono = std::chrono::steady_clock::time_point{} + 1000h;

// Without a client the model counts as not logged in: the process view works in full, while the
// job view has nothing to load.
MonitorModel model(api::ClientPtr client = nullptr) {
  MonitorModel m = NewMonitorModel(std::move(client), std::make_shared<config::Config>());
  m.now = [] { return kNow; };
  m.monoNow = [] { return kMono; };
  return m;
}

// A client being there is what opens the job view. The tests that use this one build load commands
// but do not run them, so no request is sent.
api::ClientPtr offlineClient() { return api::New("http://127.0.0.1:9", "tok"); }

// The rows of a scan in which every kind of state shows.
std::vector<ProcEntry> scannedRows() {
  // The rows are set by index, so this relies on the catalog's order: PostgreSQL, Redis, MinIO,
  // API Server, Celery Worker, Celery Beat.
  std::vector<ProcEntry> rows = services::defaultCatalog();
  rows[0].Running = true;
  rows[0].PID = 812;
  rows[0].ContName = "proj-postgres-1";
  // Shown as "2d 1h": 49 hours are two days and one hour, and the ten minutes are dropped.
  rows[0].StartedAt = kNow - (49h + 10min);
  rows[0].Detail = "Up 2 days (healthy)";
  rows[1].ContName = "redis";
  rows[1].Detail = "Exited (0) 3 hours ago";
  rows[2].Detail = "not found";
  rows[3].Running = true;
  rows[3].PID = 40213;
  rows[3].StartedAt = kNow - 95s;
  rows[4].Running = true;
  rows[4].PID = 40250;  // running, start time unknown
  rows[5].Detail = "not running";
  return rows;
}

TEST(MonitorModel, StartsWithTheBareCatalog) {
  MonitorModel m = model();
  EXPECT_EQ(m.view, monitorViewProcs);
  EXPECT_EQ(m.procs.size(), 6u);
  EXPECT_FALSE(m.scanning);
  // Init returns the scan command without running it, so the screen below still shows the catalog
  // with all rows stopped.
  EXPECT_TRUE(sameKind(m.Init(), doScanProcs()));
  EXPECT_FALSE(m.scanning) << "the start-up scan does not hold R back";
  EXPECT_EQ(uitest::screenOf(m, 100, 30),
            "  Process Control\n"
            "\n"
            "\n"
            "  Process                    Status     PID      Uptime      Detail\n"
            "  ────────────────────────────────────────────────────────────────────────\n"
            " ▶ PostgreSQL                 ✗ stopped  —        —\n"
            "   Redis                      ✗ stopped  —        —\n"
            "   MinIO                      ✗ stopped  —        —\n"
            "   API Server (uvicorn)       ✗ stopped  —        —\n"
            "   Celery Worker              ✗ stopped  —        —\n"
            "   Celery Beat                ✗ stopped  —        —\n"
            "\n"
            "  Enter: start\n"
            "\n"
            "  ↑↓/k/j: move  s: stop  r: restart  Enter: start  R: refresh  J: jobs view\n");
}

TEST(MonitorView, RowsShowStatePidUptimeDetailAndActionStatus) {
  MonitorModel m = model();
  m.Update(procScanResultMsg{scannedRows()});
  // Statuses are kept apart from the rows and keyed by a service's id, not its title. The empty
  // one for "beat" must draw nothing after the detail.
  m.procStatus = {{"postgres", {StatusKind::Ok, "✓ restarted"}},
                  {"redis", {StatusKind::Error, "error: container not found"}},
                  {"api", {StatusKind::Busy, "stopping…"}},
                  {"beat", {}}};
  // The detail column is limited to 20 bytes, not characters. This text just fits; the 21-byte one
  // is cut to 17 bytes and "…", which takes three more.
  m.procs[5].Detail = "exactly twenty bytes";
  m.procs[2].Detail = "twenty-one bytes long";
  // The hint under the table goes by the selected row: a running one offers stop, restart and
  // logs.
  m.procRows.Select(3);
  EXPECT_EQ(uitest::screenOf(m, 120, 30),
            "  Process Control\n"
            "\n"
            "  last scan: 13:05:09\n"
            "\n"
            "  Process                    Status     PID      Uptime      Detail\n"
            "  ────────────────────────────────────────────────────────────────────────\n"
            "   PostgreSQL                 ● running  pid:812  2d 1h       Up 2 days (healthy)  ✓ restarted\n"
            "   Redis                      ✗ stopped  —        —           Exited (0) 3 hour…  error: container not "
            "found\n"
            "   MinIO                      ✗ stopped  —        —           twenty-one bytes …\n"
            " ▶ API Server (uvicorn)       ● running  40213    1m 35s        stopping…\n"
            "   Celery Worker              ● running  40250    —\n"
            "   Celery Beat                ✗ stopped  —        —           exactly twenty bytes\n"
            "\n"
            "  s: stop   r: restart   l: logs\n"
            "\n"
            "  ↑↓/k/j: move  s: stop  r: restart  Enter: start  R: refresh  J: jobs view\n");

  // A stopped row without a start command offers nothing; while a scan runs the line says so.
  m.procRows.Select(5);
  // The flag is set by hand to see the line that otherwise gives the time of the last scan.
  m.scanning = true;
  const auto lines = uitest::plainLines(m.View());
  EXPECT_EQ(lines[2], "  scanning…");
  // Counted from the end, because the help comes last with a blank row above it; the action hint
  // stands above that on the full screen.
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2], "");
}

// A state the scan could not read is not "stopped": the row says it is
// unknown and why, in the state, PID and uptime columns, and offers no action.
TEST(MonitorView, ARowWhoseStateCouldNotBeReadSaysSo) {
  std::vector<ProcEntry> rows = services::defaultCatalog();
  // Unknown is a text, and its presence outranks Running: these rows have Running unset, yet must
  // not be drawn as stopped. Row 4 gets neither and shows the plain stopped state for comparison.
  for (int i = 0; i < 3; ++i) rows[i].Unknown = "docker timed out";
  rows[3].Unknown = "pgrep timed out";
  MonitorModel m = model();
  m.Update(procScanResultMsg{rows});
  const auto lines = uitest::plainLines(uitest::screenOf(m, 100, 30));
  // Once a scan has answered, its time and a blank row come above the table, so the first row has
  // index 6 and the hint 13.
  EXPECT_EQ(lines[6], " ▶ PostgreSQL                 ? unknown — docker timed out");
  EXPECT_EQ(lines[8], "   MinIO                      ? unknown — docker timed out");
  EXPECT_EQ(lines[9], "   API Server (uvicorn)       ? unknown — pgrep timed out");
  EXPECT_EQ(lines[10], "   Celery Worker              ✗ stopped  —        —");
  EXPECT_EQ(lines[13], "") << "no action is offered for it";
}

// In ordinary rows the PID and its padding take 9 columns. "pid:123456" has 10 and "123456789" has
// 9, so neither leaves padding, and one blank must still part them from the uptime.
TEST(MonitorView, WidePidsAndUptimesFillTheirCellsUncut) {
  std::vector<ProcEntry> rows = services::defaultCatalog();
  rows[0].Running = rows[3].Running = true;
  rows[0].PID = 123456;
  rows[3].PID = 123456789;
  // Days are the largest unit, so 400 of them are not turned into months or years.
  rows[3].StartedAt = kNow - 24h * 400;
  MonitorModel m = model();
  m.Update(procScanResultMsg{rows});
  const auto lines = uitest::plainLines(m.View());
  EXPECT_EQ(lines[6], " ▶ PostgreSQL                 ● running  pid:123456 —");
  EXPECT_EQ(lines[9], "   API Server (uvicorn)       ● running  123456789 400d 0h");
}

// The two largest units are shown and the rest is cut, not rounded: 25h 1min 1s gives "1d 1h" and
// 1500ms gives "1s". Zero and negative spans give a dash, but 999ms is above zero and gives "0s".
TEST(FormatUptime, EachUnitBoundary) {
  struct Case {
    std::chrono::system_clock::duration d;
    std::string want;
  } cases[] = {
      {0s, "—"},          {-5s, "—"},           {59s, "59s"},          {1min, "1m 0s"},
      {1h - 1s, "59m 59s"}, {1h, "1h 0m"},      {24h - 1s, "23h 59m"}, {24h, "1d 0h"},
      {25h + 1min + 1s, "1d 1h"}, {1500ms, "1s"}, {999ms, "0s"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatUptime(c.d), c.want) << c.want;
}


TEST(MonitorScan, ResultReplacesRowsClampsTheCursorAndCleansDetails) {
  MonitorModel m = model();
  m.scanning = true;
  // The cursor stands on the last of six rows before a result of two comes in, so it has to move
  // to 1 or it would point past the end.
  m.procRows.Select(5);
  std::vector<ProcEntry> rows = services::defaultCatalog();
  rows.resize(2);
  rows[1].Detail = text::CleanLine("Up\x1b[2J 1\nminute");  // as the scan reads it
  EXPECT_FALSE(m.Update(procScanResultMsg{rows}));
  EXPECT_FALSE(m.scanning);
  EXPECT_EQ(m.lastScan, kNow);
  EXPECT_EQ(m.procRows.Cursor(), 1);
  EXPECT_EQ(m.procs[1].Detail, "Up 1 minute");
  // With an empty result the cursor is 0 although there is no row 0, so drawing and keys have to
  // check for a row before they use it.
  m.Update(procScanResultMsg{});
  EXPECT_EQ(m.procRows.Cursor(), 0);
  EXPECT_THAT(m.View(), ::testing::Not(::testing::HasSubstr("Enter: start\n"))) << "no hint without a row";
  EXPECT_FALSE(m.Update(key("enter"))) << "no row under the cursor";
}

// The throttle counts by a clock that is never stepped back: a wall clock set an
// hour back between two results no longer stops the rescans.
TEST(MonitorScan, TriggerScanWaitsForTheRunningScanAndFiveSeconds) {
  struct Case {
    const char* name;
    bool scanning;
    std::chrono::milliseconds since;  // since the last result on the monotonic clock; 0: none yet
    std::chrono::hours wallStep;      // how far the wall clock went back since then
    bool starts;
  } cases[] = {
      {"never scanned", false, 0ms, 0h, true},          {"scan under way", true, 0ms, 0h, false},
      {"4.999 s ago", false, 4999ms, 0h, false},        {"5 s ago", false, 5000ms, 0h, true},
      {"under way, long ago", true, 60000ms, 0h, false}, {"5 s ago, wall clock 1 h back", false, 5000ms, 1h, true},
      {"4.999 s ago, wall clock 1 h ahead", false, 4999ms, -1h, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorModel m = model();
    // Plays an earlier result with both clocks set back, then returns them to the present. A case
    // with 0 skips this and has no last result at all.
    if (c.since > 0ms) {
      m.monoNow = [&c] { return kMono - c.since; };
      // With a step of 1h the result is recorded at 14:05:09 while the present is 13:05:09, as if
      // the wall clock had been set back in between. A limit counted on that clock would see a
      // negative wait.
      m.now = [&c] { return kNow + c.wallStep; };
      m.Update(procScanResultMsg{});
      m.monoNow = [] { return kMono; };
      m.now = [] { return kNow; };
    }
    // Has to come after the result above, which clears the flag.
    m.scanning = c.scanning;
    const term::Cmd cmd = m.TriggerScan();
    EXPECT_EQ(sameKind(cmd, doScanProcs()), c.starts);
    EXPECT_EQ(static_cast<bool>(cmd), c.starts);
    // A refused call leaves the flag as it was: still set while a scan runs, and unset when the
    // five seconds are not over.
    EXPECT_EQ(m.scanning, c.starts || c.scanning);
  }
}

// A hung docker or pgrep held each scan, and every key, tick and action started
// another beside it: now a scan asked for while one is out runs once it ends,
// and several such asks make one scan.
TEST(MonitorScan, OneScanAtATime) {
  MonitorModel m = model();
  m.Init();
  // Two flags are at work: scanOut says that a scan has not answered yet, and scanning says that
  // one was asked for by the user, which is what the screen shows.
  EXPECT_TRUE(m.scanOut);
  EXPECT_FALSE(m.scanning) << "the start-up scan does not hold R back";
  for (const term::Msg& ask : {key("R"), term::Msg{procRescanMsg{}}, term::Msg{procRescanMsg{}}, key("R")})
    EXPECT_FALSE(m.Update(ask)) << "the start-up scan is out";
  EXPECT_FALSE(m.TriggerScan());
  EXPECT_TRUE(m.scanning) << "R is taken";

  // Five asks came in while the start-up scan was out, and its result releases a single scan for
  // them all.
  EXPECT_TRUE(sameKind(m.Update(procScanResultMsg{}), doScanProcs())) << "the one asked for meanwhile";
  EXPECT_TRUE(m.scanning) << "it is R's";
  // This ask is only noted, since R's scan is still out; the next result returns the command for
  // it, and the one after that has nothing left to start.
  EXPECT_FALSE(m.Update(procRescanMsg{}));
  EXPECT_TRUE(sameKind(m.Update(procScanResultMsg{}), doScanProcs())) << "the action's rescan";
  EXPECT_FALSE(m.Update(procScanResultMsg{})) << "nothing more was asked for";
  EXPECT_FALSE(m.scanning);
  EXPECT_FALSE(m.scanOut);
  EXPECT_TRUE(sameKind(m.Update(procRescanMsg{}), doScanProcs())) << "none out: at once";
}

TEST(MonitorKeys, CursorRefreshAndViewSwitch) {
  MonitorModel m = model();
  for (const char* k : {"up", "k"}) m.Update(key(k));
  EXPECT_EQ(m.procRows.Cursor(), 0);
  // Eight presses on six rows, with "j" and "down" in turn: the cursor stops at 5 and does not
  // wrap round.
  for (int i = 0; i < 8; ++i) m.Update(key(i % 2 ? "down" : "j"));
  EXPECT_EQ(m.procRows.Cursor(), 5);
  m.Update(key("k"));
  EXPECT_EQ(m.procRows.Cursor(), 4);

  EXPECT_TRUE(sameKind(m.Update(key("R")), doScanProcs()));
  EXPECT_TRUE(m.scanning);
  EXPECT_FALSE(m.Update(key("R"))) << "one at a time";

  // The view changes even without a client; what is missing is the load command.
  EXPECT_FALSE(m.Update(key("J"))) << "not logged in: nothing to load";
  EXPECT_EQ(m.view, monitorViewJobs);
  m.Update(key("P"));
  EXPECT_EQ(m.view, monitorViewProcs);
  for (const char* k : {"x", "S", "esc", "tab"}) EXPECT_FALSE(m.Update(key(k))) << k;
}

TEST(MonitorKeys, ActionKeysMarkTheRowAndRunItsAction) {
  ProcEntry p;
  // Built from an empty row and not run; they serve only to compare the kind of command a key
  // returns.
  const auto start = doStartProc(p, {}), stop = doStopProc(p), restart = doRestartProc(p, {});
  // Enter and space act on a stopped row alone, while "s" and "r" act in either state. "l" on a
  // stopped row leaves a note and returns no command.
  struct Case {
    const char* key;
    bool running;
    const term::Cmd* cmd;  // none: nothing runs
    const char* status;
    StatusKind kind = StatusKind::Busy;
  } cases[] = {
      {"enter", false, &start, "starting…"}, {" ", false, &start, "starting…"}, {"enter", true, nullptr, ""},
      {" ", true, nullptr, ""},              {"s", false, &stop, "stopping…"},  {"s", true, &stop, "stopping…"},
      {"r", false, &restart, "restarting…"}, {"r", true, &restart, "restarting…"},
      {"l", false, nullptr, "not running: no output to follow", StatusKind::Info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.running ? " on a running row" : " on a stopped row"));
    MonitorModel m = model();
    m.procRows.Select(1);
    m.procs[1].Running = c.running;
    const term::Cmd cmd = m.Update(key(c.key));
    if (c.cmd) {
      EXPECT_TRUE(sameKind(cmd, *c.cmd));
    } else {
      EXPECT_FALSE(cmd);
    }
    // Asks count first because operator[] would add an entry for "redis", and the size check below
    // would then fail for the keys that should leave none.
    EXPECT_EQ(m.procStatus.count("redis") ? m.procStatus["redis"] : Status{},
              (*c.status ? Status{c.kind, text::Line::Own(c.status)} : Status{}));
    EXPECT_EQ(m.procStatus.size(), *c.status ? 1u : 0u);
  }
}

// An action out on a row holds that row's other actions back until it is
// answered: a second "s" or "r" would send the same thing again.
TEST(MonitorKeys, ASecondActionWhileTheRowsIsOutSendsNothing) {
  MonitorModel m = model();
  m.procRows.Select(1);
  // The key returns the command and marks the row busy at once, before any result; that is what
  // holds back the keys below.
  ASSERT_TRUE(m.Update(key("s")));
  for (const char* k : {"s", "r", "enter", " "}) EXPECT_FALSE(m.Update(key(k))) << k;
  // The refused "r" and Enter must not overwrite the text either, or the row would name an action
  // that was not sent.
  EXPECT_EQ(m.procStatus["redis"], (Status{StatusKind::Busy, "stopping…"}));

  m.procRows.Select(2);
  EXPECT_TRUE(m.Update(key("r"))) << "another row is free";
  m.procRows.Select(1);
  // An empty error means success. The answer names the service by id, so it frees the right row
  // wherever the cursor is by then.
  m.Update(procActionMsg{"redis", "stop", std::nullopt});
  EXPECT_TRUE(m.Update(key("r"))) << "answered: the row is free again";
}

TEST(MonitorKeys, LFollowsARunningRowsOutputInTheLogsTab) {
  MonitorModel m = model();
  m.procs[0].Running = true;
  m.procs[0].ContName = "vx-postgres";
  const auto cmds = uitest::allCommandsOf(m.Update(key("l")));
  ASSERT_EQ(cmds.size(), 2u);
  // Calling these commands is harmless here, as they just hand over a message: the first names the
  // source to follow, the second opens the tab that shows it.
  const term::Msg follow = cmds[0]();
  const auto* f = term::As<followLogsMsg>(follow);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->service, "PostgreSQL");
  // The container's name goes into the arguments, not the title shown to the user.
  EXPECT_EQ(f->source.args, (std::vector<std::string>{"logs", "--follow", "--tail", "200", "vx-postgres"}));
  const term::Msg shown = cmds[1]();
  ASSERT_TRUE(term::As<switchTabMsg>(shown));
  EXPECT_EQ(term::As<switchTabMsg>(shown)->tab, tabLogs);
  EXPECT_TRUE(m.procStatus.empty());
}

TEST(MonitorActions, ResultSetsTheStatusAndRescansLater) {
  struct Case {
    procActionMsg msg;
    Status status;
  } cases[] = {
      {{"redis", "start", std::nullopt}, {StatusKind::Ok, "✓ started"}},
      {{"redis", "stop", std::nullopt}, {StatusKind::Ok, "✓ stopped"}},
      {{"redis", "restart", std::nullopt}, {StatusKind::Ok, "✓ restarted"}},
      {{"redis", "stop", text::CleanLine("exit status 1: Error\x1b[31m: no\nsuch container")},
       {StatusKind::Error, "error: exit status 1: Error: no such container"}},
  };
  for (const Case& c : cases) {
    MonitorModel m = model();
    m.procStatus["redis"] = {StatusKind::Busy, "stopping…"};
    // A second row with a finished status shows that a result touches no status but its own.
    m.procStatus["api"] = {StatusKind::Ok, "✓ started"};
    const term::Cmd cmd = m.Update(c.msg);
    // The command returned is the delayed rescan and not the scan itself; comparing by kind leaves
    // the delay out, so 0ms will do.
    EXPECT_TRUE(sameKind(cmd, rescanAfter(0ms))) << c.status.text;
    EXPECT_EQ(m.procStatus["redis"], c.status);
    EXPECT_EQ(m.procStatus["api"], (Status{StatusKind::Ok, "✓ started"}));
    EXPECT_FALSE(m.scanning) << "the rescan does not hold R back";
  }
}

// A job of every kind the badge tells apart, in the shape the server sends.
nlohmann::json jobHistory() {
  // Eight entries, some of them odd on purpose: a number for a goal and for an end time, fields
  // left out, and a bare string among the objects. In the raw literal "\n" is JSON's escape, so
  // the goal of j4 really holds a line break.
  return nlohmann::json::parse(R"({"getJobHistory": {"jobs": [
    {"id": "j1", "goal": "Draft onboarding doc in Notion", "status": "running", "createdAt": "2024-03-01T12:58:40.120Z", "completedAt": null, "threadId": "t1"},
    {"id": "j2", "goal": "Build a weekly sales report from HubSpot deals", "status": "completed", "createdAt": "2024-03-01T09:00:00Z", "completedAt": "2024-03-01T09:04:31Z"},
    {"id": "j3", "goal": "Sync Jira sprint", "status": "failed", "createdAt": "2024-02-29T07:00:00Z", "completedAt": "2024-02-29T07:00:12Z"},
    {"id": "j4", "goal": "Summarise\nthe issues", "status": "done", "createdAt": "2024-02-28T10:00:00Z", "completedAt": "2024-02-28T10:01:00Z"},
    {"id": "j5", "goal": "Post the release notes", "status": "cancelled_by_user", "createdAt": "2024-02-27", "completedAt": 5},
    {"id": "j6", "goal": 42, "status": "Done", "createdAt": "2024-02-26T10:00:00Z"},
    "not a job",
    {"id": "j7", "status": ""}
  ]}})");
}

TEST(MonitorJobs, DecodeTakesTextFieldsOnly) {
  const auto jobs = decodeJobs(jobHistory()["getJobHistory"]["jobs"]);
  // The bare string is skipped and the rest keep their order, so j7 has index 6. A job with
  // missing or wrong fields still counts.
  ASSERT_EQ(jobs.size(), 7u);
  EXPECT_EQ(jobs[0].ThreadID, "t1");
  // Null, a number and a missing field all come out as empty text, which the view draws as a dash
  // for the end time.
  EXPECT_EQ(jobs[0].CompletedAt, "");
  EXPECT_EQ(jobs[4].CompletedAt, "");
  EXPECT_EQ(jobs[5].Goal, "");
  EXPECT_EQ(jobs[6].ID, "j7");
  EXPECT_TRUE(decodeJobs(nullptr).empty());
  EXPECT_TRUE(decodeJobs(nlohmann::json::object()).empty());
}

// The answer to the model's job load, read as its command reads it.
graphqlResultMsg jobsAnswer(MonitorModel& m, const api::Value& data) {
  // The answer belongs to the load as it stands when this is called. One built before a login is
  // dropped after it, so build it right before the Update it is meant for, unless a late answer is
  // wanted.
  return uitest::answerTo(m.jobsLoad, tabMonitor, monitorOpJobs, data, decodeJobsAnswer);
}

graphqlResultMsg jobsFailure(MonitorModel& m, std::string err) {
  return uitest::failureOf(m.jobsLoad, tabMonitor, monitorOpJobs, std::move(err));
}

TEST(MonitorJobs, ViewShowsBadgesCutGoalsAndTimes) {
  MonitorModel m = model(offlineClient());
  m.view = monitorViewJobs;
  m.Update(jobsAnswer(m, jobHistory()));
  // The line under the table is about the selected job: j2 ran from 09:00:00 to 09:04:31, hence
  // "done in 4:31".
  m.jobRows.Select(1);
  // Goals are limited to 30 bytes: j1's has exactly 30 and stays whole, j2's is cut to 27 and "…".
  // Times keep their first 16 characters, up to the minute. Badges match the status exactly, so
  // "completed" and "done" share one, while "Done" gets the plain circle; an unknown status is
  // printed whole even where it pushes the columns right.
  EXPECT_EQ(uitest::screenOf(m, 100, 30),
            "  Job History\n"
            "\n"
            "\n"
            "  Status     Goal                             Started             Completed\n"
            "  ──────────────────────────────────────────────────────────────────────────\n"
            "   ● running    Draft onboarding doc in Notion   2024-03-01T12:58    —\n"
            " ▶ ✓ done       Build a weekly sales report…     2024-03-01T09:00    2024-03-01T09:04\n"
            "   ✗ failed     Sync Jira sprint                 2024-02-29T07:00    2024-02-29T07:00\n"
            "   ✓ done       Summarise the issues             2024-02-28T10:00    2024-02-28T10:01\n"
            "   ○ cancelled_by_user Post the release notes           2024-02-27          —\n"
            "   ○ Done                                        2024-02-26T10:00    —\n"
            "   ○                                                                 —\n"
            "  j2  done in 4:31\n"
            "\n"
            "\n"
            "  ↑↓/j/k: move  r: refresh  P: process view\n");
}

TEST(MonitorJobs, EmptyDisconnectedAndFailedStates) {
  MonitorModel out = model();
  out.view = monitorViewJobs;
  EXPECT_EQ(uitest::screenOf(out, 80, 20),
            "  Job History\n\n\n  Connect to server first (tab 1)\n\n  P: process view\n");
  // Without a client "r" has nothing to ask, and the help above leaves it out too.
  EXPECT_FALSE(out.Update(key("r")));

  MonitorModel m = model(offlineClient());
  m.view = monitorViewJobs;
  EXPECT_EQ(uitest::screenOf(m, 80, 20),
            "  Job History\n\n\n  No jobs found. Press r to refresh.\n\n\n  ↑↓/j/k: move  r: refresh  P: process view\n");

  m.Update(jobsAnswer(m, jobHistory()));
  m.Update(jobsFailure(m, "API error 401: \x1b[2Jbad token"));
  EXPECT_EQ(m.jobs.size(), 7u) << "an error keeps the list";
  const auto lines = uitest::plainLines(m.View());
  // The error takes the table's place at index 3 and moves the heading down to 5, with the jobs
  // still listed below.
  EXPECT_EQ(lines[3], "  Error: API error 401: bad token");
  EXPECT_EQ(lines[5], "  Status     Goal                             Started             Completed");

  // Answers without the expected keys leave the list, and clear the error.
  for (const char* data : {R"({})", R"({"getJobHistory": []})", R"({"getJobHistory": {}})", R"(null)"}) {
    // Set anew for each answer, so that every case shows by itself that a reply without an error
    // clears the old one.
    m.jobErr = "old";
    m.Update(jobsAnswer(m, nlohmann::json::parse(data)));
    EXPECT_EQ(m.jobs.size(), 7u) << data;
    EXPECT_EQ(m.jobErr, "") << data;
  }
  // Another tab's answer is not ours.
  m.Update(graphqlResultMsg{nullptr, tabKB, "boom", "sources", m.jobsLoad.Latest()});
  // The failure carried the number of our latest load, so the number alone does not decide: the
  // tab has to match as well.
  EXPECT_EQ(m.jobErr, "");

  // Here the key is present with null for a value, which means no jobs and empties the list; the
  // answers above lacked a usable "jobs" and left it alone.
  m.Update(jobsAnswer(m, nlohmann::json::parse(R"({"getJobHistory": {"jobs": null}})")));
  EXPECT_TRUE(m.jobs.empty());
  EXPECT_THAT(m.View(), ::testing::HasSubstr("  No jobs found. Press r to refresh.\n"));
}

TEST(MonitorJobs, AShorterReloadKeepsTheCursorOnTheLastJob) {
  MonitorModel m = model(offlineClient());
  m.Update(key("J"));
  m.Update(jobsAnswer(m, jobHistory()));
  // Ten presses on seven jobs leave the cursor at 6, which the list of two then pulls back to 1.
  for (int i = 0; i < 10; ++i) m.Update(key(i % 2 ? "down" : "j"));
  EXPECT_EQ(m.jobRows.Cursor(), 6);
  m.Update(jobsAnswer(m, nlohmann::json::parse(R"({"getJobHistory": {"jobs": [{"id": "a"}, {"id": "b"}]}})")));
  EXPECT_EQ(m.jobRows.Cursor(), 1);
  EXPECT_THAT(m.View(), ::testing::HasSubstr("▶")) << "the last line is marked";
  m.Update(key("down"));
  EXPECT_EQ(m.jobRows.Cursor(), 1);
  m.Update(key("k"));
  EXPECT_EQ(m.jobRows.Cursor(), 0);
  EXPECT_FALSE(m.Update(key("R"))) << "R is not a key of the job view";
}

// The host's processes do not depend on the account: a login keeps the rows and
// the scan, and only the job history starts over; a late answer of the old
// session is dropped.
TEST(MonitorJobs, ALoginKeepsTheRowsAndDropsTheOldSessionsJobs) {
  MonitorModel m = model(offlineClient());
  m.Update(procScanResultMsg{scannedRows()});
  m.procStatus["api"] = {StatusKind::Ok, "✓ restarted"};
  const auto scannedAt = m.lastScan;
  m.Update(key("J"));
  m.Update(jobsAnswer(m, jobHistory()));
  // Built now, while the old session's load is current, and handed over only after the login.
  const graphqlResultMsg old = jobsAnswer(m, jobHistory());

  // The login returns the new account's load at once, as the job view is open.
  const term::Cmd reload = m.Update(sessionMsg{offlineClient(), "u2", 1});
  EXPECT_TRUE(reload) << "the new account's jobs";
  m.Update(old);
  EXPECT_TRUE(m.jobs.empty());
  // The dropped answer must not end the wait either: the new load is still out, so the screen goes
  // on saying so.
  EXPECT_THAT(m.View(), ::testing::HasSubstr("  Loading…\n"));
  ASSERT_EQ(m.procs.size(), scannedRows().size());
  EXPECT_TRUE(m.procs[0].Running);
  EXPECT_EQ(m.lastScan, scannedAt);
  EXPECT_EQ(m.procStatus["api"].text, "✓ restarted");

  // Built after the login, so it belongs to the new load and is taken. The page's line breaks
  // become blanks, which keeps the error to one row.
  m.Update(jobsFailure(m, "API error 502: <html>\n<body>bad gateway</body>\n</html>"));
  EXPECT_EQ(m.jobErr, "API error 502: <html> <body>bad gateway</body> </html>") << "one line";
}

TEST(MonitorJobs, JAndRSendTheQueryAsWritten) {
  apitest::TestServer server;
  server.answer(apitest::Always(200, R"({"data": {"getJobHistory": {"jobs": [{"id": "j1", "status": "done"}]}}})"));
  MonitorModel m = model(api::New(server.url(), "tok"));
  const term::Cmd load = m.Update(key("J"));
  ASSERT_TRUE(load);
  // Runs the request against the test server and returns its answer as a message; the model learns
  // nothing of it yet.
  const term::Msg answer = load();
  const auto* r = term::As<graphqlResultMsg>(answer);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tab, tabMonitor);
  EXPECT_EQ(r->op, monitorOpJobs);
  // For the model the load is out until the answer goes through Update, not until the request is
  // done, so "r" is still refused here.
  EXPECT_FALSE(m.Update(key("r"))) << "no second request while the first is out";
  m.Update(answer);
  ASSERT_EQ(m.jobs.size(), 1u);
  EXPECT_EQ(m.jobs[0].Status, "done");

  ASSERT_TRUE(m.Update(key("r")));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << "the second load is only built, not run";
  const auto body = nlohmann::json::parse(requests[0].body);
  // The query is compared letter for letter, so a change to its fields or its limit of 50 has to
  // be made here too. The fields named are the ones the job decoder reads.
  EXPECT_EQ(body["query"], "query { getJobHistory(limit: 50) { jobs { id goal status createdAt completedAt threadId } } }");
  EXPECT_EQ(requests[0].path, "/graphql");
}

}  // namespace
}  // namespace ui
