#include <string>

#include <gtest/gtest.h>

#include "term/tick.hpp"
#include "ui/logs.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

void append(LogsModel& m, int from, int to) {
  for (int i = from; i <= to; ++i) m.Update(logAppendMsg{text::Line::Own("line " + std::to_string(i))});
}

std::vector<std::string> shown(const LogsModel& m) { return uitest::plainLines(m.viewport.View()); }

TEST(Logs, StartsFollowingIn80By20) {
  const LogsModel m = NewLogsModel();
  EXPECT_TRUE(m.follow);
  EXPECT_EQ(m.viewport.Width, 80);
  EXPECT_EQ(m.viewport.Height, 20);
  EXPECT_TRUE(m.lines().empty());
}

TEST(Logs, KeepsTheNewest2000Lines) {
  LogsModel m = NewLogsModel();
  m.SetSize(40, 3);
  append(m, 1, 3);
  for (int i = 4; i <= 2000; ++i) m.activity.push_back("line " + std::to_string(i));
  append(m, 2001, 2001);
  ASSERT_EQ(m.lines().size(), 2000u);
  EXPECT_EQ(m.lines().front(), "line 2");
  EXPECT_EQ(m.lines().back(), "line 2001");
  EXPECT_EQ(m.viewport.TotalLines(), 2000);
  EXPECT_EQ(shown(m), (std::vector<std::string>{"line 1999", "line 2000", "line 2001"}));
}

TEST(Logs, FollowDecidesWhetherNewLinesScroll) {
  LogsModel m = NewLogsModel();
  m.SetSize(40, 3);
  append(m, 1, 10);
  m.viewport.GotoTop();
  append(m, 11, 11);
  EXPECT_TRUE(m.viewport.AtBottom()) << "following pulls the view down again";

  m.follow = false;
  m.viewport.GotoTop();
  append(m, 12, 12);
  EXPECT_EQ(m.viewport.YOffset(), 0);
}

TEST(Logs, FTogglesFollowAndPagesDown) {
  LogsModel m = NewLogsModel();
  m.SetSize(40, 3);
  append(m, 1, 10);
  m.viewport.GotoTop();

  m.Update(key("f"));
  EXPECT_FALSE(m.follow);
  EXPECT_EQ(m.viewport.YOffset(), 3);

  m.Update(key("f"));
  EXPECT_TRUE(m.follow);
  EXPECT_EQ(m.viewport.YOffset(), 6) << "no jump to the bottom until a line arrives";
  append(m, 11, 11);
  EXPECT_TRUE(m.viewport.AtBottom());
}

// Lines come clean from where they entered; the tab only stamps them and keeps
// each to one bounded row, whoever put the words together.
TEST(Logs, KeepsEachEntryToOneBoundedRow) {
  LogsModel m = NewLogsModel();
  m.Update(logAppendMsg{text::CleanLine("\x1b[2Jred\x07")});
  EXPECT_EQ(m.lines().back(), "red");
  m.Update(activityMsg{{text::Line::Own(std::string(5000, 'x'))}});
  EXPECT_LE(m.lines().back().size(), std::string("09:05:01 ").size() + kActivityBytes);
  EXPECT_TRUE(m.lines().back().ends_with("…"));
}

TEST(Logs, ViewShowsHeaderFollowStatusAndHelp) {
  LogsModel m = NewLogsModel();
  m.SetSize(30, 2);
  append(m, 1, 1);
  auto lines = uitest::plainLines(m.View());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "  Logs");
  EXPECT_EQ(lines[1], "        follow: on  activity");
  EXPECT_EQ(lines[2], "line 1");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "  f: toggle follow  ↑↓/PgUp/PgDn: scroll  a: activity");

  m.Update(key("f"));
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: off  activity");
}


// The stream a command starts, or none.
std::optional<term::StartStreamMsg> started(const term::Cmd& cmd) {
  for (const term::Cmd& c : uitest::allCommandsOf(cmd))
    if (const auto* s = c.target<term::detail::StreamCommand>()) return s->start;
  return std::nullopt;
}

std::string cancelled(const term::Cmd& cmd) {
  for (const term::Cmd& c : uitest::allCommandsOf(cmd))
    if (const auto* s = c.target<term::detail::CancelStreamCommand>()) return s->id;
  return "";
}

followLogsMsg container(const std::string& name) {
  services::OutputSource src;
  src.kind = services::OutputSource::Kind::container;
  src.name = name;
  src.argv0 = "docker";
  src.args = {"logs", "--follow", "--tail", "200", name};
  return {"PostgreSQL", src};
}

TEST(LogsService, FollowsOneServiceAtATimeAndReturnsToTheActivity) {
  LogsModel m = NewLogsModel();
  m.now = [] { return uitest::localTime(2026, 12, 16, 9, 5, 1); };
  m.SetSize(60, 4);

  const term::Cmd first = m.Update(container("vx-postgres"));
  const auto stream = started(first);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->argv, (std::vector<std::string>{"docker", "logs", "--follow", "--tail", "200", "vx-postgres"}));
  const std::string id = stream->id;
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  PostgreSQL · docker logs");
  EXPECT_EQ(m.activity.back(), "09:05:01 following PostgreSQL: docker logs --follow --tail 200 vx-postgres");

  m.Update(term::StreamLinesMsg{id, {"ready", "\x1b]0;title\x07" "checkpoint"}, 3});
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"(3 lines skipped)", "ready", "checkpoint"}));

  services::OutputSource file;
  file.kind = services::OutputSource::Kind::file;
  file.name = "/var/log/vx/api.log";
  const term::Cmd second = m.Update(followLogsMsg{"API server", file});
  EXPECT_EQ(cancelled(second), id);
  ASSERT_TRUE(started(second));
  const std::string next = started(second)->id;
  EXPECT_NE(next, id);
  EXPECT_TRUE(started(second)->producer);
  m.Update(term::StreamLinesMsg{id, {"late line of the one replaced"}, 0});
  EXPECT_TRUE(m.lines().empty());
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  API server · /var/log/vx/api.log");

  m.Update(term::StreamEndMsg{next, false, "open /var/log/vx/api.log: permission denied"});
  EXPECT_EQ(m.lines().back(), "(the output ended: open /var/log/vx/api.log: permission denied)");
  EXPECT_EQ(m.activity.back(),
            "09:05:01 API server · /var/log/vx/api.log: (the output ended: open /var/log/vx/api.log: permission denied)");

  m.Update(container("vx-postgres"));
  const std::string third = "logs-" + std::to_string(m.streams);
  m.Update(activityMsg{{"ran docker stop vx-redis: exit status 0 in 1ms"}});
  EXPECT_EQ(cancelled(m.Update(key("a"))), third);
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  activity");
  EXPECT_EQ(m.lines().back(), "09:05:01 ran docker stop vx-redis: exit status 0 in 1ms") << "kept while away";
  EXPECT_FALSE(m.Update(key("a"))) << "nothing to end";
}

TEST(LogsService, NothingToFollowSaysWhereTheProcessWrites) {
  LogsModel m = NewLogsModel();
  services::OutputSource none;
  none.nothing = "API server (process 7) writes to /dev/pts/3, not a file we can read: there is nothing to follow";
  EXPECT_FALSE(started(m.Update(followLogsMsg{"API server", none})));
  EXPECT_EQ(m.lines(), std::vector<std::string>{none.nothing});
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  API server");
}

}  // namespace
}  // namespace ui
