#include "ui/agents.hpp"

#include <algorithm>
#include <string_view>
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

// Names and descriptions are drawn every frame: cleaned once, here. Ids and
// tool names go back to the server, so they stay as sent.
api::AgentTeam readTeam(const api::Value& o) {
  return api::AgentTeam{textField(o, "id"),
                        cellText(textField(o, "name")),
                        cellText(textField(o, "description")),
                        flagField(o, "isActive"),
                        flagField(o, "isSystemTeam"),
                        textsField(o, "customAgentIDs"),
                        textsField(o, "preApprovedToolNames")};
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

Packed<api::AgentTeam> decodeAgentTeams(const api::Value& list) {
  return readRecords<Packed<api::AgentTeam>>(list, readTeam);
}

std::vector<api::MCPTool> decodeMCPTools(const api::Value& list) {
  // The status is compared as sent; a name goes back to the server.
  return readRecords<std::vector<api::MCPTool>>(list, [](const api::Value& o) {
    return api::MCPTool{textField(o, "name"), cellText(textField(o, "description")),
                        cellText(textField(o, "category")), textField(o, "status"), {}};
  });
}

std::any decodeTeamsAnswer(const api::Value& data) {
  const api::Value* list = memberOf(data, "listAgentTeams");
  return list ? decoded(decodeAgentTeams(*list)) : std::any{};
}

std::any decodeToolsAnswer(const api::Value& data) {
  const api::Value* list = memberOf(data, "getAvailableMCPTools");
  return list ? decoded(decodeMCPTools(*list)) : std::any{};
}

std::any decodeCreateAnswer(const api::Value& data) {
  const api::Value* team = memberOf(data, "createAgentTeam");
  return team && team->is_object() ? decoded(readTeam(*team)) : std::any{};
}

std::any decodeSaveAnswer(const api::Value& data) {
  const api::Value* saved = memberOf(data, "updateAgentTeam");
  return decoded(saved && saved->is_boolean() && saved->get<bool>());
}

term::Cmd AgentsModel::loadTeams() {
  return startLoad(teamsLoad, apiClient, session, {tabAgents, agentOpTeams, agentTeamsQuery, {}, decodeTeamsAnswer});
}

term::Cmd AgentsModel::createTeam(const std::string& name, const std::string& desc, const std::string& spec) {
  // Sent once: a create repeated after it reached the server would make the team twice.
  return startLoad(createLoad, apiClient, session,
                   {tabAgents, agentOpCreate, agentCreateMutation,
                    {{"name", name}, {"description", desc}, {"specification", spec}}, decodeCreateAnswer,
                    Resend::neverAfterSent});
}

term::Cmd AgentsModel::loadAvailableTools(const std::string& teamID) {
  return startLoad(toolsLoad, apiClient, session, {tabAgents, agentOpTools, agentToolsQuery, {}, decodeToolsAnswer},
                   teamID);
}

term::Cmd AgentsModel::saveToolScope(const std::string& teamID, const std::vector<std::string>& tools) {
  // An empty selection still goes out as a list: it clears the team's scope.
  api::Value names = api::Value::array();
  for (const std::string& t : tools) names.push_back(t);
  return startLoad(saveLoad, apiClient, session,
                   {tabAgents, agentOpSave, agentScopeMutation, {{"teamId", teamID}, {"tools", std::move(names)}},
                    decodeSaveAnswer},
                   teamID);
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
    session = s->generation;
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

// Each answer goes to its own load, which takes only the latest request's of
// this login; a dropped answer still hands its memory back.
term::Cmd AgentsModel::onResult(const graphqlResultMsg& r) {
  const std::string_view op = r.op;
  term::Cmd next;
  if (op == agentOpTeams) {
    if (teamsLoad.Accept(r.ticket)) onTeams(r);
  } else if (op == agentOpTools) {
    if (toolsLoad.Accept(r.ticket)) onTools(r);
  } else if (op == agentOpCreate) {
    if (createLoad.Accept(r.ticket)) next = onCreated(r);
  } else if (op == agentOpSave) {
    if (saveLoad.Accept(r.ticket)) next = onSaved(r);
  }
  return term::Batch({std::move(next), releaseAfter(r)});
}

void AgentsModel::onTeams(const graphqlResultMsg& r) {
  if (r.err) {
    err = cellText(*r.err);
    status.clear();
    return;
  }
  err.clear();
  // An answer without the list keeps the one shown.
  if (auto* list = recordsOf<Packed<api::AgentTeam>>(r.records)) {
    teams = std::move(*list);
    // Finding the team unpacks the list row by row: only the scope shown needs
    // it, and a scope works its title out when it opens.
    if (mode == agentModeTools) refreshScopeTitle();
  }
}

void AgentsModel::onTools(const graphqlResultMsg& r) {
  if (r.err) {
    err = cellText(*r.err);
    status.clear();
    return;
  }
  err.clear();
  if (auto* list = recordsOf<std::vector<api::MCPTool>>(r.records)) availableTools = std::move(*list);
}

// The form that sent the create, still open, turns into the new team's scope;
// once left, the reloaded list shows the team.
term::Cmd AgentsModel::onCreated(const graphqlResultMsg& r) {
  const api::AgentTeam* team = r.err ? nullptr : recordsOf<api::AgentTeam>(r.records);
  if (!team) {
    // The form keeps what was typed, so enter sends it again.
    if (reportsTo(createScreen_)) {
      err = r.err ? cellText(*r.err) : agentErrNotCreated;
      status.clear();
    }
    return {};
  }
  if (screen_ != createScreen_) return loadTeams();
  term::Cmd toolsCmd = openScope(team->ID, team->PreApprovedToolNames);
  status = agentStatusCreated;
  clearForm();
  return term::Batch({std::move(toolsCmd), loadTeams()});
}

// The scope that sent the save, still open, closes on success; the list
// reports the outcome; any other screen is left as it is.
term::Cmd AgentsModel::onSaved(const graphqlResultMsg& r) {
  const bool* saved = r.err ? nullptr : recordsOf<bool>(r.records);
  if (!saved || !*saved) {
    // The scope stays open with its selection, so enter saves again.
    if (reportsTo(saveScreen_)) {
      err = r.err ? cellText(*r.err) : agentErrNotSaved;
      status.clear();
    }
    return {};
  }
  if (reportsTo(saveScreen_)) {
    if (screen_ == saveScreen_) showMode(agentModeList);
    err.clear();
    status = agentStatusSaved;
  }
  return loadTeams();
}

void AgentsModel::showMode(int next) {
  mode = next;
  ++screen_;
}

term::Cmd AgentsModel::openScope(const std::string& teamID, const std::vector<std::string>& names) {
  scopingTeamID = teamID;
  selectedTools.clear();
  for (const std::string& n : names) selectedTools[n] = true;
  selectedCount_ = static_cast<int>(selectedTools.size());
  toolCursor = 0;
  showMode(agentModeTools);
  status.clear();
  err.clear();
  refreshScopeTitle();
  if (!availableTools.empty()) return {};
  return loadAvailableTools(teamID);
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
    showMode(agentModeCreate);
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
    showMode(agentModeList);
    status.clear();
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
  if (creating()) return {};
  const std::string name = trimSpace(inputs[agentFieldName].Value());
  const std::string desc = trimSpace(inputs[agentFieldDesc].Value());
  const std::string spec = trimSpace(inputs[agentFieldSpec].Value());
  if (name.empty() || spec.empty()) {
    status = agentStatusRequired;
    return {};
  }
  status = agentStatusSending;
  createScreen_ = screen_;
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
    showMode(agentModeList);
    status.clear();
  } else if (key == "enter" || key == "ctrl+s") {
    if (scopingTeamID.empty()) {
      err = agentErrNoTeamID;
      return {};
    }
    // The selection sent is the one the answer confirms: none is sent over it.
    if (saving()) return {};
    status = agentStatusSaving;
    saveScreen_ = screen_;
    return saveToolScope(scopingTeamID, collectSelected());
  }
  return {};
}

}  // namespace ui
