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

enum class agentAction {
  move, create, scope, refresh, next, previous, advance, cancel, toggle, all, none, save, filter, clearFilter
};

// A list's keys beyond those the help line shows.
const std::vector<std::string> kPageKeys = {"pgup", "pgdown", "home", "end", "g", "G"};
constexpr char kPageLabel[] = "PgUp/PgDn/Home/End/g/G";

const widgets::KeyMap<agentAction>& listKeys() {
  static const widgets::KeyMap<agentAction> keys{
      {{"up", "down", "j", "k"}, "↑↓/j/k", "select", agentAction::move},
      {kPageKeys, kPageLabel, "page, first, last", agentAction::move, false},
      {{"n", "c"}, "n/c", "new team", agentAction::create},
      {{"t", "s"}, "t/s", "scope tools", agentAction::scope},
      {{"r"}, "r", "refresh", agentAction::refresh},
      {{"/"}, "/", "filter the teams", agentAction::filter, false},
      {{"esc"}, "esc", "clear the filter", agentAction::clearFilter, false},
  };
  return keys;
}

// Every key not here is typed into the focused field.
const widgets::KeyMap<agentAction>& formKeys() {
  static const widgets::KeyMap<agentAction> keys{
      {{"tab", "down"}, "Tab/↓", "next field", agentAction::next},
      {{"shift+tab", "up"}, "shift+tab/↑", "prev", agentAction::previous},
      {{"enter", "ctrl+s"}, "enter", "next/submit", agentAction::advance},
      {{"esc"}, "esc", "cancel", agentAction::cancel},
  };
  return keys;
}

const widgets::KeyMap<agentAction>& scopeKeys() {
  static const widgets::KeyMap<agentAction> keys{
      {{"up", "down", "j", "k"}, "↑↓/j/k", "move", agentAction::move},
      {kPageKeys, kPageLabel, "page, first, last", agentAction::move, false},
      {{" "}, "space", "toggle", agentAction::toggle},
      {{"a"}, "a", "all", agentAction::all},
      {{"A"}, "A", "none", agentAction::none},
      {{"enter", "ctrl+s"}, "enter", "save", agentAction::save},
      {{"esc"}, "esc", "cancel", agentAction::cancel},
      {{"/"}, "/", "filter the tools", agentAction::filter, false},
  };
  return keys;
}

const widgets::KeyMap<agentAction>& keysOf(agentViewMode mode) {
  switch (mode) {
    case agentModeCreate: return formKeys();
    case agentModeTools: return scopeKeys();
    default: return listKeys();
  }
}

// Names and descriptions are drawn every frame: cleaned once, here. Ids and
// tool names go back to the server, so they stay as sent.
text::Line toolsShown(const api::Value& o) {
  text::Line joined;
  for (const text::Line& name : api::LinesField(o, "preApprovedToolNames")) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

api::AgentTeam readTeam(const api::Value& o) {
  return api::AgentTeam{textField(o, "id"),
                        api::LineField(o, "name"),
                        api::LineField(o, "description"),
                        flagField(o, "isActive"),
                        flagField(o, "isSystemTeam"),
                        textsField(o, "customAgentIDs"),
                        textsField(o, "preApprovedToolNames"),
                        toolsShown(o)};
}

}  // namespace

AgentsModel NewAgentsModel(api::ClientPtr apiClient) {
  AgentsModel m;
  m.apiClient = std::move(apiClient);
  m.form.Field(agentFieldName) = makeInput("e.g. Research Team", 60, 50);
  m.form.Field(agentFieldDesc) = makeInput("Short description of this team's purpose", 160, 50);
  m.form.Field(agentFieldSpec) = makeInput("Natural language — what should this team do and achieve?", 400, 60);
  m.teamList.GoKeys = true;
  m.toolList.GoKeys = true;
  return m;
}

Packed<api::AgentTeam> decodeAgentTeams(const api::Value& list) {
  return readRecords<Packed<api::AgentTeam>>(list, readTeam);
}

std::vector<api::MCPTool> decodeMCPTools(const api::Value& list) {
  // The status is compared as sent; a name goes back to the server.
  return readRecords<std::vector<api::MCPTool>>(list, [](const api::Value& o) {
    return api::MCPTool{textField(o, "name"), api::LineField(o, "description"), api::LineField(o, "category"),
                        textField(o, "status"), {}, api::LineField(o, "name")};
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
  return startLoad(saveLoads[teamID], apiClient, session,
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
  term::Cmd cmd = update(msg);
  fitLists();
  return cmd;
}

term::Cmd AgentsModel::update(const term::Msg& msg) {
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
  if (ListFilter* filter = typingFilter(); filter && (term::As<term::KeyMsg>(msg) || term::As<term::PasteMsg>(msg)))
    return updateFilter(*filter, msg);
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    switch (mode) {
      case agentModeCreate: return handleFormKey(msg, key->name);
      case agentModeTools: return handleToolsKey(key->name);
      default: return handleListKey(key->name);
    }
  }
  if (const auto* mouse = term::As<term::MouseMsg>(msg)) {
    handleMouse(*mouse);
    return {};
  }
  // Pastes belong to the focused field.
  if (mode == agentModeList) return teamFilter.line.Update(msg).cmd;
  if (mode == agentModeTools) return toolFilter.line.Update(msg).cmd;
  if (mode != agentModeCreate) return {};
  return form.Update(msg).cmd;
}

ListFilter* AgentsModel::typingFilter() {
  if (mode == agentModeList && teamFilter.line.Typing()) return &teamFilter;
  if (mode == agentModeTools && toolFilter.line.Typing()) return &toolFilter;
  return nullptr;
}

term::Cmd AgentsModel::updateFilter(ListFilter& filter, const term::Msg& msg) {
  widgets::Filter::Step step = filter.line.Update(msg);
  if (step.changed) &filter == &teamFilter ? refilterTeams() : refilterTools();
  return std::move(step.cmd);
}

// The rows are matched as they are drawn: cut to their columns.
std::function<std::string(int)> AgentsModel::teamTextOf() const {
  return [this](int i) { return teamRowText(teams[static_cast<std::size_t>(i)]); };
}

std::function<std::string(int)> AgentsModel::toolTextOf() const {
  return [this](int i) { return toolRowText(availableTools[static_cast<std::size_t>(i)]); };
}

void AgentsModel::refilterTeams() { teamFilter.Refilter(teamList, static_cast<int>(teams.size()), teamTextOf()); }

void AgentsModel::refilterTools() {
  toolFilter.Refilter(toolList, static_cast<int>(availableTools.size()), toolTextOf());
}

std::vector<widgets::KeyHelp> AgentsModel::keyHelp() const {
  const ListFilter& filter = mode == agentModeTools ? toolFilter : teamFilter;
  if (mode != agentModeCreate && filter.line.Typing()) return filterTypingKeys();
  return keysOf(mode).Keys();
}

std::string AgentsModel::helpLine() const { return keysOf(mode).HelpLine(); }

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
    // One save out per team: a save of another team's scope never drops this one's answer.
    const auto load = saveLoads.find(r.ticket.about);
    if (load != saveLoads.end() && load->second.Accept(r.ticket)) next = onSaved(r);
  }
  return term::Batch({std::move(next), releaseAfter(r)});
}

void AgentsModel::onTeams(const graphqlResultMsg& r) {
  if (r.err) {
    err = errorWords(*r.err);
    status = {};
    return;
  }
  err.clear();
  // An answer without the list keeps the one shown.
  if (auto* list = recordsOf<Packed<api::AgentTeam>>(r.records)) {
    const int selected = teamFilter.Selected(teamList);
    const std::string id = within(selected, teams.size()) ? teams[static_cast<std::size_t>(selected)].ID : "";
    teams = std::move(*list);
    // The cursor stays on its team wherever the list moved it.
    teamFilter.Reload(teamList, static_cast<int>(teams.size()), teamTextOf(),
                      indexOfKey(teams, id, [](const api::AgentTeam& t) { return t.ID; }));
    // Finding the team unpacks the list row by row: only the scope shown needs
    // it, and a scope works its title out when it opens.
    if (mode == agentModeTools) refreshScopeTitle();
  }
}

void AgentsModel::onTools(const graphqlResultMsg& r) {
  if (r.err) {
    err = errorWords(*r.err);
    status = {};
    return;
  }
  err.clear();
  if (auto* list = recordsOf<std::vector<api::MCPTool>>(r.records)) {
    const int selected = toolFilter.Selected(toolList);
    const std::string name =
        within(selected, availableTools.size()) ? availableTools[static_cast<std::size_t>(selected)].Name : "";
    availableTools = std::move(*list);
    toolFilter.Reload(toolList, static_cast<int>(availableTools.size()), toolTextOf(),
                      indexOfKey(availableTools, name, [](const api::MCPTool& t) { return t.Name; }));
  }
}

// The form that sent the create, still open, turns into the new team's scope;
// once left, the reloaded list shows the team.
term::Cmd AgentsModel::onCreated(const graphqlResultMsg& r) {
  const api::AgentTeam* team = r.err ? nullptr : recordsOf<api::AgentTeam>(r.records);
  if (!team) {
    // The form keeps what was typed, so enter sends it again.
    if (reportsTo(createScreen_)) {
      err = r.err ? errorWords(*r.err) : agentErrNotCreated;
      status = {};
    }
    return {};
  }
  if (screen_ != createScreen_) return loadTeams();
  term::Cmd toolsCmd = openScope(team->ID, team->PreApprovedToolNames);
  status = {StatusKind::Ok, agentStatusCreated};
  clearForm();
  return term::Batch({std::move(toolsCmd), loadTeams()});
}

// The scope that sent the save, still open, closes on success; the list
// reports the outcome. A failure shown on any other screen names its team.
term::Cmd AgentsModel::onSaved(const graphqlResultMsg& r) {
  const std::string& teamID = r.ticket.about;
  const auto sender = saveScreens_.find(teamID);
  const int from = sender == saveScreens_.end() ? -1 : sender->second;
  const bool* saved = r.err ? nullptr : recordsOf<bool>(r.records);
  if (!saved || !*saved) {
    const text::Line why = r.err ? errorWords(*r.err) : text::Line(agentErrNotSaved);
    // The scope stays open with its selection, so enter saves again.
    if (reportsTo(from)) {
      err = why;
      status = {};
    } else {
      err = text::Line::Own(teamNameOf(teamID)) + ": " + why;
    }
    return {};
  }
  if (reportsTo(from)) {
    if (screen_ == from) showMode(agentModeList);
    err.clear();
    status = {StatusKind::Ok, agentStatusSaved};
  }
  return loadTeams();
}

void AgentsModel::showMode(agentViewMode next) {
  mode = next;
  ++screen_;
}

term::Cmd AgentsModel::openScope(const std::string& teamID, const std::vector<std::string>& names) {
  scopingTeamID = teamID;
  selectedTools.clear();
  for (const std::string& n : names) selectedTools[n] = true;
  selectedCount_ = static_cast<int>(selectedTools.size());
  // A scope opens on its whole catalogue, from the top.
  toolFilter.line.Clear();
  refilterTools();
  toolList.Select(0);
  showMode(agentModeTools);
  status = {};
  err.clear();
  refreshScopeTitle();
  if (!availableTools.empty()) return {};
  return loadAvailableTools(teamID);
}

void AgentsModel::refreshScopeTitle() { scopeTitle_ = teamNameOf(scopingTeamID); }

std::string AgentsModel::teamNameOf(const std::string& teamID) const {
  for (const api::AgentTeam& t : teams)
    if (t.ID == teamID) return t.Name;
  // A team not listed (yet) goes by its id.
  return plainID(teamID, "the team");
}

term::Cmd AgentsModel::handleListKey(const std::string& key) {
  const auto* binding = listKeys().Find(key);
  if (!binding) return {};
  switch (binding->action) {
    case agentAction::create:
      showMode(agentModeCreate);
      status = {};
      err.clear();
      clearForm();
      form.Focus(agentFieldName);
      return {};
    case agentAction::move: teamList.Key(key); return {};
    case agentAction::refresh: return loadTeams();
    case agentAction::filter: teamFilter.line.Start(); return {};
    case agentAction::clearFilter:
      if (teamFilter.line.Shown()) {
        teamFilter.line.Clear();
        refilterTeams();
      }
      return {};
    case agentAction::scope: {
      const int row = teamFilter.Selected(teamList);
      if (!within(row, teams.size())) return {};
      const api::AgentTeam team = teams[static_cast<std::size_t>(row)];
      if (team.IsSystem) {
        status = {StatusKind::Warning, agentStatusSystem};
        return {};
      }
      return openScope(team.ID, team.PreApprovedToolNames);
    }
    default: return {};
  }
}

term::Cmd AgentsModel::handleFormKey(const term::Msg& msg, const std::string& key) {
  const auto* binding = formKeys().Find(key);
  if (!binding) return form.Update(msg).cmd;
  switch (binding->action) {
    case agentAction::next: form.Next(); return {};
    case agentAction::previous: form.Previous(); return {};
    case agentAction::advance: {
      widgets::Form::Step step = form.Advance();
      return step.submit ? submit() : step.cmd;
    }
    case agentAction::cancel:
      showMode(agentModeList);
      status = {};
      clearForm();
      return {};
    default: return {};
  }
}

void AgentsModel::handleMouse(const term::MouseMsg& mouse) {
  const auto firstRow = [](const std::string& above) { return static_cast<int>(std::count(above.begin(), above.end(), '\n')); };
  if (mode == agentModeList) teamList.Mouse(mouse, firstRow(listAbove()));
  if (mode == agentModeTools) toolList.Mouse(mouse, firstRow(scopeAbove()));
}

term::Cmd AgentsModel::submit() {
  // A second create while the first is out would make the team twice.
  if (creating()) return {};
  const std::string name = trimSpace(form.Field(agentFieldName).Value());
  const std::string desc = trimSpace(form.Field(agentFieldDesc).Value());
  const std::string spec = trimSpace(form.Field(agentFieldSpec).Value());
  if (name.empty() || spec.empty()) {
    status = {StatusKind::Error, agentStatusRequired};
    return {};
  }
  status = {StatusKind::Busy, agentStatusSending};
  createScreen_ = screen_;
  return createTeam(name, desc.empty() ? spec : desc, spec);
}

// The focus stays where it was, to come back with the next "n".
void AgentsModel::clearForm() {
  for (int i = 0; i < form.Size(); ++i) form.Field(i).SetValue("");
  form.Blur();
}

void AgentsModel::setTick(const std::string& tool, bool on) {
  bool& ticked = selectedTools[tool];
  if (ticked != on) selectedCount_ += on ? 1 : -1;
  ticked = on;
}

term::Cmd AgentsModel::handleToolsKey(const std::string& key) {
  const auto* binding = scopeKeys().Find(key);
  if (!binding) return {};
  switch (binding->action) {
    case agentAction::filter: toolFilter.line.Start(); return {};
    case agentAction::toggle:
      if (const int row = toolFilter.Selected(toolList); within(row, availableTools.size())) {
        const std::string& name = availableTools[static_cast<std::size_t>(row)].Name;
        setTick(name, !selectedTools[name]);
      }
      return {};
    case agentAction::all:
    case agentAction::none: {
      const bool on = binding->action == agentAction::all;
      // Under a filter only the tools it keeps: a tick is a grant, and none is
      // given or taken away out of sight.
      if (toolFilter.Active()) {
        for (int i = 0; i < toolList.Length(); ++i)
          setTick(availableTools[static_cast<std::size_t>(toolFilter.RowAt(i))].Name, on);
      } else if (on) {
        for (const api::MCPTool& t : availableTools) setTick(t.Name, true);
      } else {
        selectedTools.clear();
        selectedCount_ = 0;
      }
      return {};
    }
    case agentAction::move: toolList.Key(key); return {};
    case agentAction::cancel:
      // A kept filter goes first, as on the other lists: the ticks stay.
      if (toolFilter.line.Shown()) {
        toolFilter.line.Clear();
        refilterTools();
        return {};
      }
      showMode(agentModeList);
      status = {};
      return {};
    case agentAction::save:
      if (scopingTeamID.empty()) {
        err = agentErrNoTeamID;
        return {};
      }
      // The selection sent is the one the answer confirms: none is sent over it.
      if (saving()) return {};
      status = {StatusKind::Busy, agentStatusSaving};
      saveScreens_[scopingTeamID] = screen_;
      return saveToolScope(scopingTeamID, collectSelected());
    default: return {};
  }
}

std::vector<std::string> AgentsModel::keyNames() { return widgets::KeyNamesOf(listKeys(), formKeys(), scopeKeys()); }

}  // namespace ui
