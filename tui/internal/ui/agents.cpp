#include "ui/agents.hpp"

#include <utility>

#include "ui/messages.hpp"

namespace ui {

namespace {

widgets::TextInput makeInput(const char* placeholder, int limit, int width) {
  widgets::TextInput in;
  in.Placeholder = placeholder;
  in.CharLimit = limit;
  in.Width = width;
  return in;
}

}  // namespace

AgentsModel NewAgentsModel(api::ClientPtr apiClient) {
  AgentsModel m;
  m.apiClient = std::move(apiClient);
  m.inputs = {
      makeInput("e.g. Research Team", 60, 50),
      makeInput("Short description of this team's purpose", 160, 50),
      makeInput("Natural language — what should this team do and achieve?", 400, 60),
  };
  return m;
}

// Not wired to the server yet.
term::Cmd AgentsModel::loadTeams() const { return {}; }

term::Cmd AgentsModel::Update(const term::Msg& msg) {
  if (const auto* r = term::As<graphqlResultMsg>(msg); r && r->tab == tabAgents) err = r->err.value_or("");
  return {};
}

std::string AgentsModel::View() const { return {}; }

}  // namespace ui
