// Following the goals Chat sent: the status words, the durations, which
// statuses are final, the three ways following ends, the requests it makes
// and the mark it leaves on the Chat label.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/tick.hpp"
#include "ui/chat.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/follow.hpp"
#include "ui/frame.hpp"
#include "ui/monitor.hpp"

namespace ui {
namespace {

using namespace chattest;
using namespace std::chrono_literals;
using Clock = FollowedGoal::Clock;

TEST(FollowWords, UnfinishedStatusesInAnyCaseAndEveryOtherIsFinal) {
  // The whole word is compared and only case is ignored, so a trailing blank or a shortened "run"
  // counts as final, and so does an empty status.
  for (const char* s : {"running", "RUNNING", "Queued", "pending", "started"}) EXPECT_TRUE(jobUnfinished(s)) << s;
  for (const char* s : {"done", "completed", "failed", "cancelled", "", "running ", "run"})
    EXPECT_FALSE(jobUnfinished(s)) << s;
}

// Builds a goal as it stands just after sending, queued and with every field not set here at its
// default. Tests then overwrite status or took directly.
FollowedGoal goal(std::string job, std::string thread, std::string text, Clock::time_point sent) {
  FollowedGoal g;
  g.jobID = std::move(job);
  g.threadID = std::move(thread);
  g.goal = std::move(text);
  g.status = "queued";
  g.sent = sent;
  return g;
}

TEST(FollowWords, ClockTextIsMinutesAndSeconds) {
  // Fractions are cut, not rounded, so 999ms is still 0:00. Minutes run on past an hour: 3700s is
  // 61 minutes and 40 seconds. A negative duration reads as zero.
  const struct {
    Clock::duration d;
    const char* text;
  } cases[] = {{0s, "0:00"}, {999ms, "0:00"}, {42s, "0:42"}, {72s, "1:12"}, {3700s, "61:40"}, {-5s, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(clockText(c.d), c.text);
}

TEST(FollowWords, JobTimeFromItsOwnStamps) {
  // A fixed present makes the running times exact. A job created at 10:00:00 has run 72 seconds,
  // which is 1:12, and one created at 10:01:09.250 has waited 2.75 seconds, cut to 0:02.
  const auto now = *services::parseRFC3339("2026-03-01T10:01:12Z");
  // Finished jobs are timed between their own two stamps, with offsets honoured: 11:00:00.5+02:00
  // is 09:00:00.5Z, so an end at 09:00:30.5Z gives 0:30. A stamp that does not parse or is absent
  // leaves the status word alone.
  const struct {
    api::Job job;
    const char* text;
  } cases[] = {
      {{"j", "g", "running", "2026-03-01T10:00:00Z", "", ""}, "running for 1:12"},
      {{"j", "g", "Queued", "2026-03-01T10:01:09.250Z", "", ""}, "queued for 0:02"},
      {{"j", "g", "completed", "2026-03-01T09:00:00Z", "2026-03-01T09:02:04Z", ""}, "done in 2:04"},
      {{"j", "g", "done", "2026-03-01T11:00:00.5+02:00", "2026-03-01T09:00:30.5Z", ""}, "done in 0:30"},
      {{"j", "g", "failed", "2026-03-01T09:00:00Z", "2026-03-01T09:00:30Z", ""}, "failed after 0:30"},
      {{"j", "g", "cancelled", "2026-03-01T09:00:00Z", "2026-03-01T09:00:05Z", ""}, "cancelled after 0:05"},
      {{"j", "g", "failed", "yesterday", "", ""}, "failed"},
      {{"j", "g", "done", "2026-03-01T09:00:00Z", "", ""}, "done"},
  };
  for (const auto& c : cases) EXPECT_EQ(jobTimeText(c.job, now), c.text) << c.job.Status << " " << c.job.CreatedAt;
}

TEST(FollowWords, LineUnderTheThreadAndActivity) {
  // The clock's zero point serves as the moment of sending. Times are passed in as offsets from
  // it, so no real clock is read.
  const Clock::time_point sent{};
  FollowedGoal g = goal("job-17", "t-1", "Plan the Q3 launch", sent);
  EXPECT_EQ(g.line(sent + 3s), "  ○ queued 0:03  job-17");
  g.status = "running";
  EXPECT_EQ(g.line(sent + 42s), "  ● running 0:42  job-17");
  const struct {
    const char* status;
    Clock::duration took;
    const char* line;
    const char* activity;
  } ended[] = {
      {"completed", 72s, "  ✓ done in 1:12  job-17", "goal done in 1:12: Plan the Q3 launch"},
      {"failed", 30s, "  ✗ failed after 0:30  job-17", "goal failed after 0:30: Plan the Q3 launch"},
      {"cancelled", 30s, "  ○ cancelled after 0:30  job-17", "goal cancelled after 0:30: Plan the Q3 launch"},
  };
  // An ended goal shows the time it took and ignores the time passed in: at 99 seconds the
  // completed one still reads 1:12.
  for (const auto& e : ended) {
    g.status = e.status;
    g.took = e.took;
    EXPECT_EQ(g.line(sent + 99s), e.line);
    EXPECT_EQ(g.activity(), e.activity);
  }
}

// The three ends: missing from three answers in a row, 30 minutes, a login.
TEST(FollowEnds, NotSeenThreeTimesInARowOrTooLong) {
  const Clock::time_point sent{};
  std::vector<FollowedGoal> goals = {goal("job-1", "t-1", "a", sent), goal("job-2", "t-2", "b", sent)};
  // Job-2 is missing from the empty answers as well, but never three times in a row, so it
  // outlasts job-1 in the same run.
  const std::vector<api::Job> onlyTwo = {{"job-2", "b", "running", "", "", "t-2"}};
  const std::vector<api::Job> none;
  // Seen once in between: the count starts again.
  followJobs(goals, none, sent + 3s);
  followJobs(goals, none, sent + 6s);
  // Job-1 has two misses by now, and being seen here sets its count back to zero. The misses at 12
  // and 15 seconds make two again, and the one at 18 seconds is the third in a row.
  followJobs(goals, {{"job-1", "a", "running", "", "", "t-1"}, onlyTwo[0]}, sent + 9s);
  followJobs(goals, none, sent + 12s);
  followJobs(goals, none, sent + 15s);
  // Four misses in all, yet still open, because only misses in a row count.
  EXPECT_TRUE(goals[0].open());
  const FollowStep step = followJobs(goals, onlyTwo, sent + 18s);
  // The step reports positions in the goals vector, not job ids, so the vector must keep its order
  // until they are used.
  EXPECT_EQ(step.givenUp, std::vector<std::size_t>{0});
  EXPECT_EQ(goals[0].line(sent + 20s), "  ○ no longer followed: not among the last 50 jobs  job-1");
  EXPECT_TRUE(goals[1].open());

  EXPECT_TRUE(followTimeouts(goals, sent + 29min).empty());
  // The limit is inclusive: 29 minutes ends nothing and exactly 30 does. Job-1 was given up
  // earlier and is not reported a second time.
  EXPECT_EQ(followTimeouts(goals, sent + 30min), std::vector<std::size_t>{1});
  EXPECT_FALSE(goals[1].lookedFor());
  EXPECT_EQ(goals[1].line(sent + 31min), "  ○ no longer followed: after 30:00  job-2");
}

class FollowChat : public ChatTest {
 protected:
  // Time in these tests moves only when a test adds to this value, which chat reads through
  // monoNow. That makes elapsed texts such as 0:42 exact.
  Clock::time_point clock{};
  std::vector<std::string> activity;
  int seconds = 0;  // the clock's waits asked for

  void SetUp() override {
    ChatTest::SetUp();
    chat.monoNow = [this] { return clock; };
    // Threads and messages are in place before a test starts, so a reply has a selected thread to
    // go to.
    chat.Update(threadsAnswer(chat, numberedThreads(3)));
    chat.Update(messagesAnswer(chat, numberedMessages(2)));
  }
  // Runs what the model asked for (the requests reach the recording server),
  // notes the activity and the clock's waits, and returns the bodies sent.
  std::vector<api::Value> run(const term::Cmd& cmd) {
    // Commands run here, but their messages are not fed back to chat. A test hands in each answer
    // itself and so decides when it arrives.
    std::vector<api::Value> bodies;
    for (const term::Cmd& c : uitest::allCommandsOf(cmd)) {
      // A tick is recognised by the type of its callable and only counted. Running it would make
      // the test wait for real time.
      if (c.target<term::detail::TickCommand>()) {
        ++seconds;
        continue;
      }
      // A command makes its requests before it returns, so whatever the server recorded beyond
      // this count belongs to the command just run.
      const std::size_t before = server.requests().size();
      const term::Msg m = c();
      if (const auto* a = term::As<activityMsg>(m)) activity.insert(activity.end(), a->lines.begin(), a->lines.end());
      const auto all = server.requests();
      for (std::size_t i = before; i < all.size(); ++i) bodies.push_back(api::Value::parse(all[i].body));
    }
    return bodies;
  }
  // A goal typed and sent from the thread list ("n" for a new thread, "i" for a reply), answered with `answer`.
  void send(const char* how, const std::string& goal, api::Value answer) {
    chat.Update(key(how));
    for (char ch : goal) chat.Update(key(std::string(1, ch)));
    // The command that would send the goal is dropped, so that request never reaches the server
    // and is missing from the bodies. The prepared answer goes in directly, and only the commands
    // it causes are run.
    chat.Update(key("enter"));
    run(chat.Update(goalAnswer(chat, std::move(answer))));
  }
  graphqlResultMsg jobsAnswer(api::Value jobs) {
    // The answer is made for followLoad as it stands now, so a test first lets a tick send the
    // request and then calls this.
    return uitest::answerTo(chat.followLoad, tabChat, chatOpJobs, {{"getJobHistory", {{"jobs", std::move(jobs)}}}},
                            decodeJobsAnswer);
  }
  static api::Value job(const std::string& id, const std::string& status, const std::string& thread) {
    // The goal text is fixed at "g", so an activity line that says "Plan" shows that the text came
    // from what was typed and not from the job.
    return {{"id", id}, {"goal", "g"}, {"status", status}, {"threadId", thread}};
  }
  static bool asksJobs(const std::vector<api::Value>& bodies) {
    // Exactly one request is required, so a tick that also reloaded something else would fail
    // here.
    return bodies.size() == 1 && bodies[0]["query"] == jobHistoryQuery;
  }
  std::string followShown() const {
    // Gives the first drawn line that names a job, or an empty string when no goal's line is on
    // screen.
    for (const std::string& l : uitest::plainLines(chat.View()))
      if (l.find("job-") != std::string::npos) return l;
    return "";
  }
};

TEST_F(FollowChat, AReplyIsFollowedToItsAnswerWithOneRequestATick) {
  chat.Update(tabShownMsg{tabChat});
  // Sending happens away from the clock's zero, so the 0:03 below can only be counted from the
  // moment of sending.
  clock += 10s;
  send("i", "Plan", {{"jobId", "job-17"}, {"status", "queued"}});
  ASSERT_EQ(chat.followed.size(), 1u);
  EXPECT_EQ(seconds, 1) << "the line's clock ticks while Chat is shown";
  clock += 3s;
  EXPECT_EQ(followShown(), "  ○ queued 0:03  job-17");

  EXPECT_TRUE(asksJobs(run(chat.Update(tickMsg{}))));
  // The answer to the first tick has not come in yet, and a second tick must not ask again before
  // it does.
  EXPECT_TRUE(run(chat.Update(tickMsg{})).empty()) << "one request out at a time";
  run(chat.Update(jobsAnswer(api::Value::array({job("job-17", "running", "t-1")}))));
  // 3 and 39 seconds make the 42 shown from here on.
  clock += 39s;
  EXPECT_EQ(followShown(), "  ● running 0:42  job-17");

  // Final: the thread shown loads its messages again, the cursor goes to the newest.
  EXPECT_TRUE(asksJobs(run(chat.Update(tickMsg{}))));
  const auto reload = run(chat.Update(jobsAnswer(api::Value::array({job("job-17", "completed", "t-1")}))));
  // The size is checked before the first body is read. The final status must cause the message
  // reload and no other request.
  ASSERT_EQ(reload.size(), 1u);
  EXPECT_EQ(reload[0], messagesRequest("t-1"));
  chat.Update(messagesAnswer(chat, numberedMessages(3)));
  // The reload brings three messages, so index 2 is the newest.
  EXPECT_EQ(chat.msgCursor, 2);
  EXPECT_EQ(activity.back(), "goal done in 0:42: Plan");
  EXPECT_EQ(followShown(), "  ✓ done in 0:42  job-17");
  EXPECT_EQ(chat.mark, chatMark::none) << "Chat was shown";

  // Nothing open: the tick asks nothing and the clock stops.
  EXPECT_TRUE(run(chat.Update(tickMsg{})).empty());
  // The count starts afresh so that it shows only what the next clock message asks for. With no
  // open goal it must not ask for another wait, or the clock would run on.
  seconds = 0;
  run(chat.Update(chatClockMsg{}));
  EXPECT_EQ(seconds, 0);
  // r ends the ended goal's line.
  run(chat.Update(key("r")));
  EXPECT_EQ(followShown(), "");
}

TEST_F(FollowChat, ANewThreadIsSelectedAndAnEndSeenElsewhereMarksTheLabel) {
  // Another tab is shown before the goal is sent, which is what later lets its end leave a mark.
  chat.Update(tabShownMsg{tabDashboard});
  send("n", "fail it", {{"jobId", "job-9"}, {"status", "queued"}});
  EXPECT_EQ(seconds, 0) << "no clock while Chat is hidden";
  // This tick sends the job request that the next answer belongs to.
  run(chat.Update(tickMsg{}));
  // The job names its thread: not listed yet, so the thread list comes first.
  const auto asked = run(chat.Update(jobsAnswer(api::Value::array({job("job-9", "running", "t-9")}))));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], threadsRequest());
  api::Value four = numberedThreads(3);
  // The new list holds the job's thread, which the first list lacked. Only now can chat select it.
  four.insert(four.begin(), api::Value::object({{"threadId", "t-9"}, {"title", "fail it"}, {"createdAt", "2026-01-02"}}));
  chat.Update(threadsAnswer(chat, four));
  EXPECT_EQ(chat.selectedThread()->ID, "t-9");

  run(chat.Update(tickMsg{}));
  run(chat.Update(jobsAnswer(api::Value::array({job("job-9", "failed", "t-9")}))));
  EXPECT_EQ(chat.mark, chatMark::failed);
  // Finding the text at position 0 makes this a prefix test, so the duration and the goal text are
  // left open.
  EXPECT_EQ(activity.back().rfind("goal failed after", 0), 0u) << activity.back();

  // The mark takes two of the label's blanks: every other label keeps its cells.
  const TabBarLayout plain = layoutTabBar(120, tabDashboard);
  const TabBarLayout marked = layoutTabBar(120, tabDashboard, {tabChat, true});
  // Label bounds are compared with and without the mark, because a shifted label would move the
  // cells of the tabs after it.
  for (std::size_t i = 0; i < plain.labels.size(); ++i) {
    EXPECT_EQ(marked.labels[i].first, plain.labels[i].first) << i;
    EXPECT_EQ(marked.labels[i].end, plain.labels[i].end) << i;
  }
  EXPECT_NE(style::Strip(marked.text).find("3:Chat ●"), std::string::npos);
  EXPECT_EQ(style::Strip(plain.text).find("●"), std::string::npos);

  chat.Update(tabShownMsg{tabChat});
  EXPECT_EQ(chat.mark, chatMark::none);
}

TEST_F(FollowChat, WithoutAJobIdNothingIsFollowedAndALoginEndsFollowing) {
  // The answer reports success but names no job, so there is nothing to look for and the tick
  // stays silent.
  send("i", "old server", {{"success", true}});
  EXPECT_TRUE(chat.followed.empty());
  EXPECT_TRUE(run(chat.Update(tickMsg{})).empty());

  send("i", "Plan", {{"jobId", "job-3"}, {"status", "running"}});
  run(chat.Update(sessionMsg{chat.apiClient, "u-1", 7}));
  EXPECT_TRUE(chat.followed.empty());
  // Calling back() on an empty vector is undefined, so the test must stop here if no line was
  // noted.
  ASSERT_FALSE(activity.empty());
  EXPECT_EQ(activity.back(), "goal no longer followed (a new login): Plan");
  EXPECT_TRUE(run(chat.Update(tickMsg{})).empty());
}

class JobView : public uitest::RecordingTest {
 protected:
  // The base class is built before this member, so the server's address is already there when the
  // client is made.
  MonitorModel m = NewMonitorModel(api::New(server.url(), "tok"), nullptr);
  void SetUp() override {
    RecordingTest::SetUp();
    m.Update(tabShownMsg{tabMonitor});
    m.view = monitorViewJobs;
    // A fixed present turns a job created at 10:00:00 into one that has run for 1:12.
    m.now = [] { return *services::parseRFC3339("2026-03-01T10:01:12Z"); };
  }
  void answer(api::Value jobs) {
    m.Update(uitest::answerTo(m.jobsLoad, tabMonitor, monitorOpJobs, {{"getJobHistory", {{"jobs", std::move(jobs)}}}},
                              decodeJobsAnswer));
  }
  int jobRequests(const term::Cmd& cmd) {
    // Each body that carries the job history query adds one, so other requests made by the same
    // tick do not disturb the count.
    int n = 0;
    for (const term::Cmd& c : uitest::allCommandsOf(cmd))
      for (const api::Value& body : sent(c)) n += body.value("query", "") == jobHistoryQuery;
    return n;
  }
};

TEST_F(JobView, ReloadsOnTheTickOnlyWhileShownAndSomethingRuns) {
  answer({{{"id", "job-1"}, {"goal", "g"}, {"status", "running"}, {"createdAt", "2026-03-01T10:00:00Z"},
           {"threadId", "t-1"}}});
  EXPECT_NE(style::Strip(m.View()).find("job-1  running for 1:12"), std::string::npos) << style::Strip(m.View());
  EXPECT_EQ(jobRequests(m.Update(tickMsg{})), 1);
  // The end stamp lies after the fixed present, so 2:04 can only come from the job's own two
  // stamps.
  answer({{{"id", "job-1"}, {"goal", "g"}, {"status", "completed"}, {"createdAt", "2026-03-01T10:00:00Z"},
           {"completedAt", "2026-03-01T10:02:04Z"}, {"threadId", "t-1"}}});
  EXPECT_NE(style::Strip(m.View()).find("job-1  done in 2:04"), std::string::npos);
  EXPECT_EQ(jobRequests(m.Update(tickMsg{})), 0) << "every job final";

  // A queued job would be reason enough to reload, so the zero below is due to the hidden tab
  // alone.
  answer({{{"id", "job-2"}, {"status", "queued"}}});
  m.Update(tabShownMsg{tabChat});
  EXPECT_EQ(jobRequests(m.Update(tickMsg{})), 0) << "hidden";
}

TEST_F(JobView, EnterOpensTheJobsThreadInChat) {
  // The second job carries no thread id, for the case at the end of this test.
  answer({{{"id", "job-1"}, {"status", "done"}, {"threadId", "t-7"}}, {{"id", "job-2"}, {"status", "done"}}});
  m.Update(threadTitlesMsg{std::make_shared<std::map<std::string, std::string>>(
      std::map<std::string, std::string>{{"t-7", "Plan the Q3 launch"}})});
  EXPECT_NE(style::Strip(m.View()).find("thread: Plan the Q3 launch"), std::string::npos);
  bool switched = false;
  std::string opened;
  // Enter yields more than one command. Both messages are gathered whatever their order, since the
  // tab switch and the thread to open travel separately.
  for (const term::Cmd& c : uitest::allCommandsOf(m.Update(key("enter")))) {
    const term::Msg msg = c();
    if (const auto* s = term::As<switchTabMsg>(msg)) switched = s->tab == tabChat;
    if (const auto* o = term::As<openThreadMsg>(msg)) opened = o->threadID;
  }
  EXPECT_TRUE(switched);
  EXPECT_EQ(opened, "t-7");

  m.Update(key("j"));
  // An empty command means that neither the tab nor the thread changes. The view gives the reason
  // instead.
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_NE(style::Strip(m.View()).find("This job has no thread to open."), std::string::npos);
}

TEST_F(FollowChat, OpeningAThreadNotListedReloadsFirstAndSaysWhenItIsGone) {
  // This thread is in the list already, so its messages load at once without asking for the list.
  const auto asked = run(chat.Update(openThreadMsg{"t-3"}));
  EXPECT_EQ(asked, messageLoads("t-3"));
  EXPECT_EQ(chat.selectedThread()->ID, "t-3");
  EXPECT_EQ(run(chat.Update(openThreadMsg{"t-gone"})), std::vector<api::Value>{threadsRequest()});
  // The fresh list still lacks the thread, and only then may the view say it is gone.
  chat.Update(threadsAnswer(chat, numberedThreads(3)));
  bool said = false;
  for (const std::string& l : uitest::plainLines(chat.View())) said |= l.find("thread is gone") != std::string::npos;
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace ui
