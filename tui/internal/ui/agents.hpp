// The Agents tab: agent teams, their creation and their tool scope.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "ui/list_filter.hpp"
#include "ui/load.hpp"
#include "ui/messages.hpp"
#include "ui/packed.hpp"
#include "ui/shared.hpp"
#include "ui/tab.hpp"
#include "widgets/form.hpp"
#include "widgets/keymap.hpp"
#include "widgets/list.hpp"

namespace ui {

enum agentViewMode : int { agentModeList = 0, agentModeCreate = 1, agentModeTools = 2 };

enum agentField : int { agentFieldName = 0, agentFieldDesc = 1, agentFieldSpec = 2 };
inline constexpr int agentFieldCount = 3;

// The operations of the tab, as the `op` of their results.
inline constexpr char agentOpTeams[] = "teams";
inline constexpr char agentOpCreate[] = "create";
inline constexpr char agentOpTools[] = "tools";
inline constexpr char agentOpSave[] = "save";

// The query texts, exactly as the server is sent them.
inline constexpr char agentTeamsQuery[] =
    "query { listAgentTeams { id name description isActive isSystemTeam customAgentIDs preApprovedToolNames } }";
inline constexpr char agentCreateMutation[] =
    "mutation CreateTeam($name: String!, $description: String!, $specification: String!) {\n"
    "\t\t\tcreateAgentTeam(teamInput: {name: $name, description: $description, specification: $specification}) {\n"
    "\t\t\t\tid name description isActive preApprovedToolNames\n"
    "\t\t\t}\n"
    "\t\t}";
inline constexpr char agentToolsQuery[] = "query { getAvailableMCPTools { name description category status } }";
inline constexpr char agentScopeMutation[] =
    "mutation ScopeTools($teamId: String!, $tools: [String!]!) {\n"
    "\t\t\tupdateAgentTeam(agent_team_id: $teamId, pre_approved_tool_names: $tools)\n"
    "\t\t}";

// Status lines the operator is meant to read word for word.
inline constexpr char agentStatusCreated[] =
    "Team created! Orvo auto-selected tools below — adjust and press Enter to save.";
inline constexpr char agentStatusRequired[] = "Name and specification are required.";
inline constexpr char agentStatusSending[] = "Sending to orchestrator…";
inline constexpr char agentStatusSystem[] = "System teams are immutable.";
inline constexpr char agentStatusSaving[] = "Saving tool scope…";
inline constexpr char agentStatusSaved[] = "Tool scope saved.";
// An answer that carries no error and still did nothing must not read as work in progress.
inline constexpr char agentErrNotCreated[] = "The server created no team.";
inline constexpr char agentErrNotSaved[] = "The server did not save the tool scope.";
inline constexpr char agentErrNoTeamID[] = "The server gave this team no id, so its tool scope cannot be saved.";

class AgentsModel {
 public:
  agentViewMode mode = agentModeList;
  Packed<api::AgentTeam> teams;
  // The selected team, and the window of teams drawn: positions among the
  // teams the "/" filter keeps.
  widgets::List teamList;
  ListFilter teamFilter;
  // The creation form's fields, by agentField.
  widgets::Form form{agentFieldCount};
  std::vector<api::MCPTool> availableTools;
  std::map<std::string, bool> selectedTools;
  // The highlighted catalogue row, and the window of tools drawn, among the
  // tools the filter keeps.
  widgets::List toolList;
  ListFilter toolFilter;
  std::string scopingTeamID;
  Status status;
  text::Line err;
  api::ClientPtr apiClient;
  // The login whose answers the tab takes; answers of an earlier one are dropped.
  std::uint64_t session = 0;
  // The tab's requests. The catalogue is about the team whose scope asked for
  // it, a save about the team whose scope it sets: one save out per team, by its id.
  Load teamsLoad, createLoad, toolsLoad;
  std::map<std::string, Load> saveLoads;
  // Rows the tab may draw in, 0 while unknown: the lists' windows take what
  // the rest of the screen leaves, and rows outside them are never built (a
  // tenant may have thousands of teams and tools).
  int height = 0;

  term::Cmd Init() { return loadTeams(); }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // The tool scope has no text field, but its keys include digits and "q".
  bool isEditingText() const {
    return mode == agentModeCreate || mode == agentModeTools || teamFilter.line.Typing();
  }
  unsigned claimedKeys() const { return isEditingText() ? claimText : claimNone; }
  // The keys of the screen shown: the list, the form or the scope.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();

  // Each starts its request unless the same one is still out.
  term::Cmd loadTeams();
  term::Cmd createTeam(const std::string& name, const std::string& desc, const std::string& spec);
  term::Cmd loadAvailableTools(const std::string& teamID);
  term::Cmd saveToolScope(const std::string& teamID, const std::vector<std::string>& tools);

  // A team is being created; the scope shown is being saved.
  bool creating() const { return createLoad.Out(); }
  bool saving() const {
    const auto load = saveLoads.find(scopingTeamID);
    return load != saveLoads.end() && load->second.Out();
  }

  // The names selected in the scope, in the map's order.
  std::vector<std::string> collectSelected() const;

 private:
  term::Cmd update(const term::Msg& msg);
  term::Cmd onResult(const graphqlResultMsg& r);
  void onTeams(const graphqlResultMsg& r);
  void onTools(const graphqlResultMsg& r);
  term::Cmd onCreated(const graphqlResultMsg& r);
  term::Cmd onSaved(const graphqlResultMsg& r);
  // Whether an answer to a request sent from screen `from` may say how it went:
  // in that screen while it is still open, and in the list.
  bool reportsTo(int from) const { return screen_ == from || mode == agentModeList; }
  void showMode(agentViewMode next);
  term::Cmd handleListKey(const std::string& key);
  term::Cmd handleFormKey(const term::Msg& msg, const std::string& key);
  term::Cmd handleToolsKey(const std::string& key);
  // A click or the wheel on the list shown.
  void handleMouse(const term::MouseMsg& mouse);
  void setTick(const std::string& tool, bool on);
  // The filter line of the list shown, while it takes the keys.
  ListFilter* typingFilter();
  term::Cmd updateFilter(ListFilter& filter, const term::Msg& msg);
  // After a filter's text changed.
  void refilterTeams();
  void refilterTools();
  // A team's and a tool's row as drawn, for the filters to match.
  std::function<std::string(int)> teamTextOf() const;
  std::function<std::string(int)> toolTextOf() const;
  term::Cmd submit();
  void clearForm();
  // Opens the scope of the team `teamID` with `names` selected; the catalogue
  // load when there is no catalogue yet.
  term::Cmd openScope(const std::string& teamID, const std::vector<std::string>& names);
  void refreshScopeTitle();
  // The team's name as the list has it, else its id.
  std::string teamNameOf(const std::string& teamID) const;
  bool loadingTools() const { return toolsLoad.Out() && toolsLoad.Latest().about == scopingTeamID; }

  std::string viewList() const;
  std::string viewCreateForm() const;
  std::string viewToolScope() const;
  // The help line of the screen shown, from its key map.
  std::string helpLine() const;
  // What the list and the scope draw above their rows, and the lines below them.
  std::string listAbove() const;
  std::string scopeAbove() const;
  int listLinesBelow() const;
  int scopeLinesBelow() const;
  // Gives each list the rows its screen leaves it, after anything that may
  // have changed them: the size, an error or status line, the lists themselves.
  void fitLists();

  // The scope's header names its team and counts the ticked names: both worked
  // out when they change rather than on every frame.
  std::string scopeTitle_;
  int selectedCount_ = 0;
  // Every screen the tab opens (the list, a form, a scope) gets the next
  // number, so that a late answer can tell whether the screen that sent its
  // request is still the one shown, or was left (and maybe opened anew).
  int screen_ = 0;
  int createScreen_ = -1;
  std::map<std::string, int> saveScreens_;  // by team id
};

AgentsModel NewAgentsModel(api::ClientPtr apiClient);

// One record per object of a list value, in order; nothing when it is no list.
// Display texts are cleaned; ids and tool names stay as sent, as they go back
// to the server.
Packed<api::AgentTeam> decodeAgentTeams(const api::Value& list);
std::vector<api::MCPTool> decodeMCPTools(const api::Value& list);

// A team's and a tool's row as the "/" filter reads it: the texts drawn, as cut.
std::string teamRowText(const api::AgentTeam& t);
std::string toolRowText(const api::MCPTool& t);

// The tab's decoders, run off the loop on an answer's data.
// Packed<api::AgentTeam>; nothing when the answer holds no team list.
std::any decodeTeamsAnswer(const api::Value& data);
// std::vector<api::MCPTool>; nothing when the answer holds no catalogue.
std::any decodeToolsAnswer(const api::Value& data);
// api::AgentTeam; nothing when the server made no team.
std::any decodeCreateAnswer(const api::Value& data);
// bool: whether the server saved the scope.
std::any decodeSaveAnswer(const api::Value& data);

}  // namespace ui
