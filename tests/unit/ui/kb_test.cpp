/*
 * Tests the knowledge base tab from its request to the drawn rows. Most tests build a model
 * without a server, hand it an answer made for its current load, and then check its fields or its
 * plain screen text. A local server is used where the request itself matters. The order of calls
 * counts, because an answer made before a newer request or a login must be dropped. The last tests
 * drive the tab through the root model, which passes on window sizes and mouse clicks.
 */
#include "ui/kb.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "console_fixture.hpp"
#include "style/profile_guard.hpp"
#include "ui/messages.hpp"
#include "ui/model.hpp"
#include "ui/styles.hpp"
#include "ui/ui_test_support.hpp"
#include "answers.hpp"

namespace ui {
namespace {

using uitest::key;
using uitest::screenOf;
using uitest::screenText;

// Compared with the body that reaches the server, so the query in the model and this text must
// change together.
const char* const kQuery = "query { getIntegrations(tenantId: 0) { serviceName status lastConnected capabilities } }";

// A client that is never called: only whether there is one matters to the view.
api::ClientPtr idleClient() { return api::New("http://127.0.0.1:9", "tok"); }

api::Value sourceJson(const std::string& name, const std::string& status, const std::vector<std::string>& caps) {
  // The last connection is null in every source built here, as for a provider that never
  // connected.
  return {{"serviceName", name}, {"status", status}, {"lastConnected", nullptr}, {"capabilities", caps}};
}

// The answer to the model's source load, read as its command reads it.
graphqlResultMsg answer(KBModel& m, api::Value sources) {
  // The answer belongs to the model's load at the time of this call. Made before a newer request,
  // it is a late one.
  return uitest::answerTo(m.sourcesLoad, tabKB, kbOpSources, {{"getIntegrations", std::move(sources)}},
                          decodeSourcesAnswer);
}

graphqlResultMsg failure(KBModel& m, const std::string& err) {
  return uitest::failureOf(m.sourcesLoad, tabKB, kbOpSources, err);
}

// `n` sources named "source 1".., every third one connected.
api::Value manySources(int n) {
  // Starting at 1, the connected ones are numbers 3, 6, 9 and so on, so n sources hold n / 3 of
  // them, rounded down.
  api::Value list = api::Value::array();
  for (int i = 1; i <= n; ++i)
    list.push_back(sourceJson("source " + std::to_string(i), i % 3 == 0 ? "connected" : "disconnected", {"docs"}));
  return list;
}

KBModel loaded(api::Value sources) {
  // The answer goes in directly, so no request is made and the client's address is never used.
  KBModel m = NewKBModel(idleClient());
  m.Update(answer(m, std::move(sources)));
  return m;
}

TEST(KBLoad, SendsTheQueryWithoutVariablesAndReadsTheAnswerOffTheLoop) {
  apitest::TestServer server;
  server.answer(apitest::Always(200, R"({"data": {"getIntegrations": [{"serviceName": "Git\u001b[2JHub"}]}})"));
  KBModel m = NewKBModel(api::New(server.url(), "tok"));

  // Asking for the command already marks the request as out, before the command has run. That is
  // why the key on the next line gets nothing.
  const term::Cmd load = m.loadSources();
  ASSERT_TRUE(load);
  EXPECT_FALSE(m.Update(key("r"))) << "no second request while the first is out";
  // The command does the request and the decoding and touches no model state. The model changes
  // only when the message is given to Update.
  const term::Msg msg = load();
  const auto* r = term::As<graphqlResultMsg>(msg);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tab, tabKB);
  EXPECT_FALSE(r->err);
  EXPECT_TRUE(r->data.is_null()) << "read into records in the command";
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/graphql");
  EXPECT_EQ(api::Value::parse(server.requests()[0].body), api::Value({{"query", kQuery}}));

  m.Update(msg);
  ASSERT_EQ(m.sources.size(), 1u);
  // The name arrives with an escape sequence in its middle. The whole sequence goes, not just its
  // escape character, which leaves GitHub.
  EXPECT_EQ(m.sources[0].ServiceName, "GitHub") << "cleaned on arrival";
  const term::Cmd refresh = m.Update(key("r"));
  ASSERT_TRUE(refresh) << "r reloads once the answer is in";
  // Only the request matters here, so the resulting message is dropped.
  refresh();
  EXPECT_EQ(server.requests().size(), 2u);
}

// Only the answer to the latest request of this session counts.
TEST(KBLoad, LateAnswersAreDropped) {
  struct Case {
    const char* name;
    std::function<graphqlResultMsg(KBModel&)> late;  // made before a newer request
  };
  const Case cases[] = {
      {"an older answer after a newer request", [](KBModel& m) { return answer(m, manySources(1)); }},
      {"a failed older answer", [](KBModel& m) { return failure(m, "API error 502: bad gateway"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KBModel m = loaded(manySources(3));
    // Made first and delivered last: the answer with five sources comes in between, so this one
    // must change neither the list nor the error.
    const graphqlResultMsg late = c.late(m);
    m.sourcesLoad.Cancel();
    m.Update(answer(m, manySources(5)));
    m.Update(late);
    EXPECT_EQ(m.sources.size(), 5u);
    EXPECT_EQ(m.err, "");
  }

  KBModel before = loaded(manySources(3));
  const graphqlResultMsg old = answer(before, manySources(1));
  // The login empties the list and starts a new session, so the answer made before it no longer
  // fits and the tab goes on loading.
  before.Update(sessionMsg{idleClient(), "u2", 1});
  before.Update(old);
  EXPECT_TRUE(before.sources.empty()) << "an answer from before the login";
  EXPECT_THAT(before.View(), ::testing::HasSubstr("  Loading…\n"));
}

TEST(KBLoad, WithoutAClientNothingIsAskedAndOnlyTheHintIsDrawn) {
  KBModel m = NewKBModel(nullptr);
  EXPECT_FALSE(m.Init());
  EXPECT_FALSE(m.loadSources());
  EXPECT_FALSE(m.Update(key("r")));
  // Even an answer that arrives does not bring up the list, since the view looks for a client
  // first.
  m.Update(answer(m, manySources(2)));
  EXPECT_EQ(screenOf(m, 80, 24), R"(  Knowledge Base — Sources


  Connect to server first (tab 1)
)");
}

TEST(KBDecode, TakesFieldsOnlyOfTheirKindAndSkipsWhatIsNoObject) {
  // Six elements, of which the three objects are kept. In the first object's capabilities only the
  // strings survive, and in the second no field has the right kind, so it reads as empty.
  const api::Value list = api::Value::parse(R"([
    {"serviceName": "GitHub", "status": "connected", "lastConnected": "2026-01-01T09:00:00Z",
     "capabilities": ["repos", 3, null, "issues", ["x"]]},
    "GitHub", 7, null,
    {"serviceName": 1, "status": true, "lastConnected": null, "capabilities": "repos"},
    {}
  ])");
  const Packed<api::KBSource> got = decodeKBSources(list);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].ServiceName, "GitHub");
  EXPECT_EQ(got[0].Status, "connected");
  EXPECT_EQ(got[0].LastConnected, "2026-01-01T09:00:00Z");
  EXPECT_EQ(got[0].Capabilities, (std::vector<text::Line>{"repos", "issues"}));
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i].ServiceName, "") << i;
    EXPECT_EQ(got[i].Status, "") << i;
    EXPECT_EQ(got[i].LastConnected, "") << i;
    EXPECT_TRUE(got[i].Capabilities.empty()) << i;
  }
  for (const char* notAList : {"null", R"({"serviceName": "GitHub"})", R"("GitHub")", "0"})
    EXPECT_TRUE(decodeKBSources(api::Value::parse(notAList)).empty()) << notAList;
}

TEST(KBResults, FailuresEmptyTheListAndAnswersWithoutTheKeyKeepIt) {
  KBModel m = loaded(manySources(3));
  // The cursor is moved off the first row so that its return to 0 after the failure can be seen.
  m.rows.Select(2);

  // The data holds the very key this tab reads, so only the tab and operation can tell the model
  // to leave it alone.
  m.Update(graphqlResultMsg{{{"getIntegrations", manySources(1)}}, tabChat, std::nullopt, "threads"});
  EXPECT_EQ(m.sources.size(), 3u) << "another tab's answer is not ours";

  m.Update(failure(m, "dial tcp 127.0.0.1:8000: connect: connection refused"));
  EXPECT_TRUE(m.sources.empty());
  EXPECT_EQ(m.rows.Cursor(), 0);
  EXPECT_EQ(m.err, "dial tcp 127.0.0.1:8000: connect: connection refused");

  m.Update(answer(m, manySources(2)));
  EXPECT_EQ(m.err, "");
  ASSERT_EQ(m.sources.size(), 2u);

  // The failure empties the list first. The answer without the key then clears the error but has
  // no list to put in its place, so the tab stays empty.
  m.Update(failure(m, "boom"));
  m.Update(uitest::answerTo(m.sourcesLoad, tabKB, kbOpSources, {{"somethingElse", manySources(5)}},
                            decodeSourcesAnswer));
  EXPECT_EQ(m.err, "") << "a success clears the error even without the key";
  EXPECT_TRUE(m.sources.empty());

  m.Update(answer(m, manySources(2)));
  m.Update(uitest::answerTo(m.sourcesLoad, tabKB, kbOpSources, api::Value::object(), decodeSourcesAnswer));
  EXPECT_EQ(m.sources.size(), 2u) << "an answer without the key keeps the list";

  // Here the key is present with a value of the wrong kind, which reads as an empty list. Only an
  // absent key keeps the old sources.
  m.Update(answer(m, api::Value("not a list")));
  EXPECT_TRUE(m.sources.empty());
}

// The list goes with a failed refresh, and the filter line with it: hidden, it
// took every key ("r", digits, "q") as typing.
TEST(KBResults, AFailedRefreshClosesTheFilterAndGivesTheKeysBack) {
  KBModel m = loaded(manySources(3));
  // The slash opens the filter line and the next key is typed into it, so the tab claims text keys
  // before the load fails.
  m.Update(key("/"));
  m.Update(key("s"));
  ASSERT_EQ(m.claimedKeys(), claimText);
  m.Update(failure(m, "boom"));
  EXPECT_EQ(m.claimedKeys(), claimNone);
  // A command comes back only if the key was taken as refresh. Typed into the filter it would have
  // given none.
  EXPECT_TRUE(m.Update(key("r"))) << "r refreshes";
  EXPECT_EQ(m.filtered.line.Text(), "") << "and is not typed";
  EXPECT_FALSE(m.filtered.line.Shown());
}

TEST(KBResults, ServerTextIsCleanedOnArrivalAndKeptToOneLine) {
  // Escape sequences go whole, the title text of the second kind included, and so does the bell. A
  // newline or tab becomes one blank. In these literals a hex escape takes in every hex digit that
  // follows, so text placed right after one must not begin with a digit or a letter from a to f.
  const KBModel m = loaded(api::Value::array(
      {sourceJson("Git\x1b[31mHub\nEnterprise", "sync\tpending\x07", {"re\x1b]0;title\x07pos", "wiki\npages"})}));
  ASSERT_EQ(m.sources.size(), 1u);
  EXPECT_EQ(m.sources[0].ServiceName, "GitHub Enterprise");
  EXPECT_EQ(m.sources[0].Status, "sync pending");
  EXPECT_EQ(m.sources[0].Capabilities, (std::vector<text::Line>{"repos", "wiki pages"}));
}

TEST(KBKeys, TheCursorStaysWithinTheList) {
  struct Case {
    const char* name;
    int sources, cursor;
    const char* key;
    int want;
  } cases[] = {
      {"j moves down", 3, 0, "j", 1},
      {"down moves down", 3, 1, "down", 2},
      {"j stops on the last", 3, 2, "j", 2},
      {"k moves up", 3, 2, "k", 1},
      {"up moves up", 3, 1, "up", 0},
      {"k stops on the first", 3, 0, "k", 0},
      {"j on an empty list", 0, 0, "j", 0},
      {"G goes to the last", 3, 0, "G", 2},
      {"g goes to the first", 3, 2, "g", 0},
      {"other keys are ignored", 3, 1, "x", 1},
      {"enter is ignored", 3, 1, "enter", 1},
  };
  for (const Case& c : cases) {
    KBModel m = loaded(manySources(c.sources));
    // The start is set directly, so each case tests a single key press.
    m.rows.Select(c.cursor);
    // Moving the cursor must not ask for anything, so the command is empty for every key in the
    // table.
    EXPECT_FALSE(m.Update(key(c.key))) << c.name;
    EXPECT_EQ(m.rows.Cursor(), c.want) << c.name;
  }
}

TEST(KBView, RowsCutNamesAndCapabilitiesByBytesAndLabelTheState) {
  // 10, 9 and 7 letters with two separators of 2 bytes make 30, the longest text shown whole.
  const std::string caps30 = "abcdefghij, klmnopqrs, tuvwxyz";
  ASSERT_EQ(caps30.size(), 30u);
  // Names over 16 bytes are cut to 13, statuses over 12 to 9 and capabilities over 30 to 27, each
  // followed by an ellipsis. A cut never splits a character: in the wide capabilities the first 7
  // characters and the separator take 23 bytes, one more makes 26, and the next would reach 29, so
  // the text ends at 26.
  struct Case {
    const char* name;
    std::string service, status;
    std::vector<std::string> caps;
    std::string want;  // the one row, highlighted
  } cases[] = {
      {"connected", "GitHub", "connected", {"repos", "issues"}, " ▶ GitHub             ● connected   repos, issues"},
      {"capital C is not connected", "Jira", "Connected", {"issues"}, " ▶ Jira               ○ Connected      issues"},
      {"empty status", "Jira", "", {"issues"}, " ▶ Jira               ○       issues"},
      {"16-byte name whole", "ABCDEFGHIJKLMNOP", "connected", {"x"}, " ▶ ABCDEFGHIJKLMNOP   ● connected   x"},
      {"17-byte name", "ABCDEFGHIJKLMNOPQ", "connected", {"x"}, " ▶ ABCDEFGHIJKLM…     ● connected   x"},
      {"capabilities of 30 bytes whole", "Notion", "connected", {"abcdefghij", "klmnopqrs", "tuvwxyz"},
       " ▶ Notion             ● connected   " + caps30},
      {"capabilities of 31 bytes", "Notion", "connected", {"abcdefghij", "klmnopqrs", "tuvwxyz!"},
       " ▶ Notion             ● connected   abcdefghij, klmnopqrs, tuvw…"},
      {"no capabilities", "Linear", "disconnected", {}, " ▶ Linear             ○ disconnected      —"},
      {"one empty capability", "Linear", "disconnected", {""}, " ▶ Linear             ○ disconnected      —"},
      {"13-byte status", "Linear", "disconnected!", {"x"}, " ▶ Linear             ○ disconnec…      x"},
      {"long status", "Slack", "error: token expired\nreconnect", {"x"}, " ▶ Slack              ○ error: to…      x"},
      // The cut at 13 bytes falls inside "ü", so it backs off to 12.
      {"two-byte letter at the cut", "Kundenportalübersicht", "connected", {"x"},
       " ▶ Kundenportal…      ● connected   x"},
      // Six 3-byte characters: cut to four, then padded by cells, two a character.
      {"wide letters", "知识库来源测", "connected", {"x"}, " ▶ 知识库来…          ● connected   x"},
      {"wide capabilities", "Wiki", "connected", {"日本語のページ", "テーブル"},
       " ▶ Wiki               ● connected   日本語のページ, テ…"},
  };
  for (const Case& c : cases) {
    const KBModel m = loaded(api::Value::array({sourceJson(c.service, c.status, c.caps)}));
    // Plain lines carry no colour codes, so the expected rows are bare text. Styles have a test of
    // their own.
    const std::vector<std::string> lines = uitest::plainLines(m.View());
    // The title, the count line, the column heads, the rule and the blank lines between them fill
    // indexes 0 to 6, so the first source is at 7. A shorter view must stop the test before that
    // index is read.
    ASSERT_GT(lines.size(), 8u) << c.name;
    EXPECT_EQ(lines[7], c.want) << c.name;
  }
}

TEST(KBView, TheCursorRowIsWarningAndTheMissingCapabilitiesMuted) {
  // Colours must be on here, or the rendered strings would not show which style was used.
  ProfileGuard colours(style::Profile::TrueColor);
  const KBModel m = loaded(api::Value::array({sourceJson("GitHub", "connected", {"repos"}),
                                              sourceJson("Jira", "Connected", {})}));
  const std::string view = m.View();
  // The marker is styled by itself and then again with the whole row, and the status keeps its own
  // style inside. The 13 blanks fill the 6 letters of GitHub up to the 19 cells of the name
  // column.
  const std::string selected = StyleWarning.Render(StyleWarning.Render(" ▶ ") + "GitHub" + std::string(13, ' ') +
                                                   StyleOK.Render("● connected ") + "  repos");
  const std::string other = "   Jira               " + StyleMuted.Render("○ Connected    ") + "  " +
                            StyleMuted.Render("—");
  EXPECT_NE(view.find(selected + "\n"), std::string::npos) << view;
  EXPECT_NE(view.find(other + "\n"), std::string::npos) << view;
  // The count follows the same exact spelling as the row, so "Connected" with a capital is not
  // counted and the line says 1/2.
  EXPECT_NE(view.find(StyleMuted.Render("  1/2 providers connected")), std::string::npos) << view;
}

TEST(KBView, ListWithItsCountLine) {
  KBModel m = loaded(api::Value::array({
      sourceJson("GitHub", "connected", {"repos", "issues", "pull_requests", "code_search"}),
      sourceJson("Notion", "connected", {"pages", "databases", "blocks"}),
      sourceJson("Jira", "disconnected", {"issues", "projects", "sprints"}),
      sourceJson("Microsoft 365", "disconnected", {}),
  }));
  // Moves the marker to the second row, so the screen below shows both a selected row and plain
  // ones.
  m.Update(key("j"));
  EXPECT_EQ(screenOf(m, 80, 24), R"(  Knowledge Base — Sources


  2/4 providers connected

  Provider           Status        Capabilities
  ────────────────────────────────────────────────────────────
   GitHub             ● connected   repos, issues, pull_request…
 ▶ Notion             ● connected   pages, databases, blocks
   Jira               ○ disconnected      issues, projects, sprints
   Microsoft 365      ○ disconnected      —

  Connected providers sync their data into the vector KB
  automatically after each OAuth flow or token connection.


  ↑↓/j/k: move  r: refresh  OAuth tab (6): connect providers
)");
}

TEST(KBView, FailedLoadShowsTheErrorAboveTheEmptyHint) {
  // Sources are loaded first, so the empty hint below also shows that the failure removed them.
  KBModel m = loaded(manySources(3));
  m.Update(failure(m, "API error 500: internal error"));
  EXPECT_EQ(screenOf(m, 80, 24), R"(  Knowledge Base — Sources


  Error: API error 500: internal error

  No integrations configured. Press r to refresh.

  Connect vendors via the OAuth tab (6) to populate the KB.


  ↑↓/j/k: move  r: refresh  OAuth tab (6): connect providers
)");
}

// The KB tab shown in the whole frame of a logged-in console, with a home of its own.
class KBInTheFrame : public uitest::LoggedInConsole {
 protected:
  // Starts the console on this tab, so the tests need no key press to reach it.
  KBInTheFrame() : LoggedInConsole(tabKB) {}
};

TEST_F(KBInTheFrame, EmptyList) {
  root.Update(answer(root.kb, api::Value::array()));
  // At 80 columns the tab labels do not fit on one row, so the bar takes two and everything below
  // moves down.
  EXPECT_EQ(screenOf(root, 80, 24), R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth
7:Logs      8:Dashboard      9:KB
────────────────────────────────────────────────────────────────────────────────
  Knowledge Base — Sources


  No integrations configured. Press r to refresh.

  Connect vendors via the OAuth tab (6) to populate the KB.


  ↑↓/j/k: move  r: refresh  OAuth tab (6): connect providers

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

TEST(KBView, AHugeListFillsTheTabExactly) {
  // 10000 / 3 rounds down to the 3333 connected ones, counted over the whole list and not just the
  // rows drawn.
  KBModel huge = loaded(manySources(10000));
  huge.Update(tabSizeMsg{100, 24});
  const std::string view = huge.View();
  // The last of the 24 rows has no newline after it, which leaves 23.
  EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 23) << "a frame holds only what fits";
  EXPECT_NE(view.find("3333/10000 providers connected"), std::string::npos);
  EXPECT_NE(view.find("  rows 1–10 of 10000\n"), std::string::npos) << view;
}

// The root hands the mouse to the tab in the tab's own rows.
TEST_F(KBInTheFrame, AClickInTheWindowSelectsTheRowDrawnThere) {
  root.Update(term::WindowSizeMsg{100, 30});
  root.Update(answer(root.kb, manySources(5)));
  const std::vector<std::string> window = uitest::plainLines(root.View());
  // The row is looked up in the drawn frame, so the click follows the layout if the tab bar takes
  // more or fewer rows. The blank after the number keeps source 3 apart from names such as source
  // 30.
  const auto at = std::find_if(window.begin(), window.end(),
                               [](const std::string& l) { return l.find("source 3 ") != std::string::npos; });
  ASSERT_NE(at, window.end());
  term::MouseMsg click;
  click.x = 8;
  // This counts from the top of the window. The root must take off its own rows before the tab
  // sees the click.
  click.y = static_cast<int>(at - window.begin());
  click.button = term::MouseButton::Left;
  root.Update(click);
  // Row index 2 is source 3. The click moves the cursor and leaves the active tab alone.
  EXPECT_EQ(root.kb.rows.Cursor(), 2);
  EXPECT_EQ(root.activeTab, tabKB);
}

TEST_F(KBInTheFrame, TheTabKeepsTheWindowHeightWhileAnotherTabIsShownAndAfterALogin) {
  root.Update(term::WindowSizeMsg{100, 20});
  root.Update(answer(root.kb, manySources(60)));

  root.Update(key("8"));
  // The window grows while another tab is shown. The hidden tab must still learn the new height,
  // or it would come back drawn for 20 rows.
  root.Update(term::WindowSizeMsg{100, 50});
  root.Update(key("9"));
  const std::string tall = root.kb.View();
  // The tab gets what the frame leaves of the 50 rows, and its last row has no newline, hence one
  // less.
  EXPECT_EQ(std::count(tall.begin(), tall.end(), '\n'), 50 - frameRows(100) - 1) << tall;
  // Source 31 would not fit in the old window of 20 rows, so finding it shows that the list uses
  // the new height.
  EXPECT_NE(tall.find("   source 31 "), std::string::npos) << tall;

  // The login starts a new session. The window sends no new size with it, so the tab has to keep
  // the height it knows.
  root.Update(loginResultMsg{"tok2", "demo@vantorix.local", "Demo", "u1", std::nullopt});
  // Built after the login, so the answer belongs to the new session and is not dropped as late.
  root.Update(answer(root.kb, manySources(10000)));
  const std::string tab = root.kb.View();
  EXPECT_EQ(std::count(tab.begin(), tab.end(), '\n'), 50 - frameRows(100) - 1);
}

}  // namespace
}  // namespace ui
