/*
 * Exercises the simulated server over HTTP: login, bearer tokens, connecting providers, switchable
 * faults and a restart on the same state file. The fixture's client talks to the server that
 * start() last brought up, and most tests store the result of login() and send it with bearer().
 * Requests build on each other, so a provider's status is read before and after the call that
 * should change it. Password hashing and the parsing of command-line options are tested directly,
 * without a server.
 */
#include <set>
#include <string>

#include "sim/secret.hpp"
#include "sim_fixture.hpp"

namespace {

using simtest::json;
using simtest::SimServerTest;

TEST(PasswordTest, HashesAreSaltedAndVerified) {
  auto a = sim::HashPassword("s3cret"), b = sim::HashPassword("s3cret");
  // Equal passwords give different hashes because of the salt, so two hashes cannot be compared to
  // check a password; VerifyPassword has to be used.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("s3cret"), std::string::npos);
  EXPECT_TRUE(sim::VerifyPassword("s3cret", a));
  EXPECT_FALSE(sim::VerifyPassword("s3cret!", a));
  // "zz" is not hexadecimal. A stored value that cannot be decoded must count as a mismatch and
  // must not throw.
  EXPECT_FALSE(sim::VerifyPassword("s3cret", "pbkdf2-sha256$1$zz$00"));
  EXPECT_FALSE(sim::VerifyPassword("s3cret", ""));
}

TEST_F(SimServerTest, LoginAnswersIdentityOrRefuses) {
  // The address is typed partly in capitals to show that case does not matter; the answer carries
  // the account's own spelling, as checked below.
  json body = {{"email", "DEMO@vantorix.local"}, {"password", sim::kDemoPassword}};
  auto res = client->Post("/api/tui/auth/login", body.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  auto answer = json::parse(res->body);
  for (const char* key :
       {"access_token", "token_type", "user_id", "email", "name", "tenant_subdomain"})
    EXPECT_TRUE(answer[key].is_string()) << key;
  EXPECT_EQ(answer["email"], sim::kDemoEmail);
  EXPECT_NE(login(), answer["access_token"]) << "each login gets a fresh token";

  // A wrong password and an unknown address get the same 401, while a request without a password
  // is malformed and gets 422.
  struct Case {
    json body;
    int status;
  } refused[] = {
      {{{"email", sim::kDemoEmail}, {"password", "wrong"}}, 401},
      {{{"email", "nobody@vantorix.local"}, {"password", sim::kDemoPassword}}, 401},
      {{{"email", sim::kDemoEmail}}, 422},
  };
  for (const auto& c : refused) {
    auto r = client->Post("/api/tui/auth/login", c.body.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body;
  }
  auto r = client->Post("/api/tui/auth/login", refused[0].body.dump(), "application/json");
  EXPECT_EQ(json::parse(r->body), json({{"detail", "Invalid credentials"}}));

  // Passwords and tokens never reach the state file in clear.
  std::ifstream in(dir + "/state.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find(sim::kDemoPassword), std::string::npos);
  EXPECT_EQ(text.find(answer["access_token"].get<std::string>()), std::string::npos);
}

TEST_F(SimServerTest, EveryOtherRouteNeedsAValidToken) {
  // The three cases are no header at all, a bearer token the server never issued and a different
  // scheme. The empty string stands for sending no header.
  for (const std::string& header :
       {std::string(), std::string("Bearer not-a-token"), std::string("Basic abc")}) {
    httplib::Headers h;
    if (!header.empty()) h.emplace("Authorization", header);
    auto get = [&](const char* path) { return client->Get(path, h); };
    auto post = [&](const char* path) { return client->Post(path, h, "{}", "application/json"); };
    // An ASSERT inside a lambda leaves only the lambda, so the remaining routes are still tried
    // after a failure.
    auto expect401 = [&](httplib::Result res) {
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401) << header;
    };
    expect401(post("/graphql"));
    expect401(get("/oauth/silo/github/status"));
    // The body holds no provider token, so a 401 here shows that the caller is checked before the
    // body.
    expect401(post("/api/tui/oauth/token/github"));
    expect401(get("/oauth/silo/google/start"));
    expect401(post("/oauth/silo/github/revoke"));
  }
}

TEST_F(SimServerTest, TokenProvidersConnectAndDisconnect) {
  token = login();
  // Any failure gives a null JSON value. Looking up "connected" in it yields null, which equals
  // neither true nor false, so the comparisons below fail instead of crashing.
  auto status = [&](const std::string& p) {
    auto res = client->Get("/oauth/silo/" + p + "/status", bearer(token));
    return res && res->status == 200 ? json::parse(res->body) : json();
  };
  // The whole object is compared, so an additional field in the answer would fail this check too.
  // GitHub starts out connected and Jira does not.
  EXPECT_EQ(status("github"), json({{"connected", true}, {"provider", "github"}}));
  EXPECT_EQ(status("jira")["connected"], false);

  // Jira gets an email and a domain along with the token.
  json body = {{"token", "tok"}, {"email", "me@example.com"}, {"domain", "acme.atlassian.net"}};
  auto res =
      client->Post("/api/tui/oauth/token/jira", bearer(token), body.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(status("jira")["connected"], true);

  res = client->Post("/oauth/silo/jira/revoke", bearer(token), "", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(status("jira")["connected"], false);

  res = client->Post("/api/tui/oauth/token/github", bearer(token), R"({"token":"  "})",
                     "application/json");
  // A token of spaces only counts as missing, and the provider keeps its state.
  EXPECT_EQ(res->status, 422);
  EXPECT_EQ(client->Get("/oauth/silo/nosuch/status", bearer(token))->status, 404);
}

TEST_F(SimServerTest, BrowserFlowIsAuthorizedByTheLocalAddress) {
  token = login();
  auto res = client->Get("/oauth/silo/shopify/start?shop=my-store.myshopify.com", bearer(token));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  std::string url = json::parse(res->body)["authorize_url"];
  // The port is asked from the running server, because the link must lead back to this very
  // instance.
  std::string prefix = "http://127.0.0.1:" + std::to_string(server->port());
  ASSERT_EQ(url.rfind(prefix + "/oauth/silo/shopify/authorize?state=", 0), 0u) << url;

  httplib::Client browser("127.0.0.1", server->port());  // no bearer: the state authenticates
  // The client already knows host and port, so only the path and query behind the prefix are
  // passed on.
  auto page = browser.Get(url.substr(prefix.size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Authorized. You can close this tab."), std::string::npos);
  // Asked with the bearer token again: the visit without a token has connected the provider for
  // the user who started the flow.
  auto st = client->Get("/oauth/silo/shopify/status", bearer(token));
  EXPECT_EQ(json::parse(st->body)["connected"], true);

  EXPECT_EQ(browser.Get(url.substr(prefix.size()))->status, 400) << "a state works once";
  EXPECT_EQ(browser.Get("/oauth/silo/google/authorize?state=forged")->status, 400);
  EXPECT_EQ(client->Get("/oauth/silo/shopify/start", bearer(token))->status, 400) << "shop missing";
  EXPECT_EQ(client->Get("/oauth/silo/github/start", bearer(token))->status, 400)
      << "token provider";
}

TEST_F(SimServerTest, FaultSwitchesShapeAnswers) {
  sim::Faults faults;
  faults.fail["/graphql"] = 502;
  // The pattern covers the status route below but not the login route, so the test can still get
  // its token.
  faults.fail["/oauth/*"] = 503;
  faults.graphqlErrors = true;
  start(faults);
  token = login();
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(client->Post("/graphql", bearer(token), "{}", "application/json")->status, 502);
  EXPECT_EQ(client->Get("/oauth/silo/github/status", bearer(token))->status, 503);

  // Switched at run time from loopback: failures off, GraphQL errors stay.
  auto res =
      client->Post("/_sim/fault", R"({"fail":{"/graphql":0,"/oauth/*":0}})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto answer = graphql("query { listThreads { threadId title createdAt } }");
  // The data arrives together with the errors, so a client has to cope with an answer that holds
  // both.
  EXPECT_TRUE(answer["data"]["listThreads"].is_array());
  EXPECT_EQ(answer["errors"][0]["message"], "Simulated GraphQL error");
  // A reset also clears the faults that were given to start(), not just those set by request.
  client->Post("/_sim/fault", R"({"reset":true})", "application/json");
  EXPECT_FALSE(graphql("query { listThreads { threadId title createdAt } }").contains("errors"));
}

// A test can make one operation fail (the chat's thread list) while the others answer.
TEST_F(SimServerTest, GraphQLErrorsCanBeLimitedToOneOperation) {
  const std::string threads = "query { listThreads { threadId title createdAt } }";
  const std::string messages = "query { listMessages(threadId: \"thread-1\", limit: 5) { messageId } }";
  sim::Faults faults;
  faults.graphqlErrorsOn = {"listThreads"};
  start(faults);

  auto failed = graphql(threads);
  ASSERT_TRUE(failed["errors"].is_array()) << failed;
  EXPECT_EQ(failed["errors"][0]["message"], "Simulated GraphQL error in listThreads");
  // The path names the failing operation, in the way GraphQL errors point to the field they belong
  // to.
  EXPECT_EQ(failed["errors"][0]["path"], json({"listThreads"}));
  EXPECT_FALSE(graphql(messages).contains("errors"));

  auto res = client->Post("/_sim/fault", R"({"graphql_errors_on":["listMessages"]})", "application/json");
  ASSERT_TRUE(res);
  // The reply shows the faults now in force. The new list replaces the old one, which is why
  // listThreads answers cleanly again below.
  EXPECT_EQ(json::parse(res->body)["graphql_errors_on"], json({"listMessages"}));
  EXPECT_FALSE(graphql(threads).contains("errors"));
  EXPECT_TRUE(graphql(messages).contains("errors"));
  client->Post("/_sim/fault", R"({"reset":true})", "application/json");
  EXPECT_FALSE(graphql(messages).contains("errors"));
}

TEST_F(SimServerTest, StateSurvivesRestartAndOutsideChanges) {
  token = login();
  auto created = graphql(
      "mutation { createAgentTeam(teamInput: {name: \"Kept\", description: \"d\", specification: "
      "\"s\"}) { id } }");
  ASSERT_TRUE(created["data"]["createAgentTeam"]["id"].is_string()) << created;

  // Another process (the command-line tool) adds an account while we run.
  sim::StateFile outside(dir + "/state.json");
  // Open and Update return something that tests true on failure. AddAccount does the same, hence
  // the negation: the callback returns true once the account was added.
  ASSERT_FALSE(outside.Open(false));
  ASSERT_FALSE(outside.Update(
      [](sim::json& s) { return !sim::AddAccount(s, "second@vantorix.local", "pw-2", "Second"); }));
  // The running server accepts the new account without a restart, so it must notice changes made
  // to the file by others.
  EXPECT_FALSE(login("second@vantorix.local", "pw-2").empty());

  start();  // same state file
  EXPECT_EQ(client->Get("/oauth/silo/github/status", bearer(token))->status, 200) << "token kept";
  auto teams = graphql("query { listAgentTeams { id name } }")["data"]["listAgentTeams"];
  EXPECT_NE(teams.dump().find("\"Kept\""), std::string::npos);
  // The account added from outside is still there after the restart, so the server's own writes
  // have not overwritten it.
  EXPECT_FALSE(login("second@vantorix.local", "pw-2").empty());
}

TEST(ServerArgsTest, ParsesOptionsAndRejectsBadOnes) {
  sim::ServerOptions o;
  bool help = false;
  ASSERT_FALSE(sim::ParseServerArgs(
      {"--host", "0.0.0.0", "--port", "0", "--state", "s.json", "--seed", "--fail", "/graphql=500",
       "--fail", "/a=b=404", "--delay-ms", "5", "--graphql-errors", "--graphql-errors-on", "listThreads",
       "--graphql-errors-on", "executeGoal", "--bulk", "3", "--bulk-lists", "sources,,threads"},
      o, help));
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.statePath, "s.json");
  EXPECT_TRUE(o.seed && o.faults.graphqlErrors && !help);
  // The last equals sign separates path from status: "/a=b=404" becomes the path "/a=b" with
  // status 404.
  EXPECT_EQ(o.faults.fail, (std::map<std::string, int>{{"/graphql", 500}, {"/a=b", 404}}));
  EXPECT_EQ(o.faults.delayMs, 5);
  // Repeating the option adds to the set. A std::set is sorted, so the order on the command line
  // is lost.
  EXPECT_EQ(o.faults.graphqlErrorsOn, (std::set<std::string>{"executeGoal", "listThreads"}));
  EXPECT_EQ(o.bulk, 3);
  // The empty entry between the two commas is skipped. Naming lists replaces the default choice,
  // so teams, which a plain bulk count includes, are off here.
  EXPECT_TRUE(o.bulkLists.threads && o.bulkLists.sources && !o.bulkLists.teams && !o.bulkLists.jobs);
  EXPECT_FALSE(o.faults.ignoreLimits);
  EXPECT_EQ(o.bulkThreadBytes, 0u);

  sim::ServerOptions large;
  ASSERT_FALSE(sim::ParseServerArgs({"--bulk-lists", "jobs", "--bulk-thread-bytes", "40000000", "--ignore-limits", "--goal-seconds", "4"},
                                    large, help));
  EXPECT_TRUE(large.bulkLists.jobs && !large.bulkLists.threads && !large.bulkLists.sources && !large.bulkLists.teams);
  EXPECT_EQ(large.bulkThreadBytes, 40000000u);
  EXPECT_TRUE(large.faults.ignoreLimits);
  EXPECT_EQ(large.goalSeconds, 4);
  // Still the first set of options, where the flag was not given: 0 means that goals are done at
  // once.
  EXPECT_EQ(o.goalSeconds, 0);
  // Among these, 70000 lies above the highest port 65535, "=500" has no path, and "40M" and "4s"
  // start with digits but are not numbers as a whole.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"},
                                       {"--port"},
                                       {"--fail", "/graphql"},
                                       {"--fail", "=500"},
                                       {"--graphql-errors-on"},
                                       {"--graphql-errors-on", ""},
                                       {"--bulk-lists", "threads,messages"},
                                       {"--bulk-thread-bytes", "0"},
                                       {"--bulk-thread-bytes", "40M"},
                                       {"--goal-seconds", "4s"},
                                       {"--bogus"}}) {
    // Fresh options for each case, so values from a parse that stopped halfway do not reach the
    // next one.
    sim::ServerOptions x;
    EXPECT_TRUE(sim::ParseServerArgs(bad, x, help)) << bad[0];
  }
  // The usage text has to tell the demo password, so that someone starting the server can log in.
  EXPECT_NE(sim::ServerUsage().find(sim::kDemoPassword), std::string::npos);
}

}  // namespace
