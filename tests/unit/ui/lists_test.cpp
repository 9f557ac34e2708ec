// The lists of the Chat and Agents tabs, drawn at a fixed size: whatever the
// keys, a click or the wheel do, and whatever a reload leaves, the selected
// row is on the screen and marked; a list that fits is drawn as it was before
// lists scrolled, and one that does not says which rows show.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/agents_test_support.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/frame.hpp"
#include "ui/model.hpp"
#include "ui/console_fixture.hpp"

namespace ui {
namespace {

using uitest::key;
using uitest::screenText;

constexpr int kWidth = 100;
constexpr int kHeight = 30;

// One list of one tab, behind the same few operations.
struct Subject {
  // Not only a label: queryFor picks the filter text by this name, so a renamed subject needs its
  // query changed as well.
  std::string name;
  // A fresh model showing `rows` rows, and a reload of the list with `rows`.
  std::function<void(int rows)> load;
  // Goes through Update on the model in use, so the cursor and the filter meet the new rows. load
  // starts from nothing instead.
  std::function<void(int rows)> reload;
  std::function<void(const term::Msg&)> send;
  std::function<std::string()> view;
  // Refers to the list inside the model, so it shows the state after later messages too.
  std::function<const widgets::List&()> list;
  // The text that row i is drawn with, followed by the blank that ends it.
  std::function<std::string(int)> rowText;
  std::function<unsigned()> claims;
  int clickX = 5;
};

// Hides one model type behind the Subject's functions. They all capture the same shared pointer by
// value, so copies of a Subject act on one model, and that model outlives the Pair it came from.
template <class Model>
Subject subjectOf(std::string name, std::shared_ptr<Model> m, std::function<Model(int)> make,
                  std::function<term::Msg(Model&, int)> answer, std::function<const widgets::List&(const Model&)> list,
                  std::function<std::string(int)> rowText) {
  Subject s;
  s.name = std::move(name);
  // Assigns a whole new model, so no cursor, filter or open form is carried from one case into the
  // next.
  s.load = [=](int rows) { *m = make(rows); };
  s.reload = [=](int rows) { m->Update(answer(*m, rows)); };
  s.send = [=](const term::Msg& msg) { m->Update(msg); };
  s.view = [=] { return m->View(); };
  // The return type has to be spelled out: a plain lambda would return a copy of the list, and the
  // reference handed on would point to a temporary already gone.
  s.list = [=]() -> const widgets::List& { return list(*m); };
  s.rowText = std::move(rowText);
  s.claims = [=] { return m->claimedKeys(); };
  return s;
}

api::ClientPtr idleClient() { return api::New("http://127.0.0.1:9", "tok"); }

// The same list twice: sized to the window, and without a size, as before lists scrolled.
struct Pair {
  Subject sized, unsized;
};

// make(height) returns a factory that takes the number of rows, so both twins share all code but
// the height: kHeight for the sized one, 0 for the one without a size. Each has its own model, so
// keys sent to one leave the other alone.
Pair chatThreads() {
  auto make = [](int height) {
    return [height](int rows) {
      ChatModel m = NewChatModel(idleClient(), "u-1");
      m.Update(tabSizeMsg{kWidth, height});
      m.Update(chattest::threadsAnswer(m, chattest::numberedThreads(rows)));
      return m;
    };
  };
  auto answer = [](ChatModel& m, int rows) { return term::Msg(chattest::threadsAnswer(m, chattest::numberedThreads(rows))); };
  auto list = [](const ChatModel& m) -> const widgets::List& { return m.threadList; };
  // The closing blank keeps numbers apart: "Thread 1 " is not found in the row of "Thread 10 ".
  // Row i counts from 0, the drawn number from 1.
  auto row = [](int i) { return "Thread " + std::to_string(i + 1) + " "; };
  return {subjectOf<ChatModel>("chat threads", std::make_shared<ChatModel>(), make(kHeight), answer, list, row),
          subjectOf<ChatModel>("chat threads", std::make_shared<ChatModel>(), make(0), answer, list, row)};
}

Pair agentTeams() {
  auto make = [](int height) {
    return [height](int rows) {
      AgentsModel m = agentstest::loaded(agentstest::numberedTeams(rows));
      // The size comes after the teams here, while the chat model gets it before its threads.
      m.Update(tabSizeMsg{kWidth, height});
      return m;
    };
  };
  auto answer = [](AgentsModel& m, int rows) {
    return term::Msg(agentstest::teamsAnswer(m, agentstest::numberedTeams(rows)));
  };
  auto list = [](const AgentsModel& m) -> const widgets::List& { return m.teamList; };
  auto row = [](int i) { return "Team " + std::to_string(i + 1) + " "; };
  return {subjectOf<AgentsModel>("agent teams", std::make_shared<AgentsModel>(), make(kHeight), answer, list, row),
          subjectOf<AgentsModel>("agent teams", std::make_shared<AgentsModel>(), make(0), answer, list, row)};
}

Pair agentTools() {
  auto make = [](int height) {
    return [height](int rows) {
      AgentsModel m = agentstest::loaded(agentstest::numberedTeams(1), agentstest::numberedTools(rows));
      m.Update(tabSizeMsg{kWidth, height});
      // The tools are drawn only once a team's scope is open, which t does, so the fixture needs
      // one team to open it on.
      m.Update(key("t"));
      return m;
    };
  };
  auto answer = [](AgentsModel& m, int rows) {
    return term::Msg(agentstest::toolsAnswer(m, agentstest::numberedTools(rows)));
  };
  auto list = [](const AgentsModel& m) -> const widgets::List& { return m.toolList; };
  auto row = [](int i) { return "tool_" + std::to_string(i + 1) + " "; };
  return {subjectOf<AgentsModel>("agent tools", std::make_shared<AgentsModel>(), make(kHeight), answer, list, row),
          subjectOf<AgentsModel>("agent tools", std::make_shared<AgentsModel>(), make(0), answer, list, row)};
}

term::MouseMsg press(int x, int y, term::MouseButton button) {
  term::MouseMsg m;
  m.x = x;
  m.y = y;
  m.button = button;
  return m;
}

// The screen row whose line holds `text`, if one does.
std::optional<int> rowWith(const std::string& screen, const std::string& text) {
  int row = 0;
  std::size_t start = 0;
  while (start < screen.size()) {
    const std::size_t end = screen.find('\n', start);
    // On the last line end is npos, and substr then takes whatever is left. The newline is not
    // part of the piece, so text that spans two lines is not found.
    if (screen.substr(start, end - start).find(text) != std::string::npos) return row;
    if (end == std::string::npos) break;
    start = end + 1;
    ++row;
  }
  return std::nullopt;
}

// The longest list that the window holds whole.
int windowOf(Subject& s) {
  // Grows the list a row at a time until it no longer fits: if 20 rows fit and 21 do not, the loop
  // stops at 21 and 20 is returned. The subject is left holding the list that was too long, so
  // callers load it again before use.
  int rows = 1;
  for (; rows < 200; ++rows) {
    s.load(rows);
    if (!s.list().Fits()) break;
  }
  return rows - 1;
}

// What a run does to both lists; the cursor it must leave, when it decides one.
struct KeyRun {
  std::string name;
  // An empty result means the run fixes no cursor row, and the test then checks only that the
  // selected row is drawn.
  std::function<std::optional<int>(Subject&, int rows)> apply;
};

const std::vector<KeyRun> kRuns = {
    {"j past the end",
     [](Subject& s, int rows) -> std::optional<int> {
       // Two presses more than there are rows, so the cursor runs into the end and has to stay
       // there. An empty list expects 0.
       for (int i = 0; i < rows + 2; ++i) s.send(key("j"));
       return std::max(rows - 1, 0);
     }},
    {"G",
     [](Subject& s, int rows) -> std::optional<int> {
       s.send(key("G"));
       return std::max(rows - 1, 0);
     }},
    {"k after a reload that shortens the list",
     [](Subject& s, int rows) -> std::optional<int> {
       s.send(key("G"));
       // With 1000 rows G selects index 999, the reload leaves indexes 0 to 499, the cursor is
       // pulled back to 499 and k moves it to 498, which is 500 - 2. Short lists, where this would
       // fall below 0, expect 0.
       s.reload(rows / 2);
       s.send(key("k"));
       return std::max(rows / 2 - 2, 0);
     }},
    {"a click on the last row drawn",
     [](Subject& s, int rows) -> std::optional<int> {
       if (rows == 0) return 0;
       // End() is one past the last row drawn.
       const int last = s.list().End() - 1;
       // The row is looked up on the screen and not computed, so the run does not depend on how
       // many lines stand above the list. If it is not found, no click is sent.
       const auto y = rowWith(screenText(s.view(), kWidth, kHeight), s.rowText(last));
       if (!y) return std::nullopt;
       s.send(press(s.clickX, *y, term::MouseButton::Left));
       return last;
     }},
    {"the wheel down twice",
     [](Subject& s, int) -> std::optional<int> {
       // The number of rows a wheel step moves is left open, so no cursor is asked for.
       s.send(press(s.clickX, 10, term::MouseButton::WheelDown));
       s.send(press(s.clickX, 10, term::MouseButton::WheelDown));
       return std::nullopt;
     }},
};

TEST(Lists, TheSelectedRowIsAlwaysDrawnAndAListThatFitsIsDrawnAsBefore) {
  for (Pair (*make)() : {chatThreads, agentTeams, agentTools}) {
    Pair pair = make();
    const int window = windowOf(pair.sized);
    ASSERT_GT(window, 3) << pair.sized.name;
    // An empty list, a single row, a list that just fits, one that is a row too long, and one far
    // longer than the window.
    for (int rows : {0, 1, window, window + 1, 1000}) {
      for (const KeyRun& run : kRuns) {
        SCOPED_TRACE(pair.sized.name + ", " + std::to_string(rows) + " rows, " + run.name);
        pair.sized.load(rows);
        pair.unsized.load(rows);
        const std::optional<int> want = run.apply(pair.sized, rows);
        // The twin gets the same run so that both cursors stand alike when the screens are
        // compared. Its result is not needed.
        run.apply(pair.unsized, rows);

        const widgets::List& list = pair.sized.list();
        if (want) EXPECT_EQ(list.Cursor(), *want);
        const std::string screen = screenText(pair.sized.view(), kWidth, kHeight);
        if (list.Length() > 0) {
          const auto y = rowWith(screen, pair.sized.rowText(list.Cursor()));
          ASSERT_TRUE(y) << screen;
          const std::string line = uitest::plainLines(screen)[*y];
          EXPECT_NE(line.find("▶"), std::string::npos) << line;
        }
        // Asks the list and not the number of rows loaded, because a reload in the run may have
        // shortened a list that was too long until it fits.
        if (list.Fits()) {
          EXPECT_EQ(screen, screenText(pair.unsized.view(), kWidth, kHeight));
          EXPECT_EQ(screen.find("  rows "), std::string::npos) << screen;
        } else {
          EXPECT_NE(screen.find("  " + list.RangeText() + "\n"), std::string::npos) << screen;
          const std::string view = pair.sized.view();
          // A view of 30 lines has 29 newlines between them, hence the minus one.
          EXPECT_LE(std::count(view.begin(), view.end(), '\n'), kHeight - 1) << "the tab keeps to its rows";
        }
      }
    }
  }
}

// ---- The "/" filter ---------------------------------------------------------

// The rows of a screen that `s` draws, by their number from 1.
std::vector<int> rowsOn(Subject& s, const std::string& screen, int total) {
  std::vector<int> rows;
  // Tries the rows in rising order, so the result can be compared directly with a sorted list of
  // row numbers. It does not show the order they are drawn in.
  for (int i = 0; i < total; ++i)
    if (rowWith(screen, s.rowText(i))) rows.push_back(i + 1);
  return rows;
}

void typeText(Subject& s, const std::string& text) {
  // Sends one key message per byte, so the text has to be plain ASCII.
  for (char c : text) s.send(key(std::string(1, c)));
}

// What each list is filtered with: it keeps rows 2 and 20 to 29 of 30.
std::string queryFor(const Subject& s) {
  // "ead 2" is in "Thread 2" and "Thread 25" but not in "Thread 12". The other two queries mix in
  // a capital that the rows do not have, so they match only when case is ignored.
  if (s.name == "chat threads") return "ead 2";
  if (s.name == "agent teams") return "aM 2";
  return "L_2";
}

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ListFilters, KeepTheRowsThatContainWhatIsTypedIgnoringCase) {
  const std::vector<int> kept = {2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  std::vector<int> every(30);
  for (int i = 0; i < 30; ++i) every[static_cast<std::size_t>(i)] = i + 1;
  struct Case {
    std::string name;
    std::function<void(Subject&, const std::string& query)> run;
    int total;
    std::vector<int> want;      // rows drawn
    std::string wantLine;       // the filter line, "" for none; {q} stands for the query
    bool typing;                // the line takes the keys
  } cases[] = {
      {"typed", [](Subject& s, const std::string& q) { s.send(key("/")); typeText(s, q); }, 30, kept, "  / {q}", true},
      {"typed in capitals", [](Subject& s, const std::string& q) { s.send(key("/")); typeText(s, upper(q)); }, 30,
       kept, "", true},
      {"kept with enter",
       [](Subject& s, const std::string& q) {
         s.send(key("/"));
         typeText(s, q);
         s.send(key("enter"));
       },
       30, kept, "  / {q}  (11 of 30)", false},
      {"emptied with esc",
       [](Subject& s, const std::string& q) {
         s.send(key("/"));
         typeText(s, q);
         s.send(key("esc"));
       },
       30, every, "", false},
      {"kept over a reload",
       [](Subject& s, const std::string& q) {
         s.send(key("/"));
         typeText(s, q);
         s.send(key("enter"));
         // Of the 11 rows kept before, 26 to 29 are gone with the shorter list, so 7 of 25 remain.
         // The filter has to be applied again to the new rows.
         s.reload(25);
       },
       25, {2, 20, 21, 22, 23, 24, 25}, "  / {q}  (7 of 25)", false},
      {"a paste is typed",
       [](Subject& s, const std::string& q) {
         s.send(key("/"));
         // The whole query arrives in one message and has to leave the same state as typing it key
         // by key.
         s.send(term::PasteMsg{q});
       },
       30, kept, "  / {q}", true},
  };
  for (Pair (*make)() : {chatThreads, agentTeams, agentTools}) {
    Subject s = make().sized;
    for (const Case& c : cases) {
      SCOPED_TRACE(s.name + ", " + c.name);
      s.load(30);
      const std::string q = queryFor(s);
      c.run(s, q);
      EXPECT_EQ(s.list().Length(), static_cast<int>(c.want.size()));
      const std::string screen = screenText(s.view(), kWidth, 200);
      // A list too long for its window draws only part of its rows, so the drawn rows are compared
      // only when all fit. The length above is checked either way.
      if (s.list().Fits()) EXPECT_EQ(rowsOn(s, screen, c.total), c.want) << screen;
      std::string line = c.wantLine;
      if (const auto at = line.find("{q}"); at != std::string::npos) line.replace(at, 3, q);
      if (!line.empty()) EXPECT_TRUE(rowWith(screen, line + "\n") || rowWith(screen, line)) << screen;
      // Checks both ways: the filter line shows while it is typed in or kept, and is gone once esc
      // empties it. The capitals case has no wanted text but is still typing, so it expects a line
      // too.
      EXPECT_EQ(rowWith(screen, "  / ").has_value(), c.typing || !c.wantLine.empty()) << screen;
      if (c.typing) EXPECT_EQ(s.claims(), claimText) << "digits, q and tab are typed";
    }
  }
}

TEST(ListFilters, TheCursorStaysOnItsRecordWhileItIsKept) {
  struct Case {
    int selected;     // row number, from 1
    int wantAfter;    // the row the cursor is on once the filter is typed
    int wantAfterEsc;
  } cases[] = {{25, 25, 25}, {5, 2, 2}, {2, 2, 2}};
  // Row 25 contains the query, so the cursor stays on it. Row 5 does not, so the cursor goes to
  // row 2, and esc leaves it there and does not bring back row 5.
  for (Pair (*make)() : {chatThreads, agentTeams, agentTools}) {
    Subject s = make().sized;
    for (const Case& c : cases) {
      SCOPED_TRACE(s.name + ", row " + std::to_string(c.selected));
      s.load(30);
      // A fresh list starts on row 1, so row 25 takes 24 presses.
      for (int i = 1; i < c.selected; ++i) s.send(key("j"));
      s.send(key("/"));
      typeText(s, queryFor(s));
      // Finds the selected row by its marker, because under a filter the cursor's index no longer
      // matches the record's number.
      const auto onRow = [&s] {
        const std::string screen = screenText(s.view(), kWidth, 200);
        const auto y = rowWith(screen, "▶");
        return y ? uitest::plainLines(screen)[*y] : std::string("no marker");
      };
      EXPECT_NE(onRow().find(s.rowText(c.wantAfter - 1)), std::string::npos) << onRow();
      s.send(key("esc"));
      EXPECT_NE(onRow().find(s.rowText(c.wantAfterEsc - 1)), std::string::npos) << onRow();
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
  root.Update(term::WindowSizeMsg{kWidth, kHeight});
  root.Update(chattest::threadsAnswer(root.chat, chattest::numberedThreads(8)));
  const std::string screen = uitest::screenOf(root, kWidth, kHeight);
  const auto y = rowWith(screen, "Thread 6 ");
  ASSERT_TRUE(y) << screen;
  // y counts from the top of the window, so index 5, which is "Thread 6", comes out only if the
  // root takes off the rows above the tab.
  root.Update(press(5, *y, term::MouseButton::Left));
  EXPECT_EQ(root.chat.threadCursor(), 5);
  EXPECT_TRUE(root.chat.messagesLoad.Out()) << "the thread's messages are asked for";
  root.Update(press(5, 0, term::MouseButton::Left));
  EXPECT_EQ(root.chat.threadCursor(), 5) << "a click on the tab bar is not the list's";
}

}  // namespace
}  // namespace ui
