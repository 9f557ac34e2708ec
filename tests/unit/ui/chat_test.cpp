// The Chat tab: what it asks the server, how answers and keys move it, and how it is drawn.
#include "ui/chat.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "config/config.hpp"
#include "style/style.hpp"
#include "ui/model.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::commandsOf;
using uitest::key;

api::Value threadList(const std::vector<std::string>& titles) {
  api::Value list = api::Value::array();
  for (std::size_t i = 0; i < titles.size(); ++i)
    list.push_back({{"threadId", "t-" + std::to_string(i + 1)}, {"title", titles[i]}, {"createdAt", "2026-01-01"}});
  return list;
}

api::Value numberedThreads(int n) {
  std::vector<std::string> titles;
  for (int i = 1; i <= n; ++i) titles.push_back("Thread " + std::to_string(i));
  return threadList(titles);
}

api::Value numberedMessages(int n) {
  api::Value list = api::Value::array();
  for (int i = 1; i <= n; ++i)
    list.push_back({{"messageId", "m-" + std::to_string(i)},
                    {"role", i % 2 ? "user" : "assistant"},
                    {"content", "message " + std::to_string(i)},
                    {"createdAt", "2026-01-01"}});
  return list;
}

graphqlResultMsg answer(const char* op, const char* key, api::Value value) {
  return {api::Value{{key, std::move(value)}}, tabChat, std::nullopt, op};
}
graphqlResultMsg threadsAnswer(api::Value list) { return answer(chatOpThreads, "listThreads", std::move(list)); }
graphqlResultMsg messagesAnswer(api::Value list) { return answer(chatOpMessages, "listMessages", std::move(list)); }
graphqlResultMsg failure(const char* op, const char* text) { return {nullptr, tabChat, text, op}; }

// A model with a client of a local server that records what the commands send.
class ChatTest : public ::testing::Test {
 protected:
  apitest::TestServer server;
  ChatModel chat = NewChatModel(api::New(server.url(), "tok"), "u-1");

  void SetUp() override { server.answer(apitest::Always(200, R"({"data": {}})")); }

  // Runs every command of `cmd` and returns the request bodies they sent, in order.
  std::vector<api::Value> sent(const term::Cmd& cmd) {
    const std::size_t before = server.requests().size();
    for (const term::Cmd& c : commandsOf(cmd)) c();
    std::vector<api::Value> bodies;
    const auto all = server.requests();
    for (std::size_t i = before; i < all.size(); ++i) bodies.push_back(api::Value::parse(all[i].body));
    return bodies;
  }

  static api::Value threadsRequest() { return {{"query", chatThreadsQuery}}; }
  static api::Value messagesRequest(const std::string& id) {
    return {{"query", chatMessagesQuery}, {"variables", {{"threadId", id}}}};
  }
  static api::Value goalRequest(api::Value goalInput) {
    return {{"query", chatGoalMutation}, {"variables", {{"goalInput", std::move(goalInput)}}}};
  }

  void loadThreadsAndMessages(int threads, int messages) {
    chat.Update(threadsAnswer(numberedThreads(threads)));
    chat.Update(messagesAnswer(numberedMessages(messages)));
  }
};

TEST(ChatQueries, TextsAreExact) {
  EXPECT_STREQ(chatThreadsQuery, "query { listThreads { threadId title createdAt } }");
  EXPECT_STREQ(chatMessagesQuery,
               "query ListMessages($threadId: String!) { listMessages(threadId: $threadId, limit: 50) { messageId "
               "role content createdAt } }");
  EXPECT_STREQ(chatGoalMutation,
               "mutation ExecuteGoal($goalInput: GoalInput!) { executeGoal(goalInput: $goalInput) { success jobId "
               "status message } }");
}

TEST_F(ChatTest, OperationsSendTheirQueryAndVariables) {
  EXPECT_EQ(sent(chat.loadThreads()), std::vector<api::Value>{threadsRequest()}) << "no variables member";
  EXPECT_EQ(sent(chat.loadMessages("t-9")), std::vector<api::Value>{messagesRequest("t-9")});
  EXPECT_EQ(sent(chat.sendGoal("plan", "")),
            std::vector<api::Value>{goalRequest({{"goal", "plan"}, {"userId", "u-1"}})});
  EXPECT_EQ(sent(chat.sendGoal("plan", "t-2")),
            std::vector<api::Value>{goalRequest({{"goal", "plan"}, {"userId", "u-1"}, {"threadId", "t-2"}})});
  chat.userID = "";
  EXPECT_EQ(sent(chat.sendGoal("plan", "")), std::vector<api::Value>{goalRequest({{"goal", "plan"}, {"userId", ""}})})
      << "userId goes out even when empty";
}

TEST(ChatWithoutClient, AsksNothingAndShowsTheConnectHint) {
  ChatModel chat = NewChatModel(nullptr, "u-1");
  EXPECT_FALSE(chat.loadThreads());
  EXPECT_FALSE(chat.loadMessages("t-1"));
  EXPECT_FALSE(chat.sendGoal("g", ""));
  for (const char* k : {"r", "i", "n"}) {
    EXPECT_FALSE(chat.Update(key(k))) << k;
    EXPECT_EQ(chat.mode, chatModeBrowse) << k;
  }
  chat.err = "boom";
  EXPECT_EQ(uitest::plainLines(chat.View()),
            (std::vector<std::string>{"  Chat — Threads & Messages", "", "", "  Connect to server first (tab 1)", ""}));
}

TEST_F(ChatTest, ThreadLoadsClampTheCursorAndLoadTheSelectedThreadsMessages) {
  struct Case {
    const char* name;
    int cursorBefore;
    api::Value list;
    int wantThreads, wantCursor;
    std::optional<std::string> wantLoad;  // thread whose messages are loaded
    bool messagesKept;
  } cases[] = {
      {"three threads while on the sixth", 5, numberedThreads(3), 3, 2, "t-3", true},
      {"cursor inside the list stays", 1, numberedThreads(3), 3, 1, "t-2", true},
      {"empty list keeps cursor and messages", 5, api::Value::array(), 0, 5, std::nullopt, true},
      {"null reads as an empty list", 2, nullptr, 0, 2, std::nullopt, true},
      {"elements that are no objects are skipped", 4, api::Value::parse(R"([1, {"threadId": "x"}, "y"])"), 1, 0,
       "x", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    chat.Update(messagesAnswer(numberedMessages(20)));
    chat.threadCursor = c.cursorBefore;
    const auto requests = sent(chat.Update(threadsAnswer(c.list)));
    EXPECT_EQ(static_cast<int>(chat.threads.size()), c.wantThreads);
    EXPECT_EQ(chat.threadCursor, c.wantCursor);
    EXPECT_EQ(requests, c.wantLoad ? std::vector<api::Value>{messagesRequest(*c.wantLoad)} : std::vector<api::Value>{});
    EXPECT_EQ(chat.messages.size(), 20u);
    EXPECT_EQ(chat.msgCursor, 19);
    EXPECT_EQ(chat.msgOffset, 8);
  }
}

TEST_F(ChatTest, RecordsTakeTextFieldsOnlyAndKeepServerOrder) {
  chat.Update(threadsAnswer(api::Value::parse(
      R"([{"threadId": "b", "title": "Second", "createdAt": "2"}, {"threadId": 7, "title": null}])")));
  ASSERT_EQ(chat.threads.size(), 2u);
  EXPECT_EQ(chat.threads[0].ID, "b");
  EXPECT_EQ(chat.threads[0].Title, "Second");
  EXPECT_EQ(chat.threads[0].CreatedAt, "2");
  EXPECT_EQ(chat.threads[0].MessageCount, 0);
  EXPECT_EQ(chat.threads[1].ID, "");
  EXPECT_EQ(chat.threads[1].Title, "");

  chat.Update(messagesAnswer(api::Value::parse(
      R"([{"messageId": "m", "role": "user", "content": "a\u001b[31mb\nc", "createdAt": "1"}, {"role": 3}])")));
  ASSERT_EQ(chat.messages.size(), 2u);
  EXPECT_EQ(chat.messages[0].ID, "m");
  EXPECT_EQ(chat.messages[0].Content, "ab\nc") << "escape sequences go, line breaks stay";
  EXPECT_EQ(chat.messages[1].Role, "");
}

TEST_F(ChatTest, MessageLoadsPutTheCursorOnTheNewest) {
  struct Case {
    api::Value list;
    int wantCount, wantCursor, wantOffset;
  } cases[] = {
      {numberedMessages(30), 30, 29, 18}, {numberedMessages(0), 0, 0, 0},  {numberedMessages(12), 12, 11, 0},
      {numberedMessages(13), 13, 12, 1},  {numberedMessages(1), 1, 0, 0},   {nullptr, 0, 0, 0},
      {api::Value::object(), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.dump().substr(0, 40));
    chat.msgCursor = 7;
    chat.msgOffset = 3;
    EXPECT_FALSE(chat.Update(messagesAnswer(c.list)));
    EXPECT_EQ(static_cast<int>(chat.messages.size()), c.wantCount);
    EXPECT_EQ(chat.msgCursor, c.wantCursor);
    EXPECT_EQ(chat.msgOffset, c.wantOffset);
  }
}

TEST_F(ChatTest, MessageColumnMovesWithinItsWindowAndAsksNothing) {
  struct Case {
    int cursor, offset;
    const char* key;
    int wantCursor, wantOffset;
  } cases[] = {
      {18, 18, "k", 17, 17}, {29, 18, "j", 29, 18}, {0, 0, "k", 0, 0},     {0, 0, "up", 0, 0},
      {11, 0, "j", 12, 1},   {11, 0, "down", 12, 1}, {12, 1, "up", 11, 1}, {5, 0, "x", 5, 0},
  };
  loadThreadsAndMessages(3, 30);
  chat.focusLeft = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor) + " " + c.key);
    chat.msgCursor = c.cursor;
    chat.msgOffset = c.offset;
    EXPECT_EQ(sent(chat.Update(key(c.key))), std::vector<api::Value>{});
    EXPECT_EQ(chat.msgCursor, c.wantCursor);
    EXPECT_EQ(chat.msgOffset, c.wantOffset);
    EXPECT_EQ(chat.threadCursor, 0);
  }
}

TEST_F(ChatTest, ThreadColumnMovesLoadTheNewThreadAndLeaveTheMessages) {
  struct Case {
    int cursor;
    const char* key;
    int wantCursor;
    std::optional<std::string> wantLoad;
  } cases[] = {
      {0, "j", 1, "t-2"}, {1, "down", 2, "t-3"}, {2, "j", 2, std::nullopt},
      {2, "k", 1, "t-2"}, {1, "up", 0, "t-1"},   {0, "k", 0, std::nullopt},
  };
  loadThreadsAndMessages(3, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor) + " " + c.key);
    chat.threadCursor = c.cursor;
    const auto requests = sent(chat.Update(key(c.key)));
    EXPECT_EQ(chat.threadCursor, c.wantCursor);
    EXPECT_EQ(requests, c.wantLoad ? std::vector<api::Value>{messagesRequest(*c.wantLoad)} : std::vector<api::Value>{});
    EXPECT_EQ(chat.messages.size(), 30u);
    EXPECT_EQ(chat.msgCursor, 29);
    EXPECT_EQ(chat.msgOffset, 18);
  }
}

TEST_F(ChatTest, BrowseKeysSwitchFocusRefreshAndOpenTheComposeModes) {
  for (const auto& [k, wantLeft] : std::vector<std::pair<const char*, bool>>{
           {"l", false}, {"h", true}, {"right", false}, {"left", true}}) {
    chat.Update(key(k));
    EXPECT_EQ(chat.focusLeft, wantLeft) << k;
  }
  EXPECT_EQ(sent(chat.Update(key("r"))), std::vector<api::Value>{threadsRequest()});

  for (const auto& [k, wantMode] : std::vector<std::pair<const char*, int>>{{"i", chatModeCompose},
                                                                             {"n", chatModeNewThread}}) {
    chat.mode = chatModeBrowse;
    chat.input = "left over";
    chat.sending = true;
    chat.Update(key(k));
    EXPECT_EQ(chat.mode, chatModeBrowse) << k << " is refused while a goal is being sent";
    chat.sending = false;
    chat.Update(key(k));
    EXPECT_EQ(chat.mode, wantMode) << k;
    EXPECT_EQ(chat.input, "") << k;
    EXPECT_TRUE(chat.isEditingText()) << k;
  }
}

TEST_F(ChatTest, ComposeLineTakesSinglePrintableKeysOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {"letters, digits, q and space", {"q", "3", " ", "x"}, "q3 x"},
      {"backspace removes the last byte", {"a", "b", "backspace"}, "a"},
      {"backspace on empty text", {"backspace", "backspace"}, ""},
      {"named keys are ignored", {"a", "tab", "left", "up", "ctrl+a", "alt+b", "f1", "shift+tab"}, "a"},
      {"characters outside ASCII are ignored", {"é", "日", "z"}, "z"},
  };
  for (int mode : {chatModeCompose, chatModeNewThread}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
      chat.mode = mode;
      chat.input.clear();
      for (const auto& k : c.keys) EXPECT_FALSE(chat.Update(key(k)));
      EXPECT_EQ(chat.input, c.want);
      EXPECT_EQ(chat.mode, mode);
    }
  }
  chat.input = "kept";
  chat.Update(term::PasteMsg{"pasted"});
  EXPECT_EQ(chat.input, "kept") << "a paste adds nothing";

  chat.Update(key("esc"));
  EXPECT_EQ(chat.mode, chatModeBrowse);
  EXPECT_EQ(chat.input, "");
}

TEST_F(ChatTest, EnterSendsTheTextAsTypedIntoTheRightThread) {
  struct Case {
    const char* name;
    int mode;
    int threads;
    std::string text;
    std::optional<api::Value> want;  // the goal input sent
  } cases[] = {
      {"blanks send nothing", chatModeCompose, 3, "  \t ", std::nullopt},
      {"empty text sends nothing", chatModeNewThread, 3, "", std::nullopt},
      {"reply goes into the selected thread, blanks kept", chatModeCompose, 3, "  ship it ",
       api::Value{{"goal", "  ship it "}, {"userId", "u-1"}, {"threadId", "t-2"}}},
      {"new thread names none", chatModeNewThread, 3, "plan",
       api::Value{{"goal", "plan"}, {"userId", "u-1"}}},
      {"reply without threads names none", chatModeCompose, 0, "plan", api::Value{{"goal", "plan"}, {"userId", "u-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    chat.Update(threadsAnswer(numberedThreads(c.threads)));
    chat.threadCursor = c.threads ? 1 : 0;
    chat.mode = c.mode;
    chat.input = c.text;
    const auto requests = sent(chat.Update(key("enter")));
    EXPECT_EQ(requests, c.want ? std::vector<api::Value>{goalRequest(*c.want)} : std::vector<api::Value>{});
    EXPECT_EQ(chat.sending, c.want.has_value());
    EXPECT_EQ(chat.mode, c.mode) << "the mode stays until the answer";
    EXPECT_EQ(chat.input, c.text);
  }
}

TEST_F(ChatTest, EmptyThreadReloadLeavesTheReplyWithoutAThread) {
  loadThreadsAndMessages(3, 4);
  chat.Update(threadsAnswer(api::Value::array()));
  EXPECT_EQ(chat.messages.size(), 4u);
  chat.Update(key("i"));
  chat.input = "hi";
  EXPECT_EQ(sent(chat.Update(key("enter"))), std::vector<api::Value>{goalRequest({{"goal", "hi"}, {"userId", "u-1"}})});
}

TEST_F(ChatTest, AnsweredGoalEndsComposingAndReloadsTheThreads) {
  for (api::Value goal : {api::Value{{"success", true}}, api::Value(nullptr)}) {
    SCOPED_TRACE(goal.dump());
    chat.mode = chatModeNewThread;
    chat.input = "plan";
    chat.sending = true;
    chat.err = "old";
    EXPECT_EQ(sent(chat.Update(answer(chatOpGoal, "executeGoal", goal))), std::vector<api::Value>{threadsRequest()});
    EXPECT_EQ(chat.mode, chatModeBrowse);
    EXPECT_EQ(chat.input, "");
    EXPECT_FALSE(chat.sending);
    EXPECT_EQ(chat.err, "");
  }
}

// The answer to a thread list and a goal in one: the messages' load, then the reload.
TEST_F(ChatTest, OneAnswerWithSeveralKeysBatchesTheirCommandsInOrder) {
  graphqlResultMsg both = threadsAnswer(numberedThreads(2));
  both.data["executeGoal"] = nullptr;
  EXPECT_EQ(sent(chat.Update(both)), (std::vector<api::Value>{messagesRequest("t-1"), threadsRequest()}));
}

TEST_F(ChatTest, FailuresKeepStateExceptForMessagesAndSending) {
  struct Case {
    const char* op;
    bool messagesEmptied;
  } cases[] = {{chatOpThreads, false}, {chatOpMessages, true}, {chatOpGoal, false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    chat = NewChatModel(chat.apiClient, "u-1");
    loadThreadsAndMessages(5, 30);
    chat.threadCursor = 3;
    chat.mode = chatModeCompose;
    chat.input = "retry me";
    chat.sending = true;
    EXPECT_FALSE(chat.Update(failure(c.op, "GraphQL errors: boom\x1b[2J")));
    EXPECT_EQ(chat.err, "GraphQL errors: boom");
    EXPECT_EQ(chat.threads.size(), 5u);
    EXPECT_EQ(chat.threadCursor, 3);
    EXPECT_EQ(chat.messages.size(), c.messagesEmptied ? 0u : 30u);
    EXPECT_EQ(chat.msgCursor, c.messagesEmptied ? 0 : 29);
    EXPECT_EQ(chat.msgOffset, c.messagesEmptied ? 0 : 18);
    EXPECT_EQ(chat.sending, c.op != std::string(chatOpGoal));
    EXPECT_EQ(chat.mode, chatModeCompose);
    EXPECT_EQ(chat.input, "retry me");
  }
}

TEST_F(ChatTest, FailedGoalCanBeSentAgainOrGivenUp) {
  loadThreadsAndMessages(2, 1);
  chat.Update(key("n"));
  for (const char* k : {"g", "o"}) chat.Update(key(k));
  chat.Update(key("enter"));
  chat.Update(failure(chatOpGoal, "API error 500: down"));
  const auto lines = uitest::plainLines(chat.View());
  EXPECT_EQ(lines[3], "  Error: API error 500: down");
  EXPECT_EQ(lines.end()[-3], "  New thread > go▎") << "the typed text stays";
  EXPECT_EQ(sent(chat.Update(key("enter"))), std::vector<api::Value>{goalRequest({{"goal", "go"}, {"userId", "u-1"}})});
  chat.Update(failure(chatOpGoal, "API error 500: down"));
  chat.Update(key("esc"));
  EXPECT_EQ(chat.mode, chatModeBrowse);
  chat.Update(key("i"));
  EXPECT_EQ(chat.mode, chatModeCompose) << "i and n work again once the send has failed";
}

TEST_F(ChatTest, SuccessClearsTheErrorAndOtherTabsResultsAreIgnored) {
  chat.Update(failure(chatOpThreads, "boom"));
  chat.Update(graphqlResultMsg{api::Value{{"listThreads", numberedThreads(1)}}, tabAgents, std::nullopt, ""});
  EXPECT_EQ(chat.err, "boom");
  EXPECT_TRUE(chat.threads.empty());
  EXPECT_FALSE(chat.Update(graphqlResultMsg{api::Value::object(), tabChat, std::nullopt, chatOpThreads}));
  EXPECT_EQ(chat.err, "") << "an answer with none of the keys only clears the error";
}

// ---- Drawing ---------------------------------------------------------------

class ChatViewTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    old_ = style::CurrentProfile();
    style::SetProfile(style::Profile::NoColor);
  }
  void TearDown() override { style::SetProfile(old_); }

  std::vector<std::string> plain(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(style::Strip(l));
    return out;
  }

 private:
  style::Profile old_ = style::Profile::NoColor;
};

TEST_F(ChatViewTest, TitlesAreCutByBytesWhereverTheyAreShown) {
  const std::string ascii35 = "Quarterly planning for the platform";
  const std::string exact22 = "Exactly twenty-two byt";
  const std::string wide = "日本語のスレッドです";  // 3 bytes a character: the cuts back off to a whole one
  const std::string accents = "Résumé des échanges avec Léa";
  // A styled title is drawn with its tab as spaces; the quoted one keeps it as an escape.
  struct Case {
    std::string title, left, header, prompt;
  } cases[] = {
      {ascii35, "Quarterly planning …", "\"Quarterly plannin…\"", "[Quarterly p…]"},
      {exact22, exact22, "\"Exactly twenty-tw…\"", "[Exactly twe…]"},
      {"Twelve bytes", "Twelve bytes", "\"Twelve bytes\"", "[Twelve bytes]"},
      {wide, "日本語のスレ…", "\"日本語のス…\"", "[日本語…]"},
      {accents, "Résumé des échan…", "\"Résumé des éch…\"", "[Résumé de…]"},
      {"say \"hi\"\t\\ now", "say \"hi\"    \\ now", "\"say \\\"hi\\\"\\t\\\\ now\"", "[say \"hi\"    \\ …]"},
      {"", "t-1", "\"\"", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    chat.Update(threadsAnswer(threadList({c.title})));
    EXPECT_EQ(plain(chat.renderThreads(chatLeftWidth)), std::vector<std::string>{" ▶   " + c.left + "  "});
    EXPECT_EQ(uitest::plainLines(chat.View())[3], "  Threads" + std::string(19, ' ') + "│    " + c.header);
    chat.mode = chatModeCompose;
    EXPECT_EQ(uitest::plainLines(chat.View()).end()[-3], "  " + c.prompt + " > ▎");
    chat.mode = chatModeBrowse;
  }
  chat.Update(threadsAnswer(threadList({ascii35})));
  EXPECT_EQ(plain(chat.renderThreads(20)), std::vector<std::string>{" ▶   Quarterly p…  "}) << "the cut follows the width";
}

TEST_F(ChatViewTest, MessageLinesShowRoleAndCutContent) {
  chat.Update(threadsAnswer(numberedThreads(1)));
  EXPECT_EQ(plain(chat.renderMessages()), std::vector<std::string>{"No messages"});
  chat.Update(messagesAnswer(api::Value::parse(R"([
    {"role": "user", "content": "exactly thirty-six bytes of content!"},
    {"role": "assistant", "content": "thirty-seven bytes of content, cut off"},
    {"role": "system", "content": "two\nlines"},
    {"role": "tool", "content": "xxünïcödé ünïcödé ünïcödé ünïcödé"}
  ])")));
  chat.focusLeft = false;
  EXPECT_EQ(plain(chat.renderMessages()), (std::vector<std::string>{
                                              "     you    exactly thirty-six bytes of content!",
                                              "   ai   thirty-seven bytes of content, cu…",
                                              "   system  two\nlines",
                                              " ▶ tool  xxünïcödé ünïcödé ünïc…",
                                          }));
  chat.messages.clear();
  chat.threads.clear();
  EXPECT_TRUE(chat.renderMessages().empty());
}

// The body draws at most 20 rows of a list of any length; it must be what the
// whole lists would draw, row i showing thread line i and message line i + offset.
TEST_F(ChatViewTest, BodyIsTheWholeListsCutToItsRows) {
  struct Case {
    int threads, messages, offset, wantRows;
  } cases[] = {
      {10000, 50, 38, 20}, {25, 30, 18, 20}, {15, 30, 10, 15}, {3, 40, 28, 12}, {0, 0, 0, 12}, {1, 0, 0, 12},
      {20, 5, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads");
    chat = NewChatModel(chat.apiClient, "u-1");
    loadThreadsAndMessages(c.threads, c.messages);
    chat.threadCursor = c.threads > 20 ? 23 : 0;  // past the drawn rows
    chat.focusLeft = c.threads % 2;
    chat.msgOffset = c.offset;
    const auto threadLines = chat.renderThreads(chatLeftWidth);
    const auto msgLines = chat.renderMessages();
    std::string want;
    for (int i = 0; i < c.wantRows; ++i) {
      want += style::padRight(i < static_cast<int>(threadLines.size()) ? threadLines[i] : "", chatLeftWidth) + "│  ";
      want += i + c.offset < static_cast<int>(msgLines.size()) ? msgLines[i + c.offset] : "";
      want += "\n";
    }
    const std::string view = chat.View();
    const std::size_t body = view.find('\n', view.find("┼")) + 1;
    EXPECT_EQ(view.substr(body, want.size()), want);
    const std::string after = view.substr(body + want.size());
    EXPECT_EQ(after.find("│"), std::string::npos) << "no row past " << c.wantRows;
  }
}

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
    const auto lines = uitest::plainLines(chat.View());
    // Header, its two empty lines, column header, separator, 12 rows.
    EXPECT_EQ(lines[17], c.want);
  }
}

TEST_F(ChatViewTest, BottomFollowsModeAndSending) {
  loadThreadsAndMessages(2, 1);
  struct Case {
    int mode;
    bool sending;
    std::vector<std::string> want;
  } cases[] = {
      {chatModeBrowse, false, {"", "", "  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh"}},
      {chatModeCompose, false, {"  [Thread 1] > abc▎", "  enter: send  esc: cancel", ""}},
      {chatModeNewThread, false, {"  New thread > abc▎", "  enter: create & send  esc: cancel", ""}},
      {chatModeCompose, true, {"    ⏳ Sending…", ""}},
      {chatModeBrowse, true, {"    ⏳ Sending…", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.sending ? " sending" : ""));
    chat.mode = c.mode;
    chat.sending = c.sending;
    chat.input = "abc";
    const auto lines = uitest::plainLines(chat.View());
    ASSERT_GE(lines.size(), c.want.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.want.size()), lines.end()), c.want);
    EXPECT_EQ(lines[lines.size() - c.want.size() - 1].find("│"), std::size_t{28}) << "the bottom follows the last row";
  }
}

// ---- Whole screens ---------------------------------------------------------

// The tab bar at 120 columns and the tab's header, above every screen below.
const std::string kTop = "   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth      7:Logs      "
                         "8:Dashboard\n9:KB\n" +
                         [] {
                           std::string rule;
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

class ChatScreens : public ::testing::Test {
 protected:
  uitest::TempDir home;
  uitest::ScopedEnv homeEnv{"HOME", home.path().string()};
  config::ConfigPtr cfg = [] {
    auto c = std::make_shared<config::Config>();
    c->APIURL = "http://127.0.0.1:9";
    c->AccessToken = "tok";
    return c;
  }();
  RootModel root = [this] {
    RootModel r = NewRootModel(cfg);
    r.activeTab = tabChat;
    r.Update(threadsAnswer(threadList({"Summarise open GitHub issues", "Weekly sales report", "日本語のスレッドです",
                                       "Draft onboarding doc"})));
    api::Value msgs = api::Value::array();
    msgs.push_back({{"role", "user"}, {"content", "Build a weekly sales report from HubSpot deals."}});
    msgs.push_back({{"role", "assistant"}, {"content", "Week 1 done:\n- 4 deals"}});
    msgs.push_back({{"role", "system"}, {"content", "job queued"}});
    r.Update(messagesAnswer(msgs));
    return r;
  }();
};

TEST_F(ChatScreens, BrowseWithTheThreadsFocusedAt120x40) {
  root.Update(key("j"));
  EXPECT_EQ(uitest::screenOf(root, 120, 40), kTop + R"(  Threads                   │    "Weekly sales report"
────────────────────────────┼────────────────────────────────────────────
   Summarise open GitH…     │       you    Build a weekly sales report from …
 ▶   Weekly sales report    │     ai   Week 1 done:
- 4 deals
   日本語のスレ…                  │     system  job queued
   Draft onboarding doc     │
)" + kEmptyRows + R"(

  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

TEST_F(ChatScreens, BrowseWithTheMessagesFocusedAndAnErrorAt120x40) {
  root.Update(key("l"));
  root.Update(key("k"));
  root.Update(failure(chatOpThreads, "GraphQL errors: Simulated GraphQL error"));
  EXPECT_EQ(uitest::screenOf(root, 120, 40), kTop + R"(  Error: GraphQL errors: Simulated GraphQL error

  Threads                   │    "Summarise open Gi…"
────────────────────────────┼────────────────────────────────────────────
     Summarise open GitH…   │       you    Build a weekly sales report from …
   Weekly sales report      │   ▶ ai   Week 1 done:
- 4 deals
   日本語のスレ…                  │     system  job queued
   Draft onboarding doc     │
)" + kEmptyRows + R"(

  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

TEST_F(ChatScreens, ReplyBeingTypedAt120x40) {
  for (const char* k : {"i", "q", "5", " ", "o", "k"}) root.Update(key(k));
  EXPECT_EQ(root.activeTab, tabChat) << "q and the digits are typed";
  EXPECT_EQ(uitest::screenOf(root, 120, 40), kTop + R"(  Threads                   │    "Summarise open Gi…"
────────────────────────────┼────────────────────────────────────────────
 ▶   Summarise open GitH…   │       you    Build a weekly sales report from …
   Weekly sales report      │     ai   Week 1 done:
- 4 deals
   日本語のスレ…                  │     system  job queued
   Draft onboarding doc     │
)" + kEmptyRows + R"(  [Summarise o…] > q5 ok▎
  enter: send  esc: cancel


1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

}  // namespace
}  // namespace ui
