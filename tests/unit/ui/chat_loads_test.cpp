// The Chat tab's loads: only the latest answer of the session counts, one
// request of each kind is out at a time, a goal is sent once, and the thread
// list says it is loading until its first answer.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/chat.hpp"
#include "ui/chat_test_support.hpp"

namespace ui {
namespace {

using namespace chattest;

// Drives the chat by messages and keys. Answers are built from the ticket of the request out at
// that moment, so when an answer is built decides whether it is still the latest once it is fed
// in.
class ChatLoads : public ChatTest {
 protected:
  // A session begins: the login, three threads and the first one's messages.
  void login(std::uint64_t generation, const std::string& content) {
    // The client and the user stay the same from one login to the next, so the generation is what
    // tells the sessions apart.
    chat.Update(sessionMsg{chat.apiClient, "u-1", generation});
    chat.Update(threadsAnswer(chat, numberedThreads(3)));
    chat.Update(messagesAnswer(chat, numberedMessages(3, content)));
  }
  // Drops the commands that Update returns, so requests begun here never reach the server but
  // remain out in the model.
  void press(const std::vector<const char*>& keys) {
    for (const char* k : keys) chat.Update(key(k));
  }
  // Which loads are out: the thread list, the messages, the goal.
  std::vector<bool> loadsOut() const {
    return {chat.threadsLoad.Out(), chat.messagesLoad.Out(), chat.goalLoad.Out()};
  }
};

// Each late answer, had it been taken, would show on screen or send a request.
TEST_F(ChatLoads, AnswersThatAreNotTheLatestOfTheSessionAreDropped) {
  struct Case {
    const char* name;
    // From a session's start, brings about the late answer and returns it.
    std::function<graphqlResultMsg()> late;
  } cases[] = {
      {"messages of a thread left",
       [this] {
         // The answer gets its ticket while thread 2's request is out. The second j moves on to
         // thread 3, whose request replaces it.
         press({"j"});
         graphqlResultMsg late = messagesAnswer(chat, numberedMessages(5, "of thread 2"));
         press({"j"});
         return late;
       }},
      {"failed messages of a thread left",
       [this] {
         press({"j"});
         graphqlResultMsg late = failure(chat, chatOpMessages, "thread 2 failed");
         press({"j"});
         return late;
       }},
      {"messages from before a login",
       [this] {
         press({"j"});
         graphqlResultMsg late = messagesAnswer(chat, numberedMessages(5, "of the old session"));
         login(2, "new");
         return late;
       }},
      {"thread list asked for before a goal ran",
       [this] {
         // The refresh is out when the goal is sent. The goal's success must outdate that list,
         // since it was asked for before the goal could change anything.
         press({"r"});
         graphqlResultMsg late = threadsAnswer(chat, numberedThreads(1));
         press({"n", "g", "enter"});
         chat.Update(goalAnswer(chat, {{"success", true}}));
         return late;
       }},
      {"thread list from before a login",
       [this] {
         press({"r"});
         graphqlResultMsg late = threadsAnswer(chat, numberedThreads(1));
         login(2, "new");
         return late;
       }},
      {"failed thread list from before a login",
       [this] {
         press({"r"});
         graphqlResultMsg late = failure(chat, chatOpThreads, "old session failed");
         login(2, "new");
         return late;
       }},
      {"goal from before a login",
       [this] {
         press({"n", "g", "enter"});
         graphqlResultMsg late = goalAnswer(chat, {{"success", true}});
         login(2, "new");
         // Starts a reply and types a letter into it, so that an old goal answer, if taken, would
         // have a draft on screen to disturb.
         press({"i", "x"});
         return late;
       }},
      {"failed goal from before a login",
       [this] {
         press({"n", "g", "enter"});
         graphqlResultMsg late = failure(chat, chatOpGoal, "old goal failed");
         login(2, "new");
         press({"i", "x"});
         return late;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so no load or draft is carried over from the one before.
    chat = NewChatModel(chat.apiClient, "u-1");
    login(1, "old");
    const graphqlResultMsg late = c.late();
    // The screen and the loads are noted after the late answer is built but before it is fed in,
    // so any difference afterwards comes from that answer alone.
    const std::string screen = chat.View();
    const std::vector<bool> out = loadsOut();
    EXPECT_EQ(sent(chat.Update(late)), std::vector<api::Value>{});
    EXPECT_EQ(chat.View(), screen);
    EXPECT_EQ(loadsOut(), out) << "the latest request is still awaited";
  }
}

// No answer is fed back after the first press, so the request stays out while the same key comes
// twice more. A reply names its thread, t-1; a new thread's goal is sent without a threadId.
TEST_F(ChatLoads, AKeyAgainWhileItsRequestIsOutSendsNothingMore) {
  struct Case {
    const char* name;
    std::vector<const char*> keys;  // the last one sends
    api::Value request;
  } cases[] = {
      {"enter while a reply is sent", {"i", "g", "o", "enter"},
       goalRequest({{"goal", "go"}, {"userId", "u-1"}, {"threadId", "t-1"}})},
      {"enter while a new thread's goal is sent", {"n", "g", "o", "enter"},
       goalRequest({{"goal", "go"}, {"userId", "u-1"}})},
      {"r while the thread list is out", {"r"}, threadsRequest()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    login(1, "m");
    press(std::vector<const char*>(c.keys.begin(), c.keys.end() - 1));
    EXPECT_EQ(sent(chat.Update(key(c.keys.back()))), std::vector<api::Value>{c.request});
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(sent(chat.Update(key(c.keys.back()))), std::vector<api::Value>{});
  }
}

// After a 5xx the server may have run the goal: it is not sent again. Queries
// are. The error page is shown on the error's one line.
TEST_F(ChatLoads, AGoalIsSentOnceWhateverTheFailureAndTheErrorIsOneLine) {
  // The page has line breaks and a tab, each of which becomes one blank in the error shown.
  server.answer(apitest::Always(502, "<html>\n<body>\tBad gateway</body>\n</html>"));
  struct Case {
    const char* name;
    std::vector<const char*> keys;  // the last one sends
    std::size_t requests;
  } cases[] = {
      {"a reply", {"i", "g", "o", "enter"}, 1},
      {"a new thread's goal", {"n", "g", "o", "enter"}, 1},
      {"the thread list", {"r"}, 2},
      {"a thread's messages", {"j"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    login(1, "m");
    press(std::vector<const char*>(c.keys.begin(), c.keys.end() - 1));
    // The server keeps counting from case to case, so the requests of one case are the difference
    // from this figure.
    const std::size_t before = server.requests().size();
    const auto cmds = commandsOf(chat.Update(key(c.keys.back())));
    ASSERT_EQ(cmds.size(), 1u);
    // Runs the one command to its end. A query's second try happens inside it, so two requests
    // still give the model a single failure.
    chat.Update(cmds[0]());
    EXPECT_EQ(server.requests().size() - before, c.requests);
    const auto lines = uitest::plainLines(chat.View());
    EXPECT_EQ(lines[3], "  Error: API error 502: <html> <body> Bad gateway</body> </html>");
    // The thread header two lines below the error shows that the page did not spill over and push
    // the table down.
    EXPECT_EQ(lines[5].substr(0, 9), "  Threads");
  }
}

// The steps build on one another in a single model, so their order matters: the refresh before the
// first answer must still say loading, while the one after the failure must not.
TEST_F(ChatLoads, TheThreadListSaysLoadingUntilItsFirstAnswer) {
  const std::string loading = "  Loading…", none = "  No threads yet. Press n to start one.";
  struct Step {
    const char* name;
    std::function<void()> step;
    const std::string& want;  // the line below the rows
  } steps[] = {
      {"nothing asked yet", [] {}, none},
      {"the first load is out", [this] { chat.Init(); }, loading},
      {"a refresh meanwhile", [this] { press({"r"}); }, loading},
      {"it failed", [this] { chat.Update(failure(chat, chatOpThreads, "down")); }, none},
      {"a refresh after an answer", [this] { press({"r"}); }, none},
      {"a login asks afresh", [this] { chat.Update(sessionMsg{chat.apiClient, "u-1", 1}); }, loading},
      {"an empty list came", [this] { chat.Update(threadsAnswer(chat, api::Value::array())); }, none},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.step();
    const auto lines = uitest::plainLines(chat.View());
    // Header, the error's line, column header, separator, 12 rows.
    EXPECT_EQ(lines[chat.err.empty() ? 17 : 19], s.want);
  }
}

TEST_F(ChatLoads, ALargeAnswerHandsItsMemoryBackTakenOrDropped) {
  // Looks through the commands inside a batch as well, and compares them by kind because two
  // function objects cannot be compared for equality.
  const auto releases = [](const term::Cmd& cmd) {
    const auto cmds = uitest::allCommandsOf(cmd);
    return std::any_of(cmds.begin(), cmds.end(),
                       [](const term::Cmd& c) { return uitest::sameKind(c, term::ReleaseMemory()); });
  };
  struct Case {
    const char* name;
    bool latest;
    std::size_t bytes;
    bool wantRelease;
  } cases[] = {
      {"a large answer taken", true, 1u << 20, true},
      {"a large answer dropped", false, 1u << 20, true},
      {"a small answer taken", true, 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    login(1, "m");
    graphqlResultMsg answer = threadsAnswer(chat, numberedThreads(3));
    // The three threads are the same in each case. The size is set by hand, so the release depends
    // on this figure and not on the records.
    answer.bytes = c.bytes;
    // The new session comes after the answer was built, which makes its ticket an old one. The
    // answer is then dropped, yet the memory it took must still be handed back.
    if (!c.latest) chat.Update(sessionMsg{chat.apiClient, "u-1", 2});
    EXPECT_EQ(releases(chat.Update(answer)), c.wantRelease);
  }
}

}  // namespace
}  // namespace ui
