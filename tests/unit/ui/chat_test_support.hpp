// Answers and a recording server for the Chat tab's tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "answers.hpp"
#include "recording_test.hpp"
#include "ui/chat.hpp"
#include "ui/ui_test_support.hpp"

namespace ui::chattest {

using uitest::commandsOf;
using uitest::key;

inline api::Value threadList(const std::vector<std::string>& titles) {
  api::Value list = api::Value::array();
  for (std::size_t i = 0; i < titles.size(); ++i)
    list.push_back({{"threadId", "t-" + std::to_string(i + 1)}, {"title", titles[i]}, {"createdAt", "2026-01-01"}});
  return list;
}

inline api::Value numberedThreads(int n) {
  std::vector<std::string> titles;
  for (int i = 1; i <= n; ++i) titles.push_back("Thread " + std::to_string(i));
  return threadList(titles);
}

// `n` messages whose contents begin with `content`, then their number.
inline api::Value numberedMessages(int n, const std::string& content = "message") {
  api::Value list = api::Value::array();
  for (int i = 1; i <= n; ++i)
    list.push_back({{"messageId", "m-" + std::to_string(i)},
                    {"role", i % 2 ? "user" : "assistant"},
                    {"content", content + " " + std::to_string(i)},
                    {"createdAt", "2026-01-01"}});
  return list;
}

// The answers to the model's loads as their commands bring them: the ticket of
// the request out (one is started when none is) and the tab's own decoder's records.
inline graphqlResultMsg threadsAnswer(ChatModel& chat, api::Value list) {
  return uitest::answerTo(chat.threadsLoad, tabChat, chatOpThreads, {{"listThreads", std::move(list)}},
                          chatThreadsOperation().decode);
}
inline graphqlResultMsg messagesAnswer(ChatModel& chat, api::Value list) {
  return uitest::answerTo(chat.messagesLoad, tabChat, chatOpMessages, {{"listMessages", std::move(list)}},
                          chatMessagesOperation("").decode);
}
// A goal's answer is read on the loop: its data travels as it came.
inline graphqlResultMsg goalAnswer(ChatModel& chat, api::Value goal) {
  return {{{"executeGoal", std::move(goal)}}, tabChat, std::nullopt, chatOpGoal, uitest::requestOf(chat.goalLoad)};
}
inline graphqlResultMsg failure(ChatModel& chat, const char* op, const std::string& text) {
  const std::string_view o = op;
  Load& load = o == chatOpThreads ? chat.threadsLoad : o == chatOpMessages ? chat.messagesLoad : chat.goalLoad;
  return uitest::failureOf(load, tabChat, op, text);
}

// A model with a client of a local server that records what the commands send.
class ChatTest : public uitest::RecordingTest {
 protected:
  ChatModel chat = NewChatModel(api::New(server.url(), "tok"), "u-1");

  static api::Value threadsRequest() { return {{"query", chatThreadsQuery}}; }
  static api::Value messagesRequest(const std::string& id) {
    return {{"query", chatMessagesQuery}, {"variables", {{"threadId", id}}}};
  }
  // What a command that loads the messages of `thread`, or of none, sends.
  static std::vector<api::Value> messageLoads(const std::optional<std::string>& thread) {
    return thread ? std::vector<api::Value>{messagesRequest(*thread)} : std::vector<api::Value>{};
  }
  void expectMessages(std::size_t count, int cursor, int offset) const {
    EXPECT_EQ(chat.messages.size(), count);
    EXPECT_EQ(chat.msgCursor, cursor);
    EXPECT_EQ(chat.msgOffset, offset);
  }
  static api::Value goalRequest(api::Value goalInput) {
    return {{"query", chatGoalMutation}, {"variables", {{"goalInput", std::move(goalInput)}}}};
  }

  void loadThreadsAndMessages(int threads, int messages) {
    chat.Update(threadsAnswer(chat, numberedThreads(threads)));
    chat.Update(messagesAnswer(chat, numberedMessages(messages)));
  }
};

}  // namespace ui::chattest
