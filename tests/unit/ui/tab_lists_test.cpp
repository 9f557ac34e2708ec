// Every list of every tab, drawn at a fixed size: whatever its length and the
// keys, clicks and reloads, the selected row is on the screen and marked, the
// tab stays inside its rows, and a list that fits is drawn as it was before it
// could scroll.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answers.hpp"
#include "style/profile_guard.hpp"
#include "ui/agents_test_support.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/console_fixture.hpp"
#include "ui/kb.hpp"
#include "ui/monitor.hpp"
#include "ui/oauth.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

constexpr int kWidth = 100;
constexpr int kHeight = 20;  // the tab's rows
// Chat's body keeps twelve rows while the tab has room for them: a tab this
// tall draws a list that fits as it did before the tab knew its size.
constexpr int kTallHeight = 30;

// The name of row i, unique on the screen (no name is the start of another).
std::string nameOf(const char* kind, int i) {
  std::string n = std::to_string(i + 1);
  return std::string(kind) + " " + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n;
}

// One tab with one list, seen from outside: messages in, screens out.
struct Subject {
  std::function<void(const term::Msg&)> update;
  std::function<std::string(int height)> view;  // after a tabSizeMsg of that height; 0: unknown
  std::function<void(int length)> reload;
  std::function<int()> cursor;
  std::function<int()> window;  // rows drawn at once
  std::function<int()> first;   // the first row drawn
  std::function<std::string(int row)> rowName;
  int height = kHeight;
};

// A model shared by the subject's functions; `view` draws a copy, so drawing
// at another height leaves the model as the run left it.
template <class Model>
Subject subjectOf(std::shared_ptr<Model> m, std::function<void(Model&, int)> reload,
                  std::function<const widgets::List&(const Model&)> list, std::function<std::string(int)> rowName,
                  int height = kHeight) {
  Subject s;
  s.update = [m](const term::Msg& msg) { m->Update(msg); };
  s.view = [m](int height) {
    Model copy = *m;
    copy.Update(tabSizeMsg{kWidth, height});
    return uitest::screenText(copy.View(), kWidth, 1000);
  };
  s.reload = [m, reload](int length) { reload(*m, length); };
  s.cursor = [m, list] { return list(*m).Cursor(); };
  s.window = [m, list] { return list(*m).Fits() ? list(*m).Length() : list(*m).Height(); };
  s.first = [m, list] { return list(*m).Offset(); };
  s.rowName = std::move(rowName);
  s.height = height;
  m->Update(tabSizeMsg{kWidth, height});
  return s;
}

api::Value sources(int n) {
  api::Value list = api::Value::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"serviceName", nameOf("source", i)}, {"status", "connected"}, {"capabilities", {"docs"}}});
  return list;
}

api::Value jobs(int n) {
  api::Value list = api::Value::array();
  for (int i = 0; i < n; ++i) list.push_back({{"id", std::to_string(i)}, {"goal", nameOf("goal", i)}, {"status", "done"}});
  return {{"getJobHistory", {{"jobs", list}}}};
}

std::vector<ProcEntry> procs(int n) {
  std::vector<ProcEntry> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows[static_cast<std::size_t>(i)].ID = std::to_string(i);
    rows[static_cast<std::size_t>(i)].DisplayName = nameOf("service", i);
  }
  return rows;
}

api::ClientPtr idleClient() { return api::New("http://127.0.0.1:9", "tok"); }

Subject kb(int length) {
  auto m = std::make_shared<KBModel>(NewKBModel(idleClient()));
  auto reload = [](KBModel& k, int n) {
    k.Update(uitest::answerTo(k.sourcesLoad, tabKB, kbOpSources, {{"getIntegrations", sources(n)}},
                              decodeSourcesAnswer));
  };
  reload(*m, length);
  return subjectOf<KBModel>(m, reload, [](const KBModel& k) -> const widgets::List& { return k.rows; },
                            [](int i) { return nameOf("source", i); });
}

Subject jobHistory(int length) {
  auto m = std::make_shared<MonitorModel>(NewMonitorModel(idleClient(), std::make_shared<config::Config>()));
  m->Update(key("J"));
  auto reload = [](MonitorModel& mon, int n) {
    mon.Update(uitest::answerTo(mon.jobsLoad, tabMonitor, monitorOpJobs, jobs(n), decodeJobsAnswer));
  };
  reload(*m, length);
  return subjectOf<MonitorModel>(m, reload, [](const MonitorModel& mon) -> const widgets::List& { return mon.jobRows; },
                                 [](int i) { return nameOf("goal", i); });
}

Subject processes(int length) {
  auto m = std::make_shared<MonitorModel>(NewMonitorModel(nullptr, std::make_shared<config::Config>()));
  const TimePoint drawn = uitest::localTime(2024, 3, 1, 13, 5, 9);
  m->now = [drawn] { return drawn; };
  auto reload = [](MonitorModel& mon, int n) { mon.Update(procScanResultMsg{procs(n)}); };
  reload(*m, length);
  return subjectOf<MonitorModel>(m, reload, [](const MonitorModel& mon) -> const widgets::List& { return mon.procRows; },
                                 [](int i) { return nameOf("service", i); });
}

Subject chatThreads(int length) {
  auto m = std::make_shared<ChatModel>(NewChatModel(idleClient(), "u-1"));
  auto reload = [](ChatModel& c, int n) { c.Update(chattest::threadsAnswer(c, chattest::numberedThreads(n))); };
  m->Update(tabSizeMsg{kWidth, kTallHeight});
  reload(*m, length);
  return subjectOf<ChatModel>(m, reload, [](const ChatModel& c) -> const widgets::List& { return c.threadList; },
                              [](int i) { return "Thread " + std::to_string(i + 1) + " "; }, kTallHeight);
}

Subject agentTeams(int length) {
  auto m = std::make_shared<AgentsModel>(agentstest::loaded(agentstest::numberedTeams(length)));
  auto reload = [](AgentsModel& a, int n) { a.Update(agentstest::teamsAnswer(a, agentstest::numberedTeams(n))); };
  return subjectOf<AgentsModel>(m, reload, [](const AgentsModel& a) -> const widgets::List& { return a.teamList; },
                                [](int i) { return "Team " + std::to_string(i + 1) + " "; }, kTallHeight);
}

Subject agentTools(int length) {
  auto m = std::make_shared<AgentsModel>(
      agentstest::loaded(agentstest::numberedTeams(1), agentstest::numberedTools(length)));
  m->Update(tabSizeMsg{kWidth, kTallHeight});
  m->Update(key("t"));
  auto reload = [](AgentsModel& a, int n) { a.Update(agentstest::toolsAnswer(a, agentstest::numberedTools(n))); };
  reload(*m, length);
  return subjectOf<AgentsModel>(m, reload, [](const AgentsModel& a) -> const widgets::List& { return a.toolList; },
                                [](int i) { return "tool_" + std::to_string(i + 1) + " "; }, kTallHeight);
}

// The catalog is fixed: its nine rows fit or not by the tab's height alone.
Subject oauthAt(int height) {
  auto m = std::make_shared<OAuthModel>(NewOAuthModel(idleClient()));
  Subject s = subjectOf<OAuthModel>(
      m, [](OAuthModel&, int) {}, [](const OAuthModel& o) -> const widgets::List& { return o.rows; },
      [](int i) { return providers[static_cast<std::size_t>(i)].Name + " "; });
  m->Update(tabSizeMsg{kWidth, height});
  s.view = [m, height](int h) {
    OAuthModel copy = *m;
    copy.Update(tabSizeMsg{kWidth, h < 0 ? height : h});
    return uitest::screenText(copy.View(), kWidth, 1000);
  };
  return s;
}

term::MouseMsg mouse(int y, term::MouseButton button = term::MouseButton::Left) {
  term::MouseMsg m;
  m.x = 6;
  m.y = y;
  m.button = button;
  return m;
}

std::vector<std::string> lines(const std::string& screen) { return uitest::plainLines(screen); }

// The screen row showing `name`, or -1.
int rowShowing(const std::string& screen, const std::string& name) {
  const auto all = lines(screen);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].find(name) != std::string::npos) return static_cast<int>(i);
  return -1;
}

enum class Steps { jDown, bigG, kAfterShorterReload, click, wheel };

const char* nameOf(Steps r) {
  switch (r) {
    case Steps::jDown: return "j past the end";
    case Steps::bigG: return "G";
    case Steps::kAfterShorterReload: return "G, a shorter reload, k";
    case Steps::click: return "a click on a drawn row";
    case Steps::wheel: return "the wheel down twice";
  }
  return "";
}

// Plays the run; returns the row the run must have selected, or -1 when any drawn row will do.
int play(Subject& s, Steps run, int length, int height) {
  switch (run) {
    case Steps::jDown:
      for (int i = 0; i < length + 3; ++i) s.update(key("j"));
      return std::max(0, length - 1);
    case Steps::bigG: s.update(key("G")); return std::max(0, length - 1);
    case Steps::kAfterShorterReload:
      s.update(key("G"));
      s.reload(length / 2);
      s.update(key("k"));
      return std::max(0, length / 2 - 2);
    case Steps::click: {
      s.update(key("G"));
      // Two rows above the last, or the first drawn, clicked where the screen shows it.
      const int target = std::max({0, length - 3, s.first()});
      const int y = rowShowing(s.view(height), s.rowName(target));
      if (length == 0) return 0;
      EXPECT_GE(y, 0);
      s.update(mouse(y));
      return target;
    }
    case Steps::wheel:
      s.update(mouse(0, term::MouseButton::WheelDown));
      s.update(mouse(0, term::MouseButton::WheelDown));
      return -1;
  }
  return -1;
}

// What every run must leave: the selected row drawn and marked, the tab
// inside its rows, and a list that fits drawn as it was before it could scroll.
void checkScreen(Subject& s, int length, int height, int want) {
  const std::string screen = s.view(height);
  const auto all = lines(screen);
  EXPECT_LE(std::count(screen.begin(), screen.end(), '\n'), height) << screen;
  const auto marked = std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("▶") != std::string::npos; });
  if (length == 0) {
    EXPECT_EQ(marked, 0) << screen;
    return;
  }
  EXPECT_EQ(marked, 1) << screen;
  if (want >= 0) {
    EXPECT_EQ(s.cursor(), want) << screen;
  }
  const int row = rowShowing(screen, s.rowName(s.cursor()));
  ASSERT_GE(row, 0) << "the selected row is drawn\n" << screen;
  EXPECT_NE(all[static_cast<std::size_t>(row)].find("▶"), std::string::npos) << screen;
  const bool scrolls = screen.find("  rows ") != std::string::npos;
  if (s.window() >= length) {
    EXPECT_FALSE(scrolls) << screen;
    EXPECT_EQ(screen, s.view(0)) << "a list that fits is drawn whole, as before";
  } else {
    EXPECT_TRUE(scrolls) << screen;
  }
}

TEST(TabLists, TheSelectedRowIsAlwaysDrawnAndMarked) {
  ProfileGuard plain;
  const struct {
    const char* tab;
    std::function<Subject(int)> make;
  } tabs[] = {{"KB", kb},
              {"job history", jobHistory},
              {"processes", processes},
              {"chat threads", chatThreads},
              {"agent teams", agentTeams},
              {"agent tools", agentTools}};
  const Steps runs[] = {Steps::jDown, Steps::bigG, Steps::kAfterShorterReload, Steps::click, Steps::wheel};
  for (const auto& tab : tabs) {
    // The longest list the window holds whole: it has one row more than a
    // list that scrolls, which gives one to the range line.
    int window = 1;
    while (window < 200 && tab.make(window + 1).window() >= window + 1) ++window;
    ASSERT_GT(window, 3) << tab.tab;
    for (int length : {0, 1, window, window + 1, 1000}) {
      for (Steps run : runs) {
        SCOPED_TRACE(std::string(tab.tab) + ", " + std::to_string(length) + " rows, " + nameOf(run));
        Subject s = tab.make(length);
        const int want = play(s, run, length, s.height);
        checkScreen(s, run == Steps::kAfterShorterReload ? length / 2 : length, s.height, want);
      }
    }
  }
}

TEST(TabLists, TheProvidersScrollOnlyInAShortTab) {
  ProfileGuard plain;
  const Steps runs[] = {Steps::jDown, Steps::bigG, Steps::click, Steps::wheel};
  for (int height : {14, 16, 22, 40}) {
    for (Steps run : runs) {
      SCOPED_TRACE("height " + std::to_string(height) + ", " + nameOf(run));
      Subject s = oauthAt(height);
      const int want = play(s, run, static_cast<int>(providers.size()), -1);
      checkScreen(s, static_cast<int>(providers.size()), height, want);
    }
  }
}

// The root hands a tab mouse rows counted from the tab's own first row: a
// click on a thread's row in the whole window selects that thread.
class ListsInTheFrame : public uitest::LoggedInConsole {
 protected:
  ListsInTheFrame() : LoggedInConsole(tabChat) {}
};

TEST_F(ListsInTheFrame, AClickInTheWindowSelectsTheRowDrawnThere) {
  root.Update(term::WindowSizeMsg{kWidth, kTallHeight});
  root.Update(chattest::threadsAnswer(root.chat, chattest::numberedThreads(8)));
  const std::string screen = uitest::screenOf(root, kWidth, kTallHeight);
  const int y = rowShowing(screen, "Thread 6 ");
  ASSERT_GE(y, 0) << screen;
  root.Update(mouse(y));
  EXPECT_EQ(root.chat.threadCursor(), 5);
  EXPECT_TRUE(root.chat.messagesLoad.Out()) << "the thread's messages are asked for";
  root.Update(mouse(0));
  EXPECT_EQ(root.chat.threadCursor(), 5) << "a click on the tab bar is not the list's";
}

}  // namespace
}  // namespace ui
