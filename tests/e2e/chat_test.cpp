// The Chat tab against the stand-in server: reading a thread, a goal that starts a
// new thread, a reply into the selected one, and a thread list the server refuses.
#include <gtest/gtest.h>
#include <httplib.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

class ChatTest : public ::testing::Test {
 protected:
  Sandbox box;

  std::map<std::string, std::string> env(const SimServer& server) const {
    auto e = box.Env();
    e["VANTORIX_API_URL"] = server.url();
    return e;
  }

  // Logs in as the demo operator and shows the Chat tab.
  static void LogInAndOpenChat(Tmux& tmux) {
    ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
    tmux.Keys({"3"});
    ASSERT_TRUE(tmux.WaitForText("Chat — Threads & Messages")) << tmux.Screen();
  }

  // Waits until the line holding `anchor` also holds `text`.
  static bool WaitForLine(Tmux& tmux, const std::string& anchor, const std::string& text) {
    return tmux.WaitFor([&](const std::string& s) { return Has(LineWith(s, anchor), text); }, 20s);
  }
};

TEST_F(ChatTest, ReadsAThreadStartsANewOneAndRepliesIntoIt) {
  SimServer server(box.root());
  Tmux tmux({ConsolePath()}, env(server), box.work());
  LogInAndOpenChat(tmux);

  // Newest first: the Notion thread is selected and its messages are shown.
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Draft onboarding do…")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("Created the page \"Engineering onb…")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(screen, "h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "  Threads"), "\"Draft onboarding …\"")) << screen;

  // The sales thread has more messages than the window: its newest twelve.
  tmux.Keys({"j"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Weekly sales report…")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("messages 5-16 of 16")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "Report ready: 14 deals closed, $1…")) << tmux.Screen();

  // A goal without a thread starts one; it is the newest once the list reloads.
  tmux.Keys({"n"});
  ASSERT_TRUE(tmux.WaitForText("  enter: create & send  esc: cancel")) << tmux.Screen();
  tmux.Type("Plan the launch party");
  ASSERT_TRUE(tmux.WaitForText("  New thread > Plan the launch party")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "   Plan the launch party") && Has(s, "r: refresh"); },
                           20s))
      << tmux.Screen();
  // The cursor stayed on its thread, the sales report, which the new thread
  // moved down a row; two up is the new thread, with the goal in it.
  EXPECT_TRUE(WaitForLine(tmux, " ▶ ", "Weekly sales report…")) << tmux.Screen();
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), "  Threads"), "\"Weekly sales repo…\"")) << tmux.Screen();
  tmux.Keys({"k", "k"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Plan the launch party")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "you", "Plan the launch party")) << tmux.Screen();
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), "  Threads"), "\"Plan the launch p…\"")) << tmux.Screen();

  // A reply goes into the selected thread.
  tmux.Keys({"i"});
  ASSERT_TRUE(tmux.WaitForText("  [Plan the la…] >")) << tmux.Screen();
  tmux.Type("Add a budget of 500");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "you    Add a budget of 500") && Has(s, "r: refresh"); },
                           20s))
      << tmux.Screen();
  screen = tmux.Screen();
  EXPECT_TRUE(Has(screen, "r: refresh")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, " ▶ "), "Plan the launch party")) << screen;
  EXPECT_FALSE(Has(screen, "Error:")) << screen;
}

TEST_F(ChatTest, RefusedThreadListShowsTheErrorAndTheTabStaysUsable) {
  SimServer server(box.root(), {"--graphql-errors-on", "listThreads"});
  Tmux tmux({ConsolePath()}, env(server), box.work());
  LogInAndOpenChat(tmux);

  ASSERT_TRUE(tmux.WaitForText("  Error: GraphQL errors: Simulated GraphQL error in listThreads")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(screen, "  No threads yet. Press n to start one.")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "  Threads"), "  Messages")) << screen;

  // A goal still goes out; only the reload after it fails again. The answered
  // goal clears the error for a moment, so the wait is for its return.
  tmux.Keys({"n"});
  ASSERT_TRUE(tmux.WaitForText("  enter: create & send  esc: cancel")) << tmux.Screen();
  tmux.Type("Sent while the list fails");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(
      [](const std::string& s) {
        return Has(s, "r: refresh") && !Has(s, "New thread >") &&
               Has(s, "  Error: GraphQL errors: Simulated GraphQL error in listThreads");
      },
      20s))
      << tmux.Screen();
  EXPECT_TRUE(Has(ReadFile(server.statePath()), "Sent while the list fails"));

  // Once the server answers again, a refresh fills the tab and the error goes.
  const auto cleared = httplib::Client(server.url()).Post("/_sim/fault", R"({"reset": true})", "application/json");
  ASSERT_TRUE(cleared && cleared->status == 200) << httplib::to_string(cleared.error());
  tmux.Keys({"r"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Sent while the list…")) << tmux.Screen();
  ASSERT_TRUE(WaitForLine(tmux, "you", "Sent while the list fails")) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "Error:")) << tmux.Screen();
}

}  // namespace
}  // namespace e2e
