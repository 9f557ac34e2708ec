// Answers and a recording server for the Agents tab's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "answers.hpp"
#include "recording_test.hpp"
#include "ui/agents.hpp"
#include "ui/ui_test_support.hpp"

namespace ui::agentstest {

using uitest::commandsOf;
using uitest::key;

inline api::Value teamJson(const std::string& id, const std::string& name, const std::string& desc, bool active,
                           bool system, const std::vector<std::string>& tools) {
  return {{"id", id},
          {"name", name},
          {"description", desc},
          {"isActive", active},
          {"isSystemTeam", system},
          {"customAgentIDs", {"agent-" + id}},
          {"preApprovedToolNames", tools}};
}

inline api::Value toolJson(const std::string& name, const std::string& category, const std::string& status,
                           const std::string& desc) {
  return {{"name", name}, {"description", desc}, {"category", category}, {"status", status}};
}

// `n` active teams "Team 1".. with ids "team-1".., team i holding i % 4 tools.
inline api::Value numberedTeams(int n) {
  api::Value list = api::Value::array();
  for (int i = 1; i <= n; ++i) {
    std::vector<std::string> tools;
    for (int t = 0; t < i % 4; ++t) tools.push_back("tool_" + std::to_string(t + 1));
    list.push_back(teamJson("team-" + std::to_string(i), "Team " + std::to_string(i), "Does job " + std::to_string(i),
                            true, false, tools));
  }
  return list;
}

// `n` tools "tool_1".., every other one connected.
inline api::Value numberedTools(int n) {
  api::Value list = api::Value::array();
  for (int i = 1; i <= n; ++i)
    list.push_back(toolJson("tool_" + std::to_string(i), "cat" + std::to_string(i % 3),
                            i % 2 ? "connected" : "disconnected", "Tool number " + std::to_string(i)));
  return list;
}

// The load an operation's answers go to.
inline Load& loadOf(AgentsModel& m, std::string_view op) {
  if (op == agentOpCreate) return m.createLoad;
  if (op == agentOpTools) return m.toolsLoad;
  if (op == agentOpSave) return m.saveLoads[m.scopingTeamID];
  return m.teamsLoad;
}

// The answers to the model's loads as their commands bring them: the ticket of
// the request out (one is started when none is) and the tab's own decoder.
inline graphqlResultMsg answerTo(AgentsModel& m, const char* op, const api::Value& data, const Decoder& decode) {
  return uitest::answerTo(loadOf(m, op), tabAgents, op, data, decode);
}
inline graphqlResultMsg teamsAnswer(AgentsModel& m, api::Value list) {
  return answerTo(m, agentOpTeams, {{"listAgentTeams", std::move(list)}}, decodeTeamsAnswer);
}
inline graphqlResultMsg toolsAnswer(AgentsModel& m, api::Value list) {
  return answerTo(m, agentOpTools, {{"getAvailableMCPTools", std::move(list)}}, decodeToolsAnswer);
}
inline graphqlResultMsg createdAnswer(AgentsModel& m, api::Value team) {
  return answerTo(m, agentOpCreate, {{"createAgentTeam", std::move(team)}}, decodeCreateAnswer);
}
inline graphqlResultMsg savedAnswer(AgentsModel& m, api::Value value) {
  return answerTo(m, agentOpSave, {{"updateAgentTeam", std::move(value)}}, decodeSaveAnswer);
}
// The failure of the request out, as an error status or GraphQL's errors end it.
inline graphqlResultMsg failure(AgentsModel& m, const char* op, const std::string& text) {
  return uitest::failureOf(loadOf(m, op), tabAgents, op, text);
}

// A client that is never called: only whether there is one matters.
inline api::ClientPtr idleClient() { return api::New("http://127.0.0.1:9", "tok"); }

inline AgentsModel loaded(api::Value teams, api::Value tools = nullptr) {
  AgentsModel m = NewAgentsModel(idleClient());
  m.Init();
  m.Update(teamsAnswer(m, std::move(teams)));
  if (!tools.is_null()) m.Update(toolsAnswer(m, std::move(tools)));
  return m;
}

// Types `text` into the focused field, one key per character.
inline void type(AgentsModel& m, const std::string& text) {
  for (char c : text) m.Update(key(std::string(1, c)));
}

// A model with a client of the recording server.
class AgentsTest : public uitest::RecordingTest {
 protected:
  AgentsModel agents = NewAgentsModel(api::New(server.url(), "tok"));

  static api::Value teamsRequest() { return {{"query", agentTeamsQuery}}; }
  static api::Value toolsRequest() { return {{"query", agentToolsQuery}}; }
  static api::Value createRequest(const std::string& name, const std::string& desc, const std::string& spec) {
    return {{"query", agentCreateMutation},
            {"variables", {{"name", name}, {"description", desc}, {"specification", spec}}}};
  }
  static api::Value saveRequest(const std::string& id, api::Value tools) {
    return {{"query", agentScopeMutation}, {"variables", {{"teamId", id}, {"tools", std::move(tools)}}}};
  }

  // Two teams listed and the first one's scope saved, its save still out.
  void saveTheFirstTeamsScope() {
    agents.Init();
    agents.Update(teamsAnswer(agents, numberedTeams(2)));
    agents.Update(key("t"));
    agents.Update(toolsAnswer(agents, numberedTools(2)));
    ASSERT_EQ(sent(agents.Update(key("enter"))).size(), 1u);
  }
};

}  // namespace ui::agentstest
