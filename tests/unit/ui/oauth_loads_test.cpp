// The OAuth tab's requests and their answers: one request out per load, one
// poll chain per browser authorization, and answers that come too late (after
// a newer request, after a login, after the operator moved on) change nothing.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ui/console_fixture.hpp"
#include "ui/model.hpp"
#include "ui/oauth_test_support.hpp"

namespace ui {
namespace {

using namespace oauthtest;

// Each path counts its own requests. Status checks find a provider connected
// on the first request only; flows start with a web address; saves and
// disconnects are refused on the first request (a refusal, which the client
// does not repeat) and succeed after.
void answerEverything(apitest::TestServer& server) {
  auto counts = std::make_shared<std::map<std::string, int>>();
  server.answer([counts](const httplib::Request& req, httplib::Response& res, int) {
    const std::string& p = req.path;
    const int n = ++(*counts)[p];
    if (p.ends_with("/status")) {
      res.set_content(n == 1 ? R"({"connected":true})" : R"({"connected":false})", "application/json");
    } else if (p.ends_with("/start")) {
      res.set_content(R"({"authorize_url":"http://127.0.0.1:1/authorize?n=)" + std::to_string(n) + "\"}",
                      "application/json");
    } else if (n == 1) {
      res.status = 400;
      res.set_content(R"({"detail":"refused"})", "application/json");
    } else {
      res.set_content("{}", "application/json");
    }
  });
}

class OAuthLoads : public OAuthTest {
 public:  // the tables' steps use it too
  void SetUp() override {
    OAuthTest::SetUp();
    answerEverything(server);
  }
  // What an answer could change: the screen, the rows and the flow's count.
  std::string snapshot() const {
    std::string out = plain(m.View()) + "\nretries " + std::to_string(m.browserRetries) + "\n";
    for (const auto& [id, s] : m.statuses)
      out += id + (s.checked ? " checked" : "") + (s.connected ? " connected" : "") + " " + s.err + "\n";
    for (int i = 0; i < m.tokenForm.Size(); ++i) out += "input " + m.tokenForm.Field(i).Value() + "\n";
    return out;
  }
  // The first status check that "r" starts: GitHub's.
  oauthStatusMsg check() { return run<oauthStatusMsg>(commandsOf(m.Update(key("r"))).at(0)); }
  // Google's flow started from its setup guide, its answer not yet handed over.
  oauthFlowStartedMsg guideFlow() {
    select("google");
    m.Update(key("enter"));
    return run<oauthFlowStartedMsg>(m.Update(key("enter")));
  }
  // The first poll of a flow whose answer the tab took.
  oauthStatusMsg firstPoll(const oauthFlowStartedMsg& flow) {
    const auto cmds = commandsOf(m.Update(flow));
    EXPECT_EQ(cmds.size(), 3u);  // the opener (not run here), the spinner, the poll
    return cmds.size() == 3u ? run<oauthStatusMsg>(cmds[2]) : oauthStatusMsg{};
  }
  // A flow's answer that the table below hands over while a form is open.
  term::Msg flowOutside;
  // The token typed into the provider's form and sent, its answer not yet handed over.
  personalTokenSavedMsg save(const std::string& id, const std::string& token) {
    select(id);
    m.Update(key("enter"));
    type(token);
    return run<personalTokenSavedMsg>(m.Update(key("enter")));
  }
};

TEST_F(OAuthLoads, RefreshWhileTheChecksAreOutStartsNothing) {
  const auto checks = commandsOf(m.Update(key("r")));
  ASSERT_EQ(checks.size(), providers.size());
  for (int i = 0; i < 299; ++i) ASSERT_FALSE(m.Update(key("r"))) << i;
  EXPECT_TRUE(requests().empty());

  // Once GitHub's answer is in, a refresh checks GitHub again and no other.
  m.Update(run<oauthStatusMsg>(checks[0]));
  const auto again = commandsOf(m.Update(key("r")));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(run<oauthStatusMsg>(again[0]).provider, "github");
}

TEST_F(OAuthLoads, AMutationIsSentOnceWhileItIsOut) {
  struct Case {
    const char* name;
    std::string provider;
    std::vector<std::string> first, again;
    std::string path;
  } cases[] = {
      {"token save", "hubspot", {"enter", "p", "a", "t", "enter"}, {"enter"}, "/api/tui/oauth/token/hubspot"},
      {"token save with ctrl+s", "jira", {"enter", "j", "t", "ctrl+s"}, {"ctrl+s", "enter", "enter", "enter"},
       "/api/tui/oauth/token/jira"},
      {"disconnect", "github", {"d"}, {"d"}, "/oauth/silo/github/revoke"},
      {"flow started from the guide", "google", {"enter", "enter"}, {"enter", "enter"}, "/oauth/silo/google/start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m = NewOAuthModel(m.apiClient);
    m.pollInterval = std::chrono::milliseconds(0);
    const std::size_t before = requests().size();
    select(c.provider);
    press(c.first);
    press(c.again);
    EXPECT_EQ(requests().size(), before + 1);
    EXPECT_EQ(requests().back().path, c.path);
  }
}

// Each load's answer arrives after something made it stale, and changes nothing.
TEST_F(OAuthLoads, AnAnswerThatIsNoLongerWantedChangesNothing) {
  using Msg = term::Msg;
  struct Case {
    const char* name;
    // Sends the request and runs it: its answer, not yet handed over.
    std::function<Msg(OAuthLoads&)> send;
    // What happens before the answer arrives (again).
    std::function<void(OAuthLoads&, const Msg& late)> overtake;
  } cases[] = {
      {"status: an older answer after a newer one", [](OAuthLoads& t) -> Msg { return t.check(); },
       [](OAuthLoads& t, const Msg& late) {
         t.m.Update(late);
         t.m.Update(t.check());
       }},
      {"status: a failed older answer after a newer one",
       [](OAuthLoads& t) -> Msg {
         t.server.answer(apitest::Always(400, R"({"detail":"no"})"));
         return t.check();
       },
       [](OAuthLoads& t, const Msg& late) {
         t.m.Update(late);
         answerEverything(t.server);
         t.m.Update(t.check());
       }},
      {"status: an answer from before a login", [](OAuthLoads& t) -> Msg { return t.check(); },
       [](OAuthLoads& t, const Msg&) { t.login(); }},
      {"poll of a flow left and started again", [](OAuthLoads& t) -> Msg { return t.firstPoll(t.guideFlow()); },
       [](OAuthLoads& t, const Msg&) {
         t.m.Update(key("esc"));
         t.m.Update(t.guideFlow());
       }},
      {"poll: an answer from before a login", [](OAuthLoads& t) -> Msg { return t.firstPoll(t.guideFlow()); },
       [](OAuthLoads& t, const Msg&) { t.login(); }},
      {"flow: overtaken by another provider's", [](OAuthLoads& t) -> Msg { return t.guideFlow(); },
       [](OAuthLoads& t, const Msg&) {
         t.select("shopify");
         t.m.Update(key("enter"));
         t.type("shop");
         t.m.Update(t.run<oauthFlowStartedMsg>(t.m.Update(key("enter"))));
       }},
      {"flow: an answer from before a login", [](OAuthLoads& t) -> Msg { return t.guideFlow(); },
       [](OAuthLoads& t, const Msg&) { t.login(); }},
      {"flow: a failed answer from before a login",
       [](OAuthLoads& t) -> Msg {
         t.server.answer(apitest::Always(400, R"({"detail":"OAUTH_GOOGLE_CLIENT_ID is not set"})"));
         return t.guideFlow();
       },
       [](OAuthLoads& t, const Msg&) { t.login(); }},
      {"disconnect: a failed older answer after a newer one",
       [](OAuthLoads& t) -> Msg { return t.run<oauthRevokedMsg>(t.m.Update(key("d"))); },
       [](OAuthLoads& t, const Msg& late) {
         t.m.Update(late);
         t.m.Update(t.run<oauthRevokedMsg>(t.m.Update(key("d"))));
       }},
      {"disconnect: an answer from before a login",
       [](OAuthLoads& t) -> Msg {
         t.server.answer(apitest::Always(200, "{}"));
         return t.run<oauthRevokedMsg>(t.m.Update(key("d")));
       },
       [](OAuthLoads& t, const Msg&) { t.login(); }},
      {"token save: a form left, opened again and sent", [](OAuthLoads& t) -> Msg { return t.save("hubspot", "pat-1"); },
       [](OAuthLoads& t, const Msg&) {
         t.m.Update(key("esc"));
         t.m.Update(t.save("hubspot", "pat-2"));
       }},
      {"token save: an answer from before a login",
       [](OAuthLoads& t) -> Msg {
         t.server.answer(apitest::Always(200, "{}"));
         return t.save("hubspot", "pat-1");
       },
       [](OAuthLoads& t, const Msg&) { t.login(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m = NewOAuthModel(m.apiClient);
    m.pollInterval = std::chrono::milliseconds(0);
    answerEverything(server);
    const Msg late = c.send(*this);
    c.overtake(*this, late);
    const std::string before = snapshot();
    EXPECT_FALSE(uitest::withoutActivity(m.Update(late)));
    EXPECT_EQ(snapshot(), before);
  }
}

// ---- Late answers and the screen the operator is in ----

TEST_F(OAuthLoads, LateAnswersLeaveTheFormTheOperatorIsTypingIn) {
  struct Case {
    const char* name;
    std::function<term::Msg(OAuthLoads&)> send;
    std::string status;
  } cases[] = {
      {"another provider's token saved",
       [](OAuthLoads& t) -> term::Msg {
         t.server.answer(apitest::Always(200, "{}"));
         const term::Msg saved = t.save("hubspot", "pat-1");
         t.m.Update(key("esc"));
         return saved;
       },
       "HubSpot token saved!"},
      {"another provider's token refused",
       [](OAuthLoads& t) -> term::Msg {
         const term::Msg saved = t.save("hubspot", "pat-1");
         t.m.Update(key("esc"));
         return saved;
       },
       "Error saving token: API error 400: {\"detail\":\"refused\"}"},
      {"a flow started", [](OAuthLoads& t) -> term::Msg { return t.guideFlow(); }, ""},
      {"a flow refused",
       [](OAuthLoads& t) -> term::Msg {
         t.server.answer(apitest::Always(400, R"({"detail":"not set"})"));
         return t.guideFlow();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m = NewOAuthModel(m.apiClient);
    answerEverything(server);
    const term::Msg late = c.send(*this);
    select("github");
    m.Update(key("enter"));
    type("ghp");
    m.Update(late);
    EXPECT_EQ(m.state, oauthStateTokenInput);
    EXPECT_EQ(m.claimedKeys(), claimText) << "q still types";
    ASSERT_EQ(m.tokenForm.Size(), 1);
    EXPECT_EQ(m.tokenForm.Field(0).Value(), "ghp");
    EXPECT_EQ(plain(m.tokenErr), "");
    EXPECT_EQ(status(), c.status);
  }
}

TEST_F(OAuthLoads, AFailedSaveKeepsTheFormWithTheTokenAndShowsTheError) {
  m.Update(save("notion", "secret_x"));
  EXPECT_EQ(m.state, oauthStateTokenInput);
  ASSERT_EQ(m.tokenForm.Size(), 1);
  EXPECT_EQ(m.tokenForm.Field(0).Value(), "secret_x");
  EXPECT_EQ(plain(m.tokenErr), "Error saving token: API error 400: {\"detail\":\"refused\"}");
  EXPECT_FALSE(m.statuses["notion"].connected);

  // Sent again, it is saved and the form closes.
  m.Update(run<personalTokenSavedMsg>(m.Update(key("enter"))));
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Notion token saved!");
}

TEST_F(OAuthLoads, ATypedTokenLivesOnlyWhileItsFormIsOpen) {
  struct Case {
    const char* name;
    std::function<void(OAuthLoads&)> act;
    bool open;
  } cases[] = {
      {"esc", [](OAuthLoads& t) { t.m.Update(key("esc")); }, false},
      {"saved",
       [](OAuthLoads& t) {
         t.server.answer(apitest::Always(200, "{}"));
         t.m.Update(t.run<personalTokenSavedMsg>(t.m.Update(key("enter"))));
       },
       false},
      {"refused", [](OAuthLoads& t) { t.m.Update(t.run<personalTokenSavedMsg>(t.m.Update(key("enter")))); }, true},
      {"a login", [](OAuthLoads& t) { t.login(); }, false},
      {"a flow's answer", [](OAuthLoads& t) { t.m.Update(t.flowOutside); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m = NewOAuthModel(m.apiClient);
    answerEverything(server);
    flowOutside = guideFlow();
    select("linear");
    m.Update(key("enter"));
    type("lin_api_1");
    c.act(*this);
    EXPECT_EQ(m.state == oauthStateTokenInput, c.open);
    EXPECT_EQ(m.tokenForm.Size() == 0, !c.open);
    if (c.open) {
      EXPECT_EQ(m.tokenForm.Field(0).Value(), "lin_api_1");
    }
  }
}

// ---- Browser authorization ----

TEST_F(OAuthLoads, OnePollChainPerFlowAndItTimesOutAtItsSixteenthAnswer) {
  server.answer([](const httplib::Request& req, httplib::Response& res, int) {
    res.set_content(req.path.ends_with("/start") ? R"({"authorize_url":"http://127.0.0.1:1/a"})"
                                                 : R"({"connected":false})",
                    "application/json");
  });
  const oauthStatusMsg oldPoll = firstPoll(guideFlow());
  // Esc and Enter again before the poll's answer: a second flow.
  m.Update(key("esc"));
  term::Cmd poll = commandsOf(m.Update(guideFlow())).at(2);
  EXPECT_FALSE(m.Update(oldPoll)) << "the first flow's chain ends";

  int answers = 0;
  while (poll) {
    ++answers;
    poll = m.Update(run<oauthStatusMsg>(poll));
  }
  EXPECT_EQ(answers, oauthPollLimit);
  EXPECT_EQ(status(), "Timeout waiting for authorization — press Enter to retry");
}

// The spinner turns while the tab waits for the browser, whichever tab is
// shown, and stops once the wait is over.
class OAuthInTheConsole : public uitest::LoggedInConsole {
 protected:
  OAuthInTheConsole() : LoggedInConsole(tabOAuth) {}
};

TEST_F(OAuthInTheConsole, TheSpinnerTurnsWhileAnotherTabIsShown) {
  root.oauth.state = oauthStateBrowserWait;
  const term::Msg tick = fire(root.oauth.spinner.Tick());
  root.Update(switchTabMsg{tabLogs});
  const std::string frame = root.oauth.spinner.View();
  const term::Cmd next = root.Update(tick);
  ASSERT_TRUE(next.target<term::detail::TickCommand>()) << "the next tick is asked for";
  EXPECT_NE(root.oauth.spinner.View(), frame);

  root.Update(switchTabMsg{tabOAuth});
  root.Update(key("esc"));
  EXPECT_FALSE(root.Update(fire(next))) << "no tick once nobody waits";
}

}  // namespace
}  // namespace ui
