// The Chat tab: conversation threads, their messages and sending goals.
#pragma once

#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "ui/packed.hpp"
#include "ui/messages.hpp"
#include "ui/tab.hpp"

namespace ui {

enum chatMode : int { chatModeBrowse = 0, chatModeCompose = 1, chatModeNewThread = 2 };

inline constexpr int chatMsgViewportHeight = 12;

// The operations of the tab, as the `op` of their results: a failure carries no
// data, and a failed message load or goal send is handled apart from the others.
inline constexpr const char* chatOpThreads = "threads";
inline constexpr const char* chatOpMessages = "messages";
inline constexpr const char* chatOpGoal = "goal";

// The query texts, exactly as the server is sent them.
inline constexpr const char* chatThreadsQuery = "query { listThreads { threadId title createdAt } }";
inline constexpr const char* chatMessagesQuery =
    "query ListMessages($threadId: String!) { listMessages(threadId: $threadId, limit: 50) { messageId role "
    "content createdAt } }";
inline constexpr const char* chatGoalMutation =
    "mutation ExecuteGoal($goalInput: GoalInput!) { executeGoal(goalInput: $goalInput) { success jobId status "
    "message } }";

// Sizes of the drawn tab.
inline constexpr int chatLeftWidth = 28;
inline constexpr int chatRightWidth = 44;
inline constexpr int chatMinRows = 12;
inline constexpr int chatMaxRows = 20;

class ChatModel {
 public:
  Packed<api::Thread> threads;
  std::vector<api::Message> messages;
  int threadCursor = 0;
  int msgCursor = 0;
  int msgOffset = 0;
  bool focusLeft = true;
  std::string err;
  api::ClientPtr apiClient;
  int mode = chatModeBrowse;
  std::string input;
  bool sending = false;
  std::string userID;

  term::Cmd Init() const { return loadThreads(); }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return mode == chatModeCompose || mode == chatModeNewThread; }
  unsigned claimedKeys() const { return isEditingText() ? claimText : claimNone; }

  term::Cmd loadThreads() const;
  // The last 50 messages of the thread with this id.
  term::Cmd loadMessages(const std::string& threadID) const;
  // An empty threadID starts a new thread with the goal.
  term::Cmd sendGoal(const std::string& goal, const std::string& threadID) const;

  // Keeps the message cursor inside the window of chatMsgViewportHeight lines.
  void clampOffset();

  // One line per thread, and one per message (or the "No messages" line).
  std::vector<std::string> renderThreads(int width) const;
  std::vector<std::string> renderMessages() const;

 private:
  term::Cmd onResult(const graphqlResultMsg& r);
  term::Cmd handleBrowseKey(const std::string& key);
  term::Cmd handleComposeKey(const std::string& key);
  term::Cmd loadSelectedMessages() const;

  // The lines of renderThreads and renderMessages from `first`, at most `count`:
  // a frame draws only the rows that fit, whatever the lists hold.
  std::vector<std::string> threadLines(int width, int count) const;
  std::vector<std::string> messageLines(int first, int count) const;
  std::string renderBottom() const;
};

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID);

}  // namespace ui
