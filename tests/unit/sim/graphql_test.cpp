/*
 * Sends the console's GraphQL operations to the simulated server and checks the JSON that comes
 * back, then drives goal jobs through their states without a server. The SimServerTest cases go
 * through graphql(), which hands back the parsed answer, and call start() again when they need
 * bulk data or faults. What one request changes is read back by later ones, so the order of
 * requests within a test matters. The GoalRunTest cases call the simulator's functions on a JSON
 * state of their own and pass the time in as milliseconds, so borders between states can be hit
 * exactly.
 */
#include <algorithm>

#include "sim_fixture.hpp"
#include "sim/graphql.hpp"

namespace {

using simtest::json;
using simtest::SimServerTest;

// The operations exactly as the console's screens send them.
const std::string kListThreads = "query { listThreads { threadId title createdAt } }";
// Two tests look for the text "limit: 50" in this query and replace it with a smaller limit. Its
// spelling and spacing must stay as they are: otherwise find() gives npos and replace() throws
// std::out_of_range.
const std::string kListMessages =
    "query ListMessages($threadId: String!) { listMessages(threadId: $threadId, limit: 50) { "
    "messageId role content createdAt } }";
// The whole input object travels as one variable, so a test picks the goal, the user and an
// optional thread without touching the query text.
const std::string kExecuteGoal =
    "mutation ExecuteGoal($goalInput: GoalInput!) { executeGoal(goalInput: $goalInput) { success "
    "jobId status message } }";
const std::string kListTeams =
    "query { listAgentTeams { id name description isActive isSystemTeam customAgentIDs "
    "preApprovedToolNames } }";
// The variables stand inside an inline teamInput object and the text holds tabs and newlines, so
// the server has to resolve nested variables and accept a query of several lines.
const std::string kCreateTeam =
    "mutation CreateTeam($name: String!, $description: String!, $specification: String!) {\n"
    "\t\t\tcreateAgentTeam(teamInput: {name: $name, description: $description, specification: "
    "$specification}) {\n\t\t\t\tid name description isActive preApprovedToolNames\n\t\t\t}\n\t\t}";
const std::string kTools = "query { getAvailableMCPTools { name description category status } }";
// This mutation selects no fields, because its result is a plain boolean rather than an object.
const std::string kScopeTools =
    "mutation ScopeTools($teamId: String!, $tools: [String!]!) "
    "{\n\t\t\tupdateAgentTeam(agent_team_id: "
    "$teamId, pre_approved_tool_names: $tools)\n\t\t}";
// The limit is written into the query, so a history of more than 50 jobs comes back cut unless the
// server is told to ignore limits.
const std::string kJobs =
    "query { getJobHistory(limit: 50) { jobs { id goal status createdAt completedAt threadId } } }";
// The tenant is an integer literal here; the server refuses the query when the argument is left
// out or given as a string.
const std::string kIntegrations =
    "query { getIntegrations(tenantId: 0) { serviceName status lastConnected capabilities } }";

// Every object of `list` has each key as a value of the kind the screens take.
void expectFields(const json& list, const std::vector<std::string>& textKeys,
                  const std::vector<std::string>& flagKeys = {},
                  const std::vector<std::string>& listKeys = {}) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. A test that indexes the
  // list afterwards needs its own ASSERT on the size if it must stop.
  ASSERT_TRUE(list.is_array());
  ASSERT_FALSE(list.empty());
  for (const auto& item : list) {
    for (const auto& k : textKeys) EXPECT_TRUE(item[k].is_string()) << k << " in " << item;
    for (const auto& k : flagKeys) EXPECT_TRUE(item[k].is_boolean()) << k << " in " << item;
    for (const auto& k : listKeys) EXPECT_TRUE(item[k].is_array()) << k << " in " << item;
  }
}

// Keeps the order and the length of the list: an object without the key adds an empty string
// instead of being skipped.
std::vector<std::string> texts(const json& list, const char* key) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.value(key, ""));
  return out;
}

TEST_F(SimServerTest, SeededQueriesAnswerInTheShapesTheScreensRead) {
  // Plain auto copies the list out of the answer, so it stays valid after the statement that made
  // the answer has ended.
  auto threads = graphql(kListThreads)["data"]["listThreads"];
  expectFields(threads, {"threadId", "title", "createdAt"});

  // The longest seeded thread is cut to the requested number, newest kept, oldest first.
  size_t longest = 0;
  json longestMessages;
  for (const auto& t : threads) {
    auto msgs = graphql(kListMessages, {{"threadId", t["threadId"]}})["data"]["listMessages"];
    // Strictly greater, so the first of several equally long threads is kept.
    if (msgs.size() > longest) longest = msgs.size(), longestMessages = msgs;
  }
  expectFields(longestMessages, {"messageId", "role", "content", "createdAt"});
  EXPECT_GT(longest, 12u) << "one thread should need scrolling";
  std::string limited = kListMessages;
  // The 9 is the length of "limit: 50"; change both together.
  limited.replace(limited.find("limit: 50"), 9, "limit: 3");
  // The second newest thread is queried here, while the check below compares with the longest one.
  // The seed therefore has to keep its longest thread in second place.
  auto last3 = graphql(limited, {{"threadId", threads[1]["threadId"]}})["data"]["listMessages"];
  ASSERT_EQ(last3.size(), 3u);
  // The same last message in both answers shows that the cut drops messages from the old end and
  // leaves the order alone.
  EXPECT_EQ(last3.back()["messageId"], longestMessages.back()["messageId"]);

  auto teams = graphql(kListTeams)["data"]["listAgentTeams"];
  expectFields(teams, {"id", "name", "description"}, {"isActive", "isSystemTeam"},
               {"customAgentIDs", "preApprovedToolNames"});
  // Exactly one system team: the scope test further down searches for it by this flag and expects
  // to find it.
  EXPECT_EQ(std::count_if(teams.begin(), teams.end(),
                          [](const json& t) { return t["isSystemTeam"] == true; }),
            1);

  auto tools = graphql(kTools)["data"]["getAvailableMCPTools"];
  expectFields(tools, {"name", "description", "category", "status"});
  auto statuses = texts(tools, "status");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "connected"), statuses.end());
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "disconnected"), statuses.end());

  auto jobs = graphql(kJobs)["data"]["getJobHistory"]["jobs"];
  // completedAt is not among the required texts, because a job that has not ended holds null
  // there; a check below wants at least one such job.
  expectFields(jobs, {"id", "goal", "status", "createdAt"});
  auto jobStates = texts(jobs, "status");
  // "done" and "completed" are separate status texts, and the seed must hold both beside a failed
  // and a running job.
  for (const char* s : {"done", "completed", "failed", "running"})
    EXPECT_NE(std::find(jobStates.begin(), jobStates.end(), s), jobStates.end()) << s;
  EXPECT_TRUE(std::any_of(jobs.begin(), jobs.end(),
                          [](const json& j) { return j["completedAt"].is_null(); }));

  auto sources = graphql(kIntegrations)["data"]["getIntegrations"];
  // lastConnected is left out because it is a text only for connected sources.
  expectFields(sources, {"serviceName", "status"}, {}, {"capabilities"});
}

// Enough threads to fill the chat's list, titles wider than its column, and
// answers longer than a screen line or spread over several lines.
TEST_F(SimServerTest, SeededChatFillsTheScreen) {
  auto threads = graphql(kListThreads)["data"]["listThreads"];
  EXPECT_GE(threads.size(), 25u);
  auto titles = texts(threads, "title");
  EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return t.size() > 22; }));
  EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const std::string& t) {
    // In UTF-8 a byte of 0xE3 or more starts a character from U+3000 up, where the Japanese kana
    // and the common Chinese characters lie. The cast is needed because char may be signed, and
    // such bytes would then compare as negative numbers.
    return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE3; });
  })) << "one title in wide characters";

  bool longLine = false, multiLine = false;
  for (const auto& t : threads) {
    // The answer gets a name so that it outlives the loop over its messages. Before C++23, a
    // temporary subscripted in the range expression would be destroyed before the first pass.
    const json answer = graphql(kListMessages, {{"threadId", t["threadId"]}});
    for (const auto& m : answer["data"]["listMessages"]) {
      const std::string content = m["content"];
      // Collected over all threads, so the long line and the text of several lines may come from
      // different messages. Length is counted in bytes, and a message with a newline does not
      // count as a long line.
      longLine |= content.size() > 120 && content.find('\n') == std::string::npos;
      multiLine |= content.find('\n') != std::string::npos;
    }
  }
  EXPECT_TRUE(longLine);
  EXPECT_TRUE(multiLine);
}

TEST_F(SimServerTest, GoalIsRecordedInItsThreadWithReplyAndJob) {
  auto before = graphql(kListThreads)["data"]["listThreads"];
  // No threadId is given, which is what makes the server open a new thread for the goal.
  auto answer =
      graphql(kExecuteGoal, {{"goalInput", {{"goal", "  Plan the launch  "}, {"userId", "u"}}}});
  ASSERT_TRUE(answer["data"]["executeGoal"].is_object()) << answer;
  EXPECT_FALSE(answer.contains("errors"));
  std::string jobId = answer["data"]["executeGoal"]["jobId"];

  auto after = graphql(kListThreads)["data"]["listThreads"];
  ASSERT_EQ(after.size(), before.size() + 1);
  // The list is sorted with the newest thread in front, so the one just created is found without
  // comparing the two lists.
  std::string fresh = after[0]["threadId"];  // newest first
  auto msgs = graphql(kListMessages, {{"threadId", fresh}})["data"]["listMessages"];
  // The goal and its reply are both stored by the next request, so nothing has to be waited for
  // here.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0]["role"], "user");
  // The goal is stored as sent, outer spaces included, although a goal of nothing but spaces is
  // refused.
  EXPECT_EQ(msgs[0]["content"], "  Plan the launch  ");
  EXPECT_EQ(msgs[1]["role"], "assistant");

  auto jobs = graphql(kJobs)["data"]["getJobHistory"]["jobs"];
  auto job =
      std::find_if(jobs.begin(), jobs.end(), [&](const json& j) { return j["id"] == jobId; });
  ASSERT_NE(job, jobs.end());
  EXPECT_EQ((*job)["status"], "completed");
  // The job points back to the thread that was opened for it, which ties the three answers
  // together.
  EXPECT_EQ((*job)["threadId"], fresh);

  // A reply goes into the thread it names and starts no new one.
  graphql(kExecuteGoal,
          {{"goalInput", {{"goal", "and the follow-up"}, {"userId", "u"}, {"threadId", fresh}}}});
  EXPECT_EQ(graphql(kListThreads)["data"]["listThreads"].size(), after.size());
  // Two messages from the first goal and two from the follow-up make four.
  EXPECT_EQ(graphql(kListMessages, {{"threadId", fresh}})["data"]["listMessages"].size(), 4u);
}

TEST_F(SimServerTest, CreatedTeamGetsMentionedToolsAndScopeCanBeSaved) {
  // The specification names two services in running text; the server picks the new team's tools
  // from such mentions.
  json vars = {{"name", "Triage"},
               {"description", ""},
               {"specification", "Watch GitHub issues and post a Slack summary"}};
  auto created = graphql(kCreateTeam, vars)["data"]["createAgentTeam"];
  ASSERT_TRUE(created.is_object());
  ASSERT_TRUE(created["id"].is_string());
  EXPECT_EQ(created["description"], vars["specification"]) << "an empty description takes the specification text";
  auto picked = created["preApprovedToolNames"].get<std::vector<std::string>>();
  ASSERT_FALSE(picked.empty());
  // rfind with position 0 can match only at the start, so this is a prefix test: github_ or slack_
  // must begin each picked name.
  for (const auto& name : picked)
    EXPECT_TRUE(name.rfind("github_", 0) == 0 || name.rfind("slack_", 0) == 0) << name;

  auto saved = graphql(kScopeTools, {{"teamId", created["id"]}, {"tools", {"web_search"}}});
  EXPECT_EQ(saved["data"]["updateAgentTeam"], true) << saved;
  auto teams = graphql(kListTeams)["data"]["listAgentTeams"];
  auto team = std::find_if(teams.begin(), teams.end(),
                           [&](const json& t) { return t["id"] == created["id"]; });
  ASSERT_NE(team, teams.end());
  // Saving a scope replaces the tools picked at creation; it does not add to them.
  EXPECT_EQ((*team)["preApprovedToolNames"], json({"web_search"}));

  auto system = std::find_if(teams.begin(), teams.end(),
                             [](const json& t) { return t["isSystemTeam"] == true; });
  // The tools of the system team cannot be set through this mutation, unlike those of the team
  // created above.
  auto refused = graphql(kScopeTools, {{"teamId", (*system)["id"]}, {"tools", json::array()}});
  EXPECT_TRUE(refused.contains("errors"));
}

// The demo's Agents tab: a system team, an inactive one, one without tools, a
// name longer than its column and one in wide characters; the tools the teams
// hold are all in the catalogue.
TEST_F(SimServerTest, SeededTeamsFillTheAgentsTab) {
  auto teams = graphql(kListTeams)["data"]["listAgentTeams"];
  ASSERT_GE(teams.size(), 5u);
  auto any = [&](auto pred) { return std::any_of(teams.begin(), teams.end(), pred); };
  EXPECT_TRUE(any([](const json& t) { return t["isSystemTeam"] == true; }));
  EXPECT_TRUE(any([](const json& t) { return t["isActive"] == false; }));
  EXPECT_TRUE(any([](const json& t) { return t["preApprovedToolNames"].empty(); }));
  EXPECT_TRUE(any([](const json& t) { return t["name"].get<std::string>().size() > 22; }));
  EXPECT_TRUE(any([](const json& t) {
    const auto name = t["name"].get<std::string>();
    // Bytes from 0xE0 up start UTF-8 sequences of three or four bytes. An accented letter such as
    // é, stored as 0xC3 0xA9, does not satisfy this check.
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
  }));

  auto catalogue = texts(graphql(kTools)["data"]["getAvailableMCPTools"], "name");
  for (const auto& t : teams)
    for (const auto& name : t["preApprovedToolNames"])
      EXPECT_NE(std::find(catalogue.begin(), catalogue.end(), name), catalogue.end()) << name << " of " << t["name"];
}

// The demo's KB tab shows connected and unconnected sources and one with nothing to deliver.
TEST_F(SimServerTest, IntegrationsMixConnectedAndNotAndOneWithoutCapabilities) {
  auto sources = graphql(kIntegrations)["data"]["getIntegrations"];
  ASSERT_TRUE(sources.is_array());
  ASSERT_GE(sources.size(), 3u);
  auto statuses = texts(sources, "status");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "connected"), statuses.end());
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "disconnected"), statuses.end());
  size_t without = 0;
  for (const auto& s : sources) {
    if (s["capabilities"].empty()) ++without;
    for (const auto& c : s["capabilities"])
      EXPECT_TRUE(c.is_string() && !c.get<std::string>().empty()) << s;
    // Comparing the two booleans checks both directions: a connected source must have a time, and
    // one in another state must not have a text there.
    EXPECT_EQ(s["lastConnected"].is_string(), s["status"] == "connected") << s;
  }
  // Exactly one, so a second source without capabilities in the seed breaks this test too.
  EXPECT_EQ(without, 1u);

  // The tenant may come as a variable too, but it must come.
  auto viaVariable = graphql(
      "query Sources($t: Int!) { getIntegrations(tenantId: $t) { serviceName status } }", {{"t", 0}});
  // The variable holds the same tenant 0 as the literal in the first query, so both forms must
  // find the same number of sources.
  EXPECT_EQ(viaVariable["data"]["getIntegrations"].size(), sources.size()) << viaVariable;
  // The first query leaves the tenant out and the second gives it as the text "0". The text is not
  // converted to a number, so both end with null data and the same message.
  for (const char* query :
       {"query { getIntegrations { serviceName status lastConnected capabilities } }",
        "query { getIntegrations(tenantId: \"0\") { serviceName status } }"}) {
    auto refused = graphql(query);
    EXPECT_TRUE(refused["data"]["getIntegrations"].is_null()) << query << " → " << refused;
    ASSERT_TRUE(refused["errors"].is_array()) << query;
    EXPECT_EQ(refused["errors"][0]["message"], "tenantId must be given as an integer");
  }
}

TEST_F(SimServerTest, BadRequestsAnswerWithErrors) {
  // The rows fail for different reasons: an unknown operation, an empty query, a goal of spaces
  // only, a thread that does not exist, an empty specification and a team that does not exist.
  struct Case {
    std::string query;
    json variables;
  } cases[] = {
      {"query { somethingElse { id } }", nullptr},
      {"", nullptr},
      {kExecuteGoal, {{"goalInput", {{"goal", "   "}}}}},
      {kExecuteGoal, {{"goalInput", {{"goal", "x"}, {"threadId", "no-such-thread"}}}}},
      {kCreateTeam, {{"name", "x"}, {"description", "y"}, {"specification", ""}}},
      {kScopeTools, {{"teamId", "no-such-team"}, {"tools", json::array()}}},
  };
  for (const auto& c : cases) {
    auto answer = graphql(c.query, c.variables);
    // Stops here when the list is missing, because the next line reads its first entry.
    ASSERT_TRUE(answer["errors"].is_array()) << c.query << " → " << answer;
    EXPECT_TRUE(answer["errors"][0]["message"].is_string());
  }
  EXPECT_EQ(graphql("query { nope }")["errors"][0]["message"], "Unknown operation");
}

// The load a benchmark asks for: threads listed newest first, the newest with 50
// long messages, the integrations after the providers', teams and a tool for every five.
TEST_F(SimServerTest, BulkAddsThreadsLongMessagesIntegrationsTeamsAndTools) {
  // The counts are taken before the restart, since the bulk items are added to the seeded ones and
  // the checks below work with the difference.
  const size_t seeded = graphql(kListThreads)["data"]["listThreads"].size();
  const size_t seededTeams = graphql(kListTeams)["data"]["listAgentTeams"].size();
  const size_t seededTools = graphql(kTools)["data"]["getAvailableMCPTools"].size();
  // No faults and a bulk count of 300, which gives 300 threads, 300 integrations, 300 teams and
  // 300 / 5 = 60 tools.
  start({}, 300);
  const json threads = graphql(kListThreads)["data"]["listThreads"];
  ASSERT_EQ(threads.size(), seeded + 300);
  const json messages =
      graphql(kListMessages, {{"threadId", threads[0]["threadId"]}})["data"]["listMessages"];
  ASSERT_EQ(messages.size(), 50u);
  size_t longest = 0;
  for (const auto& m : messages) longest = std::max(longest, m["content"].get<std::string>().size());
  EXPECT_GT(longest, 1500u);
  const json sources = graphql(kIntegrations)["data"]["getIntegrations"];
  // The nine integrations listed ahead of the bulk ones are written as a number, not measured
  // beforehand like the other counts, so a new provider changes this line.
  EXPECT_EQ(sources.size(), 9u + 300u);
  expectFields(sources, {"serviceName", "status"}, {}, {"capabilities"});
  const json teams = graphql(kListTeams)["data"]["listAgentTeams"];
  EXPECT_EQ(teams.size(), seededTeams + 300);
  expectFields(teams, {"id", "name", "description"}, {"isActive", "isSystemTeam"}, {"preApprovedToolNames"});
  EXPECT_EQ(graphql(kTools)["data"]["getAvailableMCPTools"].size(), seededTools + 60);
  // The six are the seeded jobs alone: a bulk count without a choice of lists adds no jobs.
  EXPECT_EQ(graphql(kJobs)["data"]["getJobHistory"]["jobs"].size(), 6u) << "jobs only when asked for";
}

// The large answers of the memory benchmark: a job history past the console's
// limit, kept under the seeded jobs, and one thread whose messages hold a given size.
TEST_F(SimServerTest, BulkJobsAndThreadBytesGiveAnswersPastTheLimits) {
  const json seededJobs = graphql(kJobs)["data"]["getJobHistory"]["jobs"];
  const size_t seededTeams = graphql(kListTeams)["data"]["listAgentTeams"].size();
  sim::Faults whole;
  whole.ignoreLimits = true;
  // Only threads and jobs are multiplied, 120 of each. The last argument is the total text size
  // for the newest thread: 200000 bytes over 50 messages, about 4000 in each.
  start(whole, 120, {.threads = true, .sources = false, .teams = false, .jobs = true}, 200000);

  const json jobs = graphql(kJobs)["data"]["getJobHistory"]["jobs"];
  ASSERT_EQ(jobs.size(), seededJobs.size() + 120) << "limit: 50 not honoured";
  expectFields(jobs, {"id", "goal", "status", "createdAt"});
  // The seeded jobs keep their places at the head of the answer, with the bulk jobs after them.
  for (size_t i = 0; i < seededJobs.size(); ++i) EXPECT_EQ(jobs[i]["id"], seededJobs[i]["id"]) << i;
  EXPECT_EQ(graphql(kListTeams)["data"]["listAgentTeams"].size(), seededTeams);

  const json newest = graphql(kListThreads)["data"]["listThreads"][0];
  const json messages = graphql(kListMessages, {{"threadId", newest["threadId"]}})["data"]["listMessages"];
  ASSERT_EQ(messages.size(), 50u);
  size_t bytes = 0;
  for (const auto& m : messages) bytes += m["content"].get<std::string>().size();
  // Sharing the size out among the messages may leave the sum a little short, by less than 1000
  // bytes here, but it must not go over the size asked for.
  EXPECT_GT(bytes, 199000u);
  EXPECT_LE(bytes, 200000u);
  std::string three = kListMessages;
  three.replace(three.find("limit: 50"), 9, "limit: 3");
  // With limits ignored even a limit of 3 returns all 50 messages of the thread.
  EXPECT_EQ(graphql(three, {{"threadId", newest["threadId"]}})["data"]["listMessages"].size(), 50u);

  // Honoured again once the fault is lifted.
  ASSERT_TRUE(client->Post("/_sim/fault", R"({"ignore_limits":false})", "application/json"));
  // The state still holds all the jobs, well over 50, so this cut comes from the limit alone.
  EXPECT_EQ(graphql(kJobs)["data"]["getJobHistory"]["jobs"].size(), 50u);
  EXPECT_EQ(graphql(three, {{"threadId", newest["threadId"]}})["data"]["listMessages"].size(), 3u);
}

}  // namespace

namespace {

// A goal's job through its states by the clock it is advanced to, without waiting for one.
TEST(GoalRunTest, JobIsQueuedThenRunningThenEndsWithTheAnswer) {
  const std::string kGoal =
      "mutation ExecuteGoal($goalInput: GoalInput!) { executeGoal(goalInput: $goalInput) { success "
      "jobId status message } }";
  struct Case {
    const char* goal;
    const char* finalStatus;
    const char* answerStart;
  };
  // The goal's text is all that differs between the two runs, and it decides whether the job ends
  // as completed or failed.
  for (const Case& c : {Case{"Plan the Q3 launch", "completed", "Done."},
                        Case{"Make it FAIL loudly", "failed", "I could not finish"}}) {
    json state = sim::SeedState();
    const json account = {{"user_id", "u1"}};
    bool changed = false;
    // The final 3 is how many seconds the job runs. It first waits one second in the queue, so it
    // starts running at 1000 ms and ends at 1000 + 3000 = 4000 ms.
    json answer = sim::AnswerGraphQL(
        state, {{"query", kGoal}, {"variables", {{"goalInput", {{"goal", c.goal}, {"userId", "u1"}}}}}}, account,
        changed, false, 3);
    ASSERT_TRUE(changed);
    const json& run = answer["data"]["executeGoal"];
    EXPECT_EQ(run["status"], "queued") << c.goal;
    // threadId is read although the mutation does not select it. The reference is const, so both
    // keys must already be present.
    const std::string jobId = run["jobId"], thread = run["threadId"];
    // Looks the job up again on each call and returns a reference into the state, so changes made
    // by AdvanceJobs are seen. Without a match it records a failure and falls back to the first
    // job, because a reference has to be returned.
    auto job = [&]() -> json& {
      for (auto& j : state["jobs"])
        if (j["id"] == jobId) return j;
      ADD_FAILURE() << "no job " << jobId;
      return state["jobs"][0];
    };
    // Counts only the assistant's messages in this job's thread, so answers in the seeded threads
    // do not disturb the number.
    auto answers = [&] {
      int n = 0;
      for (const auto& m : state["messages"]) n += m["threadId"] == thread && m["role"] == "assistant";
      return n;
    };
    // An absolute time in milliseconds, taken from the job itself; the steps below are offsets
    // from it.
    const std::int64_t start = job()["startMs"];
    EXPECT_EQ(answers(), 0);
    EXPECT_TRUE(job()["completedAt"].is_null());

    struct Step {
      std::int64_t at;
      const char* status;
      int answers;
    };
    // The times lie on both sides of each border: 999 and 1000 for the start, 3999 and 4000 for
    // the end. The step at 60000 shows that a later call does not add a second answer.
    for (const Step& s : {Step{999, "queued", 0}, Step{1000, "running", 0}, Step{3999, "running", 0},
                          Step{4000, c.finalStatus, 1}, Step{60000, c.finalStatus, 1}}) {
      // All steps work on the same state, so they have to stay in rising order of time.
      sim::AdvanceJobs(state, start + s.at);
      EXPECT_EQ(job()["status"], s.status) << c.goal << " at " << s.at;
      EXPECT_EQ(answers(), s.answers) << c.goal << " at " << s.at;
    }
    EXPECT_TRUE(job()["completedAt"].is_string());
    // The answer is appended as the last message of the whole state, and rfind returning 0 means
    // that the text begins with the expected words.
    EXPECT_EQ(state["messages"].back()["content"].get<std::string>().rfind(c.answerStart, 0), 0u);
    EXPECT_FALSE(sim::AdvanceJobs(state, start + 90000)) << "an ended job changes no more";
  }
}

// The seeded jobs that run end too, so a console following them sees every job end.
TEST(GoalRunTest, UnfinishedJobsOfTheStateRunToTheirEnd) {
  json state = sim::SeedState();
  // Four status texts count as unfinished; a job without a status counts as ended.
  auto unfinished = [&] {
    int n = 0;
    for (const auto& j : state["jobs"]) {
      const std::string s = j.value("status", "");
      n += s == "running" || s == "queued" || s == "pending" || s == "started";
    }
    return n;
  };
  ASSERT_GT(unfinished(), 0) << "the seed should hold unfinished jobs";
  // The clock starts at 1,000,000 ms with a running time of two seconds. With the second in the
  // queue the jobs end at 1000 + 2000 = 3000 ms after that, so 2999 is the last moment with one
  // unfinished.
  sim::RunUnfinishedJobs(state, 1'000'000, 2);
  sim::AdvanceJobs(state, 1'000'000 + 2999);
  EXPECT_GT(unfinished(), 0);
  sim::AdvanceJobs(state, 1'000'000 + 3000);
  EXPECT_EQ(unfinished(), 0);
}

// Without the option a goal is done at once, as the tests that predate it expect.
TEST(GoalRunTest, WithoutGoalSecondsTheGoalIsDoneAtOnce) {
  json state = sim::SeedState();
  bool changed = false;
  json answer = sim::AnswerGraphQL(
      state,
      {{"query", "mutation { executeGoal(goalInput: $goalInput) { jobId status } }"},
       {"variables", {{"goalInput", {{"goal", "fail fast"}, {"userId", "u"}}}}}},
      json::object(), changed);
  // The goal contains "fail" and is still completed: on this immediate path the text does not
  // decide the outcome.
  EXPECT_EQ(answer["data"]["executeGoal"]["status"], "completed");
  EXPECT_EQ(state["jobs"].back()["status"], "completed");
  // A job finished at once carries no start time, unlike the timed jobs above, whose steps are
  // measured from startMs.
  EXPECT_FALSE(state["jobs"].back().contains("startMs"));
}

}  // namespace
