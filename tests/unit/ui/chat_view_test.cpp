// Drawing the Chat tab: cut titles and contents, the rows that fit, and whole screens.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "style/style.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/model.hpp"

namespace ui {
namespace {

using namespace chattest;

// Draws with the fixture's model in the NoColor profile, so that expected lines can be written as
// plain text. The profile is shared by whatever draws in the process, so it is saved before the
// test and put back after it.
class ChatViewTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    // Read before the profile is changed; the other way round TearDown would put NoColor back for
    // the tests that follow.
    old_ = style::CurrentProfile();
    style::SetProfile(style::Profile::NoColor);
  }
  void TearDown() override { style::SetProfile(old_); }

  // For lines taken straight from renderThreads and renderMessages, which, unlike those from
  // plainLines, have not been stripped yet.
  std::vector<std::string> plain(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(style::Strip(l));
    return out;
  }

 private:
  style::Profile old_ = style::Profile::NoColor;
};

// The ellipsis follows at most 19 bytes in the list, 17 in the header and 11 in the prompt. For
// the wide title that means 18, 15 and 9 bytes, which is six, five and three characters, since a
// cut never splits one. A title of exactly 22 bytes fits the list whole. Quotes and backslashes
// are escaped in the header only.
TEST_F(ChatViewTest, TitlesAreCutByBytesWhereverTheyAreShown) {
  const std::string ascii35 = "Quarterly planning for the platform";
  const std::string exact22 = "Exactly twenty-two byt";
  const std::string wide = "日本語のスレッドです";  // 3 bytes a character: the cuts back off to a whole one
  const std::string accents = "Résumé des échanges avec Léa";
  // A tab in a title is a blank, as in every cell.
  struct Case {
    // The title as the server sends it, then its form in the list, the header and the prompt. An
    // empty title is replaced by the thread's id in the list alone; the header and the prompt stay
    // empty.
    std::string title, left, header, prompt;
  } cases[] = {
      {ascii35, "Quarterly planning …", "\"Quarterly plannin…\"", "[Quarterly p…]"},
      {exact22, exact22, "\"Exactly twenty-tw…\"", "[Exactly twe…]"},
      {"Twelve bytes", "Twelve bytes", "\"Twelve bytes\"", "[Twelve bytes]"},
      {wide, "日本語のスレ…", "\"日本語のス…\"", "[日本語…]"},
      {accents, "Résumé des échan…", "\"Résumé des éch…\"", "[Résumé de…]"},
      {"say \"hi\"\t\\ now", "say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\"", "[say \"hi\" \\ …]"},
      {"", "t-1", "\"\"", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    chat.Update(threadsAnswer(chat, threadList({c.title})));
    EXPECT_EQ(plain(chat.renderThreads(chatLeftWidth)), std::vector<std::string>{" ▶   " + c.left + "  "});
    EXPECT_EQ(uitest::plainLines(chat.View())[3], "  Threads" + std::string(19, ' ') + "│    " + c.header);
    // The prompt is drawn only while a reply is being composed. Esc closes the line again, so that
    // the next title starts from browse mode.
    chat.Update(key("i"));
    EXPECT_EQ(uitest::plainLines(chat.View()).end()[-3], "  " + c.prompt + " >");
    chat.Update(key("esc"));
  }
  chat.Update(threadsAnswer(chat, threadList({ascii35})));
  // Eight columns less than the 28 of the left pane leave eight bytes less of the title: 11
  // instead of 19.
  EXPECT_EQ(plain(chat.renderThreads(20)), std::vector<std::string>{" ▶   Quarterly p…  "}) << "the cut follows the width";
}

TEST_F(ChatViewTest, MessageLinesShowRoleAndCutContent) {
  chat.Update(threadsAnswer(chat, numberedThreads(1)));
  // "No messages" needs a thread to belong to. Without any threads the column has no lines at all,
  // as the end of this test shows.
  EXPECT_EQ(plain(chat.renderMessages()), std::vector<std::string>{"No messages"});
  // Contents of 36 bytes stay whole; one byte more and at most 33 are kept before the ellipsis.
  // The last message keeps just 32, because the next character, ö, takes two bytes and would end
  // at 34.
  chat.Update(messagesAnswer(chat, api::Value::parse(R"([
    {"role": "user", "content": "exactly thirty-six bytes of content!"},
    {"role": "assistant", "content": "thirty-seven bytes of content, cut off"},
    {"role": "system", "content": "two\nlines"},
    {"role": "tool", "content": "xxünïcödé ünïcödé ünïcödé ünïcödé"}
  ])")));
  // Gives the message column the focus. The marker is then on the last line, as loading put the
  // cursor on the newest message.
  chat.focusLeft = false;
  EXPECT_EQ(plain(chat.renderMessages()), (std::vector<std::string>{
                                              "     you    exactly thirty-six bytes of content!",
                                              "   ai   thirty-seven bytes of content, cu…",
                                              "   system  two lines",
                                              " ▶ tool  xxünïcödé ünïcödé ünïc…",
                                          }));
  chat.messages.clear();
  chat.threads.clear();
  EXPECT_TRUE(chat.renderMessages().empty());
}

// The body draws at most 20 rows of a list of any length; it must be what the
// whole lists would draw, row i showing thread line i + the window's first and
// message line i + offset. A list longer than the rows keeps one for its range line.
TEST_F(ChatViewTest, BodyIsTheWholeListsCutToItsRows) {
  // The body has as many rows as there are threads, but no fewer than 12 and no more than 20. With
  // 25 threads one of the 20 goes to the range line, leaving 19; the cursor on row 23 then makes
  // row 23 - 19 + 1 = 5 the first one shown.
  struct Case {
    int threads, messages, offset, wantRows, wantFirstThread;
  } cases[] = {
      {10000, 50, 38, 19, 5}, {25, 30, 18, 19, 5}, {15, 30, 10, 15, 0}, {3, 40, 28, 12, 0}, {0, 0, 0, 12, 0},
      {1, 0, 0, 12, 0},       {20, 5, 0, 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads");
    chat = NewChatModel(chat.apiClient, "u-1");
    loadThreadsAndMessages(c.threads, c.messages);
    // Moves the cursor to row 23, or to the last row of a shorter list, so that a long list has to
    // scroll. With 20 threads it stops on row 19 and the window stays at 0.
    for (int i = 0; i < 23; ++i) chat.Update(key("j"));
    // Odd thread counts are drawn with the left column focused and even ones with the right, so
    // both are covered without further cases.
    chat.focusLeft = c.threads % 2;
    // Set after the load, which puts the offset where the newest message is visible and would
    // overwrite it.
    chat.msgOffset = c.offset;
    const auto threadLines = chat.renderThreads(chatLeftWidth);
    const auto msgLines = chat.renderMessages();
    std::string want;
    for (int i = 0; i < c.wantRows; ++i) {
      const int thread = i + c.wantFirstThread;
      // A row past the end of either list is still drawn, padded on the left, so the bar runs
      // unbroken down to the last row.
      want += style::padRight(thread < static_cast<int>(threadLines.size()) ? threadLines[thread] : "", chatLeftWidth) +
              "│  ";
      want += i + c.offset < static_cast<int>(msgLines.size()) ? msgLines[i + c.offset] : "";
      want += "\n";
    }
    const std::string view = chat.View();
    // The cross occurs in the line under the column headings, so the body begins after the next
    // line break. The position is in bytes, as substr needs it.
    const std::size_t body = view.find('\n', view.find("┼")) + 1;
    EXPECT_EQ(view.substr(body, want.size()), want);
    const std::string after = view.substr(body + want.size());
    EXPECT_EQ(after.find("│"), std::string::npos) << "no row past " << c.wantRows;
  }
}

// The range line appears when messages are hidden at either end. Twelve messages at offset 0 need
// none, but at offset 2 the first two are out of sight and "3-12 of 12" says so. Numbers on screen
// count from 1, so offset 28 reads as 29.
TEST_F(ChatViewTest, RangeLineAndNoThreadsLine) {
  struct Case {
    int threads, messages, offset;
    std::string want;  // the line after the body, "" for none
  } cases[] = {
      {3, 40, 28, "  messages 29-40 of 40"}, {3, 13, 1, "  messages 2-13 of 13"}, {3, 13, 0, "  messages 1-12 of 13"},
      {3, 12, 0, ""},                       {3, 12, 2, "  messages 3-12 of 12"}, {0, 0, 0, "  No threads yet. Press n to start one."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    chat = NewChatModel(chat.apiClient, "u-1");
    loadThreadsAndMessages(c.threads, c.messages);
    chat.msgOffset = c.offset;
    // 1 + 2 + 1 + 1 + 12 lines come first, so the line after the body has index 17. The hint for
    // an empty thread list stands in the same place.
    const auto lines = uitest::plainLines(chat.View());
    // Header, its two empty lines, column header, separator, 12 rows.
    EXPECT_EQ(lines[17], c.want);
  }
}

// On a tab too short for twelve message lines the message cursor stays within
// the rows drawn, the range line names exactly the messages drawn, and nothing
// is drawn past the tab's last row.
TEST_F(ChatViewTest, TheSelectedMessageIsDrawnOnAShortTab) {
  // The line drawing message n ("msg n" in its contents), or "".
  const auto lineOf = [](const std::vector<std::string>& lines, int n) {
    const std::string text = "msg " + std::to_string(n);
    for (const std::string& l : lines) {
      // The number must end at a blank or at the end of the line; otherwise a search for "msg 1"
      // would also find "msg 12".
      const auto at = l.find(text);
      if (at != std::string::npos && (at + text.size() == l.size() || l[at + text.size()] == ' ')) return l;
    }
    return std::string();
  };
  // Heights from too short for twelve rows to ample, each with a list shorter than the usual
  // window, one that just fills it and one that is longer.
  for (const int height : {14, 17, 20, 24, 40}) {
    for (const int count : {5, 12, 30}) {
      SCOPED_TRACE(testing::Message() << "height " << height << ", " << count << " messages");
      chat = NewChatModel(chat.apiClient, "u-1");
      chat.Update(tabSizeMsg{100, height});
      chat.Update(threadsAnswer(chat, numberedThreads(4)));
      chat.Update(messagesAnswer(chat, numberedMessages(count, "msg")));
      chat.Update(uitest::key("l"));
      // The empty entry checks the screen as loaded, with the cursor on the newest message. The
      // k's then reach the top of the lists of 5 and 12 and scroll the list of 30, and the j's
      // turn back down.
      for (const std::string k : {"", "k", "k", "k", "k", "k", "k", "k", "k", "k", "k", "k", "k", "k", "j", "j"}) {
        if (!k.empty()) chat.Update(uitest::key(k));
        const auto lines = uitest::plainLines(chat.View());
        EXPECT_LE(static_cast<int>(lines.size()), height);
        // The cursor counts from 0 and the contents from 1. If the selected message is not drawn,
        // lineOf returns "" and the search for the marker fails.
        EXPECT_NE(lineOf(lines, chat.msgCursor + 1).find("▶"), std::string::npos) << "after " << k;
        // Without a range line the whole list must be on screen, so these start as 1 to count.
        // sscanf changes them only when a line matches its text.
        int first = 1, last = count, total = count;
        for (const std::string& l : lines) std::sscanf(l.c_str(), "  messages %d-%d of %d", &first, &last, &total);
        EXPECT_EQ(total, count);
        // Checked both ways: a message inside the range must have a line, and one outside it must
        // not.
        for (int n = 1; n <= count; ++n)
          EXPECT_EQ(lineOf(lines, n).empty(), n < first || n > last) << "message " << n << " after " << k;
      }
    }
  }
}

TEST_F(ChatViewTest, BottomFollowsModeAndSending) {
  loadThreadsAndMessages(2, 1);
  struct Case {
    // The Sending line replaces the prompt and the key hints in whatever mode the model is, and
    // makes the bottom two lines instead of three.
    chatMode mode;
    bool sending;
    std::vector<std::string> want;
  } cases[] = {
      {chatModeBrowse, false, {"", "", "  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh"}},
      {chatModeCompose, false, {"  [Thread 1] > abc", "  enter: send  esc: cancel", ""}},
      {chatModeNewThread, false, {"  New thread > abc", "  enter: create & send  esc: cancel", ""}},
      {chatModeCompose, true, {"    ⏳ Sending…", ""}},
      {chatModeBrowse, true, {"    ⏳ Sending…", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.sending ? " sending" : ""));
    // A goal left out by the case before would make i and n refuse to open, so it is ended first;
    // esc then closes any line still open.
    chat.goalLoad.Cancel();
    chat.Update(key("esc"));
    if (c.mode != chatModeBrowse) chat.Update(key(c.mode == chatModeCompose ? "i" : "n"));
    // Pasted in browse mode as well, where no field is open: the expected bottom shows the hints
    // and no "abc".
    chat.Update(term::PasteMsg{"abc"});
    // The returned command is dropped, so nothing is sent and the goal stays out while the view is
    // drawn.
    if (c.sending) chat.sendGoal("abc", "");
    const auto lines = uitest::plainLines(chat.View());
    ASSERT_GE(lines.size(), c.want.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.want.size()), lines.end()), c.want);
    // The line just above the bottom must be a body row. find counts bytes, which equals columns
    // here because that row has only blanks before its bar.
    EXPECT_EQ(lines[lines.size() - c.want.size() - 1].find("│"), std::size_t{28}) << "the bottom follows the last row";
  }
}

// ---- Whole screens ---------------------------------------------------------

// The tab bar at 120 columns and the tab's header, above every screen below.
const std::string kTop = "   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth      7:Logs      "
                         "8:Dashboard\n9:KB\n" +
                         [] {
                           std::string rule;
                           // "─" takes three bytes in UTF-8, so the rule is appended piece by
                           // piece; the string constructor that repeats a single char could not
                           // build it.
                           for (int i = 0; i < 120; ++i) rule += "─";
                           return rule;
                         }() +
                         "\n  Chat — Threads & Messages\n\n\n";
// With four threads, the last eight of the twelve rows are empty on both sides.
const std::string kEmptyRows = [] {
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += std::string(28, ' ') + "│\n";
  return rows;
}();

// Draws the whole program rather than the tab alone, from four threads and three messages. Members
// are built in the order they are declared, and that order matters: homeEnv needs the path of
// home, HOME is set before the root model is made, and root is made from cfg.
class ChatScreens : public ::testing::Test {
 protected:
  uitest::TempDir home;
  uitest::ScopedEnv homeEnv{"HOME", home.path().string()};
  config::ConfigPtr cfg = [] {
    auto c = std::make_shared<config::Config>();
    // A loopback address that is never called: the tests drop the commands that Update returns, so
    // the answers fed in below are the only data.
    c->APIURL = "http://127.0.0.1:9";
    c->AccessToken = "tok";
    return c;
  }();
  RootModel root = [this] {
    RootModel r = NewRootModel(cfg);
    r.activeTab = tabChat;
    // This answer must come before any key does: it puts the cursor on the first thread, whose
    // title the header then shows.
    r.Update(threadsAnswer(r.chat, threadList({"Summarise open GitHub issues", "Weekly sales report",
                                               "日本語のスレッドです", "Draft onboarding doc"})));
    api::Value msgs = api::Value::array();
    msgs.push_back({{"role", "user"}, {"content", "Build a weekly sales report from HubSpot deals."}});
    msgs.push_back({{"role", "assistant"}, {"content", "Week 1 done:\n- 4 deals"}});
    msgs.push_back({{"role", "system"}, {"content", "job queued"}});
    r.Update(messagesAnswer(r.chat, msgs));
    return r;
  }();
};

TEST_F(ChatScreens, BrowseWithTheThreadsFocusedAt120x40) {
  // The marker and the header move to the second thread at once, while the right column keeps the
  // messages it had: the load that j asks for is never answered here.
  root.Update(key("j"));
  EXPECT_EQ(uitest::screenOf(root, 120, 40), kTop + R"(  Threads                   │    "Weekly sales report"
────────────────────────────┼────────────────────────────────────────────
   Summarise open GitH…     │       you    Build a weekly sales report from …
 ▶   Weekly sales report    │     ai   Week 1 done: - 4 deals
   日本語のスレ…            │     system  job queued
   Draft onboarding doc     │
)" + kEmptyRows + R"(

  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

TEST_F(ChatScreens, BrowseWithTheMessagesFocusedAndAnErrorAt120x40) {
  root.Update(key("l"));
  // The cursor starts on the newest of the three messages, so one k puts the marker on the second.
  root.Update(key("k"));
  // The error and an empty line push the columns down two lines. The threads and messages already
  // loaded are still drawn, as a failed thread load keeps both.
  root.Update(failure(root.chat, chatOpThreads, "GraphQL errors: Simulated GraphQL error"));
  EXPECT_EQ(uitest::screenOf(root, 120, 40), kTop + R"(  Error: GraphQL errors: Simulated GraphQL error

  Threads                   │    "Summarise open Gi…"
────────────────────────────┼────────────────────────────────────────────
     Summarise open GitH…   │       you    Build a weekly sales report from …
   Weekly sales report      │   ▶ ai   Week 1 done: - 4 deals
   日本語のスレ…            │     system  job queued
   Draft onboarding doc     │
)" + kEmptyRows + R"(

  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

TEST_F(ChatScreens, ReplyBeingTypedAt120x40) {
  // Elsewhere a digit switches tabs, as the line at the foot of the screen says. While the compose
  // line is open the root model has to pass 5 on to it as text.
  for (const char* k : {"i", "q", "5", " ", "o", "k"}) root.Update(key(k));
  EXPECT_EQ(root.activeTab, tabChat) << "q and the digits are typed";
  // The prompt keeps 11 bytes of the title, the header 17. The bottom is three lines here as in
  // browse mode, only with its empty line last, so the foot of the screen does not move when the
  // line opens.
  EXPECT_EQ(uitest::screenOf(root, 120, 40), kTop + R"(  Threads                   │    "Summarise open Gi…"
────────────────────────────┼────────────────────────────────────────────
 ▶   Summarise open GitH…   │       you    Build a weekly sales report from …
   Weekly sales report      │     ai   Week 1 done: - 4 deals
   日本語のスレ…            │     system  job queued
   Draft onboarding doc     │
)" + kEmptyRows + R"(  [Summarise o…] > q5 ok
  enter: send  esc: cancel


1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

}  // namespace
}  // namespace ui
