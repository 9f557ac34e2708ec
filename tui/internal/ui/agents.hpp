// The Agents tab: agent teams, their creation and their tool scope.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "widgets/textinput.hpp"

namespace ui {

enum agentViewMode : int { agentModeList = 0, agentModeCreate = 1, agentModeTools = 2 };

enum agentField : int { agentFieldName = 0, agentFieldDesc = 1, agentFieldSpec = 2 };
inline constexpr int agentFieldCount = 3;

class AgentsModel {
 public:
  int mode = agentModeList;
  std::vector<api::AgentTeam> teams;
  int teamCursor = 0;
  std::vector<widgets::TextInput> inputs;
  int focused = 0;
  std::vector<api::MCPTool> availableTools;
  std::map<std::string, bool> selectedTools;
  int toolCursor = 0;
  std::string scopingTeamID;
  bool toolsLoading = false;
  std::string status;
  bool loading = false;
  std::string err;
  api::ClientPtr apiClient;

  term::Cmd Init() const { return {}; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // The tool scope has no text field, but its keys include digits and "q".
  bool isEditingText() const { return mode == agentModeCreate || mode == agentModeTools; }

  term::Cmd loadTeams() const;
};

AgentsModel NewAgentsModel(api::ClientPtr apiClient);

}  // namespace ui
