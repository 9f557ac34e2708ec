// The Agents tab's model: its requests, how answers change it, and its keys.
#include <gtest/gtest.h>

#include "agents_test_support.hpp"
#include "console_fixture.hpp"

namespace ui {
namespace {

using namespace agentstest;

TEST_F(AgentsTest, EachOperationSendsItsTextAndVariablesAndTagsItsResult) {
  // All the commands are made before the first one runs, so several requests are out at once. The
  // saves of team-9 and team-8 can both exist because each team's save is tracked on its own.
  struct Case {
    const char* name;
    term::Cmd cmd;
    const char* op;
    const char* about;
    api::Value want;
  } cases[] = {
      {"teams", agents.loadTeams(), agentOpTeams, "", teamsRequest()},
      {"create", agents.createTeam("Ops", "Runs ops", "Watch the pager"), agentOpCreate, "",
       createRequest("Ops", "Runs ops", "Watch the pager")},
      {"tools", agents.loadAvailableTools("team-9"), agentOpTools, "team-9", toolsRequest()},
      {"save", agents.saveToolScope("team-9", {"web_search", "fetch_url"}), agentOpSave, "team-9",
       saveRequest("team-9", {"web_search", "fetch_url"})},
      {"save nothing", agents.saveToolScope("team-8", {}), agentOpSave, "team-8",
       saveRequest("team-8", api::Value::array())},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.cmd) << c.name;
    const std::size_t before = server.requests().size();
    const term::Msg msg = c.cmd();
    const auto* r = term::As<graphqlResultMsg>(msg);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->tab, tabAgents) << c.name;
    EXPECT_EQ(r->op, c.op) << c.name;
    // The tools and save requests carry the team they were sent for, which lets a late answer be
    // matched to its scope. The team list and a create belong to no team yet, so theirs is empty.
    EXPECT_EQ(r->ticket.about, c.about) << c.name;
    EXPECT_FALSE(r->err) << c.name;
    ASSERT_EQ(server.requests().size(), before + 1) << c.name;
    EXPECT_EQ(server.requests().back().path, "/graphql") << c.name;
    // The body is parsed before it is compared, so spacing in the JSON does not matter.
    EXPECT_EQ(api::Value::parse(server.requests().back().body), c.want) << c.name;
  }
}

// A create is sent once: repeated, it could make the team twice. The rest are
// repeated once after a failure, as sending them twice does no harm.
TEST_F(AgentsTest, OnlyACreateIsNeverRepeatedAfterAFailure) {
  server.answer(apitest::Always(502, "bad gateway"));
  struct Case {
    const char* name;
    term::Cmd cmd;
    std::size_t sends;
  } cases[] = {
      {"create", agents.createTeam("Ops", "d", "spec"), 1},
      {"teams", agents.loadTeams(), 2},
      {"tools", agents.loadAvailableTools("t-1"), 2},
      {"save", agents.saveToolScope("t-1", {"a"}), 2},
  };
  for (const Case& c : cases) {
    // The server keeps counting across the rows, so each row looks at the difference: the total
    // goes from 0 to 1 for the create, then to 3, 5 and 7.
    const std::size_t before = server.requests().size();
    const term::Msg msg = c.cmd();
    const auto* r = term::As<graphqlResultMsg>(msg);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_TRUE(r->err) << c.name;
    EXPECT_EQ(server.requests().size() - before, c.sends) << c.name;
  }
}

// With no client each request method returns an empty command. It must also leave its load
// unmarked, or the tab would show work in progress for an answer that can't come.
TEST(AgentsWithoutClient, NothingIsSentOrAwaited) {
  AgentsModel m = NewAgentsModel(nullptr);
  EXPECT_FALSE(m.Init());
  EXPECT_FALSE(m.loadTeams());
  EXPECT_FALSE(m.createTeam("a", "b", "c"));
  EXPECT_FALSE(m.loadAvailableTools("t"));
  EXPECT_FALSE(m.saveToolScope("t", {}));
  EXPECT_FALSE(m.Update(key("r")));

  m.Update(key("n"));
  type(m, "Ops");
  m.Update(key("tab"));
  m.Update(key("tab"));
  type(m, "spec");
  // The name and the specification are filled in, so the missing client is what stops this create,
  // not the check for required fields.
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_FALSE(m.creating());
  EXPECT_FALSE(m.teamsLoad.Out());
}

TEST(AgentsDecode, TakesFieldsOnlyOfTheirKindAndSkipsWhatIsNoObject) {
  // Two of the six elements are objects, and those two become teams. In the second one no field
  // has the expected kind, and nothing is converted: 7 is no id, and neither "true" nor 1 counts
  // as true. Within a list the entries of a wrong kind are skipped and the rest kept.
  const api::Value teams = api::Value::parse(R"([
    {"id": "t1", "name": "Ops", "description": "d", "isActive": true, "isSystemTeam": true,
     "customAgentIDs": ["a1", 2, "a2"], "preApprovedToolNames": ["x", null, {"y": 1}, "z"]},
    "t2", 3, null, [],
    {"id": 7, "name": null, "description": ["d"], "isActive": "true", "isSystemTeam": 1,
     "customAgentIDs": "a1", "preApprovedToolNames": {"x": true}}
  ])");
  const Packed<api::AgentTeam> got = decodeAgentTeams(teams);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, "t1");
  EXPECT_EQ(got[0].Name, "Ops");
  EXPECT_EQ(got[0].Description, "d");
  EXPECT_TRUE(got[0].IsActive);
  EXPECT_TRUE(got[0].IsSystem);
  EXPECT_EQ(got[0].CustomAgentIDs, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(got[0].PreApprovedToolNames, (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(got[1].ID, "");
  EXPECT_EQ(got[1].Name, "");
  EXPECT_EQ(got[1].Description, "");
  EXPECT_FALSE(got[1].IsActive);
  EXPECT_FALSE(got[1].IsSystem);
  EXPECT_TRUE(got[1].CustomAgentIDs.empty());
  EXPECT_TRUE(got[1].PreApprovedToolNames.empty());

  const std::vector<api::MCPTool> tools = decodeMCPTools(api::Value::parse(R"([
    {"name": "web_search", "description": "Search", "category": "web", "status": "connected", "capabilities": ["x"]},
    "fetch_url",
    {"name": 1, "description": null, "category": true, "status": ["connected"]}
  ])"));
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].Name, "web_search");
  EXPECT_EQ(tools[0].Description, "Search");
  EXPECT_EQ(tools[0].Category, "web");
  EXPECT_EQ(tools[0].Status, "connected");
  EXPECT_TRUE(tools[0].Capabilities.empty()) << "capabilities are never read";
  // Joined together, the four fields are empty just when each of them is.
  EXPECT_EQ(tools[1].Name + tools[1].Description.str() + tools[1].Category.str() + tools[1].Status, "");

  for (const char* notAList : {"null", R"({"id": "t1"})", R"("t1")", "0"}) {
    EXPECT_TRUE(decodeAgentTeams(api::Value::parse(notAList)).empty()) << notAList;
    EXPECT_TRUE(decodeMCPTools(api::Value::parse(notAList)).empty()) << notAList;
  }
}

// What each answer's decoder makes of data that lacks what was asked for.
TEST(AgentsDecode, AnswersWithoutWhatWasAskedForCarryNothing) {
  for (const char* data : {"null", "{}", R"({"other": []})", "[]"}) {
    SCOPED_TRACE(data);
    const api::Value d = api::Value::parse(data);
    EXPECT_FALSE(decodeTeamsAnswer(d).has_value());
    EXPECT_FALSE(decodeToolsAnswer(d).has_value());
    EXPECT_FALSE(decodeCreateAnswer(d).has_value());
    // A save differs from the other three: its decoder always yields a bool, and data without the
    // expected member gives false. A save the server did not confirm is therefore treated as not
    // done.
    ASSERT_NE(recordsOf<bool>(decodeSaveAnswer(d)), nullptr);
    EXPECT_FALSE(*recordsOf<bool>(decodeSaveAnswer(d)));
  }
}

// Names and descriptions are drawn, so they are cleaned: the escape inside Research vanishes and
// the line break before Team becomes a space. Ids and tool names go back to the server in later
// requests and must match byte for byte, so they keep even their escapes.
TEST(AgentsResults, OuterTextIsCleanedOnArrivalWhileIdsAndToolNamesStayAsSent) {
  AgentsModel m = loaded(api::Value::array({teamJson("id\x1b[2J", "Re\x1b[31msearch\nTeam", "line one\tand\x07 two",
                                                     true, false, {"raw\x1b[1mname"})}),
                         api::Value::array({toolJson("tool\x1b[0m", "we\nb", "connected", "De\x1b]0;x\x07sc")}));
  ASSERT_EQ(m.teams.size(), 1u);
  EXPECT_EQ(m.teams[0].Name, "Research Team");
  EXPECT_EQ(m.teams[0].Description, "line one and two");
  EXPECT_EQ(m.teams[0].ID, "id\x1b[2J");
  EXPECT_EQ(m.teams[0].PreApprovedToolNames, (std::vector<std::string>{"raw\x1b[1mname"}));
  ASSERT_EQ(m.availableTools.size(), 1u);
  EXPECT_EQ(m.availableTools[0].Name, "tool\x1b[0m");
  EXPECT_EQ(m.availableTools[0].Category, "we b");
  EXPECT_EQ(m.availableTools[0].Description, "Desc");

  m.Update(failure(m, agentOpTeams, "API error 500: bad\x1b[31m\nthing"));
  EXPECT_EQ(m.err, "API error 500: bad thing");
}

// A failure says so and loses nothing; only the failed request stops being out.
TEST(AgentsResults, AFailureKeepsTheModeAndEverythingTyped) {
  for (const char* op : {agentOpTeams, agentOpCreate, agentOpTools}) {
    SCOPED_TRACE(op);
    AgentsModel m = loaded(numberedTeams(3));
    // Both loads are started by hand so that, with the create below, a request is out for
    // whichever operation the row fails.
    m.loadTeams();
    m.loadAvailableTools("team-1");
    m.Update(key("n"));
    type(m, "Ops q4");
    // Two steps down lead from the name past the description to the specification, the field from
    // which enter submits.
    m.Update(key("down"));
    m.Update(key("down"));
    type(m, "spec");
    m.Update(key("enter"));
    ASSERT_TRUE(m.creating());

    EXPECT_FALSE(m.Update(failure(m, op, "API error 401: Not authenticated")));
    EXPECT_EQ(m.err, "API error 401: Not authenticated");
    EXPECT_EQ(m.status.text, "");
    EXPECT_FALSE(loadOf(m, op).Out());
    // A failed team list or catalogue must not end the create that is still out; otherwise enter
    // could send the same team a second time.
    EXPECT_EQ(m.creating(), op != agentOpCreate);
    EXPECT_EQ(m.mode, agentModeCreate);
    EXPECT_EQ(m.form.Field(agentFieldName).Value(), "Ops q4");
    EXPECT_EQ(m.form.Field(agentFieldSpec).Value(), "spec");
    EXPECT_EQ(m.form.Focused(), agentFieldSpec);
    EXPECT_EQ(m.teams.size(), 3u);
  }
}

TEST(AgentsResults, ListAndCatalogueAnswersReplaceTheirListsAndKeepTheCursorsInThem) {
  AgentsModel m = loaded(numberedTeams(5), numberedTools(5));
  // Both cursors start beyond the end of the lists to come: row 4 is pulled back to 1 when two
  // teams remain, and row 3 to 0 when one tool remains.
  m.teamList.Select(4);
  m.toolList.Select(3);
  m.err = "old";
  m.Update(teamsAnswer(m, numberedTeams(2)));
  EXPECT_EQ(m.teams.size(), 2u);
  EXPECT_EQ(m.teamList.Cursor(), 1);
  EXPECT_EQ(m.err, "");
  m.Update(toolsAnswer(m, numberedTools(1)));
  EXPECT_EQ(m.availableTools.size(), 1u);
  EXPECT_EQ(m.toolList.Cursor(), 0);

  graphqlResultMsg chats = teamsAnswer(m, numberedTeams(9));
  chats.tab = tabChat;
  m.Update(chats);
  EXPECT_EQ(m.teams.size(), 2u) << "another tab's answer is not ours";
  m.Update(answerTo(m, agentOpTeams, api::Value::object(), decodeTeamsAnswer));
  EXPECT_EQ(m.teams.size(), 2u) << "an answer without the key keeps the list";
  // Here the key is present but holds text, which decodes to an empty list and replaces the teams.
  // In the answer before, the key was missing, so there was nothing to replace them with.
  m.Update(teamsAnswer(m, "not a list"));
  EXPECT_TRUE(m.teams.empty());
}

TEST_F(AgentsTest, ACreatedTeamOpensItsScopeWithTheToolsTheAnswerNames) {
  agents.Init();
  agents.Update(teamsAnswer(agents, numberedTeams(2)));
  agents.Update(key("n"));
  type(agents, "Ops");
  agents.Update(key("tab"));
  agents.Update(key("tab"));
  type(agents, "Watch GitHub");
  // The description was skipped with two tabs, so the request carries the specification in its
  // place.
  ASSERT_EQ(sent(agents.Update(key("enter"))), std::vector<api::Value>{createRequest("Ops", "Watch GitHub", "Watch GitHub")});
  // Leftovers of an earlier scope. The created team's tools must replace them rather than join
  // them, and the cursor must return to the first row.
  agents.selectedTools = {{"stale", true}};
  agents.toolList.Select(4);

  const term::Cmd cmd =
      agents.Update(createdAnswer(agents, api::Value::parse(R"({"id": "team-9", "name": "Ops", "description": "x",
        "isActive": true, "preApprovedToolNames": ["github_search_code", 5, "web_search", null]})")));
  EXPECT_EQ(agents.mode, agentModeTools);
  EXPECT_EQ(agents.scopingTeamID, "team-9");
  EXPECT_EQ(agents.selectedTools,
            (std::map<std::string, bool>{{"github_search_code", true}, {"web_search", true}}));
  EXPECT_EQ(agents.toolList.Cursor(), 0);
  EXPECT_EQ(agents.status.text, agentStatusCreated);
  EXPECT_FALSE(agents.creating());
  // The scope opened by the create asks for the catalogue by itself, with no key pressed.
  EXPECT_TRUE(agents.toolsLoad.Out());
  for (int f = 0; f < agentFieldCount; ++f) {
    EXPECT_EQ(agents.form.Field(f).Value(), "");
    EXPECT_FALSE(agents.form.Field(f).Focused());
  }
  EXPECT_EQ(sent(cmd), (std::vector<api::Value>{toolsRequest(), teamsRequest()}))
      << "the catalogue first, as none is loaded yet";

  // The header names the id until the reloaded list holds the team.
  EXPECT_NE(uitest::plainLines(agents.View())[0].find("Scope Tools — team-9"), std::string::npos);
  api::Value withNew = numberedTeams(2);
  withNew.push_back(teamJson("team-9", "Ops", "x", true, false, {}));
  agents.Update(teamsAnswer(agents, withNew));
  EXPECT_EQ(uitest::plainLines(agents.View())[0], "  Scope Tools — Ops");

  // With a catalogue, only the list reloads; without an id the scope still opens.
  agents.Update(toolsAnswer(agents, numberedTools(2)));
  agents.Update(key("esc"));
  agents.Update(key("n"));
  type(agents, "Ops 2");
  // Up from the first field wraps round to the last, which skips the description.
  agents.Update(key("up"));
  type(agents, "spec");
  ASSERT_EQ(sent(agents.Update(key("enter"))).size(), 1u);
  // The id is a number, so it decodes to an empty one. The scope opens all the same, but a save
  // from it would be refused for want of an id.
  EXPECT_EQ(sent(agents.Update(createdAnswer(agents, api::Value::parse(R"({"id": 9})")))),
            std::vector<api::Value>{teamsRequest()});
  EXPECT_EQ(agents.mode, agentModeTools);
  EXPECT_EQ(agents.scopingTeamID, "");
  EXPECT_TRUE(agents.selectedTools.empty());
  EXPECT_FALSE(agents.toolsLoad.Out());
}

// An answer without an error that did nothing reads as a failure, not as work
// still in progress, and loses nothing the operator had.
TEST_F(AgentsTest, ACreateOrSaveTheServerDidNotDoIsAnErrorAndKeepsTheWork) {
  agents.Update(key("n"));
  type(agents, "Ops");
  agents.Update(key("up"));
  type(agents, "spec");
  ASSERT_EQ(sent(agents.Update(key("enter"))).size(), 1u);
  struct Answer {
    const char* name;
    api::Value data;
  };
  // The ways an answer can lack a team: the member is null, is no object, is absent, or the data
  // itself is null. Each must end the create and leave the form as typed.
  const Answer notCreated[] = {
      {"null team", {{"createAgentTeam", nullptr}}},
      {"an id only", {{"createAgentTeam", "team-1"}}},
      {"false", {{"createAgentTeam", false}}},
      {"no member", api::Value::object()},
      {"no data", nullptr},
  };
  for (const Answer& a : notCreated) {
    SCOPED_TRACE(a.name);
    // The row before has emptied the status, so it is set to busy again; otherwise the check that
    // the answer clears it would prove nothing after the first row.
    agents.status = {StatusKind::Busy, agentStatusSending};
    EXPECT_FALSE(agents.Update(answerTo(agents, agentOpCreate, a.data, decodeCreateAnswer)));
    EXPECT_EQ(agents.mode, agentModeCreate);
    EXPECT_FALSE(agents.creating());
    EXPECT_EQ(agents.status.text, "");
    EXPECT_EQ(agents.err, agentErrNotCreated);
    EXPECT_EQ(agents.form.Field(agentFieldName).Value(), "Ops");
    EXPECT_EQ(agents.form.Field(agentFieldSpec).Value(), "spec");
  }
  EXPECT_EQ(sent(agents.Update(key("enter"))), std::vector<api::Value>{createRequest("Ops", "spec", "spec")})
      << "enter sends the form again";

  agents.Update(key("esc"));
  agents.Update(teamsAnswer(agents, numberedTeams(2)));
  agents.Update(key("t"));
  agents.Update(toolsAnswer(agents, numberedTools(3)));
  // The team already holds tool_1; moving down one row and pressing space adds tool_2, which gives
  // the two names expected after each refusal.
  agents.Update(key("j"));
  agents.Update(key(" "));
  ASSERT_EQ(sent(agents.Update(key("enter"))).size(), 1u);
  // Just a JSON true confirms a save. The text "true" and the number 1 are refused like false or
  // null.
  const Answer notSaved[] = {
      {"false", {{"updateAgentTeam", false}}}, {"null", {{"updateAgentTeam", nullptr}}},
      {"a text", {{"updateAgentTeam", "true"}}}, {"a number", {{"updateAgentTeam", 1}}},
      {"no member", api::Value::object()},       {"no data", nullptr},
  };
  for (const Answer& a : notSaved) {
    SCOPED_TRACE(a.name);
    agents.status = {StatusKind::Busy, agentStatusSaving};
    EXPECT_FALSE(agents.Update(answerTo(agents, agentOpSave, a.data, decodeSaveAnswer)));
    EXPECT_EQ(agents.mode, agentModeTools);
    EXPECT_FALSE(agents.saving());
    EXPECT_EQ(agents.err, agentErrNotSaved);
    EXPECT_EQ(agents.status.text, "");
    EXPECT_EQ(agents.collectSelected(), (std::vector<std::string>{"tool_1", "tool_2"}));
  }

  // The saved teams have changed on the server, so a confirmed save asks for the list again before
  // the tab shows it.
  EXPECT_EQ(sent(agents.Update(savedAnswer(agents, true))), std::vector<api::Value>{teamsRequest()});
  EXPECT_EQ(agents.mode, agentModeList);
  EXPECT_EQ(agents.status.text, agentStatusSaved);
  EXPECT_EQ(agents.err, "");
}

// One request of each load out, as the operator's keys leave it, and an answer
// that would change what the tab shows.
struct LoadCase {
  const char* op;
  // Presses the keys that start the request. They are meant for the list, so a caller must be back
  // in the list before using it again.
  void (*send)(AgentsModel&);
  // Builds a successful answer from the model as it stands, so it has to be called after the
  // request went out.
  graphqlResultMsg (*answer)(AgentsModel&);
};

const LoadCase kLoads[] = {
    {agentOpTeams, [](AgentsModel& m) { m.Update(key("r")); },
     [](AgentsModel& m) { return teamsAnswer(m, numberedTeams(5)); }},
    {agentOpTools, [](AgentsModel& m) { m.Update(key("t")); },
     [](AgentsModel& m) { return toolsAnswer(m, numberedTools(4)); }},
    {agentOpCreate,
     [](AgentsModel& m) {
       m.Update(key("n"));
       type(m, "Ops");
       m.Update(key("up"));
       type(m, "spec");
       m.Update(key("enter"));
     },
     [](AgentsModel& m) { return createdAnswer(m, teamJson("team-9", "Ops", "", true, false, {})); }},
    {agentOpSave,
     [](AgentsModel& m) {
       // Opening the scope asks for the catalogue too, so two loads are out after these keys; the
       // save does not wait for the tools to arrive.
       m.Update(key("t"));
       m.Update(key("enter"));
     },
     [](AgentsModel& m) { return savedAnswer(m, true); }},
};

// Only the answer to the latest request of this login counts: an older one, one
// from before the login and a failure that comes late change nothing, and
// still hand back the memory of a large answer.
TEST(AgentsResults, AnAnswerToAnEarlierRequestOrLoginIsDropped) {
  for (const LoadCase& c : kLoads) {
    for (bool failed : {false, true}) {
      for (const char* late : {"older request", "before the login"}) {
        SCOPED_TRACE(testing::Message() << c.op << ", " << late << (failed ? ", failed" : ""));
        AgentsModel m = NewAgentsModel(idleClient());
        // Puts the model in session 2, so a ticket of session 1 counts as one from before the
        // login.
        m.Update(sessionMsg{idleClient(), "u", 2});
        m.Update(teamsAnswer(m, numberedTeams(2)));
        // The first request is answered with a failure, so a second one goes out.
        c.send(m);
        const Ticket first = loadOf(m, c.op).Latest();
        // While the first request is out the same keys would send nothing. The failure frees the
        // load, and esc then returns to the list where the keys begin.
        m.Update(failure(m, c.op, "boom"));
        m.Update(key("esc"));
        c.send(m);
        const Ticket latest = loadOf(m, c.op).Latest();
        ASSERT_TRUE(loadOf(m, c.op).Out());
        ASSERT_NE(first.request, latest.request);

        graphqlResultMsg answer = failed ? failure(m, c.op, "late") : c.answer(m);
        // The late answer is wrong in one respect at a time: either it has the ticket of the first
        // request, or it has the latest request number under the earlier session.
        answer.ticket = std::string(late) == "older request" ? first : Ticket{1, latest.request, latest.about};
        // 8 MiB, large enough that dropping the answer is worth a command to give the memory back.
        answer.bytes = 8u << 20;
        // The whole drawn screen is compared, so a change to a list, a cursor, the status or the
        // error would show.
        const std::string before = m.View();
        const agentViewMode mode = m.mode;
        EXPECT_TRUE(uitest::sameKind(m.Update(answer), term::ReleaseMemory()));
        EXPECT_EQ(m.View(), before);
        EXPECT_EQ(m.mode, mode);
        EXPECT_TRUE(loadOf(m, c.op).Out()) << "the latest request is still awaited";
      }
    }
  }
}

// Enter, or a refresh, while the same request is out sends nothing more.
TEST_F(AgentsTest, NothingIsSentAgainWhileTheSameRequestIsOut) {
  agents.Init();
  agents.Update(teamsAnswer(agents, numberedTeams(2)));
  struct Case {
    const char* op;
    const char* again;
  } cases[] = {
      {agentOpTeams, "r"},
      {agentOpCreate, "enter"},
      {agentOpCreate, "ctrl+s"},
      {agentOpSave, "enter"},
      {agentOpSave, "ctrl+s"},
  };
  for (const Case& c : cases) {
    for (const LoadCase& load : kLoads) {
      if (std::string_view(load.op) != c.op) continue;
      SCOPED_TRACE(testing::Message() << c.op << ", " << c.again);
      load.send(agents);
      ASSERT_TRUE(loadOf(agents, c.op).Out());
      EXPECT_TRUE(sent(agents.Update(key(c.again))).empty());
      // Ends the request and returns to the list, so the next row starts with nothing of its kind
      // out.
      agents.Update(failure(agents, c.op, "done"));
      agents.Update(key("esc"));
    }
  }
  // The scope left and opened again while its catalogue is still coming.
  agents.Update(key("t"));
  agents.Update(key("esc"));
  // The same team is opened again, so the catalogue already on its way serves this scope and no
  // second request is needed.
  EXPECT_TRUE(sent(agents.Update(key("t"))).empty());
}

// Esc on a kept filter empties it and keeps the ticks; the next Esc leaves the scope.
TEST_F(AgentsTest, EscInAToolScopeClearsAKeptFilterBeforeItCancels) {
  agents.Init();
  agents.Update(teamsAnswer(agents, numberedTeams(1)));
  agents.Update(key("t"));
  agents.Update(toolsAnswer(agents, numberedTools(12)));
  // Filters to 12, which puts tool_12 under the cursor, ticks it with space and then presses esc
  // once. The tick has to survive when the other eleven rows return.
  for (const char* k : {"/", "1", "2", "enter", " ", "esc"}) agents.Update(key(k));
  EXPECT_EQ(agents.mode, agentModeTools);
  EXPECT_FALSE(agents.toolFilter.line.Shown());
  EXPECT_EQ(agents.toolList.Length(), 12);
  EXPECT_TRUE(agents.selectedTools["tool_12"]);
  agents.Update(key("esc"));
  EXPECT_EQ(agents.mode, agentModeList);
}

// Under a filter "a" and "A" tick and untick only the tools it keeps; without
// one, every tool of the catalogue.
TEST_F(AgentsTest, AllAndNoneActOnTheToolsAFilterKeeps) {
  agents.Init();
  agents.Update(teamsAnswer(agents, numberedTeams(1)));  // the team holds tool_1
  agents.Update(key("t"));
  agents.Update(toolsAnswer(agents, numberedTools(12)));
  // Unticking a tool can leave its entry in the map as false, so just the true ones are collected.
  const auto ticked = [this] {
    std::vector<std::string> names;
    for (const auto& [name, on] : agents.selectedTools)
      if (on) names.push_back(name);
    return names;
  };
  const auto filterTo = [this](const std::string& text) {
    agents.Update(key("/"));
    type(agents, text);
    agents.Update(key("enter"));
  };
  filterTo("tool_1");
  // The text tool_1 also matches tool_10, tool_11 and tool_12, hence four ticks.
  agents.Update(key("a"));
  EXPECT_EQ(ticked(), (std::vector<std::string>{"tool_1", "tool_10", "tool_11", "tool_12"}));
  EXPECT_NE(agents.View().find("4 tool(s) selected"), std::string::npos);
  for (const char* k : {"esc", "j", " "}) agents.Update(key(k));  // tool_2
  filterTo("tool_1");
  // The filter hides tool_2, so its tick stays when the four matching tools are unticked.
  agents.Update(key("A"));
  EXPECT_EQ(ticked(), (std::vector<std::string>{"tool_2"}));
  EXPECT_NE(agents.View().find("1 tool(s) selected"), std::string::npos);
  for (const char* k : {"esc", "a"}) agents.Update(key(k));
  EXPECT_EQ(ticked().size(), 12u);
  agents.Update(key("A"));
  EXPECT_TRUE(ticked().empty());
}

// Creating and saving are each busy on their own: a save out never holds back a create.
TEST_F(AgentsTest, ACreateIsSentWhileASaveIsOut) {
  // A fatal assertion inside a helper returns from the helper alone; this wrapper makes it end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(saveTheFirstTeamsScope());
  agents.Update(key("esc"));
  agents.Update(key("n"));
  type(agents, "Ops");
  agents.Update(key("up"));
  type(agents, "spec");
  EXPECT_EQ(agents.View().find("creating the team"), std::string::npos) << "a save is not a create";
  EXPECT_EQ(sent(agents.Update(key("enter"))), std::vector<api::Value>{createRequest("Ops", "spec", "spec")});
  EXPECT_TRUE(agents.creating());
  EXPECT_NE(agents.View().find("creating the team"), std::string::npos);
}

// One save out per team: a save of another team's scope is sent beside it, and
// the first one's answer is still taken and said.
TEST_F(AgentsTest, EachTeamsSaveIsAnsweredWhileAnotherTeamsIsOut) {
  ASSERT_NO_FATAL_FAILURE(saveTheFirstTeamsScope());
  for (const char* k : {"esc", "j", "t"}) agents.Update(key(k));
  ASSERT_EQ(agents.scopingTeamID, "team-2");
  EXPECT_EQ(sent(agents.Update(key("enter"))), std::vector<api::Value>{saveRequest("team-2", {"tool_1", "tool_2"})});

  // The failure is built from the first team's own load, since the scope on screen is by now the
  // second team's.
  agents.Update(uitest::failureOf(agents.saveLoads.at("team-1"), tabAgents, agentOpSave, "API error 502: bad gateway"));
  // The open scope belongs to another team, so the error names the team it is about.
  EXPECT_EQ(agents.err, "Team 1: API error 502: bad gateway");
  EXPECT_EQ(agents.mode, agentModeTools) << "the scope shown stays";
  EXPECT_TRUE(agents.saving()) << "its own save is still out";
  EXPECT_NE(agents.View().find("Team 1: API error 502: bad gateway"), std::string::npos);

  // This answer is for the scope on screen, so it closes that scope, and its success also removes
  // the first team's error.
  agents.Update(savedAnswer(agents, true));
  EXPECT_EQ(agents.mode, agentModeList);
  EXPECT_EQ(agents.status.text, agentStatusSaved);
  EXPECT_EQ(agents.err, "");
}

// The screen a request was sent from may have been left (and another opened)
// before its answer comes: only that screen, still open, changes mode; the
// list reports the outcome; another screen keeps what the operator is doing.
TEST(AgentsResults, ALateAnswerLeavesTheScreenTheOperatorIsIn) {
  // Each row sends a request, presses some keys and then delivers the answer. A save reports
  // success just on the list and sends the operator nowhere from another screen. Opening the same
  // team's scope again counts as another screen, so the late save does not close it. A failed
  // create met in a scope says nothing there, while a failed save is shown with its team's name.
  struct Case {
    const char* name;
    const char* op;
    std::vector<std::string> then;  // keys after the request is sent
    bool failed;
    agentViewMode mode;
    // Esc leaves the id in place, which is why a row that ends on the list or in the form can
    // still hold team-1.
    const char* scope;  // scopingTeamID
    std::string status, err;
    // A confirmed create or save changed the teams, so the list is fetched again whatever screen
    // is open. A failure changed nothing and fetches nothing.
    bool reloads;  // the team list
  } cases[] = {
      {"save, then the create form", agentOpSave, {"esc", "n", "X"}, false, agentModeCreate, "team-1", "", "", true},
      {"save, then the list", agentOpSave, {"esc"}, false, agentModeList, "team-1", agentStatusSaved, "", true},
      {"save, then the same scope anew", agentOpSave, {"esc", "t"}, false, agentModeTools, "team-1", "", "", true},
      {"save, then another scope", agentOpSave, {"esc", "j", "t"}, false, agentModeTools, "team-2", "", "", true},
      {"failed save, then the list", agentOpSave, {"esc"}, true, agentModeList, "team-1", "", "late", false},
      // Said all the same, naming its team: the save is not the form's.
      {"failed save, then the form", agentOpSave, {"esc", "n", "X"}, true, agentModeCreate, "team-1", "",
       "Team 1: late", false},
      {"failed save, then another scope", agentOpSave, {"esc", "j", "t"}, true, agentModeTools, "team-2", "",
       "Team 1: late", false},
      {"create, then the list", agentOpCreate, {"esc"}, false, agentModeList, "", "", "", true},
      {"create, then a new form", agentOpCreate, {"esc", "n", "X"}, false, agentModeCreate, "", "", "", true},
      {"create, then a scope", agentOpCreate, {"esc", "t"}, false, agentModeTools, "team-1", "", "", true},
      {"failed create, then the list", agentOpCreate, {"esc"}, true, agentModeList, "", "", "late", false},
      {"failed create, then a scope", agentOpCreate, {"esc", "t"}, true, agentModeTools, "team-1", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentsModel m = loaded(numberedTeams(2), numberedTools(2));
    for (const LoadCase& load : kLoads)
      if (std::string_view(load.op) == c.op) load.send(m);
    // Taken before the keys are pressed, because they may open another team's scope and the answer
    // must still go to the load that sent it.
    Load& sentBy = loadOf(m, c.op);  // a save's is its team's, whatever scope is open when it answers
    ASSERT_TRUE(sentBy.Out());
    for (const std::string& k : c.then) m.Update(key(k));
    // Holds X in the rows that open a new form and is empty in the others. A late create must not
    // wipe it as it would wipe the form it was sent from.
    const std::string typed = m.form.Field(agentFieldName).Value();

    graphqlResultMsg answer =
        c.failed ? uitest::failureOf(sentBy, tabAgents, c.op, "late")
        : std::string_view(c.op) == agentOpSave
            ? uitest::answerTo(sentBy, tabAgents, c.op, {{"updateAgentTeam", true}}, decodeSaveAnswer)
            : uitest::answerTo(sentBy, tabAgents, c.op,
                               {{"createAgentTeam", teamJson("team-9", "New", "", true, false, {})}}, decodeCreateAnswer);
    const term::Cmd cmd = m.Update(answer);
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_EQ(m.scopingTeamID, c.scope);
    EXPECT_EQ(m.status.text, c.status);
    EXPECT_EQ(m.err, c.err);
    EXPECT_EQ(m.form.Field(agentFieldName).Value(), typed) << "what is typed stays";
    EXPECT_EQ(m.teamsLoad.Out(), c.reloads);
    EXPECT_EQ(static_cast<bool>(cmd), c.reloads);
  }
}

// A catalogue asked for by a scope the operator left is not the one another
// team's scope shows, nor what its save sends.
TEST_F(AgentsTest, ACatalogueFromAScopeLeftIsDropped) {
  agents.Init();
  agents.Update(teamsAnswer(agents, numberedTeams(2)));
  agents.Update(key("t"));
  // Built while the first team's request is the latest, so it carries that request's ticket, and
  // delivered further down after the second team has its own catalogue.
  const graphqlResultMsg fromTeam1 = toolsAnswer(agents, api::Value::array({toolJson("stale", "c", "connected", "")}));
  agents.Update(key("esc"));
  agents.Update(key("j"));
  EXPECT_EQ(sent(agents.Update(key("t"))), std::vector<api::Value>{toolsRequest()});
  agents.Update(toolsAnswer(agents, numberedTools(2)));
  agents.Update(fromTeam1);
  EXPECT_EQ(agents.availableTools.size(), 2u);
  EXPECT_EQ(agents.availableTools[0].Name, "tool_1");

  // Unticks everything and then ticks the whole catalogue, so the save shows which catalogue is in
  // use: with the late answer taken it would have sent stale.
  agents.Update(key("A"));
  agents.Update(key("a"));
  EXPECT_EQ(sent(agents.Update(key("enter"))),
            std::vector<api::Value>{saveRequest("team-2", {"tool_1", "tool_2"})});
}

// A login rebuilds the tab; what was asked for before it is no longer wanted.
TEST(AgentsResults, ALoginDropsAnswersAskedForBeforeIt) {
  AgentsModel m = NewAgentsModel(idleClient());
  m.Update(sessionMsg{idleClient(), "u1", 1});
  // Holds a ticket of session 1; the login on the next line makes it outdated before it is
  // delivered.
  const graphqlResultMsg before = teamsAnswer(m, numberedTeams(3));
  m.Update(sessionMsg{idleClient(), "u2", 2});
  EXPECT_EQ(m.session, 2u);
  // The login asks for the teams by itself, so there is a new request that the old answer could be
  // mistaken for.
  ASSERT_TRUE(m.teamsLoad.Out());
  m.Update(before);
  EXPECT_TRUE(m.teams.empty());
  // Dropping the old answer must leave the new request waiting, or the answer that follows would
  // be refused too.
  EXPECT_TRUE(m.teamsLoad.Out());
  m.Update(teamsAnswer(m, numberedTeams(1)));
  EXPECT_EQ(m.teams.size(), 1u);
}

TEST(AgentsListKeys, TheCursorStaysWithinTheListAndAShorterReloadLeavesIt) {
  struct Case {
    const char* name;
    int teams, cursor;
    const char* key;
    int want;
  } cases[] = {
      {"j moves down", 3, 0, "j", 1},         {"down moves down", 3, 1, "down", 2},
      {"j stops on the last", 3, 2, "j", 2},  {"k moves up", 3, 2, "k", 1},
      {"up moves up", 3, 1, "up", 0},         {"k stops on the first", 3, 0, "k", 0},
      {"j on no teams", 0, 0, "j", 0},        {"other keys are ignored", 3, 1, "x", 1},
      {"G goes to the last", 3, 0, "G", 2},   {"g goes to the first", 3, 2, "g", 0},
  };
  for (const Case& c : cases) {
    AgentsModel m = loaded(numberedTeams(c.teams));
    m.teamList.Select(c.cursor);
    // Moving in the list needs nothing from the server, so no key in the table returns a command.
    EXPECT_FALSE(m.Update(key(c.key))) << c.name;
    EXPECT_EQ(m.teamList.Cursor(), c.want) << c.name;
    EXPECT_EQ(m.mode, agentModeList) << c.name;
  }
}

TEST_F(AgentsTest, ScopeKeysOpenOnlyARealTeamThatIsNoSystemTeam) {
  // The first team is a system team, which can't be scoped. The second is inactive, and that does
  // not stop its scope from opening.
  agents.Update(teamsAnswer(agents, api::Value::array({teamJson("sys", "Core", "", true, true, {"web_search"}),
                                               teamJson("t-2", "Ops", "", false, false, {"a", "b"})})));
  for (const char* k : {"s", "t"}) {
    agents.teamList.Select(0);
    // Emptied so that the message for the second key is known to come from that key.
    agents.status = {};
    EXPECT_FALSE(agents.Update(key(k))) << k;
    EXPECT_EQ(agents.status.text, agentStatusSystem) << k;
    EXPECT_EQ(agents.mode, agentModeList) << k;

  }

  agents.teamList.Select(1);
  // An old error and a cursor further down are planted here; opening the scope has to reset both.
  agents.err = "old";
  agents.toolList.Select(3);
  EXPECT_EQ(sent(agents.Update(key("t"))), std::vector<api::Value>{toolsRequest()});
  EXPECT_EQ(agents.mode, agentModeTools);
  EXPECT_EQ(agents.scopingTeamID, "t-2");
  EXPECT_EQ(agents.selectedTools, (std::map<std::string, bool>{{"a", true}, {"b", true}}));
  EXPECT_EQ(agents.toolList.Cursor(), 0);
  EXPECT_EQ(agents.status.text, "");
  EXPECT_EQ(agents.err, "");
  EXPECT_TRUE(agents.toolsLoad.Out());

  // A failed catalogue load is fetched again next time; a loaded one never.
  agents.Update(failure(agents, agentOpTools, "timeout"));
  // The failed load left no catalogue, so opening the scope again asks once more. After the answer
  // below, the same keys send nothing.
  agents.Update(key("esc"));
  EXPECT_EQ(sent(agents.Update(key("s"))), std::vector<api::Value>{toolsRequest()});
  agents.Update(toolsAnswer(agents, numberedTools(2)));
  agents.Update(key("esc"));
  EXPECT_EQ(agents.err, "") << "the answer cleared the failure";
  EXPECT_TRUE(sent(agents.Update(key("s"))).empty());
  EXPECT_FALSE(agents.toolsLoad.Out());
  EXPECT_EQ(sent(agents.Update(key("esc"))).size(), 0u);
  EXPECT_EQ(sent(agents.Update(key("r"))), std::vector<api::Value>{teamsRequest()});
}

TEST(AgentsFormKeys, FocusMovesAroundTheThreeFields) {
  // Focus runs in a ring: tab from the specification returns to the name, and up from the name
  // goes to the specification. Enter and ctrl+s submit from the last field; from the earlier ones
  // they just move on.
  struct Case {
    const char* key;
    int from, want;
  } cases[] = {
      {"tab", agentFieldName, agentFieldDesc},      {"tab", agentFieldSpec, agentFieldName},
      {"down", agentFieldDesc, agentFieldSpec},     {"shift+tab", agentFieldName, agentFieldSpec},
      {"up", agentFieldName, agentFieldSpec},       {"up", agentFieldDesc, agentFieldName},
      {"enter", agentFieldName, agentFieldDesc},    {"ctrl+s", agentFieldName, agentFieldDesc},
      {"enter", agentFieldDesc, agentFieldSpec},
  };
  for (const Case& c : cases) {
    AgentsModel m = loaded(numberedTeams(1));
    EXPECT_FALSE(m.Update(key("n"))) << "a focused field keeps no time";
    ASSERT_TRUE(m.form.Field(agentFieldName).Focused());
    // The form opens on the name, and the fields are numbered in tab order from zero, so pressing
    // tab that many times reaches the starting field.
    for (int i = 0; i < c.from; ++i) m.Update(key("tab"));
    ASSERT_EQ(m.form.Focused(), c.from);
    m.Update(key(c.key));
    EXPECT_EQ(m.form.Focused(), c.want) << c.key << " from " << c.from;
    // One field has the focus at a time; with two, typed text would go into both.
    for (int f = 0; f < agentFieldCount; ++f) EXPECT_EQ(m.form.Field(f).Focused(), f == c.want) << c.key << " " << f;
    EXPECT_EQ(m.mode, agentModeCreate);
  }
}

TEST_F(AgentsTest, SubmitTrimsTheFieldsAndRefusesWithoutANameOrSpecification) {
  struct Case {
    const char* name;
    std::string nameField, descField, specField;
    std::vector<api::Value> want;
  } cases[] = {
      {"all three", "  Ops ", " Runs ops ", " Watch it ", {createRequest("Ops", "Runs ops", "Watch it")}},
      {"blank description takes the specification", "Ops", "   ", "Watch it", {createRequest("Ops", "Watch it", "Watch it")}},
      {"no name", "  ", "d", "Watch it", {}},
      {"no specification", "Ops", "d", " \t", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one model. A row that sent a create leaves its request out, which would
    // swallow the next enter, so the load is cancelled and the tab put back in the list.
    agents.mode = agentModeList;
    agents.createLoad.Cancel();
    agents.Update(key("c"));
    agents.form.Field(agentFieldName).SetValue(c.nameField);
    agents.form.Field(agentFieldDesc).SetValue(c.descField);
    agents.form.Field(agentFieldSpec).SetValue(c.specField);
    // The values are set directly and the focus is still on the name; up wraps to the
    // specification, where enter submits.
    agents.Update(key("up"));
    EXPECT_EQ(sent(agents.Update(key("enter"))), c.want);
    // A refused form must not count as being created, since no answer will come to end it. The
    // operator stays in the form in either case and can correct it.
    EXPECT_EQ(agents.creating(), !c.want.empty());
    const Status want = c.want.empty() ? Status{StatusKind::Error, agentStatusRequired}
                                       : Status{StatusKind::Busy, agentStatusSending};
    EXPECT_EQ(agents.status, want);
    EXPECT_EQ(agents.mode, agentModeCreate);
  }
}

TEST(AgentsFormKeys, EscLeavesWithAnEmptyFormAndKeepsTheError) {
  AgentsModel m = loaded(numberedTeams(2));
  m.Update(key("n"));
  type(m, "Ops");
  m.Update(key("tab"));
  type(m, "d");
  // Set by hand to tell the two apart: esc clears the status, which belongs to the form, and keeps
  // the error, which the list still shows.
  m.status = {StatusKind::Busy, agentStatusSending};
  m.err = "API error 500: boom";
  EXPECT_FALSE(m.Update(key("esc")));
  EXPECT_EQ(m.mode, agentModeList);
  EXPECT_EQ(m.status.text, "");
  EXPECT_EQ(m.err, "API error 500: boom");
  EXPECT_EQ(m.form.Focused(), agentFieldDesc) << "the form forgets its values, not its focus";
  for (int f = 0; f < agentFieldCount; ++f) {
    EXPECT_EQ(m.form.Field(f).Value(), "");
    EXPECT_FALSE(m.form.Field(f).Focused());
  }
  m.Update(key("n"));
  EXPECT_EQ(m.err, "") << "a new form starts clean";
  EXPECT_EQ(m.form.Focused(), agentFieldName);
}

// A paste that does not fit is refused whole, never cut, and the form says so
// until the field takes an edit.
TEST(AgentsFormKeys, PastesReachTheFocusedFieldWithinItsLimit) {
  AgentsModel m = loaded(numberedTeams(1));
  m.Update(key("n"));
  m.Update(term::PasteMsg{std::string(70, 'x')});
  EXPECT_EQ(m.form.Field(agentFieldName).Value(), "");
  EXPECT_NE(m.View().find("Paste refused: 70 characters, this field takes at most 60."), std::string::npos);
  // Exactly the limit still fits, and taking it removes the refusal of the 70 characters before.
  m.Update(term::PasteMsg{std::string(60, 'x')});
  EXPECT_EQ(m.form.Field(agentFieldName).Value(), std::string(60, 'x'));
  EXPECT_EQ(m.View().find("Paste refused"), std::string::npos);
  m.Update(key("esc"));
  // With the form closed no field has the focus, so the paste goes nowhere, not even into the
  // hidden form.
  m.Update(term::PasteMsg{"ignored"});
  EXPECT_EQ(m.form.Field(agentFieldName).Value(), "");
}

TEST(AgentsToolKeys, SpaceAndSelectAllKeepNamesOutsideTheCatalogueClearAllDropsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> want;  // collectSelected
    // The map can hold more than is selected. Ticking tool_1 and unticking it again leaves it as
    // false, giving three entries for two selected names. Clearing all empties the map, so ticking
    // tool_3 afterwards gives one.
    std::size_t entries;            // in selectedTools, false ones included
  } cases[] = {
      {"opened with the team's names", {}, {"outside", "tool_2"}, 2},
      {"space selects the row", {" "}, {"outside", "tool_1", "tool_2"}, 3},
      {"space twice leaves a false entry", {" ", " "}, {"outside", "tool_2"}, 3},
      {"space unselects", {"j", " "}, {"outside"}, 2},
      {"a selects the catalogue and keeps the rest", {"j", " ", "a"}, {"outside", "tool_1", "tool_2", "tool_3"}, 4},
      {"A drops everything", {"A"}, {}, 0},
      {"A then space", {"A", "j", "j", " "}, {"tool_3"}, 1},
      {"space past the last row toggles the last", {"j", "j", "j", "j", " "}, {"outside", "tool_2", "tool_3"}, 3},
  };
  for (const Case& c : cases) {
    // The team names a tool that the catalogue lacks. It has no row to toggle, yet it must stay in
    // the selection, or a save would take it from the team unseen.
    AgentsModel m = loaded(api::Value::array({teamJson("t-1", "Ops", "", true, false, {"tool_2", "outside"})}),
                           numberedTools(3));
    m.Update(key("t"));
    for (const std::string& k : c.keys) EXPECT_FALSE(m.Update(key(k))) << c.name;
    EXPECT_EQ(m.collectSelected(), c.want) << c.name;
    EXPECT_EQ(m.selectedTools.size(), c.entries) << c.name;
    // The count on screen follows the selected names, not the entries: after ticking and unticking
    // a tool it says 2, not 3.
    EXPECT_EQ(uitest::plainLines(m.View())[3], "  " + std::to_string(c.want.size()) + " tool(s) selected") << c.name;
    EXPECT_EQ(m.mode, agentModeTools) << c.name;
  }

  AgentsModel none = loaded(numberedTeams(1), api::Value::array());
  none.Update(key("t"));
  none.Update(key(" "));
  none.Update(key("j"));
  // Space has no row to act on, so the map keeps the name that came with the team and gains no
  // entry.
  EXPECT_EQ(none.selectedTools, (std::map<std::string, bool>{{"tool_1", true}})) << "no catalogue, nothing to toggle";
  EXPECT_EQ(none.toolList.Cursor(), 0);
}

TEST(AgentsToolKeys, TheCursorStaysWithinTheCatalogueAndOtherKeysAreIgnored) {
  struct Case {
    const char* key;
    int cursor, want;
  } cases[] = {
      {"j", 0, 1}, {"down", 1, 2}, {"j", 2, 2}, {"k", 2, 1}, {"up", 1, 0}, {"k", 0, 0},
      {"q", 1, 1}, {"4", 1, 1},    {"tab", 1, 1}, {"x", 1, 1},
  };
  for (const Case& c : cases) {
    AgentsModel m = loaded(numberedTeams(1), numberedTools(3));
    m.Update(key("t"));
    m.toolList.Select(c.cursor);
    // The letters and digits that mean something elsewhere, such as q and 4, neither leave the
    // scope nor move the cursor.
    EXPECT_FALSE(m.Update(key(c.key))) << c.key;
    EXPECT_EQ(m.toolList.Cursor(), c.want) << c.key;
    EXPECT_EQ(m.mode, agentModeTools) << c.key;
  }
}

TEST_F(AgentsTest, SaveSendsTheSelectionAndEscDropsIt) {
  agents.Update(
      teamsAnswer(agents, api::Value::array({teamJson("t-1", "Ops", "", true, false, {"tool_2", "outside"})})));
  agents.Update(key("t"));
  agents.Update(toolsAnswer(agents, numberedTools(3)));
  agents.Update(key(" "));
  // Space ticked the first row, tool_1. The names go out in the order of the map's keys, so
  // outside comes before the tools.
  EXPECT_EQ(sent(agents.Update(key("enter"))),
            std::vector<api::Value>{saveRequest("t-1", {"outside", "tool_1", "tool_2"})});
  EXPECT_TRUE(agents.saving());
  EXPECT_EQ(agents.status.text, agentStatusSaving);
  // Ends the first save; while it was out, the next enter would have sent nothing.
  agents.Update(failure(agents, agentOpSave, "API error 502: bad gateway"));

  agents.Update(key("A"));
  // An empty selection is a valid save and is sent as an empty list, which takes all tools from
  // the team.
  EXPECT_EQ(sent(agents.Update(key("enter"))), std::vector<api::Value>{saveRequest("t-1", api::Value::array())});

  agents.Update(key("esc"));
  EXPECT_EQ(agents.mode, agentModeList);
  EXPECT_EQ(agents.status.text, "");
  agents.Update(key("t"));
  // Neither save was confirmed, so the team still has its old names, and the ticks made before esc
  // are gone.
  EXPECT_EQ(agents.collectSelected(), (std::vector<std::string>{"outside", "tool_2"}))
      << "the scope starts again from the team's names";

  // Without an id nothing can be saved, and the operator is told so.
  agents.scopingTeamID = "";
  EXPECT_TRUE(sent(agents.Update(key("enter"))).empty());
  EXPECT_EQ(agents.err, agentErrNoTeamID);
  EXPECT_EQ(agents.mode, agentModeTools);
}

// The root hands the form and the scope every key they read.
class AgentsInTheRoot : public uitest::LoggedInConsole {
 protected:
  // Logs in with the Agents tab in front, so the keys pass through the root before they reach the
  // tab.
  AgentsInTheRoot() : LoggedInConsole(tabAgents) {}
};

TEST_F(AgentsInTheRoot, TypedQAndDigitsStayInTheTab) {
  root.Update(teamsAnswer(root.agents, numberedTeams(2)));
  root.Update(key("n"));
  // In the list q and 4 are for the root: one quits, the other changes the tab. Here they are text
  // for the name field, tab moves to the description, and x is typed there.
  for (const char* k : {"q", "4", "tab", "x"}) EXPECT_FALSE(uitest::isQuit(root.Update(key(k)))) << k;
  EXPECT_EQ(root.activeTab, tabAgents);
  EXPECT_EQ(root.agents.form.Field(agentFieldName).Value(), "q4");
  EXPECT_EQ(root.agents.form.Field(agentFieldDesc).Value(), "x");
  root.Update(key("esc"));
  EXPECT_EQ(root.activeTab, tabAgents);
  // With the form closed the digit reaches the root again and changes the tab.
  root.Update(key("5"));
  EXPECT_EQ(root.activeTab, tabMonitor) << "the list reads no digits";
}

}  // namespace
}  // namespace ui
