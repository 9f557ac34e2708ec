/*
 * Checks how the dashboard draws health results, how a shutdown is confirmed, and that neither
 * checks nor shutdowns overlap. Commands are tested for presence and not run, so no service is
 * contacted or stopped. Their outcomes are fed in as result messages, and it is such a message
 * that lets the next check or shutdown start.
 */
#include "ui/dashboard.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/styles.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using ::testing::HasSubstr;

term::Msg key(const std::string& name) { return term::KeyMsg{name}; }
std::string header() { return StyleHeader.Render("  Platform Health") + "\n\n"; }

TEST(DashboardView, BeforeTheFirstResultOnlyTheHeaderAndCheckingShow) {
  DashboardModel m;
  EXPECT_EQ(m.View(), header() + "  Checking services…\n");
}

TEST(DashboardView, RowsShowMillisecondsOnlyFromOneUp) {
  DashboardModel m;
  const auto stamp = uitest::localTime(2024, 3, 1, 13, 5, 9);
  // A fixed clock, read when a result arrives, makes the "Last checked" time predictable.
  m.now = [stamp] { return stamp; };
  // As the checks hand them over.
  EXPECT_FALSE(m.Update(healthResultMsg{{{"PostgreSQL", true, "db:5432", 0},
                                          {"Redis", false, text::CleanLine("dial tcp r:1: connect: connection\x1b[2J refused"), 2000},
                                          {"API", true, text::CleanLine("http://localhost:8080\nsecond line"), 1}}}));
  EXPECT_EQ(m.lastRun, stamp);
  // PostgreSQL took 0 ms and shows no time; API took 1 and shows (1ms). Cleaning turned the line
  // break in API's detail into a space and removed the escape sequence from Redis's, so each
  // service keeps to one row.
  EXPECT_EQ(m.View(),
            header() +
                "  ✓  PostgreSQL     db:5432\n"
            "  ✗  Redis          dial tcp r:1: connect: connection refused (2000ms)\n"
            "  ✓  API            http://localhost:8080 second line (1ms)\n"
            "\n  Last checked: 13:05:09"
            "\n\n  S: Shutdown all services");

  // A later result replaces the whole list.
  m.Update(healthResultMsg{{{"MinIO", true, "m:9000", 0}}});
  EXPECT_EQ(m.entries.size(), 1u);
}

TEST(DashboardShutdown, KeysDriveTheConfirmation) {
  // Only y and Y confirm; any other key tried here cancels. "yes" is one key message with that
  // name, not three presses.
  struct Case {
    std::string key;
    bool starts;
  } confirming[] = {{"y", true}, {"Y", true}, {"n", false}, {"esc", false}, {"q", false}, {"enter", false}, {"yes", false}};
  for (const Case& c : confirming) {
    DashboardModel m;
    // An earlier outcome, there to show that cancelling leaves it untouched.
    m.shutdownStatus = {StatusKind::Ok, "✓ all services stopped"};
    EXPECT_FALSE(m.Update(key("s"))) << "lower-case s does nothing";
    EXPECT_FALSE(m.confirmDown);
    EXPECT_FALSE(m.Update(key("S")));
    ASSERT_TRUE(m.confirmDown);
    // With a row present the view is past its first "Checking services…" state.
    m.entries = {{"Redis", true, "r:1", 0}};
    EXPECT_THAT(m.View(), ::testing::EndsWith("  ⚠ Stop all services? (y/n)"));

    term::Cmd cmd = m.Update(key(c.key));
    EXPECT_FALSE(m.confirmDown) << c.key;
    EXPECT_EQ(static_cast<bool>(cmd), c.starts) << c.key;
    const Status want = c.starts ? Status{StatusKind::Busy, "stopping…"} : Status{StatusKind::Ok, "✓ all services stopped"};
    EXPECT_EQ(m.shutdownStatus, want) << c.key;
    // Work under way, not done: no check mark.
    if (c.starts) EXPECT_THAT(m.View(), ::testing::EndsWith("\n  stopping…"));
  }
}

// A second S, y while the first shutdown is still stopping ran two compose downs at once.
TEST(DashboardShutdown, AnotherStartsOnlyOnceTheRunningOneHasEnded) {
  DashboardModel m;
  m.Update(key("S"));
  ASSERT_TRUE(m.Update(key("y")));
  // While one is stopping, S does not even open the question, so the y after it has nothing to
  // confirm.
  for (const char* k : {"S", "y"}) {
    EXPECT_FALSE(m.Update(key(k))) << k;
    EXPECT_FALSE(m.confirmDown) << k;
  }
  EXPECT_EQ(m.shutdownStatus.text, "stopping…");

  // Success and failure both free the way. The first round ends the shutdown begun above, the
  // second the one begun by the first round's y.
  for (const std::optional<std::string>& outcome : {std::optional<std::string>{}, std::optional<std::string>{"x"}}) {
    m.Update(shutdownResultMsg{uitest::cleaned(outcome)});
    m.Update(key("S"));
    EXPECT_TRUE(m.Update(key("y"))) << "after " << m.shutdownStatus.text;
  }
}

TEST(DashboardShutdown, ResultsSetTheStatusLine) {
  DashboardModel m;
  m.entries = {{"Redis", true, "r:1", 0}};
  m.Update(shutdownResultMsg{"compose down: A\n / B\n"});
  EXPECT_EQ(m.shutdownStatus, (Status{StatusKind::Error, "error: compose down: A\n / B\n"}));
  EXPECT_THAT(m.View(), HasSubstr("\n\n  error: compose down: A"));
  // A message without an error means success and replaces the error shown before.
  m.Update(shutdownResultMsg{});
  EXPECT_EQ(m.shutdownStatus, (Status{StatusKind::Ok, "✓ all services stopped"}));
  EXPECT_THAT(m.View(), ::testing::EndsWith("  ✓ all services stopped"));
}

// With a silent name server every check took seconds, and a new one every tick piled up.
TEST(HealthChecks, OneRunsAtATime) {
  DashboardModel m;
  EXPECT_TRUE(m.Init());
  EXPECT_FALSE(m.check()) << "the first is still running";
  m.Update(healthResultMsg{{{"Redis", true, "r:1", 0}}});
  EXPECT_TRUE(m.check());
  // The command from the line above was not run, yet it blocks this one: a check counts as running
  // from the moment its command is handed out. Whoever takes a command must therefore run it, or
  // no further check starts.
  EXPECT_FALSE(m.check());
}

}  // namespace
}  // namespace ui
