// Answers and a recording server for the Chat tab's tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

inline api::Value numberedMessages(int n) {
  api::Value list = api::Value::array();
  for (int i = 1; i <= n; ++i)
    list.push_back({{"messageId", "m-" + std::to_string(i)},
                    {"role", i % 2 ? "user" : "assistant"},
                    {"content", "message " + std::to_string(i)},
                    {"createdAt", "2026-01-01"}});
  return list;
}

inline graphqlResultMsg answer(const char* op, const char* key, api::Value value) {
  return {api::Value{{key, std::move(value)}}, tabChat, std::nullopt, op};
}
inline graphqlResultMsg threadsAnswer(api::Value list) { return answer(chatOpThreads, "listThreads", std::move(list)); }
inline graphqlResultMsg messagesAnswer(api::Value list) { return answer(chatOpMessages, "listMessages", std::move(list)); }
inline graphqlResultMsg failure(const char* op, const char* text) { return {nullptr, tabChat, text, op}; }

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
    chat.Update(threadsAnswer(numberedThreads(threads)));
    chat.Update(messagesAnswer(numberedMessages(messages)));
  }
};

}  // namespace ui::chattest
