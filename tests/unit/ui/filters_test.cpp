// "/" on every filtered list (Chat's threads, the Agents teams and tool scope,
// the KB's sources, the Monitor's job history): what is typed keeps the rows
// that show it, ignoring case; Enter keeps it, Esc clears it, a reload keeps
// it, and the cursor stays on its row while that row is kept, across a reload
// too (found by its id), and a reload that empties the list closes the filter.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answers.hpp"
#include "style/profile_guard.hpp"
#include "ui/agents_test_support.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/kb.hpp"
#include "ui/monitor.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

// Three names match "git" in differing case, at positions 0, 2 and 4, so filtered and full
// positions differ. No name contains another, which rowsOf relies on.
const std::vector<std::string> kNames = {"GitHub", "Notion", "GitLab", "Jira", "gitea"};

// The commands that Update returns are discarded in these tests, so this client has nothing to
// send.
api::ClientPtr idleClient() { return api::New("http://127.0.0.1:9", "tok"); }

api::Value sources(const std::vector<std::string>& names) {
  api::Value list = api::Value::array();
  // Status and capability are the same for every row and contain none of the typed filters, so the
  // name alone decides.
  for (const auto& n : names) list.push_back({{"serviceName", n}, {"status", "connected"}, {"capabilities", {"docs"}}});
  return list;
}

api::Value jobs(const std::vector<std::string>& goals) {
  api::Value list = api::Value::array();
  // Ids that follow the goals without holding them: the selected job's line under the list names its id.
  for (const auto& g : goals)
    list.push_back({{"id", "id-" + std::to_string(std::hash<std::string>{}(g))}, {"goal", "sync " + g}, {"status", "done"}});
  return {{"getJobHistory", {{"jobs", list}}}};
}

// A tab with a filtered list: keys in, the drawn rows and the filter line out.
struct Subject {
  // Drops whatever command Update returns; answers come in through reload instead.
  std::function<void(const term::Msg&)> send;
  std::function<void(const std::vector<std::string>&)> reload;
  std::function<std::string()> view;
  // The keys the tab keeps from the root. While a filter is typed this must be claimText, or "q"
  // and digits would go to the root instead of the line.
  std::function<unsigned()> claimed;
  unsigned claimedWhenNotTyping = claimNone;
};

// A subject over the model `m`, its list answered with `names` (the row texts) by `reload`.
template <class Model>
Subject subjectOf(std::shared_ptr<Model> m, std::function<void(Model&, const std::vector<std::string>&)> reload) {
  // Every function holds the same shared model, so it lives as long as the subject and they all
  // see one state.
  Subject s;
  s.send = [m](const term::Msg& msg) { m->Update(msg); };
  s.reload = [m, reload](const std::vector<std::string>& names) { reload(*m, names); };
  s.view = [m] { return m->View(); };
  s.claimed = [m] { return m->claimedKeys(); };
  // The first load takes the same path as a later reload, so each subject starts with the five
  // names and the cursor on the first.
  s.reload(kNames);
  return s;
}

Subject kb() {
  return subjectOf<KBModel>(std::make_shared<KBModel>(NewKBModel(idleClient())),
                            [](KBModel& m, const std::vector<std::string>& names) {
                              // Built from the model's sourcesLoad as it is at each reload, so
                              // this belongs inside the function.
                              m.Update(uitest::answerTo(m.sourcesLoad, tabKB, kbOpSources,
                                                        {{"getIntegrations", sources(names)}}, decodeSourcesAnswer));
                            });
}

Subject jobHistory() {
  auto m = std::make_shared<MonitorModel>(NewMonitorModel(idleClient(), nullptr));
  // Opens the job history, the list whose rows and filter are tested here.
  m->Update(key("J"));
  return subjectOf<MonitorModel>(m, [](MonitorModel& mon, const std::vector<std::string>& goals) {
    mon.Update(uitest::answerTo(mon.jobsLoad, tabMonitor, monitorOpJobs, jobs(goals), decodeJobsAnswer));
  });
}

// Each thread's id follows its title, as a server's does when the list reorders.
Subject chatThreads() {
  return subjectOf<ChatModel>(std::make_shared<ChatModel>(NewChatModel(idleClient(), "u-1")),
                              [](ChatModel& m, const std::vector<std::string>& titles) {
                                api::Value list = api::Value::array();
                                for (const auto& t : titles) list.push_back({{"threadId", "id-" + t}, {"title", t}});
                                m.Update(chattest::threadsAnswer(m, list));
                              });
}

api::Value teams(const std::vector<std::string>& names) {
  api::Value list = api::Value::array();
  for (const auto& n : names) list.push_back(agentstest::teamJson("id-" + n, n, "d", true, false, {}));
  return list;
}

api::Value tools(const std::vector<std::string>& names) {
  api::Value list = api::Value::array();
  for (const auto& n : names) list.push_back(agentstest::toolJson(n, "cat", "connected", "d"));
  return list;
}

Subject agentTeams() {
  // Starts with no teams; subjectOf then delivers the five names as a teams answer.
  return subjectOf<AgentsModel>(std::make_shared<AgentsModel>(agentstest::loaded(teams({}))),
                                [](AgentsModel& m, const std::vector<std::string>& names) {
                                  m.Update(agentstest::teamsAnswer(m, teams(names)));
                                });
}

Subject agentTools() {
  // The tool scope belongs to a team, so one has to be loaded before "t" can open it.
  auto m = std::make_shared<AgentsModel>(agentstest::loaded(teams({"Ops"})));
  m->Update(key("t"));
  Subject s = subjectOf<AgentsModel>(m, [](AgentsModel& a, const std::vector<std::string>& names) {
    a.Update(agentstest::toolsAnswer(a, tools(names)));
  });
  s.claimedWhenNotTyping = claimText;  // the scope's own keys include digits and "q"
  return s;
}

// Every list with a filter, by name.
const struct {
  const char* tab;
  // A function rather than a ready subject, so that each case gets a fresh model with no filter or
  // cursor left over.
  Subject (*make)();
} kTabs[] = {{"KB", kb},
             {"job history", jobHistory},
             {"chat threads", chatThreads},
             {"agent teams", agentTeams},
             {"agent tools", agentTools}};

// Sends one key per byte, so the text has to be plain ASCII.
void type(Subject& s, const std::string& text) {
  for (char c : text) s.send(key(std::string(1, c)));
}

// The names of the rows drawn, the marked one in brackets.
std::string rowsOf(const std::string& view) {
  // Filled in the order drawn, not in the order of kNames, so a reordered list shows as such.
  std::string rows;
  for (const std::string& line : uitest::plainLines(view)) {
    for (const std::string& n : kNames) {
      // A name counts if a space follows it or it ends the line. The filter line "  / git   (3 of
      // 5)" holds no whole name and is not taken for a row.
      if (line.find(n + " ") == std::string::npos && !line.ends_with(n)) continue;
      if (!rows.empty()) rows += " ";
      rows += line.find("▶") != std::string::npos ? "[" + n + "]" : n;
    }
  }
  return rows;
}

// The filter line ("/" and what follows), or "".
std::string filterLineOf(const std::string& view) {
  for (const std::string& line : uitest::plainLines(view))
    if (line.starts_with("  / ")) return line;
  return "";
}

TEST(ListFilters, TypedTextKeepsTheRowsThatShowItAndTheLineSaysHowMany) {
  ProfileGuard plain;
  struct Case {
    const char* name;
    std::function<void(Subject&)> steps;
    // The line is compared in full: the count has three spaces before it while typing and two
    // after Enter, so the text tells the two states apart.
    std::string rows, line;
    bool typing;
  } cases[] = {
      {"no filter", [](Subject&) {}, "[GitHub] Notion GitLab Jira gitea", "", false},
      {"typing, ignoring case", [](Subject& s) { s.send(key("/")); type(s, "GIT"); },
       "[GitHub] GitLab gitea", "  / GIT   (3 of 5)", true},
      {"q and digits are typed", [](Subject& s) { s.send(key("/")); type(s, "q1"); }, "", "  / q1   (0 of 5)", true},
      {"a paste is typed", [](Subject& s) { s.send(key("/")); s.send(term::PasteMsg{"GIT"}); },
       "[GitHub] GitLab gitea", "  / GIT   (3 of 5)", true},
      {"a paste past 300 characters is refused, on the line", [](Subject& s) {
         // One character over the limit. Nothing of it is kept, and an empty filter keeps all five
         // rows.
         s.send(key("/")); s.send(term::PasteMsg{std::string(301, 'g')});
       }, "[GitHub] Notion GitLab Jira gitea",
       "  /    (5 of 5)  Paste refused: 301 characters, this field takes at most 300.", true},
      {"until the next edit", [](Subject& s) {
         // The first typed letter is the edit that removes the refusal, and only "git" is in the
         // line.
         s.send(key("/")); s.send(term::PasteMsg{std::string(301, 'g')}); type(s, "git");
       }, "[GitHub] GitLab gitea", "  / git   (3 of 5)", true},
      {"Enter keeps it", [](Subject& s) { s.send(key("/")); type(s, "git"); s.send(key("enter")); },
       "[GitHub] GitLab gitea", "  / git  (3 of 5)", false},
      {"then j moves in the kept rows", [](Subject& s) {
         // The kept rows are GitHub, GitLab and gitea, so two steps down from the first reach
         // gitea, skipping Notion and Jira.
         s.send(key("/")); type(s, "git"); s.send(key("enter")); s.send(key("j")); s.send(key("j"));
       }, "GitHub GitLab [gitea]", "  / git  (3 of 5)", false},
      {"Esc while typing clears it", [](Subject& s) { s.send(key("/")); type(s, "git"); s.send(key("esc")); },
       "[GitHub] Notion GitLab Jira gitea", "", false},
      {"Esc after Enter clears it", [](Subject& s) {
         s.send(key("/")); type(s, "git"); s.send(key("enter")); s.send(key("esc"));
       }, "[GitHub] Notion GitLab Jira gitea", "", false},
      {"nothing kept", [](Subject& s) { s.send(key("/")); type(s, "zzz"); s.send(key("enter")); }, "",
       "  / zzz  (0 of 5)", false},
      {"a reload keeps the filter, and the cursor on its row", [](Subject& s) {
         s.send(key("/")); type(s, "git"); s.send(key("enter"));
         // GitHub moves from first to last. Of the four new rows gitea and GitHub are kept, and
         // the cursor goes with GitHub to the second place.
         s.reload({"Notion", "gitea", "Jira", "GitHub"});
       }, "gitea [GitHub]", "  / git  (2 of 4)", false},
      {"a reload follows the row wherever it moved", [](Subject& s) {
         s.send(key("j")); s.send(key("j"));  // GitLab, the third row
         s.reload({"Jira", "GitHub", "Notion", "gitea", "GitLab"});
       }, "Jira GitHub Notion gitea [GitLab]", "", false},
      {"under a filter too", [](Subject& s) {
         s.send(key("/")); type(s, "git"); s.send(key("enter")); s.send(key("j"));  // GitLab
         // GitLab was the second kept row and is now the first; the cursor follows the row, not
         // the place.
         s.reload({"GitLab", "Notion", "gitea", "GitHub"});
       }, "[GitLab] gitea GitHub", "  / git  (3 of 4)", false},
      {"a row gone leaves the cursor at its position", [](Subject& s) {
         s.send(key("j")); s.send(key("j"));
         // The cursor was on GitLab, the third row. With its id gone the position stays, and the
         // third row is now Jira.
         s.reload({"GitHub", "Notion", "Jira", "gitea"});
       }, "GitHub Notion [Jira] gitea", "", false},
      {"a reload that empties the list closes the filter", [](Subject& s) {
         s.send(key("/")); type(s, "git");
         s.reload({});
         // If the filter were still open, this "q" would appear in its line.
         type(s, "q");  // the root's again: typed into no line
       }, "", "", false},
      {"and the next rows come unfiltered", [](Subject& s) {
         s.send(key("/")); type(s, "git"); s.send(key("enter"));
         // Here the filter was already confirmed with Enter, and the empty list drops it all the
         // same; otherwise "git" would hide both of the next rows.
         s.reload({});
         s.reload({"Notion", "Jira"});
       }, "[Notion] Jira", "", false},
      {"backspace widens it; the cursor stays on the row it was on", [](Subject& s) {
         // "gitl" keeps only GitLab, so the cursor moves there from GitHub. Back at "git" it stays
         // on GitLab, now second of three.
         s.send(key("/")); type(s, "gitl"); s.send(key("backspace"));
       }, "GitHub [GitLab] gitea", "  / git   (3 of 5)", true},
  };
  for (const auto& tab : kTabs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tab.tab) + ": " + c.name);
      Subject s = tab.make();
      c.steps(s);
      const std::string view = s.view();
      EXPECT_EQ(rowsOf(view), c.rows) << view;
      EXPECT_EQ(filterLineOf(view), c.line) << view;
      // Checked after the steps, so it also shows that Enter, Esc and an emptied list give the
      // keys back. The tool scope claims text even when no filter is typed.
      EXPECT_EQ(s.claimed(), c.typing ? claimText : s.claimedWhenNotTyping);
    }
  }
}

TEST(ListFilters, TheCursorStaysOnItsRowWhileTheRowIsKept) {
  ProfileGuard plain;
  for (const auto& tab : kTabs) {
    SCOPED_TRACE(tab.tab);
    Subject s = tab.make();
    // G goes to the last row, gitea; the two k after it pass Jira and stop on GitLab.
    s.send(key("G"));
    s.send(key("k"));
    s.send(key("k"));  // GitLab
    s.send(key("/"));
    type(s, "git");
    EXPECT_EQ(rowsOf(s.view()), "GitHub [GitLab] gitea") << "kept: the cursor stays on it";
    // "gite" matches gitea alone, so the cursor has to leave GitLab.
    type(s, "e");
    EXPECT_EQ(rowsOf(s.view()), "[gitea]") << "no longer kept: the first kept row";
    // Clearing does not bring the cursor back to GitLab: it stays on gitea, now at its place in
    // the full list.
    s.send(key("esc"));
    EXPECT_EQ(rowsOf(s.view()), "GitHub Notion GitLab Jira [gitea]") << "cleared: still on its row";
  }
}

// Many rows: the filter keeps the rows' indices, so drawing after a key is as
// cheap as without a filter; here only what is drawn is checked.
TEST(ListFilters, TenThousandRowsAreFilteredAndWindowed) {
  ProfileGuard plain;
  KBModel m = NewKBModel(idleClient());
  api::Value many = api::Value::array();
  // A remainder of 7 occurs once in every hundred, at 7, 107 and so on up to 9907, which makes 100
  // targets among 10000 rows.
  for (int i = 0; i < 10000; ++i)
    many.push_back({{"serviceName", (i % 100 == 7 ? "Target " : "Source ") + std::to_string(i)},
                    {"status", "connected"},
                    {"capabilities", {"docs"}}});
  m.Update(uitest::answerTo(m.sourcesLoad, tabKB, kbOpSources, {{"getIntegrations", many}}, decodeSourcesAnswer));
  // 24 lines high, far fewer than the 100 kept rows, so only a window of them can be drawn.
  m.Update(tabSizeMsg{100, 24});
  m.Update(key("/"));
  for (char c : std::string("target")) m.Update(key(std::string(1, c)));
  m.Update(key("enter"));
  const std::string view = m.View();
  EXPECT_NE(view.find("  / target  (100 of 10000)"), std::string::npos) << view;
  // The first kept row is the eighth of the full list, and the cursor is on it.
  EXPECT_NE(view.find(" ▶ Target 7 "), std::string::npos) << view;
  EXPECT_NE(view.find("rows 1–"), std::string::npos) << view;
  // 23 line breaks make exactly 24 lines: the view fills its height and does not run over.
  EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 23) << view;
}

}  // namespace
}  // namespace ui
