#include "ui/chat.hpp"

#include <utility>

#include "ui/messages.hpp"

namespace ui {

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID) {
  ChatModel m;
  m.apiClient = std::move(apiClient);
  m.userID = std::move(userID);
  return m;
}

// Not wired to the server yet.
term::Cmd ChatModel::loadThreads() const { return {}; }

term::Cmd ChatModel::Update(const term::Msg& msg) {
  if (const auto* r = term::As<graphqlResultMsg>(msg); r && r->tab == tabChat) err = r->err.value_or("");
  return {};
}

std::string ChatModel::View() const { return {}; }

}  // namespace ui
