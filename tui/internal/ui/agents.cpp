#include "ui/agents.hpp"

#include <algorithm>
#include <utility>

#include "ui/graphql.hpp"
#include "ui/shared.hpp"

namespace ui {

namespace {

widgets::TextInput makeInput(const char* placeholder, int limit, int width) {
  widgets::TextInput in;
  in.Placeholder = placeholder;
  in.CharLimit = limit;
  in.Width = width;
  return in;
}

bool within(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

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

Packed<api::AgentTeam> decodeAgentTeams(const api::Value& list) {
  return readRecords<Packed<api::AgentTeam>>(list, [](const api::Value& o) {
    // Names and descriptions are drawn every frame: cleaned once, here. Ids and
    // tool names go back to the server, so they stay as sent.
    return api::AgentTeam{textField(o, "id"),
                          cellText(textField(o, "name")),
                          cellText(textField(o, "description")),
                          flagField(o, "isActive"),
                          flagField(o, "isSystemTeam"),
                          textsField(o, "customAgentIDs"),
                          textsField(o, "preApprovedToolNames")};
  });
}

std::vector<api::MCPTool> decodeMCPTools(const api::Value& list) {
  return readRecords<std::vector<api::MCPTool>>(list, [](const api::Value& o) {
    return api::MCPTool{textField(o, "name"), textField(o, "description"), textField(o, "category"),
                        textField(o, "status"), {}};
  });
}

term::Cmd AgentsModel::loadTeams() const { return graphqlCmd(apiClient, tabAgents, agentOpTeams, agentTeamsQuery); }

term::Cmd AgentsModel::createTeam(const std::string& name, const std::string& desc, const std::string& spec) const {
  return graphqlCmd(apiClient, tabAgents, agentOpCreate, agentCreateMutation,
                    {{"name", name}, {"description", desc}, {"specification", spec}});
}

term::Cmd AgentsModel::loadAvailableTools() const {
  return graphqlCmd(apiClient, tabAgents, agentOpTools, agentToolsQuery);
}

term::Cmd AgentsModel::saveToolScope(const std::string& teamID, const std::vector<std::string>& tools) const {
  // An empty selection still goes out as a list: it clears the team's scope.
  api::Value names = api::Value::array();
  for (const std::string& t : tools) names.push_back(t);
  return graphqlCmd(apiClient, tabAgents, agentOpSave, agentScopeMutation,
                    {{"teamId", teamID}, {"tools", std::move(names)}});
}

std::vector<std::string> AgentsModel::collectSelected() const {
  std::vector<std::string> names;
  for (const auto& [name, on] : selectedTools)
    if (on) names.push_back(name);
  return names;
}

term::Cmd AgentsModel::Update(const term::Msg& msg) {
  if (const auto* r = term::As<graphqlResultMsg>(msg)) {
    if (r->tab != tabAgents) return {};
    return onResult(*r);
  }
  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    height = size->height;
    return {};
  }
  if (const auto* s = term::As<sessionMsg>(msg)) {
    const int rows = height;
    *this = NewAgentsModel(s->client);
    height = rows;
    return loadTeams();
  }
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    switch (mode) {
      case agentModeCreate: return handleFormKey(msg, key->name);
      case agentModeTools: return handleToolsKey(key->name);
      default: return handleListKey(key->name);
    }
  }
  // Pastes and the cursor's blinking belong to the focused field.
  if (mode == agentModeCreate) return inputs[focused].Update(msg);
  return {};
}

term::Cmd AgentsModel::onResult(const graphqlResultMsg& r) {
  loading = false;
  toolsLoading = false;
  if (r.err) {
    err = cellText(*r.err);
    status.clear();
    return {};
  }
  err.clear();

  if (const api::Value* created = memberOf(r.data, "createAgentTeam")) {
    if (created->is_object()) return onCreated(*created);
    // The form keeps what was typed, so enter sends it again.
    err = agentErrNotCreated;
    status.clear();
    return {};
  }
  if (const api::Value* saved = memberOf(r.data, "updateAgentTeam")) {
    if (saved->is_boolean() && saved->get<bool>()) {
      mode = agentModeList;
      status = agentStatusSaved;
      return loadTeams();
    }
    // The scope stays open with its selection, so enter saves again.
    err = agentErrNotSaved;
    status.clear();
  }
  term::Cmd release;
  if (const api::Value* list = memberOf(r.data, "listAgentTeams")) {
    teams = decodeAgentTeams(*list);
    release = releaseAfter(teams.size());
    refreshScopeTitle();
  }
  if (const api::Value* list = memberOf(r.data, "getAvailableMCPTools")) {
    availableTools = decodeMCPTools(*list);
    // The status is compared as sent; a name goes back to the server.
    for (api::MCPTool& t : availableTools) {
      t.Description = cellText(t.Description);
      t.Category = cellText(t.Category);
    }
    release = releaseAfter(availableTools.size());
  }
  return release;
}

term::Cmd AgentsModel::onCreated(const api::Value& team) {
  term::Cmd toolsCmd = openScope(textField(team, "id"), textsField(team, "preApprovedToolNames"));
  status = agentStatusCreated;
  clearForm();
  return term::Batch({std::move(toolsCmd), loadTeams()});
}

term::Cmd AgentsModel::openScope(const std::string& teamID, const std::vector<std::string>& names) {
  scopingTeamID = teamID;
  selectedTools.clear();
  for (const std::string& n : names) selectedTools[n] = true;
  selectedCount_ = static_cast<int>(selectedTools.size());
  toolCursor = 0;
  mode = agentModeTools;
  status.clear();
  err.clear();
  refreshScopeTitle();
  if (!availableTools.empty()) return {};
  toolsLoading = true;
  return loadAvailableTools();
}

void AgentsModel::refreshScopeTitle() {
  for (const api::AgentTeam& t : teams)
    if (t.ID == scopingTeamID) {
      scopeTitle_ = t.Name;
      return;
    }
  scopeTitle_ = cellText(scopingTeamID);
}

term::Cmd AgentsModel::handleListKey(const std::string& key) {
  if (key == "c" || key == "n") {
    mode = agentModeCreate;
    focused = agentFieldName;
    status.clear();
    err.clear();
    clearForm();
    inputs[focused].Focus();
    return widgets::Blink();
  }
  if (key == "j" || key == "down") {
    if (teamCursor < static_cast<int>(teams.size()) - 1) ++teamCursor;
  } else if (key == "k" || key == "up") {
    if (teamCursor > 0) --teamCursor;
  } else if (key == "r") {
    return loadTeams();
  } else if (key == "s" || key == "t") {
    if (!within(teamCursor, teams.size())) return {};
    const api::AgentTeam& team = teams[teamCursor];
    if (team.IsSystem) {
      status = agentStatusSystem;
      return {};
    }
    return openScope(team.ID, team.PreApprovedToolNames);
  }
  return {};
}

term::Cmd AgentsModel::handleFormKey(const term::Msg& msg, const std::string& key) {
  if (key == "tab" || key == "down") return focusField((focused + 1) % agentFieldCount);
  if (key == "shift+tab" || key == "up") return focusField((focused + 2) % agentFieldCount);
  if (key == "enter" || key == "ctrl+s") {
    if (focused != agentFieldSpec) return focusField(focused + 1);
    return submit();
  }
  if (key == "esc") {
    mode = agentModeList;
    status.clear();
    loading = false;
    clearForm();
    return {};
  }
  return inputs[focused].Update(msg);
}

term::Cmd AgentsModel::focusField(int field) {
  inputs[focused].Blur();
  focused = field;
  inputs[focused].Focus();
  return widgets::Blink();
}

term::Cmd AgentsModel::submit() {
  // A second create while the first is out would make the team twice.
  if (loading) return {};
  const std::string name = trimSpace(inputs[agentFieldName].Value());
  const std::string desc = trimSpace(inputs[agentFieldDesc].Value());
  const std::string spec = trimSpace(inputs[agentFieldSpec].Value());
  if (name.empty() || spec.empty()) {
    status = agentStatusRequired;
    return {};
  }
  loading = true;
  status = agentStatusSending;
  return createTeam(name, desc.empty() ? spec : desc, spec);
}

void AgentsModel::clearForm() {
  for (widgets::TextInput& in : inputs) {
    in.SetValue("");
    in.Blur();
  }
}

term::Cmd AgentsModel::handleToolsKey(const std::string& key) {
  if (key == " ") {
    if (within(toolCursor, availableTools.size())) {
      bool& on = selectedTools[availableTools[toolCursor].Name];
      on = !on;
      selectedCount_ += on ? 1 : -1;
    }
  } else if (key == "a") {
    for (const api::MCPTool& t : availableTools) {
      bool& on = selectedTools[t.Name];
      if (!on) ++selectedCount_;
      on = true;
    }
  } else if (key == "A") {
    selectedTools.clear();
    selectedCount_ = 0;
  } else if (key == "j" || key == "down") {
    if (toolCursor < static_cast<int>(availableTools.size()) - 1) ++toolCursor;
  } else if (key == "k" || key == "up") {
    if (toolCursor > 0) --toolCursor;
  } else if (key == "esc") {
    mode = agentModeList;
    status.clear();
  } else if (key == "enter" || key == "ctrl+s") {
    if (scopingTeamID.empty()) {
      err = agentErrNoTeamID;
      return {};
    }
    loading = true;
    status = agentStatusSaving;
    return saveToolScope(scopingTeamID, collectSelected());
  }
  return {};
}

}  // namespace ui
