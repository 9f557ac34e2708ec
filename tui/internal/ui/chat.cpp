#include "ui/chat.hpp"

#include <algorithm>
#include <utility>

#include "text/sanitize.hpp"
#include "ui/graphql.hpp"
#include "ui/shared.hpp"

namespace ui {

namespace {

// Titles, roles and contents are drawn every frame: cleaned once, here. Ids go
// back to the server, so they stay as sent.
api::Thread readThread(const api::Value& o) {
  api::Thread t;
  t.ID = textField(o, "threadId");
  t.Title = text::Sanitize(textField(o, "title"));
  t.CreatedAt = textField(o, "createdAt");
  return t;
}

api::Message readMessage(const api::Value& o) {
  api::Message m;
  m.ID = textField(o, "messageId");
  m.Role = text::Sanitize(textField(o, "role"));
  m.Content = text::Sanitize(textField(o, "content"));
  m.CreatedAt = textField(o, "createdAt");
  return m;
}

bool printableAscii(char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID) {
  ChatModel m;
  m.apiClient = std::move(apiClient);
  m.userID = std::move(userID);
  return m;
}

term::Cmd ChatModel::loadThreads() const { return graphqlCmd(apiClient, tabChat, chatOpThreads, chatThreadsQuery); }

term::Cmd ChatModel::loadMessages(const std::string& threadID) const {
  return graphqlCmd(apiClient, tabChat, chatOpMessages, chatMessagesQuery, {{"threadId", threadID}});
}

term::Cmd ChatModel::sendGoal(const std::string& goal, const std::string& threadID) const {
  api::Value goalInput = {{"goal", goal}, {"userId", userID}};
  if (!threadID.empty()) goalInput["threadId"] = threadID;
  return graphqlCmd(apiClient, tabChat, chatOpGoal, chatGoalMutation, {{"goalInput", std::move(goalInput)}});
}

term::Cmd ChatModel::loadSelectedMessages() const {
  if (threadCursor < 0 || threadCursor >= static_cast<int>(threads.size())) return {};
  return loadMessages(threads[threadCursor].ID);
}

void ChatModel::clampOffset() {
  if (msgCursor < msgOffset) msgOffset = msgCursor;
  if (msgCursor >= msgOffset + chatMsgViewportHeight) msgOffset = msgCursor - (chatMsgViewportHeight - 1);
  if (msgOffset < 0) msgOffset = 0;
}

term::Cmd ChatModel::Update(const term::Msg& msg) {
  if (const auto* s = term::As<sessionMsg>(msg)) {
    *this = NewChatModel(s->client, s->userID);
    return loadThreads();
  }
  if (const auto* r = term::As<graphqlResultMsg>(msg)) {
    if (r->tab != tabChat) return {};
    return onResult(*r);
  }
  const auto* key = term::As<term::KeyMsg>(msg);
  if (!key) return {};
  return mode == chatModeBrowse ? handleBrowseKey(key->name) : handleComposeKey(key->name);
}

term::Cmd ChatModel::onResult(const graphqlResultMsg& r) {
  if (r.err) {
    err = text::Sanitize(*r.err);
    if (r.op == chatOpMessages) {
      messages.clear();
      msgCursor = 0;
      msgOffset = 0;
    } else if (r.op == chatOpGoal) {
      // The compose line keeps its text: enter sends it again, esc gives up.
      sending = false;
    }
    return {};
  }

  err.clear();
  term::Cmd messagesCmd, reloadCmd, release;
  if (const api::Value* list = memberOf(r.data, "listThreads")) {
    threads = readRecords<Packed<api::Thread>>(*list, readThread);
    release = releaseAfter(threads.size());
    if (!threads.empty()) {
      threadCursor = std::min(threadCursor, static_cast<int>(threads.size()) - 1);
      messagesCmd = loadSelectedMessages();
    }
  }
  if (const api::Value* list = memberOf(r.data, "listMessages")) {
    messages = readRecords<std::vector<api::Message>>(*list, readMessage);
    msgCursor = messages.empty() ? 0 : static_cast<int>(messages.size()) - 1;
    msgOffset = 0;
    clampOffset();
  }
  if (memberOf(r.data, "executeGoal")) {
    mode = chatModeBrowse;
    input.clear();
    sending = false;
    reloadCmd = loadThreads();
  }
  return term::Batch({std::move(messagesCmd), std::move(reloadCmd), std::move(release)});
}

term::Cmd ChatModel::handleBrowseKey(const std::string& key) {
  if (key == "h" || key == "left") {
    focusLeft = true;
  } else if (key == "l" || key == "right") {
    focusLeft = false;
  } else if (key == "j" || key == "down") {
    if (focusLeft) {
      if (threadCursor >= static_cast<int>(threads.size()) - 1) return {};
      ++threadCursor;
      return loadSelectedMessages();
    }
    if (msgCursor < static_cast<int>(messages.size()) - 1) ++msgCursor;
    clampOffset();
  } else if (key == "k" || key == "up") {
    if (focusLeft) {
      if (threadCursor < 1) return {};
      --threadCursor;
      return loadSelectedMessages();
    }
    if (msgCursor > 0) --msgCursor;
    clampOffset();
  } else if (key == "i" || key == "n") {
    if (!apiClient || sending) return {};
    mode = key == "i" ? chatModeCompose : chatModeNewThread;
    input.clear();
  } else if (key == "r") {
    return loadThreads();
  }
  return {};
}

// A line editor of its own: only single printable ASCII keys are typed, so
// arrows, control keys, other characters and pastes never reach the text.
term::Cmd ChatModel::handleComposeKey(const std::string& key) {
  if (key == "esc") {
    mode = chatModeBrowse;
    input.clear();
    return {};
  }
  if (key == "enter") {
    if (trimSpace(input).empty()) return {};
    sending = true;
    std::string threadID;
    if (mode == chatModeCompose && threadCursor >= 0 && threadCursor < static_cast<int>(threads.size()))
      threadID = threads[threadCursor].ID;
    return sendGoal(input, threadID);
  }
  if (key == "backspace") {
    if (!input.empty()) input.pop_back();
    return {};
  }
  if (key.size() == 1 && printableAscii(key[0])) input += key;
  return {};
}

}  // namespace ui
