#include "ui/chat.hpp"

#include <algorithm>
#include <any>
#include <string_view>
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

// The records of the list member `key`, or none when the answer lacks it.
template <class Records, class Read>
std::any decodeList(const api::Value& data, std::string_view key, Read read) {
  const api::Value* list = memberOf(data, key);
  if (!list) return {};
  return decoded(readRecords<Records>(*list, read));
}

bool printableAscii(char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

Operation chatThreadsOperation() {
  return {tabChat, chatOpThreads, chatThreadsQuery, {}, [](const api::Value& data) {
            return decodeList<Packed<api::Thread>>(data, "listThreads", readThread);
          }};
}

Operation chatMessagesOperation(const std::string& threadID) {
  return {tabChat, chatOpMessages, chatMessagesQuery, {{"threadId", threadID}}, [](const api::Value& data) {
            return decodeList<std::vector<api::Message>>(data, "listMessages", readMessage);
          }};
}

// A goal is sent once: after a failure the server may already have run it.
Operation chatGoalOperation(const std::string& goal, const std::string& userID, const std::string& threadID) {
  api::Value goalInput = {{"goal", goal}, {"userId", userID}};
  if (!threadID.empty()) goalInput["threadId"] = threadID;
  return {tabChat, chatOpGoal, chatGoalMutation, {{"goalInput", std::move(goalInput)}}, {}, Resend::neverAfterSent};
}

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID) {
  ChatModel m;
  m.apiClient = std::move(apiClient);
  m.userID = std::move(userID);
  return m;
}

term::Cmd ChatModel::loadThreads() { return startLoad(threadsLoad, apiClient, session, chatThreadsOperation()); }

term::Cmd ChatModel::loadMessages(const std::string& threadID) {
  return startLoad(messagesLoad, apiClient, session, chatMessagesOperation(threadID), threadID);
}

term::Cmd ChatModel::sendGoal(const std::string& goal, const std::string& threadID) {
  return startLoad(goalLoad, apiClient, session, chatGoalOperation(goal, userID, threadID));
}

term::Cmd ChatModel::loadSelectedMessages() {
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
    session = s->generation;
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

Load* ChatModel::loadFor(const std::string& op) {
  if (op == chatOpThreads) return &threadsLoad;
  if (op == chatOpMessages) return &messagesLoad;
  if (op == chatOpGoal) return &goalLoad;
  return nullptr;
}

// Only the answer to the latest request of this session counts: a late one (of
// a thread left, from before a login) is dropped, its memory handed back all the same.
term::Cmd ChatModel::onResult(const graphqlResultMsg& r) {
  Load* load = loadFor(r.op);
  if (!load || !load->Accept(r.ticket)) return releaseAfter(r);

  if (r.err) {
    err = cellText(*r.err);
    if (load == &messagesLoad) {
      messages.clear();
      msgCursor = 0;
      msgOffset = 0;
    }
    // A failed goal keeps the compose line's text: enter sends it again, esc gives up.
    return {};
  }

  err.clear();
  term::Cmd next;
  if (load == &threadsLoad) {
    if (auto* list = recordsOf<Packed<api::Thread>>(r.records)) {
      threads = std::move(*list);
      if (!threads.empty()) {
        threadCursor = std::min(threadCursor, static_cast<int>(threads.size()) - 1);
        next = loadSelectedMessages();
      }
    }
  } else if (load == &messagesLoad) {
    if (auto* list = recordsOf<std::vector<api::Message>>(r.records)) {
      messages = std::move(*list);
      msgCursor = messages.empty() ? 0 : static_cast<int>(messages.size()) - 1;
      msgOffset = 0;
      clampOffset();
    }
  } else {
    mode = chatModeBrowse;
    input.clear();
    // A thread list out was asked for before the goal ran: ask again.
    threadsLoad.Cancel();
    next = loadThreads();
  }
  return term::Batch({std::move(next), releaseAfter(r)});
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
    if (!apiClient || sending()) return {};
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
    if (sending() || trimSpace(input).empty()) return {};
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
