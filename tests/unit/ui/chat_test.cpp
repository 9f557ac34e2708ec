// The Chat tab's model: what it asks the server, and how answers and keys move it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "style/style.hpp"
#include "ui/chat.hpp"
#include "ui/chat_test_support.hpp"

namespace ui {
namespace {

using namespace chattest;

// The other tests build their expected requests from these same constants, so a changed text would
// pass them unnoticed. The literals here pin each field, variable name and the limit of 50, down
// to the blanks where adjacent literals are joined.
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
  // The recorded requests are compared whole, so an extra member such as an empty "variables"
  // object would fail this as well as a missing one.
  EXPECT_EQ(sent(chat.loadThreads()), std::vector<api::Value>{threadsRequest()}) << "no variables member";
  EXPECT_EQ(sent(chat.loadMessages("t-9")), std::vector<api::Value>{messagesRequest("t-9")});
  EXPECT_EQ(sent(chat.sendGoal("plan", "")),
            std::vector<api::Value>{goalRequest({{"goal", "plan"}, {"userId", "u-1"}})});
  // Builds the operation directly instead of through sendGoal, which takes no user: the fixture's
  // model is fixed to "u-1", and the empty user id has to be tried too. An empty thread id leaves
  // the threadId member out, while an empty user id is still sent.
  const auto goal = [this](const std::string& user, const std::string& thread) {
    return sent(graphqlCmd(chat.apiClient, chatGoalOperation("plan", user, thread)));
  };
  EXPECT_EQ(goal("u-1", "t-2"),
            std::vector<api::Value>{goalRequest({{"goal", "plan"}, {"userId", "u-1"}, {"threadId", "t-2"}})});
  EXPECT_EQ(goal("", ""), std::vector<api::Value>{goalRequest({{"goal", "plan"}, {"userId", ""}})})
      << "userId goes out even when empty";
}

// With a null client each load call returns an empty command. This needs no recording server,
// hence the plain TEST rather than the fixture.
TEST(ChatWithoutClient, AsksNothingAndShowsTheConnectHint) {
  ChatModel chat = NewChatModel(nullptr, "u-1");
  EXPECT_FALSE(chat.loadThreads());
  EXPECT_FALSE(chat.loadMessages("t-1"));
  EXPECT_FALSE(chat.sendGoal("g", ""));
  // A refused call must not leave a request marked as out: no answer would ever come to end it,
  // and a goal marked as out makes i and n refuse to open.
  EXPECT_FALSE(chat.threadsLoad.Out() || chat.messagesLoad.Out() || chat.goalLoad.Out());
  for (const char* k : {"r", "i", "n"}) {
    EXPECT_FALSE(chat.Update(key(k))) << k;
    EXPECT_EQ(chat.mode, chatModeBrowse) << k;
  }
  // The error is set to show that the connect hint takes the place of the whole body: the expected
  // lines hold no trace of "boom".
  chat.err = "boom";
  EXPECT_EQ(uitest::plainLines(chat.View()),
            (std::vector<std::string>{"  Chat — Threads & Messages", "", "", "  Connect to server first (tab 1)", ""}));
}

// A threads answer first settles the cursor, then returns a command for the messages of the thread
// it landed on. Cursor 5 with three threads becomes 2, so t-3 is asked for; with no thread left
// the cursor is 0 and nothing is asked.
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
      {"empty list keeps the messages", 5, api::Value::array(), 0, 0, std::nullopt, true},
      {"null reads as an empty list", 2, nullptr, 0, 0, std::nullopt, true},
      {"elements that are no objects are skipped", 4, api::Value::parse(R"([1, {"threadId": "x"}, "y"])"), 1, 0,
       "x", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each case, but with the same client, so that its requests still reach the
    // fixture's recording server.
    chat = NewChatModel(chat.apiClient, "u-1");
    // Twenty messages put the cursor on 19 and the window's first line on 20 - 12 = 8. The same
    // numbers are expected at the end of the case, since a threads answer only asks for new
    // messages and leaves the shown ones until they arrive.
    chat.Update(messagesAnswer(chat, numberedMessages(20)));
    // As a longer list left it.
    chat.threadList.SetLength(c.cursorBefore + 1);
    // The length is set before the row is selected so that the row exists: cursor 5 needs a list
    // of six.
    chat.threadList.Select(c.cursorBefore);
    const auto requests = sent(chat.Update(threadsAnswer(chat, c.list)));
    EXPECT_EQ(static_cast<int>(chat.threads.size()), c.wantThreads);
    EXPECT_EQ(chat.threadCursor(), c.wantCursor);
    // messageLoads turns nullopt into an empty vector, so a case without a wanted load also proves
    // that no request went out.
    EXPECT_EQ(requests, messageLoads(c.wantLoad));
    expectMessages(20, 19, 8);
  }
}

// A field that is missing or not a string reads as empty text and its record stays, unlike a list
// element that is no object, which is dropped. Here the id 7 and the null title both come out as
// "".
TEST_F(ChatTest, RecordsTakeTextFieldsOnlyAndKeepServerOrder) {
  chat.Update(threadsAnswer(chat, api::Value::parse(
      R"([{"threadId": "b", "title": "Sec\nond", "createdAt": "2"}, {"threadId": 7, "title": null}])")));
  ASSERT_EQ(chat.threads.size(), 2u);
  EXPECT_EQ(chat.threads[0].ID, "b");
  EXPECT_EQ(chat.threads[0].Title, "Sec ond") << "one row: a line break becomes a blank";
  EXPECT_EQ(chat.threads[0].CreatedAt, "2");
  EXPECT_EQ(chat.threads[0].MessageCount, 0);
  EXPECT_EQ(chat.threads[1].ID, "");
  EXPECT_EQ(chat.threads[1].Title, "");

  chat.Update(messagesAnswer(chat, api::Value::parse(
      R"([{"messageId": "m", "role": "user", "content": "a\u001b[31mb\nc", "createdAt": "1"}, {"role": 3}])")));
  ASSERT_EQ(chat.messages.size(), 2u);
  EXPECT_EQ(chat.messages[0].ID, "m");
  EXPECT_EQ(chat.messages[0].Content, "ab c") << "escape sequences go, line breaks become blanks";
  EXPECT_EQ(chat.messages[1].Role, "");
}

// The cursor goes to count - 1 and the offset to count - 12, neither below 0: 30 messages give 29
// and 18, 13 give 12 and 1, and 12 still fit with offset 0. A null list, or an object in its
// place, reads as no messages.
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
    // Stale values that none of the cases expects, so a result of 0 shows that the answer reset
    // them rather than left them alone.
    chat.msgCursor = 7;
    chat.msgOffset = 3;
    EXPECT_FALSE(chat.Update(messagesAnswer(chat, c.list)));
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
  // The same j and k move the thread list when the left column has the focus, so the focus is set
  // before the keys are tried.
  chat.focusLeft = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor) + " " + c.key);
    chat.msgCursor = c.cursor;
    chat.msgOffset = c.offset;
    EXPECT_EQ(sent(chat.Update(key(c.key))), std::vector<api::Value>{});
    EXPECT_EQ(chat.msgCursor, c.wantCursor);
    EXPECT_EQ(chat.msgOffset, c.wantOffset);
    // The thread cursor must stay put, or the next reply would go to another thread.
    EXPECT_EQ(chat.threadCursor(), 0);
  }
}

// A move that changes the thread asks for its messages at once; a key pressed at the end of the
// list changes nothing and asks nothing, as with j on row 2 of three.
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
    chat.threadList.Select(c.cursor);
    const auto requests = sent(chat.Update(key(c.key)));
    EXPECT_EQ(chat.threadCursor(), c.wantCursor);
    EXPECT_EQ(requests, messageLoads(c.wantLoad));
    // The old thread's messages, cursor and window stay on screen after the move, since the answer
    // to the new load has not been given to the model.
    expectMessages(30, 29, 18);
  }
}

TEST_F(ChatTest, BrowseKeysSwitchFocusRefreshAndOpenTheComposeModes) {
  // The keys run in an order where each undoes the one before, so a key that did nothing would
  // leave the wrong column focused.
  for (const auto& [k, wantLeft] : std::vector<std::pair<const char*, bool>>{
           {"l", false}, {"h", true}, {"right", false}, {"left", true}}) {
    chat.Update(key(k));
    EXPECT_EQ(chat.focusLeft, wantLeft) << k;
  }
  EXPECT_EQ(sent(chat.Update(key("r"))), std::vector<api::Value>{threadsRequest()});

  loadThreadsAndMessages(3, 2);  // a reply needs a thread to go to
  for (const auto& [k, wantMode] : std::vector<std::pair<const char*, int>>{{"i", chatModeCompose},
                                                                             {"n", chatModeNewThread}}) {
    chat.mode = chatModeBrowse;
    // Text from an earlier line must not turn up in a new one: opening either mode has to empty
    // the field, which is checked below.
    chat.input.SetValue("left over");
    // Starts a goal without running the command it returns, so the goal stays out until Cancel.
    // The same key is then pressed twice: refused while the goal is out, accepted after it.
    chat.sendGoal("g", "");
    chat.Update(key(k));
    EXPECT_EQ(chat.mode, chatModeBrowse) << k << " is refused while a goal is being sent";
    chat.goalLoad.Cancel();
    chat.Update(key(k));
    EXPECT_EQ(chat.mode, wantMode) << k;
    EXPECT_EQ(chat.input.Value(), "") << k;
    EXPECT_TRUE(chat.input.Focused()) << k;
    EXPECT_TRUE(chat.isEditingText()) << k;
  }
}

// The compose line is a text field: what is typed or pasted is what is sent.
TEST_F(ChatTest, ComposeLineSendsWhatIsTypedAndPasted) {
  // Messages are fed one at a time, as the terminal would bring them. A character counts as one
  // whatever its bytes, so backspace after 東 removes all three of them and leaves "a". In a paste
  // "\r\n" becomes a single blank, not two.
  struct Case {
    const char* name;
    std::vector<term::Msg> input;
    std::string want;
  } cases[] = {
      {"letters, digits, q and space", {key("q"), key("3"), key(" "), key("x")}, "q3 x"},
      {"characters outside ASCII, wide ones too", {key("R"), key("é"), key("s"), key("u"), key("m"), key("é"),
                                                   key(" "), key("東"), key("京"), key(" "), key("o"), key("k")},
       "Résumé 東京 ok"},
      {"a paste, its line breaks as blanks", {key("a"), term::PasteMsg{"Résumé\n東京\r\nok"}}, "aRésumé 東京 ok"},
      {"backspace removes the last character", {key("a"), key("東"), key("backspace")}, "a"},
      {"the cursor moves inside the text", {key("a"), key("c"), key("left"), key("b")}, "abc"},
      {"named keys type nothing", {key("a"), key("tab"), key("up"), key("f1"), key("shift+tab")}, "a"},
  };
  loadThreadsAndMessages(3, 2);
  // Both modes share the field, so each case runs after i and again after n.
  for (const char* open : {"i", "n"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " after " + open);
      chat.Update(key(open));
      for (const auto& m : c.input) chat.Update(m);
      EXPECT_EQ(chat.input.Value(), c.want);
      const auto requests = sent(chat.Update(key("enter")));
      ASSERT_EQ(requests.size(), 1u);
      // Only the goal text is compared, because the rest of the input differs by mode: a reply
      // carries a threadId and a new thread does not.
      EXPECT_EQ(requests[0]["variables"]["goalInput"]["goal"], c.want);
      // The sent goal is still out here, and the next case's i or n would be refused while it is.
      // Esc then closes the line and empties it for that case.
      chat.goalLoad.Cancel();
      chat.Update(key("esc"));
      EXPECT_EQ(chat.mode, chatModeBrowse);
      EXPECT_EQ(chat.input.Value(), "");
    }
  }
}

TEST_F(ChatTest, EnterSendsTheTextAsTypedIntoTheRightThread) {
  struct Case {
    const char* name;
    chatMode mode;
    int threads;
    std::string text;
    // nullopt means that enter must send no request at all, as for text that is empty or only
    // blanks. Blanks around other text go out as typed.
    std::optional<api::Value> want;  // the goal input sent
  } cases[] = {
      {"blanks send nothing", chatModeCompose, 3, "    ", std::nullopt},
      {"empty text sends nothing", chatModeNewThread, 3, "", std::nullopt},
      {"reply goes into the selected thread, blanks kept", chatModeCompose, 3, "  ship it ",
       api::Value{{"goal", "  ship it "}, {"userId", "u-1"}, {"threadId", "t-2"}}},
      {"new thread names none", chatModeNewThread, 3, "plan",
       api::Value{{"goal", "plan"}, {"userId", "u-1"}}},
      {"a new thread needs no thread", chatModeNewThread, 0, "plan", api::Value{{"goal", "plan"}, {"userId", "u-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    chat.Update(threadsAnswer(chat, numberedThreads(c.threads)));
    // Row 1 is t-2, so a reply that wrongly took the first thread would show. With no threads
    // there is only row 0 to select.
    chat.threadList.Select(c.threads ? 1 : 0);
    chat.Update(key(c.mode == chatModeCompose ? "i" : "n"));
    chat.Update(term::PasteMsg{c.text});
    const auto requests = sent(chat.Update(key("enter")));
    EXPECT_EQ(requests, c.want ? std::vector<api::Value>{goalRequest(*c.want)} : std::vector<api::Value>{});
    // The server's reply is not passed back to the model, so a goal that went out still counts as
    // being sent here.
    EXPECT_EQ(chat.sending(), c.want.has_value());
    EXPECT_EQ(chat.mode, c.mode) << "the mode stays until the answer";
    // The field keeps its text after enter, so that a send that fails can be repeated without
    // typing it again.
    EXPECT_EQ(chat.input.Value(), c.text);
  }
}

// A reply without a thread would reach the server as a new thread: with no
// thread at the cursor nothing opens, and a line whose thread went sends nothing.
TEST_F(ChatTest, WithoutASelectedThreadNoReplyIsSent) {
  struct Case {
    const char* name;
    // Takes the selected thread away after three threads and four messages were loaded; the checks
    // after it are the same for each way of losing it.
    std::function<void(ChatModel&)> steps;
  } cases[] = {
      {"an empty reload", [](ChatModel& c) { c.Update(threadsAnswer(c, api::Value::array())); }},
      {"a filter that keeps no thread", [](ChatModel& c) {
         // No title from "Thread 1" to "Thread 3" contains "zz", so once the filter is entered
         // there is no row for the cursor to stand on.
         for (const char* k : {"/", "z", "z", "enter"}) c.Update(key(k));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chat = NewChatModel(chat.apiClient, "u-1");
    loadThreadsAndMessages(3, 4);
    c.steps(chat);
    EXPECT_TRUE(sent(chat.Update(key("i"))).empty());
    EXPECT_EQ(chat.mode, chatModeBrowse);
    // With i refused the model is still in browse mode, so pasted text followed by enter must not
    // become a goal either.
    chat.Update(term::PasteMsg{"hi"});
    EXPECT_TRUE(sent(chat.Update(key("enter"))).empty());
    EXPECT_FALSE(chat.sending());
    EXPECT_EQ(chat.messages.size(), 4u) << "the messages shown stay";
  }

  // The line was open when its thread went.
  chat = NewChatModel(chat.apiClient, "u-1");
  loadThreadsAndMessages(3, 4);
  chat.Update(key("i"));
  chat.Update(term::PasteMsg{"hi"});
  // The reload arrives after the line was opened, so the check made by i is not enough: enter has
  // to look for the thread again before it sends.
  chat.Update(threadsAnswer(chat, api::Value::array()));
  EXPECT_TRUE(sent(chat.Update(key("enter"))).empty());
  EXPECT_EQ(chat.input.Value(), "hi") << "kept: esc gives it up";
}

// A thread that arrives at the top moves the others down: the cursor goes with
// its thread, and so does the next reply.
TEST_F(ChatTest, AReloadKeepsTheReplyOnTheThreadChosen) {
  chat.Update(threadsAnswer(chat, threadList({"Alpha", "Beta", "Gamma"})));
  chat.Update(key("j"));  // Beta, t-2
  // The new thread goes in front and the old three follow with their ids unchanged, so Beta moves
  // from row 1 to row 2.
  api::Value moved = api::Value::array({{{"threadId", "t-9"}, {"title", "New"}}});
  for (const auto& t : threadList({"Alpha", "Beta", "Gamma"})) moved.push_back(t);
  chat.Update(threadsAnswer(chat, moved));
  // A cursor kept by row number would still be 1 and now stand on Alpha, and the reply below would
  // go to t-1 instead of t-2.
  EXPECT_EQ(chat.threadCursor(), 2);
  chat.Update(key("i"));
  chat.Update(term::PasteMsg{"go"});
  EXPECT_EQ(sent(chat.Update(key("enter"))),
            std::vector<api::Value>{goalRequest({{"goal", "go"}, {"userId", "u-1"}, {"threadId", "t-2"}})});
}

// The thread list is asked for again even while a load of it is out: that one
// was asked for before the goal ran.
TEST_F(ChatTest, AnsweredGoalEndsComposingAndReloadsTheThreads) {
  // A null result counts as an answer just as a success does. The order of the passes matters too:
  // the first leaves a thread load out, so the second shows that the list is asked for again while
  // one is pending.
  for (api::Value goal : {api::Value{{"success", true}}, api::Value(nullptr)}) {
    SCOPED_TRACE(goal.dump());
    chat.Update(key("n"));
    chat.Update(term::PasteMsg{"plan"});
    // Puts the goal out directly, without pressing enter, so that goalAnswer has a request to
    // answer.
    chat.sendGoal("plan", "");
    chat.err = "old";
    EXPECT_EQ(sent(chat.Update(goalAnswer(chat, goal))), std::vector<api::Value>{threadsRequest()});
    EXPECT_EQ(chat.mode, chatModeBrowse);
    EXPECT_EQ(chat.input.Value(), "");
    EXPECT_FALSE(chat.sending());
    EXPECT_EQ(chat.err, "");
    EXPECT_TRUE(chat.threadsLoad.Out());
  }
}

// A server's error text is shown on one line, whatever page it came as.
TEST_F(ChatTest, FailuresKeepStateExceptForMessagesAndSending) {
  struct Case {
    const char* op;
    // A failed message load empties the column, so that messages of another thread are not taken
    // for those of the selected one. The other two failures leave the messages as they are.
    bool messagesEmptied;
  } cases[] = {{chatOpThreads, false}, {chatOpMessages, true}, {chatOpGoal, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    chat = NewChatModel(chat.apiClient, "u-1");
    loadThreadsAndMessages(5, 30);
    chat.threadList.Select(3);
    chat.Update(key("i"));
    chat.Update(term::PasteMsg{"retry me"});
    // The goal is put out in each case, so that a failed threads or messages load can be seen to
    // leave it out; only the failure of the goal itself ends sending.
    chat.sendGoal("retry me", "t-4");
    // The tab, the line breaks and the "\r\n" pair each become one blank, and the clear-screen
    // sequence goes entirely, so a page of HTML cannot break up the screen.
    EXPECT_FALSE(chat.Update(failure(chat, c.op, "API error 502: <html>\n<body>\tboom\x1b[2J</body>\r\n</html>")));
    EXPECT_EQ(chat.err, "API error 502: <html> <body> boom</body> </html>");
    EXPECT_EQ(chat.threads.size(), 5u);
    EXPECT_EQ(chat.threadCursor(), 3);
    if (c.messagesEmptied) expectMessages(0, 0, 0);
    else expectMessages(30, 29, 18);
    // One side is a std::string so that the texts are compared; two const char* would compare
    // addresses.
    EXPECT_EQ(chat.sending(), c.op != std::string(chatOpGoal));
    EXPECT_EQ(chat.mode, chatModeCompose);
    EXPECT_EQ(chat.input.Value(), "retry me");
  }
}

TEST_F(ChatTest, FailedGoalCanBeSentAgainOrGivenUp) {
  loadThreadsAndMessages(2, 1);
  chat.Update(key("n"));
  for (const char* k : {"g", "o"}) chat.Update(key(k));
  // The command returned here is not run, so no reply comes from the recording server and the
  // failure below is the goal's only answer.
  chat.Update(key("enter"));
  chat.Update(failure(chat, chatOpGoal, "API error 500: down"));
  const auto lines = uitest::plainLines(chat.View());
  EXPECT_EQ(lines[3], "  Error: API error 500: down");
  EXPECT_EQ(lines.end()[-3], "  New thread > go") << "the typed text stays";
  // Enter alone repeats the goal: the failure ended the sending but kept the mode and the text.
  // The request names no thread, so the repeat is still for a new one.
  EXPECT_EQ(sent(chat.Update(key("enter"))), std::vector<api::Value>{goalRequest({{"goal", "go"}, {"userId", "u-1"}})});
  chat.Update(failure(chat, chatOpGoal, "API error 500: down"));
  chat.Update(key("esc"));
  EXPECT_EQ(chat.mode, chatModeBrowse);
  chat.Update(key("i"));
  EXPECT_EQ(chat.mode, chatModeCompose) << "i and n work again once the send has failed";
}

TEST_F(ChatTest, SuccessClearsTheErrorAndOtherTabsResultsAreIgnored) {
  chat.Update(failure(chat, chatOpThreads, "boom"));
  // The failure above ended its load, so building this answer starts a new one. Its ticket is the
  // right one and only the tab is changed, so it must be the tab that gets the answer ignored.
  graphqlResultMsg other = threadsAnswer(chat, numberedThreads(1));
  other.tab = tabAgents;
  chat.Update(other);
  EXPECT_EQ(chat.err, "boom");
  EXPECT_TRUE(chat.threads.empty());
  EXPECT_TRUE(chat.threadsLoad.Out()) << "another tab's answer leaves the load out";
  // Answers the load that the ignored message left out, this time for the right tab. Without a
  // listThreads member there is no list to take over and no messages to ask for, so no command
  // comes back.
  EXPECT_FALSE(chat.Update(uitest::answerTo(chat.threadsLoad, tabChat, chatOpThreads, api::Value::object(),
                                            chatThreadsOperation().decode)));
  EXPECT_EQ(chat.err, "") << "an answer without the list only clears the error";
}

}  // namespace
}  // namespace ui
