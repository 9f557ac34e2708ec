// Goals followed to their answers against a stand-in server whose jobs run for
// a few seconds: the answer and the new thread come without a key, the Chat
// label is marked while another tab is shown, the job view turns "running"
// into "done" by itself and then asks nothing more, enter on a job opens its
// thread, and an idle console asks the server nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

class FollowTest : public ::testing::Test {
 protected:
  Sandbox box;
  // Queued for a second, then running for two: long enough to be seen running.
  virtual const char* goalSeconds() const { return "2"; }
  void SetUp() override { sim = std::make_unique<SimServer>(box.root(), std::vector<std::string>{"--goal-seconds", goalSeconds()}); }
  std::unique_ptr<SimServer> sim;
  const SimServer& server() const { return *sim; }

  // The requests the stand-in answered so far, and those for the job history.
  std::pair<long, long> requests() const {
    httplib::Client c("127.0.0.1", server().port());
    auto res = c.Get("/_sim/requests");
    if (!res || res->status != 200) return {-1, -1};
    const std::string& b = res->body;
    auto num = [&](const std::string& key) {
      auto at = b.find("\"" + key + "\":");
      return at == std::string::npos ? -1L : std::stol(b.substr(at + key.size() + 3));
    };
    return {num("requests"), num("job_history")};
  }

  void logInAndSend(Tmux& tmux, const std::string& goal) {
    ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
    tmux.Keys({"3"});
    ASSERT_TRUE(tmux.WaitForText("r: refresh", 20s)) << tmux.Screen();
    tmux.Keys({"n"});
    ASSERT_TRUE(tmux.WaitForText("New thread >")) << tmux.Screen();
    tmux.Type(goal);
    tmux.Keys({"Enter"});
  }
};

TEST_F(FollowTest, AGoalIsFollowedToItsAnswerInItsNewThreadWithoutAKey) {
  Tmux tmux({ConsolePath()}, box.Env(server()), box.work());
  logInAndSend(tmux, "Plan the Q3 launch");
  // While it runs the line under the messages counts; its thread is selected once known.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "● running ") || Has(s, "○ queued "); }, 20s))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("✓ done in ", 20s)) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Plan the Q3 launch")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "ai ", "Done. I planned the goal")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(LineWith(screen, "✓ done in "), "job-")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "you"), "Plan the Q3 launch")) << screen;
}

TEST_F(FollowTest, AFailedGoalMarksTheChatLabelUntilChatIsShown) {
  Tmux tmux({ConsolePath()}, box.Env(server()), box.work());
  logInAndSend(tmux, "Make this fail");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "● running ") || Has(s, "○ queued "); }, 20s))
      << tmux.Screen();
  // Where a label starts, in cells: the mark must move none of them.
  const auto column = [](const std::string& line, const std::string& label) {
    const std::string before = line.substr(0, line.find(label));
    return std::count_if(before.begin(), before.end(), [](char c) { return (c & 0xC0) != 0x80; });
  };
  const std::string unmarked = LineWith(tmux.Screen(), "1:Connect");
  tmux.Keys({"8"});
  ASSERT_TRUE(tmux.WaitForText("3:Chat ●", 20s)) << tmux.Screen();
  const std::string marked = LineWith(tmux.Screen(), "1:Connect");
  for (const char* label : {"4:Agents", "9:KB"}) EXPECT_EQ(column(marked, label), column(unmarked, label)) << marked;
  EXPECT_TRUE(Has(tmux.Screen(true), "\x1b[1;38;2;247;118;142") || Has(tmux.Screen(true), "247;118;142"))
      << "the mark is in the error colour";
  tmux.Keys({"7"});
  ASSERT_TRUE(tmux.WaitForText("goal failed after ")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "Make this fail")) << tmux.Screen();
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.WaitForText("✗ failed after ")) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "3:Chat ●")) << tmux.Screen();
  EXPECT_TRUE(WaitForLine(tmux, "ai ", "I could not finish the goal")) << tmux.Screen();
}

// Long enough to reach the job view while the job still runs.
class FollowSlowTest : public FollowTest {
 protected:
  const char* goalSeconds() const override { return "8"; }
};

TEST_F(FollowSlowTest, TheJobViewTurnsRunningIntoDoneThenAsksNothingAndOpensTheThread) {
  Tmux tmux({ConsolePath()}, box.Env(server()), box.work());
  // A goal of its own, so the only unfinished job is one the job view sees end.
  logInAndSend(tmux, "Sum up the week");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "● running ") || Has(s, "○ queued "); }, 20s))
      << tmux.Screen();
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
  tmux.Keys({"5", "J"});
  ASSERT_TRUE(tmux.WaitForText("Job History")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "Sum up the week", "running")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "Sum up the week", "✓ done")) << tmux.Screen();
  // The newest job is the first row; the line under the list says how long it ran.
  tmux.Keys({"g"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(LineWith(s, "  done in "), "job-"); })) << tmux.Screen();

  // The stand-in's other running jobs end with it: once every job is final, one
  // more tick may still have been out, then nothing is asked.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "● running") && !Has(s, "○ queued"); }, 20s))
      << tmux.Screen();
  std::this_thread::sleep_for(4s);
  const long before = requests().second;
  std::this_thread::sleep_for(7s);
  EXPECT_EQ(requests().second, before) << "no job history asked for once every job is final";

  // Enter shows the job's thread in Chat.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Chat — Threads & Messages")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Sum up the week")) << tmux.Screen();
  EXPECT_TRUE(WaitForLine(tmux, "you", "Sum up the week")) << tmux.Screen();
}

TEST_F(FollowTest, NothingFollowedAsksNothingOnDashboardAndChat) {
  Tmux tmux({ConsolePath()}, box.Env(server()), box.work());
  ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
  // The loads of the login are answered: the Chat tab shows its messages.
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.WaitForText("r: refresh", 20s)) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Draft onboarding do…")) << tmux.Screen();
  std::this_thread::sleep_for(1s);
  for (const char* tab : {"8", "3"}) {
    tmux.Keys({tab});
    const long before = requests().first;
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(requests().first, before) << "tab " << tab;
  }
}

}  // namespace
}  // namespace e2e
