// The help lines of the KB, Monitor, OAuth, Logs and Dashboard tabs and of the
// frame are built from the same tables their keys are read from.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/dashboard.hpp"
#include "ui/frame.hpp"
#include "ui/kb.hpp"
#include "ui/logs.hpp"
#include "ui/monitor.hpp"
#include "ui/oauth.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

// Flattens the map in binding order and keeps repeats, because the check below compares this
// list's size with that of a set built from it.
template <class Action>
std::vector<std::string> keysOf(const widgets::KeyMap<Action>& map) {
  std::vector<std::string> keys;
  for (const auto& b : map.Bindings()) keys.insert(keys.end(), b.keys.begin(), b.keys.end());
  return keys;
}

struct Table {
  const char* name;
  std::string helpLine;
  std::string want;
  std::vector<std::string> keys;
};

// The help line and the keys come from the same map, so one row checks both. The name only labels
// failures.
template <class Action>
Table table(const char* name, const widgets::KeyMap<Action>& map, std::string want) {
  return {name, map.HelpLine(), std::move(want), keysOf(map)};
}

TEST(KeyTables, HelpLinesReadAsBeforeAndNoKeyIsBoundTwice) {
  const Table tables[] = {
      table("KB", kbKeys(), "  ↑↓/j/k: move  r: refresh  OAuth tab (6): connect providers"),
      table("processes", procKeys(), "  ↑↓/k/j: move  s: stop  r: restart  Enter: start  R: refresh  J: jobs view"),
      table("jobs", jobKeys(), "  ↑↓/j/k: move  r: refresh  P: process view"),
      table("jobs, logged out", jobKeysLoggedOut(), "  P: process view"),
      table("OAuth list", oauthListKeys(), "  ↑/↓ j/k: move  Enter: connect  d: disconnect  r: refresh"),
      table("token form", oauthTokenKeys(), "  Tab/↑↓: move  Enter: next / Ctrl+S: save  Esc: cancel"),
      table("setup guide", oauthGuideKeys(), "  Enter: open browser  Esc/q: back"),
      table("store domain", oauthShopKeys(), "  Enter: continue  Esc: cancel"),
      table("browser wait", oauthWaitKeys(), "  Esc: cancel"),
      table("Logs", logsKeys(), "  f: toggle follow  ↑↓/PgUp/PgDn: scroll  a: activity"),
      table("Dashboard", dashboardKeys(), "  S: Shutdown all services"),
      table("shutdown question", shutdownQuestionKeys(), "  y: stop all services  any other key: cancel"),
      table("frame", rootKeys(), "1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit"),
  };
  // Each table is checked by itself: r may stand in both the KB and the jobs table, since only a
  // repeat within one table fails. Keys j, k, j would give a list of 3 and a set of 2.
  for (const Table& t : tables) {
    EXPECT_EQ(t.helpLine, t.want) << t.name;
    // A key bound twice would only ever find its first binding.
    const std::set<std::string> unique(t.keys.begin(), t.keys.end());
    EXPECT_EQ(unique.size(), t.keys.size()) << t.name;
  }
}

// The full key list of a list's state also names the keys its help line leaves out.
TEST(KeyTables, EveryListStateListsItsPagingKeys) {
  // Matching at position 0 makes this a prefix test, so a longer label such as
  // "PgUp/PgDn/Home/End/g/G" counts too.
  const auto hasPaging = [](const std::vector<widgets::KeyHelp>& keys) {
    for (const auto& k : keys)
      if (k.keys.find("PgUp/PgDn/Home/End") == 0) return true;
    return false;
  };
  MonitorModel monitor = NewMonitorModel(api::New("http://127.0.0.1:9", "tok"), nullptr);
  EXPECT_TRUE(hasPaging(NewKBModel(nullptr).keyHelp()));
  EXPECT_TRUE(hasPaging(monitor.keyHelp()));
  // J is the key that the processes table binds to the jobs view, so the next check reads the
  // other list's keys from the same model.
  monitor.Update(uitest::key("J"));
  EXPECT_TRUE(hasPaging(monitor.keyHelp()));
  OAuthModel oauth = NewOAuthModel(nullptr);
  EXPECT_TRUE(hasPaging(oauth.keyHelp()));
  // The state is set directly, so no provider has to be loaded and opened first.
  oauth.state = oauthStateSetupGuide;
  EXPECT_FALSE(hasPaging(oauth.keyHelp())) << "the guide has no list";
  // The two entries agree with the setup guide's help line above, which names Enter and Esc/q.
  EXPECT_EQ(oauth.keyHelp().size(), 2u);
}

}  // namespace
}  // namespace ui
