// The OAuth tab's model: status checks, the list's keys, the token form, the
// browser authorization with its polling, and the browser opener.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ui/oauth_test_support.hpp"

namespace ui {
namespace {

using namespace oauthtest;

TEST(ResolvedHelp, PutsInTheClientsAddressOrTheDefault) {
  struct Case {
    const char* name;
    api::ClientPtr client;
    std::string text, want;
  } cases[] = {
      {"client", api::New("http://10.0.0.2:9000/", ""), "a {YOUR_API_URL}/cb\n{YOUR_API_URL}",
       "a http://10.0.0.2:9000/cb\nhttp://10.0.0.2:9000"},
      {"no client", nullptr, "  {YOUR_API_URL}/oauth", "  http://localhost:8080/oauth"},
      {"empty base address", api::New("", ""), "{YOUR_API_URL}", "http://localhost:8080"},
      {"nothing to replace", api::New("http://x:1", ""), "{YOUR_API_URL", "{YOUR_API_URL"},
  };
  for (const Case& c : cases) EXPECT_EQ(NewOAuthModel(c.client).resolvedHelp(c.text), c.want) << c.name;
}

// An error outranks the flag: the third case says connected and carries an error, and the entry
// still ends up not connected. The row's short wording follows the failure kind, not the message
// text.
TEST_F(OAuthTest, StatusAnswersFillTheEntries) {
  struct Case {
    oauthStatusMsg msg;
    providerStatus want;
  } cases[] = {
      {{"github", true, std::nullopt}, {true, true, ""}},
      {{"github", false, std::nullopt}, {false, true, ""}},
      {{"github", true, "Get \"http://x\": dial tcp: connect: connection refused", {}, 0, api::FailureKind::Unreachable},
       {false, true, "server unreachable"}},
      {{"github", false, "API error 500: boom", {}, 0, api::FailureKind::ServerError}, {false, true, "not connected"}},
  };
  for (const Case& c : cases) {
    // Each case needs its own refresh, because an answer counts only for a check that is out, and
    // the case before has used up the last one.
    m.Update(key("r"));
    EXPECT_FALSE(uitest::withoutActivity(
        m.Update(statusAnswer(m, c.msg.provider, c.msg.connected, c.msg.err, c.msg.errKind))));
    const providerStatus got = m.statuses[c.msg.provider];
    EXPECT_EQ(got.connected, c.want.connected) << c.msg.provider << " " << c.msg.err.value_or("");
    EXPECT_EQ(got.checked, c.want.checked);
    EXPECT_EQ(got.err, c.want.err);
  }
  // Nobody asked about a provider outside the catalog.
  m.Update(oauthStatusMsg{"not-in-catalog", true, std::nullopt, {m.session, 1, "not-in-catalog"}});
  // Looked up with count() because operator[] would itself insert the missing entry. The message
  // carries the model's current session, so being out of date is not what gets it dropped.
  EXPECT_EQ(m.statuses.count("not-in-catalog"), 0u);
}

// A refused check, or an answer that does not say, tells nothing of the
// provider: the row keeps its badge and the status line says why. Only a
// server that cannot be reached or that fails turns the row.
TEST_F(OAuthTest, AStatusThatSaysNothingKeepsTheBadgeAndSaysWhy) {
  using Kind = api::FailureKind;
  // badge is what GitHub's row must show after the second answer, and status is the status line,
  // empty where the row itself already tells what happened.
  struct Case {
    std::string name;
    std::optional<std::string> err;
    Kind kind;
    std::string badge, status;
  } cases[] = {
      {"refused", "API error 401: {\"detail\":\"Not authenticated\"}", Kind::RefusedCredentials, "● connected",
       "Status unknown: invalid credentials — log in again (tab 1)"},
      {"no flag", "the status answer carries no connected flag", Kind::BadAnswer, "● connected",
       "GitHub status unknown: the status answer carries no connected flag"},
      {"unreachable", "dial tcp 127.0.0.1:1: connect: connection refused", Kind::Unreachable, "○ server unreachable",
       ""},
      {"server error", "API error 500: boom", Kind::ServerError, "○ not connected", ""},
  };
  select("linear");  // the cursor row is drawn apart
  for (const Case& c : cases) {
    // Two of the cases expect an empty status line, which the text left by the case before would
    // spoil.
    m.statusLine = {};
    // The first refresh and its answer give the row a connected badge, so that there is something
    // to keep or to turn. The second refresh sends for GitHub only, as the other providers' checks
    // are still out.
    m.Update(key("r"));
    m.Update(statusAnswer(m, "github", true));
    m.Update(key("r"));
    m.Update(statusAnswer(m, "github", false, c.err, c.kind));
    // The name column is 16 wide, "GitHub" and ten spaces, so the match ties the badge to GitHub's
    // own row and not to another provider's.
    EXPECT_THAT(plain(m.View()), ::testing::HasSubstr("GitHub          " + c.badge)) << c.name;
    EXPECT_EQ(status(), c.status) << c.name;
  }
  // Never checked before, there is no badge to keep.
  m.Update(statusAnswer(m, "notion", false, "API error 401: no", Kind::RefusedCredentials));
  // Notion's check has been out since the loop's first refresh, so this answer is taken. With no
  // earlier result the refusal leaves the row at "unknown", and Enter still offers the token form.
  EXPECT_THAT(plain(m.View()), ::testing::HasSubstr("Notion          ○ unknown        [Enter: Paste token]"));
}

TEST_F(OAuthTest, InitAndRefreshCheckEveryProviderInCatalogOrder) {
  // Only Jira is answered as connected, so a flag filed under the wrong provider would show up in
  // the comparison below.
  server.answer([](const httplib::Request& req, httplib::Response& res, int) {
    res.set_content(req.path == "/oauth/silo/jira/status" ? R"({"connected":true})" : R"({"connected":false})",
                    "application/json");
  });
  // The refresh once the first checks are answered.
  for (const bool refresh : {false, true}) {
    // Init and the refresh must give the same commands, one per provider. The second pass gets the
    // full set only because the first pass handed over each answer: a provider whose check is
    // still out is skipped.
    const auto checks = commandsOf(refresh ? m.Update(key("r")) : m.Init());
    ASSERT_EQ(checks.size(), providers.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
      const auto msg = run<oauthStatusMsg>(checks[i]);
      EXPECT_EQ(msg.provider, providers[i].ID);
      EXPECT_EQ(msg.connected, providers[i].ID == "jira");
      // Commands are run one at a time, so the last recorded request is the one this command sent.
      EXPECT_EQ(requests().back().path, "/oauth/silo/" + providers[i].ID + "/status");
      m.Update(msg);
    }
    EXPECT_TRUE(m.statuses["jira"].connected);
  }

  // Without a client both ways of checking return an empty command, and the refresh also says why
  // on the status line.
  OAuthModel out = NewOAuthModel(nullptr);
  EXPECT_FALSE(out.Init());
  EXPECT_FALSE(out.Update(key("r")));
  EXPECT_EQ(out.statusLine.text, "Not logged in — connect first (tab 1)");
}

TEST_F(OAuthTest, CursorStaysInTheCatalog) {
  // Both upward keys are tried on the first row, where they must stay at 0 and not wrap to the
  // end.
  for (const char* k : {"up", "k"}) m.Update(key(k));
  EXPECT_EQ(m.rows.Cursor(), 0);
  // Twelve steps down, alternating the two keys, are more than the list has rows: the cursor stops
  // at 8, the last row, instead of wrapping or running past it.
  for (int i = 0; i < 12; ++i) m.Update(key(i % 2 ? "j" : "down"));
  EXPECT_EQ(m.rows.Cursor(), 8);
  m.Update(key("k"));
  EXPECT_EQ(m.rows.Cursor(), 7);
  // A key with no binding leaves the cursor alone.
  m.Update(key("x"));
  EXPECT_EQ(m.rows.Cursor(), 7);
}

// The login is checked before a form, a guide or a prompt opens, so the state stays at the list.
// Space acts like Enter here, and the refusal of "d" is worded without the tab hint.
TEST_F(OAuthTest, WithoutALoginNothingIsSentAndTheStatusLineSaysSo) {
  OAuthModel out = NewOAuthModel(nullptr);
  struct Case {
    const char* key;
    std::string want;
  } cases[] = {
      {"enter", "Not logged in — connect first (tab 1)"},
      {" ", "Not logged in — connect first (tab 1)"},
      {"d", "Not logged in — connect first"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(out.Update(key(c.key))) << c.key;
    EXPECT_EQ(out.statusLine.text, c.want) << c.key;
    EXPECT_EQ(out.state, oauthStateList);
  }
}

TEST_F(OAuthTest, DisconnectSendsTheRevokeWhateverTheStatus) {
  // The same answer serves both revokes; the path recorded for each shows which provider it was
  // for.
  server.answer(apitest::Always(200, "{}"));
  // Set by hand, since Enter disconnects only where the entry says connected; on other rows it
  // opens the way to connect.
  m.statuses["github"] = {true, true, ""};
  // Enter on a connected provider, and "d" on one that is not.
  for (const auto& [id, k] : std::vector<std::pair<std::string, std::string>>{{"github", "enter"}, {"notion", "d"}}) {
    select(id);
    const auto revoked = run<oauthRevokedMsg>(m.Update(key(k)));
    EXPECT_EQ(requests().back().method, "POST");
    EXPECT_EQ(requests().back().path, "/oauth/silo/" + id + "/revoke");
    EXPECT_EQ(revoked.provider, id);
    EXPECT_FALSE(revoked.err);
    m.Update(revoked);
    EXPECT_EQ(m.state, oauthStateList);
    // The revoke's answer alone must leave the row checked and not connected, with no status check
    // sent to confirm it.
    EXPECT_FALSE(m.statuses[id].connected);
    EXPECT_TRUE(m.statuses[id].checked);
  }
  EXPECT_EQ(status(), "Notion disconnected");
}

TEST_F(OAuthTest, DisconnectAnswersNameTheirOwnProvider) {
  m.statuses["jira"] = {true, true, ""};
  m.statuses["github"] = {true, true, ""};
  // Both disconnects are out at once: the second is not held back by the first, because each
  // provider has its own. The commands are dropped here and their answers built by hand below.
  for (const char* id : {"jira", "github"}) {
    select(id);
    m.Update(key("d"));
  }
  // The cursor rests on a third provider, so a name or a row taken from the cursor instead of from
  // the answer would fail the checks.
  select("linear");
  m.Update(revokedAnswer(m, "jira", std::nullopt));
  EXPECT_EQ(status(), "Jira disconnected");
  EXPECT_FALSE(m.statuses["jira"].connected);

  m.Update(revokedAnswer(m, "github", "API error 500: \x1b[31mdown\n<html>\tpage"));
  // Server text is flattened before it is shown: the colour sequence is removed, and the newline
  // and the tab each become a space, so the status line cannot break the layout.
  EXPECT_EQ(status(), "Error disconnecting: API error 500: down <html> page") << "one line";
  EXPECT_TRUE(m.statuses["github"].connected) << "a failed disconnect keeps the row";
}

// ---- The token form ----

TEST_F(OAuthTest, JiraFormWalksItsThreeInputsAndSavesOnTheLast) {
  server.answer(apitest::Always(200, "{}"));
  select("jira");
  EXPECT_FALSE(m.Update(key("enter")));
  ASSERT_EQ(m.state, oauthStateTokenInput);
  ASSERT_EQ(m.tokenForm.Size(), 3);
  const std::vector<std::string> placeholders = {"API Token", "email", "domain"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.tokenForm.Field(static_cast<int>(i)).Placeholder, placeholders[i]);
    EXPECT_EQ(m.tokenForm.Field(static_cast<int>(i)).CharLimit, 300);
    // Only the token is hidden while it is typed; email and domain stay readable.
    EXPECT_EQ(m.tokenForm.Field(static_cast<int>(i)).Echo, i == 0 ? widgets::EchoMode::Password : widgets::EchoMode::Normal);
  }
  EXPECT_TRUE(m.tokenForm.Field(0).Focused());

  // The blanks around the token and the domain are typed on purpose: the body checked below holds
  // both values trimmed.
  type(" jt-1 ");
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(m.tokenForm.Focused(), 1);
  EXPECT_FALSE(m.tokenForm.Field(0).Focused());
  EXPECT_TRUE(m.tokenForm.Field(1).Focused());
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(m.tokenForm.Focused(), 2);
  type(" acme.atlassian.net ");
  // Walking through the inputs has sent nothing so far.
  EXPECT_TRUE(requests().empty());

  // run() carries out the request and returns its answer, which is held back so that the form can
  // be checked while the save is still out.
  const auto saved = run<personalTokenSavedMsg>(m.Update(key("enter")));
  EXPECT_EQ(m.state, oauthStateTokenInput) << "the form stays while the request runs";
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].path, "/api/tui/oauth/token/jira");
  EXPECT_EQ(nlohmann::json::parse(requests()[0].body),
            nlohmann::json({{"token", "jt-1"}, {"email", ""}, {"domain", "acme.atlassian.net"}}));

  // A second Enter before the answer sends nothing more.
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(requests().size(), 1u);

  m.Update(saved);
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Jira token saved!");
  EXPECT_TRUE(m.statuses["jira"].connected);
  EXPECT_TRUE(m.tokenForm.Size() == 0) << "the typed token is not kept";
}

// The focus wraps at both ends. With three inputs, "down" three times goes 1, 2, 0; "up" from 0
// goes to 2; "shift+tab" twice goes 2, then 1. A form with one input stays at 0.
TEST_F(OAuthTest, FocusMovesRoundTheInputs) {
  struct Case {
    const char* provider;
    std::vector<std::string> keys;
    int want;
  } cases[] = {
      {"jira", {"tab"}, 1},
      {"jira", {"down", "down", "down"}, 0},
      {"jira", {"up"}, 2},
      {"jira", {"shift+tab", "shift+tab"}, 1},
      {"github", {"tab"}, 0},
      {"github", {"up"}, 0},
  };
  for (const Case& c : cases) {
    // The form of the case before is still open, so the state is put back to the list, where
    // select and Enter work.
    m.state = oauthStateList;
    select(c.provider);
    m.Update(key("enter"));
    for (const auto& k : c.keys) EXPECT_FALSE(m.Update(key(k))) << "moving the focus starts nothing";
    EXPECT_EQ(m.tokenForm.Focused(), c.want) << c.provider << " " << c.keys.front();
    // Exactly one input may hold the focus; a second one left focused would take keys as well.
    for (std::size_t i = 0; static_cast<int>(i) < m.tokenForm.Size(); ++i)
      EXPECT_EQ(m.tokenForm.Field(static_cast<int>(i)).Focused(), static_cast<int>(i) == c.want);
  }
}

// Ctrl+S sends from whichever input has the focus, so Jira's token goes out from the first input
// with email and domain empty. A 204 with no body counts as a success.
TEST_F(OAuthTest, SavesFromTheTokenInputWithCtrlSAndFromAOneInputFormWithEnter) {
  server.answer(apitest::Always(204, ""));
  select("jira");
  m.Update(key("enter"));
  type("jt");
  EXPECT_FALSE(run<personalTokenSavedMsg>(m.Update(key("ctrl+s"))).err);
  EXPECT_EQ(nlohmann::json::parse(requests().back().body),
            nlohmann::json({{"token", "jt"}, {"email", ""}, {"domain", ""}}));

  // Jira's answer is never handed over, so its form is still open and its save still out. Linear's
  // save must go out all the same, as saves are held back per provider.
  m.state = oauthStateList;
  select("linear");
  m.Update(key("enter"));
  m.Update(term::PasteMsg{"lin_api_1"});
  EXPECT_FALSE(run<personalTokenSavedMsg>(m.Update(key("enter"))).err);
  EXPECT_EQ(requests().back().path, "/api/tui/oauth/token/linear");
  // A provider with one input sends the token alone, with no empty email or domain beside it.
  EXPECT_EQ(nlohmann::json::parse(requests().back().body), nlohmann::json({{"token", "lin_api_1"}}));
}

TEST_F(OAuthTest, RefusedTokensAreNotSent) {
  select("github");
  m.Update(key("enter"));
  // Blanks are trimmed before the check, so three spaces count as no token.
  type("   ");
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(plain(m.tokenErr), "Token cannot be empty");
  EXPECT_EQ(m.state, oauthStateTokenInput);

  type("ghp");
  // The client is taken away only now because the list would not open the form without one. The
  // login is therefore checked a second time when the token is sent.
  m.apiClient = nullptr;
  EXPECT_FALSE(m.Update(key("ctrl+s")));
  EXPECT_EQ(plain(m.tokenErr), "Not logged in — connect first");
  EXPECT_TRUE(requests().empty());
}

// A token cut to the field's limit used to be sent and reported saved.
TEST_F(OAuthTest, ATooLongPasteIsRefusedAndTheTokenBeforeItIsSent) {
  server.answer(apitest::Always(204, ""));
  select("github");
  m.Update(key("enter"));
  type("ghp_ok");
  m.Update(term::PasteMsg{std::string(1'000'000, 'x')});
  // The paste is refused as a whole: nothing of it is cut to fit, and the text typed before it
  // stays.
  EXPECT_EQ(m.tokenForm.Field(0).Value(), "ghp_ok");
  EXPECT_THAT(plain(m.View()),
              ::testing::HasSubstr("Paste refused: 1,000,000 characters, this field takes at most 300."));
  EXPECT_TRUE(requests().empty());
  type("x");
  EXPECT_THAT(plain(m.View()), ::testing::Not(::testing::HasSubstr("Paste refused"))) << "gone with the next edit";
  // Takes back the "x" typed to clear the notice, so the token sent must be the one from before
  // the paste.
  m.Update(key("backspace"));
  EXPECT_FALSE(run<personalTokenSavedMsg>(m.Update(key("enter"))).err);
  EXPECT_EQ(nlohmann::json::parse(requests().back().body), nlohmann::json({{"token", "ghp_ok"}}));
}

// The wording is chosen by the failure kind and not by searching the message: the last case
// contains "connection refused" but is a server error, so it is shown as the server's own text,
// flattened to one line.
TEST_F(OAuthTest, RefusedSavesKeepTheFormAndAreWorded) {
  struct Case {
    std::optional<std::string> err;
    api::FailureKind kind;
    std::string want;
  } cases[] = {
      {"Post \"http://127.0.0.1:1\": dial tcp: connect: connection refused", api::FailureKind::Unreachable,
       "Server not reachable — start it first (tab 2)"},
      {"API error 422: {\"detail\":\"token is required\"}", api::FailureKind::Other,
       "Error saving token: API error 422: {\"detail\":\"token is required\"}"},
      {"API error 502: <html>\n<body>\tBad gateway\x1b[2J connection refused", api::FailureKind::ServerError,
       "Error saving token: API error 502: <html> <body> Bad gateway connection refused"},
  };
  for (const Case& c : cases) {
    select("notion");
    m.Update(key("enter"));
    type("secret_x");
    // The command is dropped unrun; pressing Enter is still needed, so that a save is out for the
    // answer below to belong to.
    m.Update(key("enter"));
    m.Update(savedAnswer(m, "notion", c.err, c.kind));
    EXPECT_EQ(m.state, oauthStateTokenInput);
    EXPECT_EQ(plain(m.tokenErr), c.want);
    EXPECT_EQ(m.tokenForm.Field(0).Value(), "secret_x") << "to be corrected and sent again";
    // The error belongs to the open form and is not repeated on the status line.
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(m.statuses["notion"].connected);
    // Back to the list, where the next case selects its provider again.
    m.Update(key("esc"));
  }
}

TEST_F(OAuthTest, LeavingTheFormDropsTheTokenAndTheAnswerMarksItsOwnProvider) {
  select("hubspot");
  m.Update(key("enter"));
  type("pat-1");
  const term::Cmd save = m.Update(key("enter"));
  m.Update(key("esc"));
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_TRUE(m.tokenForm.Size() == 0);

  // The cursor moves to another provider, so that marking the selected row instead of HubSpot's
  // would be noticed.
  select("github");
  // Closing the form does not make the answer stale: the server has stored the token, so the row
  // must show it. Only a newer save or a login overtakes it.
  m.Update(savedAnswer(m, "hubspot", std::nullopt));
  EXPECT_EQ(status(), "HubSpot token saved!");
  EXPECT_TRUE(m.statuses["hubspot"].connected);
  EXPECT_FALSE(m.statuses["github"].connected);
  EXPECT_TRUE(save) << "the save already under way is unaffected";
}

// ---- Browser authorization ----

TEST_F(OAuthTest, SetupGuideStartsTheFlowOrGoesBack) {
  server.answer(apitest::Always(200, R"({"authorize_url":"http://127.0.0.1:1/authorize?state=s"})"));
  select("google");
  for (const char* back : {"esc", "q"}) {
    m.Update(key("enter"));
    ASSERT_EQ(m.state, oauthStateSetupGuide);
    // A key without a meaning in the guide neither starts the flow nor closes it.
    EXPECT_FALSE(m.Update(key("x")));
    EXPECT_FALSE(m.Update(key(back)));
    EXPECT_EQ(m.state, oauthStateList) << back;
  }
  EXPECT_TRUE(requests().empty());

  m.Update(key("enter"));
  const auto started = run<oauthFlowStartedMsg>(m.Update(key("enter")));
  // From the guide the tab goes back to the list while the start request is out, and begins to
  // wait only once the address arrives. The store domain prompt differs: it shows the wait at
  // once.
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Starting OAuth flow…");
  EXPECT_EQ(requests().back().path, "/oauth/silo/google/start");
  EXPECT_EQ(started.provider, "google");
  EXPECT_EQ(started.authorizeURL, "http://127.0.0.1:1/authorize?state=s");

  m.state = oauthStateSetupGuide;
  m.apiClient = nullptr;
  EXPECT_FALSE(m.Update(key("enter")));
  // Without a client Enter leaves the guide open, so the operator does not lose the place.
  EXPECT_EQ(m.state, oauthStateSetupGuide);
}

TEST_F(OAuthTest, StoreDomainPromptSendsTheTrimmedDomain) {
  // The address comes under "url" here and under "authorize_url" in the setup guide's test; both
  // end up in authorizeURL.
  server.answer(apitest::Always(200, R"({"url":"https://127.0.0.1:1/authorize?state=t"})"));
  // An address and an error left from earlier must not survive: opening the prompt clears the
  // error, and starting the flow clears the address.
  m.authorizeURL = "http://127.0.0.1:1/authorize?state=spent";
  select("shopify");
  m.tokenErr = "old";
  EXPECT_FALSE(m.Update(key("enter")));
  ASSERT_EQ(m.state, oauthStateShopInput);
  EXPECT_TRUE(m.shopInput.Focused());
  EXPECT_EQ(m.tokenErr, "");

  type("  ");
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(plain(m.tokenErr), "Store domain cannot be empty");
  type("my-store&x=1 ");
  // The input keeps what was typed, the two earlier blanks included; trimming happens only for the
  // request.
  EXPECT_EQ(m.shopInput.Value(), "  my-store&x=1 ");

  const term::Cmd start = m.Update(key("enter"));
  EXPECT_EQ(m.state, oauthStateBrowserWait) << "the wait shows at once";
  EXPECT_EQ(m.authorizeURL, "") << "an earlier flow's address is not offered";
  const auto started = run<oauthFlowStartedMsg>(start);
  // Compares the target, which includes the query, unlike path. The "&" and "=" of the domain must
  // be escaped as %26 and %3D, or they would add a second parameter to the request.
  EXPECT_EQ(requests().back().target, "/oauth/silo/shopify/start?shop=my-store%26x%3D1");
  EXPECT_EQ(started.provider, "shopify");
  EXPECT_EQ(started.authorizeURL, "https://127.0.0.1:1/authorize?state=t");

  // Reopened, the prompt is empty again; esc leaves it.
  m.state = oauthStateList;
  m.Update(key("enter"));
  EXPECT_EQ(m.shopInput.Value(), "");
  m.Update(key("esc"));
  EXPECT_EQ(m.state, oauthStateList);
}

TEST_F(OAuthTest, StoreDomainPromptWithoutALogin) {
  select("shopify");
  m.Update(key("enter"));
  // Removed after the prompt is open, as the list refuses to open it without a client. The prompt
  // then stays, with the error in it.
  m.apiClient = nullptr;
  type("my-store");
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(plain(m.tokenErr), "Not logged in — connect first");
  EXPECT_EQ(m.state, oauthStateShopInput);
}

// An address is opened only if it is a web address: "file:" and "javascript:" are refused and
// merely shown, with control sequences removed. An answer with neither address nor error gets a
// wording of its own.
TEST_F(OAuthTest, FlowAnswersWithoutAWebAddressEndTheFlow) {
  struct Case {
    oauthFlowStartedMsg msg;
    std::string want;
  } cases[] = {
      {{"google", "", "Get \"http://127.0.0.1:1\": dial tcp: connect: connection refused", {},
        api::FailureKind::Unreachable},
       "Server not reachable — start it first (tab 2)"},
      {{"google", "", "API error 400: {\"detail\":\"OAUTH_GOOGLE_CLIENT_ID is not set\"}"},
       "Error: API error 400: {\"detail\":\"OAUTH_GOOGLE_CLIENT_ID is not set\"}"},
      {{"google", "", std::nullopt}, "Error: the server sent no authorization address"},
      {{"google", "file:///etc/passwd", std::nullopt}, "Error: not a web address, not opened: file:///etc/passwd"},
      {{"google", "javascript:\x1b[2Jalert(1)", std::nullopt}, "Error: not a web address, not opened: javascript:alert(1)"},
      {{"google", "", "API error 500: <html>\n<p>down</p>"}, "Error: API error 500: <html> <p>down</p>"},
  };
  for (const Case& c : cases) {
    select("google");
    m.Update(key("enter"));
    // The second Enter starts the flow from the guide. Its command is dropped, which leaves the
    // start out for the answer built below.
    m.Update(key("enter"));
    // Nothing may remain to be run: no opener, no spinner tick and no poll.
    EXPECT_FALSE(uitest::withoutActivity(m.Update(flowAnswer(m, "google", c.msg.authorizeURL, c.msg.err, c.msg.errKind))))
        << c.want;
    EXPECT_EQ(m.state, oauthStateList);
    EXPECT_EQ(status(), c.want);
    EXPECT_EQ(m.authorizeURL, "");
  }
}

// A flow under way for `id`, its opener already run.
class BrowserWait : public OAuthTest {
 protected:
  // The address has an "&" in it, so it reaches the opener whole only if it is passed as one
  // argument and not split by a shell.
  std::string url() const { return server.url() + "/authorize?state=s&x=1"; }
  // The commands the flow's answer gives besides the opener's run.
  // Starts the flow from the setup guide unless its start is already out.
  std::vector<term::Cmd> start(const std::string& id, const std::string& cursorOn = "") {
    // A start already out for this provider is answered as it is. Shopify depends on this: Enter
    // twice would open its prompt and then be refused for an empty domain, and no flow would
    // start.
    if (!m.flowLoad.Out() || m.flowLoad.Latest().about != id) {
      select(id);
      m.Update(key("enter"));
      m.Update(key("enter"));
    }
    // The cursor is moved before the answer arrives, so a test can show that the flow follows its
    // own provider and not the selected row.
    select(cursorOn.empty() ? id : cursorOn);
    auto cmds = commandsOf(m.Update(flowAnswer(m, id, url())));
    EXPECT_EQ(cmds.size(), 3u);
    if (cmds.size() != 3u) return {};
    EXPECT_EQ(status(), "Opening the browser…");
    // The first command runs the opener, and its result is handed back at once; callers therefore
    // begin at "Browser opened. Waiting…" when the opener succeeds.
    EXPECT_FALSE(uitest::withoutActivity(m.Update(cmds[0]())));
    EXPECT_EQ(opener.next(), "1 [" + url() + "]");
    // What is left is the spinner's tick at 0 and the first poll at 1, the indexes the tests use.
    return {cmds[1], cmds[2]};
  }
  // Answers every status check with `connected` after `notYet` answers of not connected.
  void answerStatus(int notYet) {
    // n is the number of the request. The flow's start is never sent in these tests, so the polls
    // are counted from 1: with notYet 4, answers 1 to 4 say not connected and the fifth says
    // connected.
    server.answer([notYet](const httplib::Request&, httplib::Response& res, int n) {
      res.set_content(n > notYet ? R"({"connected":true})" : R"({"connected":false})", "application/json");
    });
  }
};

TEST_F(BrowserWait, TheAnswerOpensTheBrowserSpinsAndPolls) {
  answerStatus(0);
  const auto cmds = start("google");
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(m.state, oauthStateBrowserWait);
  EXPECT_EQ(m.authorizeURL, url());
  EXPECT_EQ(m.browserRetries, 0);
  EXPECT_EQ(status(), "Browser opened. Waiting…");

  // The spinner's tick advances it and asks for the next.
  const std::string frame = m.spinner.View();
  EXPECT_TRUE(m.Update(cmds[0]()));
  EXPECT_NE(m.spinner.View(), frame);

  const auto polled = run<oauthStatusMsg>(cmds[1]);
  EXPECT_EQ(requests().back().path, "/oauth/silo/google/status");
  // A connected answer ends the chain, so no further poll is asked for.
  EXPECT_FALSE(m.Update(polled));
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Google connected!");
  EXPECT_TRUE(m.statuses["google"].connected);
}

// On a server reached over SSH there is no browser to open: the wait says so
// and where the address is, instead of "Browser opened".
TEST_F(BrowserWait, WithoutABrowserTheStatusPointsAtTheAddress) {
  struct Case {
    const char* opener;  // its body; none: no opener on the machine
    std::string status;
  } cases[] = {
      {nullptr, std::string("No browser opened: no ") + services::browserOpener +
                    " on this machine. Copy the URL above."},
      {"echo 'xdg-open: no method available for opening' >&2; exit 3",
       std::string("No browser opened: ") + services::browserOpener + " failed: exit status 3. Copy the URL above."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Swaps the opener before the flow is answered, since the answer's first command is what runs
    // it.
    opener.replace(c.opener);
    auto cmds = commandsOf(m.Update(flowAnswer(m, "google", url())));
    // With no start out the answer is dropped and gives no commands. The flow is then started from
    // the guide and answered again.
    if (cmds.empty()) {
      select("google");
      m.Update(key("enter"));
      m.Update(key("enter"));
      cmds = commandsOf(m.Update(flowAnswer(m, "google", url())));
    }
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_FALSE(uitest::withoutActivity(m.Update(cmds[0]())));
    EXPECT_EQ(m.state, oauthStateBrowserWait) << "the wait goes on: the address can be opened by hand";
    // For an opener that fails, the line gives its exit status and not what it printed.
    EXPECT_EQ(status(), c.status);
    EXPECT_THAT(uitest::plainLines(m.View()), ::testing::Contains("  URL: " + url()));
    // Ends the wait, which would otherwise go on into the next case and keep it from selecting a
    // row.
    m.Update(key("esc"));
  }
}

TEST_F(BrowserWait, ConnectedAtTheFifthPoll) {
  answerStatus(4);
  term::Cmd poll = start("slack").at(1);
  int polls = 0;
  while (poll) {
    ++polls;
    // Each answer gives the command for the next poll, so the loop ends when the model stops
    // asking.
    poll = m.Update(run<oauthStatusMsg>(poll));
    // The count rises by one with each not connected answer, 1 to 4; the fifth answer ends the
    // wait and is not counted here.
    if (polls < 5) {
      EXPECT_EQ(m.browserRetries, polls);
    }
  }
  EXPECT_EQ(polls, 5);
  EXPECT_EQ(status(), "Slack connected!");
  EXPECT_TRUE(m.statuses["slack"].connected);
}

TEST_F(BrowserWait, TheSixteenthNotConnectedAnswerTimesOut) {
  start("microsoft");
  // Fifteen answers each ask for another poll; the sixteenth gives up. The answers are built by
  // hand, so no request is sent and no interval is waited for.
  for (int i = 1; i <= 15; ++i) {
    EXPECT_TRUE(m.Update(pollAnswer(m, false))) << i;
    EXPECT_EQ(m.state, oauthStateBrowserWait) << i;
  }
  EXPECT_FALSE(m.Update(pollAnswer(m, false)));
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Timeout waiting for authorization — press Enter to retry");
  // Back to 0, so that the next flow has all its polls again.
  EXPECT_EQ(m.browserRetries, 0);
}

// One failed poll is enough to end the wait, without using up the remaining tries. Refused
// credentials get their own wording, because logging in again is what helps there.
TEST_F(BrowserWait, AFailedPollEndsTheWait) {
  start("google");
  EXPECT_FALSE(uitest::withoutActivity(m.Update(pollAnswer(m, false, "API error 500: down"))));
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Server unreachable — check connection and try again");

  // The failure has put the tab back on the list, so another flow can be started right away.
  start("slack");
  EXPECT_FALSE(uitest::withoutActivity(
      m.Update(pollAnswer(m, false, "API error 401: expired", api::FailureKind::RefusedCredentials))));
  EXPECT_EQ(m.state, oauthStateList);
  EXPECT_EQ(status(), "Status unknown: invalid credentials — log in again (tab 1)");
}

TEST_F(BrowserWait, EscStopsThePollingAfterTheAnswerUnderWay) {
  start("google");
  // During the wait these keys do nothing; "q" in particular does not leave it, as it does in the
  // setup guide.
  for (const char* k : {"q", "enter", "j"}) EXPECT_FALSE(m.Update(key(k))) << k;
  EXPECT_EQ(m.state, oauthStateBrowserWait);
  m.Update(key("esc"));
  EXPECT_EQ(m.state, oauthStateList);
  // The poll's answer arrives after the wait was left: it asks for no further poll, and the status
  // line keeps its text, which shows that the answer changed nothing.
  EXPECT_FALSE(m.Update(pollAnswer(m, false)));
  EXPECT_EQ(status(), "Browser opened. Waiting…");
  EXPECT_FALSE(m.statuses["google"].connected);
}

TEST_F(BrowserWait, OnlyTheFlowsProviderCountsWhereverTheCursorIs) {
  // The answer arrives with the cursor moved away from the provider, and
  // GitHub's check answers during the wait.
  m.Update(key("r"));
  start("slack", "github");
  // The flow remembers its provider when it starts, and the wait is judged by that name.
  EXPECT_EQ(m.flowProvider, "slack");
  // A refresh and a poll answer with the same message type, so GitHub's "not connected" must not
  // be counted as one of Slack's tries.
  EXPECT_FALSE(m.Update(statusAnswer(m, "github", false)));
  EXPECT_EQ(m.browserRetries, 0);
  EXPECT_TRUE(m.Update(pollAnswer(m, false)));
  EXPECT_EQ(m.browserRetries, 1);
  m.Update(pollAnswer(m, true));
  EXPECT_EQ(status(), "Slack connected!");
}

TEST_F(BrowserWait, AFlowStartedAfterLeavingThePromptStillOpens) {
  select("shopify");
  m.Update(key("enter"));
  type("my-store");
  m.Update(key("enter"));
  // Leaving the prompt does not call the start back; it stays out while the list is shown.
  m.Update(key("esc"));
  ASSERT_EQ(m.state, oauthStateList);
  // The helper finds Shopify's start still out and only hands over its answer, which must bring
  // the tab from the list into the wait.
  start("shopify");
  EXPECT_EQ(m.state, oauthStateBrowserWait);
}

}  // namespace
}  // namespace ui
