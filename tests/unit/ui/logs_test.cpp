#include <string>

#include <gtest/gtest.h>

#include "ui/logs.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

void append(LogsModel& m, int from, int to) {
  for (int i = from; i <= to; ++i) m.Update(logAppendMsg{"line " + std::to_string(i)});
}

std::vector<std::string> shown(const LogsModel& m) { return uitest::plainLines(m.viewport.View()); }

TEST(Logs, StartsFollowingIn80By20) {
  const LogsModel m = NewLogsModel();
  EXPECT_TRUE(m.follow);
  EXPECT_EQ(m.viewport.Width, 80);
  EXPECT_EQ(m.viewport.Height, 20);
  EXPECT_TRUE(m.lines.empty());
}

TEST(Logs, KeepsTheNewest2000Lines) {
  LogsModel m = NewLogsModel();
  m.SetSize(40, 3);
  append(m, 1, 3);
  for (int i = 4; i <= 2000; ++i) m.lines.push_back("line " + std::to_string(i));
  append(m, 2001, 2001);
  ASSERT_EQ(m.lines.size(), 2000u);
  EXPECT_EQ(m.lines.front(), "line 2");
  EXPECT_EQ(m.lines.back(), "line 2001");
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

TEST(Logs, SanitizesLines) {
  LogsModel m = NewLogsModel();
  m.Update(logAppendMsg{"\x1b[2Jred\x07"});
  EXPECT_EQ(m.lines.back(), "red");
}

TEST(Logs, ViewShowsHeaderFollowStatusAndHelp) {
  LogsModel m = NewLogsModel();
  m.SetSize(30, 2);
  append(m, 1, 1);
  auto lines = uitest::plainLines(m.View());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "  Logs");
  EXPECT_EQ(lines[1], "        follow: on");
  EXPECT_EQ(lines[2], "line 1");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "  f: toggle follow  ↑↓/PgUp/PgDn: scroll");

  m.Update(key("f"));
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: off");
}

}  // namespace
}  // namespace ui
