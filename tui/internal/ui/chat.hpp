// The Chat tab: conversation threads, their messages and sending goals.
#pragma once

#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"

namespace ui {

enum chatMode : int { chatModeBrowse = 0, chatModeCompose = 1, chatModeNewThread = 2 };

inline constexpr int chatMsgViewportHeight = 12;

class ChatModel {
 public:
  std::vector<api::Thread> threads;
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

  term::Cmd Init() const { return {}; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return mode == chatModeCompose || mode == chatModeNewThread; }

  term::Cmd loadThreads() const;
};

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID);

}  // namespace ui
