// The Agents tab against the stand-in server: a team created from the form lands
// in its tool scope; the two tools ticked there are what the server keeps, as a
// later visit and a restarted console show.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

class AgentsTest : public ::testing::Test {
 protected:
  Sandbox box;
  SimServer server{box.root()};
};

TEST_F(AgentsTest, ACreatedTeamKeepsTheToolsTickedInItsScope) {
  {
    Tmux tmux({ConsolePath()}, box.Env(server), box.work());
    ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
    tmux.Keys({"4"});
    ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Orvo Core")) << tmux.Screen();
    EXPECT_TRUE(Has(tmux.Screen(), "  Tools: web_search, fetch_url")) << tmux.Screen();

    // A specification that names no tool: the orchestrator picks none.
    tmux.Keys({"n"});
    ASSERT_TRUE(tmux.WaitForText("  New Agent Team")) << tmux.Screen();
    tmux.Type("Launch Crew");
    tmux.Keys({"Tab"});
    tmux.Type("Ships releases");
    tmux.Keys({"Tab"});
    tmux.Type("Keep the launch checklist moving");
    ASSERT_TRUE(tmux.WaitForText("  > Keep the launch checklist moving")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("  Scope Tools — Launch Crew", 20s)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForText("  Team created! Orvo auto-selected tools below — adjust and press Enter to save."))
        << tmux.Screen();
    ASSERT_TRUE(WaitForLine(tmux, "web_search", "▶ [ ] ● web_search")) << tmux.Screen();
    EXPECT_TRUE(Has(tmux.Screen(), "  0 tool(s) selected")) << tmux.Screen();

    tmux.Keys({"Space", "j", "Space"});
    ASSERT_TRUE(tmux.WaitForText("  2 tool(s) selected")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("  Tool scope saved.", 20s)) << tmux.Screen();
    ASSERT_TRUE(WaitForLine(tmux, "Launch Crew", "   Launch Crew            ● active   2       Ships releases"))
        << tmux.Screen();

    // Back in the scope, the ticks are the ones the list reloaded from the server.
    for (int i = 0; i < 6; ++i) tmux.Keys({"j"});
    ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Launch Crew")) << tmux.Screen();
    tmux.Keys({"t"});
    ASSERT_TRUE(tmux.WaitForText("  Scope Tools — Launch Crew")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_TRUE(Has(screen, "  2 tool(s) selected")) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "web_search"), "[✓]")) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "fetch_url"), "[✓]")) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "code_interpreter"), "[ ]")) << screen;
    tmux.Keys({"C-c"});
  }

  // A new console, logged in by its saved token, lists the team from the server.
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_TRUE(tmux.WaitForText("Platform Health", 20s)) << tmux.Screen();
  tmux.Keys({"4"});
  ASSERT_TRUE(WaitForLine(tmux, "Launch Crew", "   Launch Crew            ● active   2       Ships releases"))
      << tmux.Screen();
}

TEST_F(AgentsTest, AMissingSpecificationIsRefusedInTheFormAndSystemTeamsStayClosed) {
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
  tmux.Keys({"4"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Orvo Core")) << tmux.Screen();

  tmux.Keys({"t"});
  ASSERT_TRUE(tmux.WaitForText("  System teams are immutable.")) << tmux.Screen();

  // A blank specification never leaves the console; "q" and "4" are typed.
  tmux.Keys({"n"});
  ASSERT_TRUE(tmux.WaitForText("  New Agent Team")) << tmux.Screen();
  tmux.Type("q4 team");
  tmux.Keys({"Enter", "Enter"});
  tmux.Type("   ");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("  Name and specification are required.")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "  > q4 team")) << tmux.Screen();
}

// "/" keeps the teams whose row holds what is typed; Enter keeps the filter and
// gives the keys back to the list, Esc brings every team back.
TEST_F(AgentsTest, AFilterTypedKeptAndCleared) {
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
  tmux.Keys({"4"});
  ASSERT_TRUE(WaitForLine(tmux, " ▶ ", "Orvo Core")) << tmux.Screen();

  tmux.Keys({"/"});
  tmux.Type("SALES");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "  / SALES") && !Has(s, "Orvo Core"); }, 20s))
      << tmux.Screen();
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), " ▶ "), "Sales Ops")) << tmux.Screen();

  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("  / SALES  (1 of ")) << tmux.Screen();
  tmux.Keys({"4"});  // the keys are the list's again: a digit is the tab's own key, not typed
  ASSERT_TRUE(tmux.WaitForText("  / SALES  (1 of ")) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "SALES4")) << tmux.Screen();

  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "  / ") && Has(s, "Orvo Core"); }, 20s))
      << tmux.Screen();
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), " ▶ "), "Sales Ops")) << "the cursor stays on its team";
}

}  // namespace
}  // namespace e2e
