// The KB tab after a login against the stand-in server: the demo's sources, their
// count, and the marker moved with "j".
#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

// A console logged in against the stand-in server, showing the KB tab.
class KBTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so both tests can assume a loaded list.
  void SetUp() override {
    ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
    tmux.Keys({"9"});
    ASSERT_TRUE(tmux.WaitForText("2/9 providers connected", 20s)) << tmux.Screen();
  }

  // The order matters: the server needs the box, and the console needs both. Destruction runs in
  // reverse, so the console ends before the server it talks to.
  Sandbox box;
  SimServer server{box.root()};
  Tmux tmux{{ConsolePath()}, box.Env(server), box.work()};
};

TEST_F(KBTest, LoggedInTheDemoSourcesAreListedAndTheMarkerMoves) {
  std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(screen, "  Provider           Status        Capabilities")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "GitHub"), " ▶ GitHub             ● connected   repos, issues, pull_request…"))
      << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Notion"), "   Notion             ● connected   pages, databases, blocks")) << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Jira"), "   Jira               ○ disconnected      issues, projects, sprints"))
      << screen;
  EXPECT_TRUE(Has(LineWith(screen, "Microsoft 365"), "   Microsoft 365      ○ disconnected      —")) << screen;
  EXPECT_TRUE(Has(screen, "automatically after each OAuth flow or token connection.")) << screen;

  tmux.Keys({"j"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(LineWith(s, "Notion"), " ▶ Notion"); })) << tmux.Screen();
  // The old row must lose its marker too, which shows that it moved and wasn't merely added to
  // Notion.
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), "GitHub"), "   GitHub             ● connected")) << tmux.Screen();
}

TEST_F(KBTest, SlashFiltersTheSourcesEnterKeepsTheFilterAndEscClearsIt) {
  // "9" and "q" are typed into the filter, not taken by the console.
  tmux.Keys({"/", "9", "q", "BSpace", "BSpace", "I", "S", "S", "U", "E", "S"});
  // The two backspaces take away "9" and "q", leaving ISSUES, which matches the lower-case
  // "issues" among the capabilities. Notion has pages, databases and blocks, so it drops out.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "  / ISSUES") && !Has(s, "Notion"); }))
      << tmux.Screen();
  std::string screen = tmux.Screen();
  for (const char* kept : {"GitHub", "Jira", "Linear"}) EXPECT_TRUE(Has(screen, kept)) << kept << "\n" << screen;

  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("  / ISSUES  (3 of 9)")) << tmux.Screen();
  tmux.Keys({"j"});
  // With Notion filtered out, one step down from GitHub lands on Jira; in the full list it lands
  // on Notion.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(LineWith(s, "Jira"), " ▶ Jira"); })) << tmux.Screen();

  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Notion") && !Has(s, "  / "); })) << tmux.Screen();
  // Jira was second in the filtered list, a place Notion has in the full one, so the marker has to
  // follow the source and not the row number.
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), "Jira"), " ▶ Jira")) << "still on its source\n" << tmux.Screen();
}

}  // namespace
}  // namespace e2e
