/*
 * Drives the log tab's model with messages and keys and checks which lines it holds, what it draws
 * and where it is scrolled. The lines come from two places: the activity, which the model keeps
 * throughout, and the output of one followed service, which takes the activity's place on screen
 * until "a" is pressed. No stream is run here: the tests pick the start and cancel commands out of
 * what Update returns, then feed lines and ends back by hand under the stream's id. Both places
 * drop their oldest lines when full, so many checks trace a line number through the drops and the
 * scroll offset.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "term/tick.hpp"
#include "ui/logs.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

// Sends one message per line, both ends included, so trimming and scrolling run after each line
// and not once for the whole range.
void append(LogsModel& m, int from, int to) {
  for (int i = from; i <= to; ++i) m.Update(logAppendMsg{text::Line::Own("line " + std::to_string(i))});
}

// Gives just the rows the viewport draws at its present offset; m.lines() is the whole list held.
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
  // The height is not simply the number of log rows: 3 gives three rows here, and 7 gives four in
  // the service test further down.
  m.SetSize(40, 3);
  append(m, 1, 3);
  append(m, 4, 2000);
  append(m, 2001, 2001);
  ASSERT_EQ(m.lines().size(), 2000u);
  EXPECT_EQ(m.lines().front(), "line 2");
  EXPECT_EQ(m.lines().back(), "line 2001");
  EXPECT_EQ(m.viewport.TotalLines(), 2000);
  EXPECT_EQ(shown(m), (std::vector<std::string>{"line 1999", "line 2000", "line 2001"}));
}

TEST(Logs, WithFollowOffTheActivityRowsShownStayPutWhileLinesDrop) {
  LogsModel m = NewLogsModel();
  m.SetSize(40, 3);
  append(m, 1, 2000);
  m.follow = false;
  m.viewport.SetYOffset(1000);
  const std::vector<std::string> before = shown(m);
  ASSERT_EQ(before.front(), "line 1001");

  append(m, 2001, 2500);
  EXPECT_EQ(shown(m), before);
  EXPECT_EQ(m.viewport.YOffset(), 500);
  EXPECT_EQ(m.lines().front(), "line 501");
}

TEST(Logs, FollowDecidesWhetherNewLinesScroll) {
  LogsModel m = NewLogsModel();
  m.SetSize(40, 3);
  append(m, 1, 10);
  // Scrolling by hand leaves follow on, so the next line brings the view back to the bottom.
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
  // With ten lines and three rows the last offset is 7. Two pages reach 3 and then 6, one short of
  // the bottom, so turning follow on is seen not to scroll by itself.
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
  // No clock is set in this test, so the stamp written here serves for its length alone, 9 bytes.
  // The bound counts bytes, and the closing "…" takes three of them within it.
  EXPECT_LE(m.lines().back().size(), std::string("09:05:01 ").size() + kActivityBytes);
  EXPECT_TRUE(m.lines().back().ends_with("…"));
}

TEST(Logs, ViewShowsHeaderFollowStatusAndHelp) {
  LogsModel m = NewLogsModel();
  m.SetSize(30, 2);
  append(m, 1, 1);
  auto lines = uitest::plainLines(m.View());
  // Two heading rows, the log line with two blank rows under it, and the help: the height given to
  // SetSize does not bound the whole screen.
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
  // Looks at the type each command holds without calling it, so no process is started; the first
  // match wins.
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
  // These follow argv0 to make the argv that is run, while "shown" is the same command as one text
  // for the heading and the activity.
  src.args = {"logs", "--follow", "--tail", "200", name};
  src.shown = text::CleanLine("docker logs --follow --tail 200 " + name);
  return {"PostgreSQL", src};
}

TEST(LogsService, FollowsOneServiceAtATimeAndReturnsToTheActivity) {
  LogsModel m = NewLogsModel();
  // A fixed clock makes the "09:05:01" stamps of the activity predictable.
  m.now = [] { return uitest::localTime(2026, 12, 16, 9, 5, 1); };
  m.SetSize(60, 4);

  const term::Cmd first = m.Update(container("vx-postgres"));
  const auto stream = started(first);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->argv, (std::vector<std::string>{"docker", "logs", "--follow", "--tail", "200", "vx-postgres"}));
  // Messages of a stream are matched by this id, so it is kept to play the late line of the
  // replaced stream below.
  const std::string id = stream->id;
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  PostgreSQL · docker logs");
  EXPECT_EQ(m.activity.back(), "09:05:01 following PostgreSQL: docker logs --follow --tail 200 vx-postgres");

  // The count of 3 becomes a line of its own ahead of the batch. The literal is split after \x07
  // because a hex escape takes in all hex digits that follow, and the "c" of "checkpoint" is one.
  m.Update(term::StreamLinesMsg{id, {text::CleanLine("ready"), text::CleanLine("\x1b]0;title\x07" "checkpoint")}, 3});
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"(3 lines skipped)", "ready", "checkpoint"}));

  services::OutputSource file;
  file.kind = services::OutputSource::Kind::file;
  file.name = "/var/log/vx/api.log";
  file.shown = "/var/log/vx/api.log";
  // One Update both cancels the running stream and starts the next, and the list starts empty for
  // the new source.
  const term::Cmd second = m.Update(followLogsMsg{"API server", file});
  EXPECT_EQ(cancelled(second), id);
  ASSERT_TRUE(started(second));
  const std::string next = started(second)->id;
  EXPECT_NE(next, id);
  EXPECT_TRUE(started(second)->producer);
  m.Update(term::StreamLinesMsg{id, {"late line of the one replaced"}, 0});
  EXPECT_TRUE(m.lines().empty());
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  API server · /var/log/vx/api.log");

  // The reason for the end goes both to the service's own lines and, stamped and with the source
  // named, to the activity, where it outlasts the switch to another service.
  m.Update(term::StreamEndMsg{next, false, "open /var/log/vx/api.log: permission denied"});
  EXPECT_EQ(m.lines().back(), "(the output ended: open /var/log/vx/api.log: permission denied)");
  EXPECT_EQ(m.activity.back(),
            "09:05:01 API server · /var/log/vx/api.log: (the output ended: open /var/log/vx/api.log: permission denied)");

  m.Update(container("vx-postgres"));
  // A stream's id is "logs-" and the model's running count, which is how two follows of the same
  // container get different ids.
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
  // Without a source to read no stream is started; the explanation becomes the one line shown, and
  // the heading names the service alone.
  EXPECT_FALSE(started(m.Update(followLogsMsg{"API server", none})));
  EXPECT_EQ(m.lines(), std::vector<std::string>{none.nothing});
  EXPECT_EQ(uitest::plainLines(m.View())[1], "        follow: on  API server");
}

// A service followed from a container, its stream's id.
std::string following(LogsModel& m) {
  const auto stream = started(m.Update(container("vx-postgres")));
  return stream ? stream->id : "";
}

// Line `n` of a service, `bytes` long as it reaches the tab (cut as streams cut).
text::Line serviceLine(int n, std::size_t bytes) {
  std::string raw = "line " + std::to_string(n) + " ";
  raw.resize(std::max(bytes, raw.size()), 'x');
  return text::CleanLine(raw, {}, term::kStreamLineBytes);
}

void stream(LogsModel& m, const std::string& id, int from, int to, std::size_t bytes) {
  // The inner loop moves i on, in batches of up to 100, so the last batch may be shorter; the
  // message is made anew each time so that no line is sent twice.
  for (int i = from; i <= to;) {
    term::StreamLinesMsg batch{id, {}, 0};
    for (int n = 0; n < 100 && i <= to; ++n, ++i) batch.lines.push_back(serviceLine(i, bytes));
    m.Update(batch);
  }
}

// The search starts at 5, just past "line ", and so finds the blank after the number; if there is
// none, the whole line is returned.
std::string firstWords(const std::string& line) { return line.substr(0, line.find(' ', 5)); }

TEST(LogsService, HoldsAtMost8MiBOfLongLines) {
  LogsModel m = NewLogsModel();
  m.SetSize(60, 4);
  const std::string id = following(m);
  stream(m, id, 1, 1500, 20000);  // each cut to 16 KiB
  const std::vector<std::string> held = m.lines();
  std::size_t bytes = 0;
  for (const auto& l : held) bytes += l.size();
  EXPECT_LE(bytes, logsMaxBytes);
  EXPECT_EQ(held.size(), logsMaxBytes / term::kStreamLineBytes);
  EXPECT_EQ(firstWords(held.back()), "line 1500");
  EXPECT_EQ(firstWords(held.front()), "line " + std::to_string(1500 - held.size() + 1));
  EXPECT_EQ(m.viewport.TotalLines(), static_cast<int>(held.size()));

  // Short lines after them push the long ones out by bytes, then by count.
  stream(m, id, 1501, 4000, 10);
  EXPECT_EQ(m.lines().size(), logsMaxLines);
  // The 2500 short lines reach the count limit first: of 4000 sent, the last 2000 begin at 2001.
  EXPECT_EQ(firstWords(m.lines().front()), "line 2001");
}

// A batch only adds: the lines already held are neither joined nor split
// again, each stays where it was put.
TEST(LogsService, ABatchLeavesTheLinesHeldAsTheyAre) {
  LogsModel m = NewLogsModel();
  m.SetSize(60, 4);
  const std::string id = following(m);
  stream(m, id, 1, 2000, 10);
  // Two addresses are kept, of the string object and of its characters, to tell a line left in
  // place from an equal copy.
  const std::string* held = &m.viewport.Lines().back();
  const char* text = held->data();
  stream(m, id, 2001, 2100, 10);
  // The newest line had index 1999; a hundred more lines drop a hundred from the front, so it now
  // sits at 1899.
  EXPECT_EQ(firstWords(m.viewport.Lines()[logsMaxLines - 101]), "line 2000");
  EXPECT_EQ(&m.viewport.Lines()[logsMaxLines - 101], held);
  EXPECT_EQ(m.viewport.Lines()[logsMaxLines - 101].data(), text);
  EXPECT_TRUE(m.viewport.AtBottom());
}

// With follow off, the rows shown stay on the same lines while older ones
// drop off the top, by count or by bytes; once the shown ones have dropped
// too, the view starts at the oldest held.
TEST(LogsService, WithFollowOffTheRowsShownStayPutWhileLinesDrop) {
  struct Case {
    std::string name;
    std::size_t bytes;  // of each line
    int full;           // lines that fill the buffer
  };
  const Case cases[] = {{"ByCount", 10, static_cast<int>(logsMaxLines)},
                        {"ByBytes", 20000, static_cast<int>(logsMaxBytes / term::kStreamLineBytes)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogsModel m = NewLogsModel();
    m.SetSize(60, 7);  // a viewport of 4 rows
    const std::string id = following(m);
    stream(m, id, 1, c.full, c.bytes);
    m.Update(key("f"));
    ASSERT_FALSE(m.follow);
    // Set after "f", because that key also pages down and would move the offset.
    m.viewport.SetYOffset(c.full / 2);
    const std::vector<std::string> before = shown(m);
    ASSERT_EQ(firstWords(before[0]), "line " + std::to_string(c.full / 2 + 1));

    stream(m, id, c.full + 1, c.full + c.full / 4, c.bytes);
    EXPECT_EQ(shown(m), before);
    EXPECT_EQ(m.viewport.YOffset(), c.full / 2 - c.full / 4);

    // A full buffer of new lines has now come in, so none of the first are left and the offset
    // stops at 0 rather than going negative.
    stream(m, id, c.full + c.full / 4 + 1, 2 * c.full, c.bytes);
    EXPECT_EQ(m.viewport.YOffset(), 0);
    EXPECT_EQ(firstWords(shown(m)[0]), "line " + std::to_string(c.full + 1));
  }
}

}  // namespace
}  // namespace ui
