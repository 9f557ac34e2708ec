/*
 * Runs api::Client against an in-process HTTP server and checks both ends: what the call returned
 * and what the server recorded. Most of the behaviour is a table of cases fed to one parameterized
 * test, each row pairing a server reply and a call with the attempts, error and result expected.
 * The separate tests cover failure kinds, base URL trimming, sharing between threads, redirects, a
 * refused token, masked secrets and the length of error text. In each test that uses a server, the
 * reply is set before the call, and the recorded requests are read only after it returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "test_server.hpp"

namespace {

using apitest::Always;
using apitest::Recorded;
using apitest::TestServer;
using testing::Eq;
using testing::HasSubstr;
using testing::Matcher;

// What a call gave back: its error text ("" on success) and its result in short,
// which must be empty after a failure.
struct Outcome {
  std::string err;
  std::string value;
};

// The caller builds the value whether or not the call failed, so a field left filled in after an
// error shows up in the comparison instead of being hidden.
template <class T>
Outcome outcome(const api::Result<T>& r, std::string value) {
  return {r.err.value_or(""), std::move(value)};
}
Outcome outcome(const api::Done& r) { return {r.err.value_or(""), ""}; }

// The rows are filled in by position, so a field added in the middle would shift every row; the
// defaulted ones at the end can be left off.
struct Case {
  std::string name;
  apitest::Reply reply;
  std::function<Outcome(const api::Client&)> call;
  // Compared for equality with the number of recorded requests: 1 also proves that nothing was
  // repeated, 2 that there was exactly one retry.
  int attempts;
  Matcher<const std::string&> err;  // Eq("") for success
  std::string value = "";
  std::function<void(const Recorded&)> check = nullptr;  // on the first request
  // Last in the struct, so a row that changes it must also fill in value and check.
  std::string token = "tok-5e1a";
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Joins the four fields with bars, so a failed login with all of them empty reads "|||" and any
// leftover field is visible.
Outcome login(const api::Client& c) {
  auto r = c.Login("a@b.c", "pw");
  return outcome(r, r.value.AccessToken + "|" + r.value.UserID + "|" + r.value.Email.str() + "|" + r.value.Name.str());
}
// After a failure this reads "false " with a trailing blank: the flag at false, then an empty
// provider.
Outcome status(const api::Client& c) {
  auto r = c.OAuthStatus("github");
  return outcome(r, std::string(r.value.Connected ? "true " : "false ") + r.value.Provider);
}
// The variables are given as b, then a, so a body with a first shows that the order comes from the
// client's own sorting. Data that was not set dumps as "null".
Outcome graphql(const api::Client& c) {
  auto r = c.GraphQL("{ threads }", {{"b", 1}, {"a", "x"}});
  return outcome(r, r.value.Data.dump());
}

// The target is the raw request line's, query included, not the decoded path. The content type is
// expected on GET requests and on a POST with an empty body too.
void expectJSONRequest(const Recorded& r, const std::string& method, const std::string& path) {
  EXPECT_EQ(r.method, method);
  EXPECT_EQ(r.target, path);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
}

// Together the rows pin down the retry rule: a login is sent once even on a 500, while status and
// GraphQL calls repeat a 5xx, an unusable 200 body or GraphQL errors once, and a 401 or 404 not at
// all.
std::vector<Case> cases() {
  return {
      {"LoginSendsSortedBodyWithoutToken",
       Always(200, R"({"access_token":"T","user_id":"u1","email":"a@b.c","name":"Ann","extra":[1]})"), login, 1,
       Eq(""), "T|u1|a@b.c|Ann",
       [](const Recorded& r) {
         expectJSONRequest(r, "POST", "/api/tui/auth/login");
         EXPECT_EQ(r.body, R"({"email":"a@b.c","password":"pw"})");
         // The client does hold a token here, the default one of Case; the login must leave it out
         // all the same.
         EXPECT_FALSE(r.has("Authorization"));
       }},
      {"Login401SentOnce", Always(401, " {\"detail\":\"bad credentials\"}\n"), login, 1,
       Eq(R"(API error 401: {"detail":"bad credentials"})"), "|||"},
      {"Login500SentOnce", Always(500, "boom"), login, 1, Eq("API error 500: boom"), "|||"},
      {"LoginMalformedAnswerIsDecodingError", Always(200, "<html>"), login, 1, HasSubstr("invalid JSON"), "|||"},
      {"LoginWrongKindIsDecodingError", Always(200, R"({"access_token":5})"), login, 1,
       HasSubstr("cannot unmarshal number"), "|||"},
      {"LoginAnswerWithoutTokenFails", Always(200, "{}"), login, 1, Eq("the login answer carries no access token"),
       "|||"},
      {"GraphQL401SentOnce", Always(401, "no"), graphql, 1, Eq("API error 401: no"), "null"},
      {"GraphQL502SentTwiceReturnsSecond",
       [](const httplib::Request&, httplib::Response& res, int n) {
         // Both attempts fail but with different bodies, so the error text tells which answer the
         // caller gets: that of the last attempt.
         res.status = 502;
         res.set_content(n == 1 ? "first" : "second", "text/plain");
       },
       graphql, 2, Eq("API error 502: second"), "null"},
      {"ServerErrorThenSuccess",
       [](const httplib::Request&, httplib::Response& res, int n) {
         // Always returns a Reply, which is called on the spot; the empty request passed to it is
         // fine because it ignores that argument.
         if (n == 1) return Always(500, "later")({}, res, n);
         Always(200, R"({"connected":true,"provider":"github"})")({}, res, n);
       },
       status, 2, Eq(""), "true github",
       [](const Recorded& r) {
         expectJSONRequest(r, "GET", "/oauth/silo/github/status");
         EXPECT_EQ(r.header("Authorization"), "Bearer tok-5e1a");
       }},
      {"APIErrorWithEmptyBodyEndsWithColonSpace", Always(404, ""), status, 1, Eq("API error 404: "), "false "},
      {"EmptyTokenSendsNoAuthorization", Always(200, R"({"connected":false})"), status, 1, Eq(""), "false ",
       [](const Recorded& r) {
         EXPECT_FALSE(r.has("Authorization"));
         EXPECT_EQ(r.header("Content-Type"), "application/json");
       },
       ""},
      {"OAuthStatusEmptyBodyFailsTwice", Always(200, ""), status, 2, HasSubstr("unexpected end of JSON input"), "false "},
      // Taken as "not connected", these would turn a connected provider's row.
      {"OAuthStatusNullFails", Always(200, "null"), status, 2, Eq("the status answer carries no connected flag"),
       "false "},
      {"OAuthStatusWithoutTheFlagFails", Always(200, R"({"provider":"github","connected":null})"), status, 2,
       Eq("the status answer carries no connected flag"), "false "},
      {"StoreTokenAddsSortedExtras", Always(201, "not json at all"),
       [](const api::Client& c) {
         // The extras are given as workspace, then a, and the body has a, token, workspace: the
         // token is sorted in among them. The 201 body is not JSON and the call still succeeds, so
         // it is not decoded.
         return outcome(c.StorePersonalToken("notion", "secret", {{"workspace", "w"}, {"a", "1"}}));
       },
       1, Eq(""), "",
       [](const Recorded& r) {
         expectJSONRequest(r, "POST", "/api/tui/oauth/token/notion");
         EXPECT_EQ(r.body, R"({"a":"1","token":"secret","workspace":"w"})");
         EXPECT_EQ(r.header("Authorization"), "Bearer tok-5e1a");
       }},
      {"StoreTokenExtraTokenReplacesToken", Always(200, ""),
       [](const api::Client& c) { return outcome(c.StorePersonalToken("jira", "secret", {{"token", "other"}})); },
       1, Eq(""), "", [](const Recorded& r) { EXPECT_EQ(r.body, R"({"token":"other"})"); }},
      {"StartFlowUsesURLWhenAlone", Always(200, R"({"url":"https://idp/u"})"),
       [](const api::Client& c) {
         auto r = c.StartOAuthFlow("google");
         return outcome(r, r.value.URL);
       },
       1, Eq(""), "https://idp/u",
       [](const Recorded& r) { expectJSONRequest(r, "GET", "/oauth/silo/google/start"); }},
      {"StartFlowPrefersAuthorizeURL", Always(200, R"({"url":"https://idp/u","authorize_url":"https://idp/a"})"),
       [](const api::Client& c) {
         // Both keys are in the answer and url comes first, so the result depends on the client's
         // preference and not on their order.
         auto r = c.StartOAuthFlow("slack");
         return outcome(r, r.value.URL);
       },
       1, Eq(""), "https://idp/a"},
      {"StartFlowWithShopEncodesQuery", Always(200, R"({"authorize_url":"https://shop/a"})"),
       [](const api::Client& c) {
         auto r = c.StartOAuthFlowWithShop("shopify", "my shop&x=1/é");
         return outcome(r, r.value.URL);
       },
       1, Eq(""), "https://shop/a",
       [](const Recorded& r) {
         // The blank becomes +, while &, = and / become %26, %3D and %2F, and é its two UTF-8
         // bytes %C3%A9.
         EXPECT_EQ(r.target, "/oauth/silo/shopify/start?shop=my+shop%26x%3D1%2F%C3%A9");
         // A single parameter shows that the & inside the shop name did not split the query in
         // two.
         EXPECT_EQ(r.params.size(), 1u);
         EXPECT_EQ(r.params.count("shop") ? r.params.find("shop")->second : "", "my shop&x=1/é");
       }},
      {"ProviderIdGoesIntoPathUnchanged", Always(200, R"({"connected":false})"),
       [](const api::Client& c) { return outcome(c.OAuthStatus("x%41y"), ""); }, 1, Eq(""), "",
       [](const Recorded& r) { EXPECT_EQ(r.target, "/oauth/silo/x%41y/status"); }},
      {"Revoke204EmptyBodySucceeds",
       [](const httplib::Request&, httplib::Response& res, int) { res.status = 204; },
       [](const api::Client& c) { return outcome(c.RevokeOAuth("linear")); }, 1, Eq(""), "",
       [](const Recorded& r) {
         expectJSONRequest(r, "POST", "/oauth/silo/linear/revoke");
         EXPECT_EQ(r.body, "");
       }},
      {"GraphQLSendsEnvelopeWithSortedVariables", Always(200, R"({"data":{"n":3}})"), graphql, 1, Eq(""),
       R"({"n":3.0})",
       [](const Recorded& r) {
         // The 1 sent stays an integer in the request body, while the 3 in the answer comes back
         // as 3.0, since parsing turns numbers into doubles.
         expectJSONRequest(r, "POST", "/graphql");
         EXPECT_EQ(r.body, R"({"query":"{ threads }","variables":{"a":"x","b":1}})");
       }},
      {"GraphQLOmitsEmptyVariables", Always(200, "{}"),
       [](const api::Client& c) {
         // An empty object is passed explicitly, and the variables key is still left out of the
         // body.
         auto r = c.GraphQL("q", api::Value::object());
         return outcome(r, r.value.Data.dump());
       },
       1, Eq(""), "null", [](const Recorded& r) { EXPECT_EQ(r.body, R"({"query":"q"})"); }},
      {"GraphQLErrorsJoinedAndRetried",
       Always(200, R"({"data":{"x":1},"errors":[{"message":"first"},{"message":"second"}]})"), graphql, 2,
       Eq("GraphQL errors: first; second"), "null"},
      {"GraphQLEmptyMessageKeepsItsSeparator", Always(200, R"({"errors":[{"message":""},{"message":"b"}]})"),
       graphql, 2, Eq("GraphQL errors: ; b"), "null"},
      {"GraphQLErrorWithoutTextMessageInDefaultForm",
       Always(200, R"({"errors":[{"message":7,"path":["a",1,2.5,[]],)"
                   R"("extensions":{"code":"X","n":null,"big":1e21,"ok":true,"m":{}}},null]})"),
       graphql, 2,
       Eq("GraphQL errors: map[extensions:map[big:1e+21 code:X m:map[] n:<nil> ok:true] message:7 "
          "path:[a 1 2.5 []]]; map[]"),
       "null"},
  };
}

class ClientCase : public testing::TestWithParam<Case> {
 protected:
  // GoogleTest builds a new fixture for each case, so the recorded requests start empty and the
  // reply's count starts at 1.
  TestServer server_;
};

TEST_P(ClientCase, Answers) {
  const Case& c = GetParam();
  server_.answer(c.reply);
  // The added slash makes every row that checks a target also check the trimming: if it stayed,
  // the target would begin with two slashes.
  api::Client client(server_.url() + "/", c.token);
  Outcome got = c.call(client);
  EXPECT_THAT(got.err, c.err);
  EXPECT_EQ(got.value, c.value);
  auto requests = server_.requests();
  // Must stop the test on a mismatch, since front() below needs at least one request.
  ASSERT_EQ(static_cast<int>(requests.size()), c.attempts);
  if (c.check) c.check(requests.front());
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Api, ClientCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The screens word a failure by its kind, never by searching its text.
TEST(ClientFailures, EachAnswerHasItsKind) {
  using api::FailureKind;
  const auto gql = [](const api::Client& c) { return c.GraphQL("{ x }").kind; };
  struct Case {
    std::string name;
    apitest::Reply reply;
    std::function<FailureKind(const api::Client&)> call;
    FailureKind want;
  } cases[] = {
      {"login refused", Always(401, "{}"), [](const api::Client& c) { return c.Login("a", "pw-9f2").kind; },
       FailureKind::RefusedCredentials},
      {"status forbidden", Always(403, "{}"), [](const api::Client& c) { return c.OAuthStatus("github").kind; },
       FailureKind::RefusedCredentials},
      {"token refused", Always(401, ""),
       [](const api::Client& c) { return c.StorePersonalToken("github", "t", {}).kind; },
       FailureKind::RefusedCredentials},
      {"revoke of a server in trouble", Always(503, ""), [](const api::Client& c) { return c.RevokeOAuth("x").kind; },
       FailureKind::ServerError},
      // A text that only mentions a refusal is no refusal.
      {"not found", Always(404, "unauthorized 401"), gql, FailureKind::Other},
      {"login answer without a token", Always(200, "{}"), [](const api::Client& c) { return c.Login("a", "pw-9f2").kind; },
       FailureKind::BadAnswer},
      {"status of the wrong shape", Always(200, "[]"),
       [](const api::Client& c) { return c.OAuthStatus("github").kind; }, FailureKind::BadAnswer},
      {"variables that are no object", Always(200, "{}"),
       [](const api::Client& c) { return c.GraphQL("{ x }", api::Value::array()).kind; }, FailureKind::Other},
      {"success", Always(200, R"({"data":{}})"), gql, FailureKind::None},
  };
  // Each case gets its own server, and the failed expectation prints the case name because the
  // loop shares one test.
  for (const Case& k : cases) {
    TestServer server;
    server.answer(k.reply);
    EXPECT_EQ(k.call(*api::New(server.url(), "tok-5e1a")), k.want) << k.name;
  }
}

TEST(ClientNew, RemovesEveryTrailingSlash) {
  EXPECT_EQ(api::New("http://h:1//", "")->BaseURL, "http://h:1");
  EXPECT_EQ(api::New("http://h:1/base///", "t")->BaseURL, "http://h:1/base");
  EXPECT_EQ(api::New("http://h:1", "t")->Token, "t");
}

// Six threads make five calls each on one client, and exactly 30 requests must arrive: a lost one
// or a retry would change the count.
TEST(ClientNew, SharedByManyThreads) {
  TestServer server;
  server.answer(Always(200, R"({"data":{"ok":true}})"));
  auto client = api::New(server.url(), "tok-5e1a");
  constexpr int kThreads = 6, kCalls = 5;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < kCalls; ++j) {
        auto r = client->GraphQL("{ ok }");
        // Threads only count their failures, in an atomic, and the main thread does the checking.
        if (!r.ok() || r.value.Data != api::Value({{"ok", true}})) ++failures;
      }
    });
  }
  // The threads hold references to client and failures, so they must be joined before the count is
  // read and before those go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.requests().size(), static_cast<size_t>(kThreads * kCalls));
}

TEST(ClientRedirect, IsFollowed) {
  TestServer server;
  server.answer([](const httplib::Request& req, httplib::Response& res, int) {
    // Only the start path redirects; the path it leads to gets the JSON answer, so the URL below
    // proves the second request was made.
    if (req.path == "/oauth/silo/google/start") return res.set_redirect("/elsewhere");
    res.set_content(R"({"url":"https://after"})", "application/json");
  });
  auto r = api::New(server.url(), "tok-5e1a")->StartOAuthFlow("google");
  EXPECT_EQ(r.err.value_or(""), "");
  EXPECT_EQ(r.value.URL, "https://after");
}

// The line break would end the Authorization header and start another one, so the call must fail
// before anything reaches the server.
TEST(ClientRequest, RejectsTokenWithLineBreak) {
  TestServer server;
  auto r = api::New(server.url(), "tok\r\nX-Evil: 1")->OAuthStatus("github");
  EXPECT_THAT(r.err.value_or(""), HasSubstr("invalid header field value"));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace

namespace {

// A server may quote what it was sent: the access token, a password, an
// integration's token and its extra fields never leave the client in an
// error, in whatever form they come back.
TEST(ClientSecrets, AreMaskedInEveryFormAnErrorQuotes) {
  // A quote, a backslash, a slash, a blank and a letter outside ASCII.
  const std::string secret = "s\xc3\xa4\"k\\e/y 7";
  const std::vector<std::pair<const char*, std::string>> forms = {
      {"raw", secret},
      {"JSON", R"(s\u00e4\"k\\e\/y 7)"},
      {"JSON, upper-case \\u", R"(s\u00E4\"k\\e/y 7)"},
      {"percent-encoded", "s%C3%A4%22k%5Ce%2Fy+7"},
      {"each character escaped", R"(\x73\xc3\xa4\x22\x6b\x5c\x65\x2f\x79\x20\x37)"},
  };
  using Call = std::function<api::Error(const api::Client&)>;
  const std::vector<std::pair<const char*, Call>> calls = {
      {"the access token, GraphQL", [](const api::Client& c) { return c.GraphQL("{ a }").err; }},
      {"the access token, status", [](const api::Client& c) { return c.OAuthStatus("github").err; }},
      {"a password", [&](const api::Client& c) { return c.Login("a@b.c", secret).err; }},
      {"a token", [&](const api::Client& c) { return c.StorePersonalToken("jira", secret, {}).err; }},
      {"a token's extra field", [&](const api::Client& c) {
         return c.StorePersonalToken("jira", "tok-other", {{"workspace", secret}}).err;
       }},
  };
  for (const auto& [call, run] : calls) {
    for (const auto& [form, echoed] : forms) {
      SCOPED_TRACE(std::string(call) + ", " + form);
      TestServer server;
      server.answer(Always(400, "bad " + echoed + " here"));
      // For the first two calls the secret is the client's own token; the others pass it as an
      // argument, so the client gets an unrelated token.
      const bool tokenCall = std::string_view(call).starts_with("the access token");
      const api::Error err = run(*api::New(server.url(), tokenCall ? secret : "tok-5e1a"));
      ASSERT_TRUE(err);
      // Full equality shows that the whole echoed form became one mask and that the words around
      // it survived.
      EXPECT_EQ(*err, "API error 400: bad *** here");
    }
  }
}

// The client keeps at most text::kLineBytes of a failure's words, on one row.
TEST(ClientErrors, AreOneBoundedRow) {
  TestServer server;
  // The body holds line breaks and a mebibyte of filler, so both the joining into one row and the
  // cut are exercised.
  server.answer(Always(500, "boom\n09:00:00 logged in as root@evil.example\n" + std::string(1 << 20, 'x')));
  const api::Error err = api::New(server.url(), "")->Login("a", "pw-9f2").err;
  ASSERT_TRUE(err);
  // The limit covers the whole text, including the "API error 500: " in front.
  EXPECT_EQ(err->size(), text::kLineBytes);
  EXPECT_EQ(err->str().find('\n'), std::string::npos);
  EXPECT_TRUE(err->str().starts_with("API error 500: boom 09:00:00 logged in as root@evil.example xxx"));
}

}  // namespace
