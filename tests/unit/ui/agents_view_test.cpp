// Drawing the Agents tab: the list, the form and the tool scope, whole and row by row.
#include <algorithm>

#include <gtest/gtest.h>

#include "agents_test_support.hpp"
#include "console_fixture.hpp"
#include "style/profile_guard.hpp"
#include "ui/model.hpp"
#include "ui/styles.hpp"

namespace ui {
namespace {

using namespace agentstest;
using uitest::screenOf;
using uitest::screenText;

// The demo's teams: a system team, an inactive one and one without tools.
api::Value demoTeams() {
  // The three teams hold 2, 3 and 0 tools, so the Tools column has a different figure in each row,
  // and the last team brings up the line shown when nothing is scoped.
  return api::Value::array({
      teamJson("team-1", "Orvo Core", "Orchestrator and planning agents shipped with the platform", true, true,
               {"web_search", "fetch_url"}),
      teamJson("team-2", "Research Team", "Digs through code, docs and the web", true, false,
               {"github_search_code", "notion_search_pages", "web_search"}),
      teamJson("team-3", "Sales Ops", "Keeps the CRM tidy", false, false, {}),
  });
}

// notion_search_pages and fetch_url are absent although demo teams hold them, so a team's count of
// selected tools can be larger than the checked rows on screen. The disconnected jira tool gives
// the hollow mark.
api::Value demoTools() {
  return api::Value::array({
      toolJson("web_search", "web", "connected", "Search the public web"),
      toolJson("github_search_code", "github", "connected", "Search code across repositories"),
      toolJson("jira_create_issue", "jira", "disconnected", "Create a Jira issue"),
  });
}

// The teams are fed in before the mode is set, so the hint has to win over a list the model
// already holds, in the form and the tool scope as well as in the list.
TEST(AgentsView, WithoutAClientOnlyTheHintIsDrawnInEveryMode) {
  for (agentViewMode mode : {agentModeList, agentModeCreate, agentModeTools}) {
    AgentsModel m = NewAgentsModel(nullptr);
    m.Update(teamsAnswer(m, demoTeams()));
    m.mode = mode;
    EXPECT_EQ(screenOf(m, 80, 24), R"(  Agent Teams


  Connect to server first (tab 1)
)") << mode;
  }
}

// One model goes through two frames. The line below the table follows the selection: the second
// team's three names first, then the hint to assign tools once the cursor reaches the team that
// has none.
TEST(AgentsView, TeamListWithTheSelectedTeamsTools) {
  AgentsModel m = loaded(demoTeams());
  m.Update(key("j"));
  EXPECT_EQ(screenOf(m, 100, 24), R"(  Agent Teams


  Team                     Status     Tools   Description
  ────────────────────────────────────────────────────────────────────
   Orvo Core              ● active   2       Orchestrator and planning…
 ▶   Research Team        ● active   3       Digs through code, docs a…
   Sales Ops              ○ inactive 0       Keeps the CRM tidy

  Tools: github_search_code, notion_search_pages, web_search


  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh
)");

  m.Update(key("j"));
  // The first list request is already answered, so failure() starts another and uses its ticket;
  // the model therefore takes the failure as the latest answer. The teams listed before must stay
  // on screen beneath the error.
  m.Update(failure(m, agentOpTeams, "API error 401: Not authenticated"));
  // Set by hand, because the selected Sales Ops is not a system team. It puts the error and the
  // status in one frame, which fixes their order: error first, then status, then the table.
  m.status = {StatusKind::Warning, agentStatusSystem};
  EXPECT_EQ(screenOf(m, 100, 24), R"(  Agent Teams


  Error: API error 401: Not authenticated

  System teams are immutable.

  Team                     Status     Tools   Description
  ────────────────────────────────────────────────────────────────────
   Orvo Core              ● active   2       Orchestrator and planning…
   Research Team          ● active   3       Digs through code, docs a…
 ▶   Sales Ops            ○ inactive 0       Keeps the CRM tidy

  No tools scoped — press t to assign tools


  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh
)");
}

// An empty array is still an answer, so the tab may now say that there are no teams instead of
// that it is loading.
TEST(AgentsView, NoTeams) {
  AgentsModel m = loaded(api::Value::array());
  EXPECT_EQ(screenOf(m, 80, 24), R"(  Agent Teams


  No agent teams yet. Press n to create one.


  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh
)");
}

// Until the first list comes the tab cannot tell that there are no teams.
TEST(AgentsView, TheListSaysLoadingUntilItsFirstAnswer) {
  // Must come before the expected strings are rendered, so that they carry the same colour
  // sequences as the view. The searches below then compare the muted style along with the words.
  ProfileGuard colours(style::Profile::TrueColor);
  AgentsModel m = NewAgentsModel(idleClient());
  const std::string empty = StyleMuted.Render("  No agent teams yet. Press n to create one.");
  const std::string loading = StyleMuted.Render("  Loading…");
  m.Init();
  EXPECT_NE(m.View().find(loading), std::string::npos);
  EXPECT_EQ(m.View().find(empty), std::string::npos);
  // This answers the request that Init sent out. A failure ends the first load just as a list
  // would, so the text changes from loading to no teams.
  m.Update(failure(m, agentOpTeams, "timeout"));
  EXPECT_NE(m.View().find(empty), std::string::npos) << "answered, if only with a failure";
  m.Update(key("r"));
  EXPECT_NE(m.View().find(empty), std::string::npos) << "a refresh is no first load";
  EXPECT_EQ(m.View().find(loading), std::string::npos);

  // The login starts the tab afresh.
  m.Update(sessionMsg{idleClient(), "u", 1});
  // The earlier failure counted as a first answer, and the login must forget it: the new session
  // shows the loading line again and no error from the old one.
  EXPECT_EQ(screenOf(m, 80, 24), R"(  Agent Teams


  Loading…


  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh
)");
}

// The limits count bytes and include the three bytes of the ellipsis. A name may take 22 bytes, so
// a longer one keeps at most 19 (19 + 3 = 22); a description may take 28, so a longer one keeps at
// most 25. Padding counts terminal cells instead: the cut 23-byte name fills 20 cells and gets two
// blanks to reach 22, then the one that separates the columns.
TEST(AgentsView, TeamRowsCutByBytesAndKeepTheirColumns) {
  const std::string name22 = "ABCDEFGHIJKLMNOPQRSTUV";
  const std::string desc28 = "abcdefghijklmnopqrstuvwxyz01";
  struct Case {
    const char* name;
    std::string teamName, desc;
    bool active;
    int tools;
    std::string want;  // the row, not selected
  } cases[] = {
      {"22-byte name whole", name22, "d", true, 0, "   " + name22 + " ● active   0       d"},
      {"23-byte name cut", name22 + "W", "d", true, 0, "   ABCDEFGHIJKLMNOPQRS…   ● active   0       d"},
      {"28-byte description whole", "Ops", desc28, false, 12, "   Ops                    ○ inactive 12      " + desc28},
      {"29-byte description cut", "Ops", desc28 + "2", false, 1,
       "   Ops                    ○ inactive 1       abcdefghijklmnopqrstuvwxy…"},
      // Eight 3-byte characters: the cut at 19 bytes backs off to 18, six
      // characters, and the cell is padded by terminal cells, two a character.
      {"wide name", "調査チーム東京大", "", true, 0, "   調査チーム東…          ● active   0"},
      // The cut at 19 bytes falls inside "é", so it backs off to 18.
      {"two-byte letter at the cut", "Équipe de recherche avancée", "", true, 0,
       "   Équipe de recherch…    ● active   0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tools;
    for (int i = 0; i < c.tools; ++i) tools.push_back("t" + std::to_string(i));
    // The team under test comes second because the cursor starts on the first, and a selected row
    // has a marker and other spacing. The tools' names do not matter here, just how many there
    // are.
    AgentsModel m = loaded(api::Value::array({teamJson("x", "first", "", true, false, {}),
                                              teamJson("y", c.teamName, c.desc, c.active, false, tools)}));
    const std::vector<std::string> lines = uitest::plainLines(m.View());
    ASSERT_GT(lines.size(), 6u) << c.name;
    EXPECT_EQ(lines[6], c.want) << c.name;
  }
}

// Both sides of the limit are tried. In the long case ten names with their separators take 10 * 4
// + 10 * 2 = 60 bytes, three more letters make 63, and the ellipsis brings the text to 66. The
// prefix "  Tools: " is not part of that count.
TEST(AgentsView, TheToolsLineIsCutAt66Bytes) {
  // 13 names of 4 bytes joined by ", ": 4 * 13 + 2 * 12 = 76 bytes.
  std::vector<std::string> names;
  for (char c = 'a'; c < 'a' + 13; ++c) names.push_back(std::string(4, c));
  AgentsModel m = loaded(api::Value::array({teamJson("t", "Ops", "", true, false, names)}));
  std::string line;
  for (const std::string& l : uitest::plainLines(m.View()))
    if (l.rfind("  Tools: ", 0) == 0) line = l;
  EXPECT_EQ(line, "  Tools: aaaa, bbbb, cccc, dddd, eeee, ffff, gggg, hhhh, iiii, jjjj, kkk…");

  names.resize(11);  // 4 * 11 + 2 * 10 = 64 bytes
  m = loaded(api::Value::array({teamJson("t", "Ops", "", true, false, names)}));
  // line still holds the cut text from the first half. Should no tools line be found this time,
  // the comparison below fails, since the two expected texts differ.
  for (const std::string& l : uitest::plainLines(m.View()))
    if (l.rfind("  Tools: ", 0) == 0) line = l;
  EXPECT_EQ(line, "  Tools: aaaa, bbbb, cccc, dddd, eeee, ffff, gggg, hhhh, iiii, jjjj, kkkk");
}

// A control string left open in one name used to hide the names after it.
TEST(AgentsView, EachToolNameIsCleanedAlone) {
  // ESC ] and ESC _ each open a control string that is never closed here, while ESC [2J is a
  // complete sequence. If the names were joined first and cleaned afterwards, the string opened in
  // the first could swallow the separators and the names behind it.
  const AgentsModel m =
      loaded(api::Value::array({teamJson("t", "Ops", "", true, false, {"a\x1b]0;title", "b\x1b_x", "c\x1b[2J"})}));
  std::string line;
  for (const std::string& l : uitest::plainLines(m.View()))
    if (l.rfind("  Tools: ", 0) == 0) line = l;
  EXPECT_EQ(line, "  Tools: a, b, c");
}

TEST(AgentsView, TheSelectedRowIsHighlightedAndTheStatesColoured) {
  ProfileGuard colours(style::Profile::TrueColor);
  const AgentsModel m = loaded(demoTeams());
  const std::string view = m.View();
  // The primary style itself adds two cells on either side of the name, which is why the selected
  // name starts further right than the others. "Orvo Core" thus takes 2 + 9 + 2 = 13 cells, and
  // nine blanks fill the 22-cell column. The blanks stand outside the style, so the highlight ends
  // with the name's own padding.
  const std::string selected = StyleWarning.Render(" ▶ ") + StylePrimary.Render("Orvo Core") +
                               std::string(9, ' ') + " " + StyleOK.Render("● active  ") + " 2       ";
  // In a row that is not selected the name has no style, and its 9 cells are padded with 13 blanks
  // plus the separator. The state alone is coloured, with the muted style.
  const std::string inactive = "   Sales Ops              " + StyleMuted.Render("○ inactive") + " 0     ";
  EXPECT_NE(view.find(selected), std::string::npos) << view;
  EXPECT_NE(view.find(inactive), std::string::npos) << view;
}

// The first frame has three empty fields with their placeholders and the cursor on Name. The
// second has the form after it was sent, with the description still empty: that does not stop the
// submission.
TEST(AgentsView, CreationFormWithItsPlaceholders) {
  AgentsModel m = loaded(demoTeams());
  m.Update(key("n"));
  EXPECT_EQ(screenOf(m, 120, 30), R"(  New Agent Team


▶ Name
  > e.g. Research Team
  Team identifier

  Description
  > Short description of this team's purpose
  Brief summary of the team's role

  Specification (sent to Orvo)
  > Natural language — what should this team do and achieve?
  Natural language — Orvo blueprints agents and selects tools from this. You can override tools after.



  Tab/↓: next field  shift+tab/↑: prev  enter: next/submit  esc: cancel
)");

  // The name holds a blank, a q and a digit, so keys that could serve as commands elsewhere must
  // arrive as text in a focused field.
  type(m, "Ops q4");
  // Up from the first field wraps around to the last, the specification. Enter submits from there,
  // whereas on an earlier field it would move on to the next.
  m.Update(key("up"));
  type(m, "Watch the pager");
  m.Update(key("enter"));
  // Set by hand so that the request is still out: a failure fed through Update would end it, and
  // the two lines about sending would not be drawn together with the error.
  m.err = "API error 500: internal error";
  EXPECT_EQ(screenOf(m, 120, 30), R"(  New Agent Team


  Name
  > Ops q4
  Team identifier

  Description
  > Short description of this team's purpose
  Brief summary of the team's role

▶ Specification (sent to Orvo)
  > Watch the pager
  Natural language — Orvo blueprints agents and selects tools from this. You can override tools after.

  API error 500: internal error

  Sending to orchestrator…
  Orvo is creating the team…


  Tab/↓: next field  shift+tab/↑: prev  enter: next/submit  esc: cancel
)");
}

// Follows one scope from opening to a failed save. The selection starts as the team's own three
// names, so the count is right even while the tool list is still loading.
TEST(AgentsView, ToolScopeWithItsCountAndRows) {
  AgentsModel m = loaded(demoTeams());
  m.Update(key("j"));
  m.Update(key("t"));
  EXPECT_EQ(screenOf(m, 100, 30), R"(  Scope Tools — Research Team


  3 tool(s) selected

  Loading tools…


  ↑↓/j/k: move  space: toggle  a: all  A: none  enter: save  esc: cancel
)");

  // Answers the request that t sent out. The cursor starts on web_search. The first j and space
  // uncheck github_search_code, taking the count from 3 to 2, and the second pair checks
  // jira_create_issue, taking it back to 3.
  m.Update(toolsAnswer(m, demoTools()));
  m.Update(key("j"));
  m.Update(key(" "));
  m.Update(key("j"));
  m.Update(key(" "));
  EXPECT_EQ(screenOf(m, 100, 30), R"(  Scope Tools — Research Team


  3 tool(s) selected

      Tool                     Category      Description
  ────────────────────────────────────────────────────────────────────
  [✓] ● web_search               web           Search the public web
  [ ] ● github_search_code       github        Search code across reposi…
▶ [✓] ○ jira_create_issue        jira          Create a Jira issue


  ↑↓/j/k: move  space: toggle  a: all  A: none  enter: save  esc: cancel
)") << "notion_search_pages counts though no row shows it";

  m.Update(key("enter"));
  // The failed save keeps the scope open with its selection, and scopingTeamID still names the
  // team, which loadOf needs to find the right save.
  m.Update(failure(m, agentOpSave, "API error 502: bad gateway"));
  // The first save has ended, so enter may start another. Its frame still shows the earlier error
  // next to the two saving lines.
  m.Update(key("enter"));
  EXPECT_EQ(screenOf(m, 100, 30), R"(  Scope Tools — Research Team


  Saving tool scope…

  Error: API error 502: bad gateway

  3 tool(s) selected

      Tool                     Category      Description
  ────────────────────────────────────────────────────────────────────
  [✓] ● web_search               web           Search the public web
  [ ] ● github_search_code       github        Search code across reposi…
▶ [✓] ○ jira_create_issue        jira          Create a Jira issue

  Saving…


  ↑↓/j/k: move  space: toggle  a: all  A: none  enter: save  esc: cancel
)");

  // Ending the second save removes both saving lines. The tool request was answered long before,
  // so an emptied list reads as no tools, not as loading, and the count stays at 3 because the
  // selection is kept apart from the list.
  m.Update(failure(m, agentOpSave, "API error 502: bad gateway"));
  m.availableTools.clear();
  EXPECT_EQ(screenOf(m, 100, 30), R"(  Scope Tools — Research Team


  Error: API error 502: bad gateway

  3 tool(s) selected

  No tools available.


  ↑↓/j/k: move  space: toggle  a: all  A: none  enter: save  esc: cancel
)");
}

// Names and descriptions have the same byte limits as in the team list. A category may take 10
// bytes, so a longer one keeps at most 7 before the ellipsis. For the wide category that cut falls
// inside the third character and backs off to 6 bytes, two characters. The mark is filled just for
// the exact text "connected": case and trailing blanks count.
TEST(AgentsView, ToolRowsCutByBytesAndShowTheExactStatus) {
  struct Case {
    const char* name;
    api::Value tool;
    std::string want;  // the row, not selected, not checked
  } cases[] = {
      {"22-byte name whole", toolJson("abcdefghijklmnopqrstuv", "web", "connected", "d"),
       "  [ ] ● abcdefghijklmnopqrstuv   web           d"},
      {"23-byte name cut", toolJson("abcdefghijklmnopqrstuvw", "web", "connected", "d"),
       "  [ ] ● abcdefghijklmnopqrs…     web           d"},
      {"10-byte category whole", toolJson("t", "abcdefghij", "connected", "d"), "  [ ] ● t                        abcdefghij    d"},
      {"11-byte category cut", toolJson("t", "abcdefghijk", "connected", "d"), "  [ ] ● t                        abcdefg…      d"},
      {"29-byte description cut", toolJson("t", "c", "connected", "abcdefghijklmnopqrstuvwxyz012"),
       "  [ ] ● t                        c             abcdefghijklmnopqrstuvwxy…"},
      {"capital Connected is hollow", toolJson("t", "c", "Connected", "d"), "  [ ] ○ t                        c             d"},
      {"trailing blank is hollow", toolJson("t", "c", "connected ", "d"), "  [ ] ○ t                        c             d"},
      {"wide name", toolJson("検索ツール名前です", "ウェブ検索", "connected", "d"),
       "  [ ] ● 検索ツール名…            ウェ…         d"},
  };
  for (const Case& c : cases) {
    // team-1 holds the single tool "tool_1", which matches neither name, so both boxes are empty.
    // The plain tool in front takes the cursor and leaves the row under test unmarked.
    AgentsModel m = loaded(numberedTeams(1), api::Value::array({toolJson("first", "c", "connected", ""), c.tool}));
    m.Update(key("t"));
    const std::vector<std::string> lines = uitest::plainLines(m.View());
    ASSERT_GT(lines.size(), 8u) << c.name;
    EXPECT_EQ(lines[8], c.want) << c.name;
  }
}

TEST(AgentsView, TheCursorToolRowIsWarningAsAWhole) {
  ProfileGuard colours(style::Profile::TrueColor);
  AgentsModel m = loaded(api::Value::array({teamJson("t", "Ops", "", true, false, {"b"})}),
                         api::Value::array({toolJson("a", "web", "connected", "A"), toolJson("b", "web", "off", "B")}));
  m.Update(key("t"));
  const std::string view = m.View();
  // The inner pieces are rendered first and the finished row is rendered again as a whole, so the
  // expected text has to nest the styles in the same way. The newline in the search below shows
  // that nothing follows the description.
  const std::string cursorRow = StyleWarning.Render(StyleWarning.Render("▶ ") + "[ ] " + StyleOK.Render("●") + " a" +
                                                    std::string(23, ' ') + " web" + std::string(9, ' ') + "  A");
  const std::string checkedRow = "  " + StyleOK.Render("[✓]") + " " + StyleMuted.Render("○") + " b";
  EXPECT_NE(view.find(cursorRow + "\n"), std::string::npos) << view;
  EXPECT_NE(view.find(checkedRow), std::string::npos) << view;
}

// Rows outside the window are never built: a frame of thousands of teams or
// tools holds the tab's rows and no more.
TEST(AgentsView, AFrameHoldsOnlyWhatFits) {
  // Of the 24 rows, 11 go to the title, the column header, the line of row numbers, the tools
  // line, the help and the blanks between them, which leaves 13 teams. The last row has no
  // newline, hence 23.
  AgentsModel huge = loaded(numberedTeams(10000), numberedTools(2000));
  huge.Update(tabSizeMsg{100, 24});
  std::string view = huge.View();
  EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 23);
  EXPECT_NE(view.find("rows 1–13 of 10000"), std::string::npos) << view;
  huge.Update(key("t"));
  // Checks the whole list, including tools that are not drawn. team-1 already held tool_1, which
  // is in the list too, so it counts once and the total is 2000.
  huge.Update(key("a"));
  view = huge.View();
  EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 23);
  EXPECT_NE(view.find("2000 tool(s) selected"), std::string::npos);
}

// The Agents tab shown in the whole frame of a logged-in console, with a home of its own.
class AgentsInTheFrame : public uitest::LoggedInConsole {
 protected:
  AgentsInTheFrame() : LoggedInConsole(tabAgents) {}
};

TEST_F(AgentsInTheFrame, TheTeamList) {
  // The answer goes in through the console, not straight to the tab, so the console has to pass it
  // on. Its ticket comes from the tab's own load.
  root.Update(teamsAnswer(root.agents, demoTeams()));
  EXPECT_EQ(screenOf(root, 80, 24), R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth
7:Logs      8:Dashboard      9:KB
────────────────────────────────────────────────────────────────────────────────
  Agent Teams


  Team                     Status     Tools   Description
  ────────────────────────────────────────────────────────────────────
 ▶   Orvo Core            ● active   2       Orchestrator and planning…
   Research Team          ● active   3       Digs through code, docs a…
   Sales Ops              ○ inactive 0       Keeps the CRM tidy

  Tools: web_search, fetch_url


  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

TEST_F(AgentsInTheFrame, TheTabKeepsTheWindowHeightWhileAnotherTabIsShownAndAfterALogin) {
  root.Update(term::WindowSizeMsg{100, 20});
  root.Update(teamsAnswer(root.agents, numberedTeams(60)));

  root.Update(key("8"));
  // The resize arrives while another tab is shown. If the console told just the visible tab,
  // Agents would come back with the window meant for 20 rows.
  root.Update(term::WindowSizeMsg{100, 50});
  root.Update(key("4"));
  const std::string shown = screenText(root.View(), 100, 50);
  // The tab's rows: the window of teams, the line saying which show, the tools
  // line and the help, then the frame's help.
  EXPECT_NE(shown.find("  rows 1–34 of 60\n"), std::string::npos) << shown;
  // Teams 34 and 35 lie on either side of the window's edge. 34 teams and the 11 other lines make
  // 45 rows, so the frame takes 5 of the 50.
  EXPECT_NE(shown.find("   Team 34 "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("   Team 35 "), std::string::npos) << shown;
  const std::string tabRows = root.agents.View();
  EXPECT_EQ(std::count(tabRows.begin(), tabRows.end(), '\n'), 50 - frameRows(100) - 1);

  // The login starts the tab afresh and no window size follows it, so the height must be handed to
  // the new model. The long list then has to fill exactly the same number of rows.
  root.Update(loginResultMsg{"tok2", "demo@vantorix.local", "Demo", "u1", std::nullopt});
  root.Update(teamsAnswer(root.agents, numberedTeams(10000)));
  const std::string tab = root.agents.View();
  EXPECT_EQ(std::count(tab.begin(), tab.end(), '\n'), 50 - frameRows(100) - 1);
}

}  // namespace
}  // namespace ui
