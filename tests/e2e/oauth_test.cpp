// The OAuth tab against the stand-in server: tokens saved through the one- and
// three-field forms, disconnecting, and the browser authorization finished by a
// stand-in browser that fetches the address the console opens.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

class OAuthTest : public ::testing::Test {
 protected:
  Sandbox box;
  // Declared after the sandbox because it is built from the sandbox's folder; it is also destroyed
  // first, while that folder still exists.
  SimServer server{box.root()};

  // Logs in as the demo operator and shows the OAuth tab once every status has come.
  void LogInAndOpenOAuth(Tmux& tmux) const {
    ASSERT_TRUE(tmux.WaitForText("Welcome! Enter your credentials to log in.")) << tmux.Screen();
    // Whatever the console opens reaches only the stand-ins.
    ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");
    ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();
    tmux.Keys({"6"});
    // Both conditions must hold on the same screen: while a row still says "checking", its text is
    // about to change.
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "OAuth Connections") && !Has(s, "checking"); },
                             20s))
        << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_TRUE(Has(LineWith(screen, "GitHub"), "● connected      [d: Disconnect]")) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "HubSpot"), "○ not connected  [Enter: Paste token]")) << screen;
  }

  // Moves the cursor down `n` rows.
  static void Down(Tmux& tmux, int n) {
    // Counted from GitHub, 2 steps reach Jira, 3 HubSpot, 5 Google and 8 Shopify.
    for (int i = 0; i < n; ++i) tmux.Keys({"Down"});
  }

  // The opener's calls and the stand-in browser's fetches, without the other stand-ins' calls.
  std::vector<std::string> BrowserCalls() const {
    std::vector<std::string> out;
    // Keeps the order of the log, so an opener's call comes before the fetch it caused.
    for (const auto& c : box.Calls())
      if (c.rfind("xdg-open ", 0) == 0 || c.rfind("browser ", 0) == 0) out.push_back(c);
    return out;
  }

  static bool WaitForRow(Tmux& tmux, const std::string& name, const std::string& text) {
    // The spaces before the name tell the provider's row from a message such as "HubSpot token
    // saved!".
    return tmux.WaitFor([&](const std::string& s) { return Has(LineWith(s, "   " + name), text); }, 20s);
  }
};

TEST_F(OAuthTest, APastedTokenIsSavedMaskedAndTheProviderShowsConnected) {
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_NO_FATAL_FAILURE(LogInAndOpenOAuth(tmux));

  Down(tmux, 3);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Connect HubSpot")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "  Private App Token:")) << tmux.Screen();
  const std::string token = "pat-na1-s3cr3t";
  tmux.Type(token);
  // Waits for all 14 stars first; on a half-typed field the check below, that the token is not
  // shown, would prove little.
  ASSERT_TRUE(tmux.WaitForText("> " + std::string(token.size(), '*'))) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), token)) << tmux.Screen();

  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("HubSpot token saved!")) << tmux.Screen();
  ASSERT_TRUE(WaitForRow(tmux, "HubSpot", "● connected      [d: Disconnect]")) << tmux.Screen();
  // Read only after the row shows connected, when the server has taken the token.
  const std::string state = ReadFile(server.statePath());
  EXPECT_TRUE(Has(state, Sha256Hex(token))) << state;
  EXPECT_FALSE(Has(state, token)) << "the stand-in keeps only a fingerprint";
}

TEST_F(OAuthTest, JiraFormWalksTokenEmailAndDomain) {
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_NO_FATAL_FAILURE(LogInAndOpenOAuth(tmux));

  Down(tmux, 2);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Connect Jira")) << tmux.Screen();
  std::string screen = tmux.Screen();
  // The later fields are on the screen from the start and show their names until something is
  // typed.
  EXPECT_TRUE(Has(screen, "  > email")) << screen;
  EXPECT_TRUE(Has(screen, "  > domain")) << screen;

  // Digits and "q" are typing here, not tab switches or quitting.
  tmux.Type("jira-q6");
  // Enter in the first two fields only moves on; in the last one it submits the form.
  tmux.Keys({"Enter"});
  tmux.Type("ops@acme.io");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("> ops@acme.io")) << tmux.Screen();
  tmux.Type("acme.atlassian.net");
  ASSERT_TRUE(tmux.WaitForText("> acme.atlassian.net")) << tmux.Screen();
  // Seven stars for the seven characters of the token, which stays masked after the cursor has
  // left its field.
  EXPECT_TRUE(Has(tmux.Screen(), "> *******")) << tmux.Screen();
  tmux.Keys({"Enter"});

  ASSERT_TRUE(tmux.WaitForText("Jira token saved!")) << tmux.Screen();
  ASSERT_TRUE(WaitForRow(tmux, "Jira", "● connected")) << tmux.Screen();
  const std::string state = ReadFile(server.statePath());
  // The state holds the token as a hash, but the email and the domain as plain text.
  EXPECT_TRUE(Has(state, Sha256Hex("jira-q6"))) << state;
  EXPECT_TRUE(Has(state, "ops@acme.io")) << state;
  EXPECT_TRUE(Has(state, "acme.atlassian.net")) << state;
}

TEST_F(OAuthTest, DisconnectingWithDAndWithEnterOnAConnectedRow) {
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_NO_FATAL_FAILURE(LogInAndOpenOAuth(tmux));

  // No movement is needed, since the cursor starts on GitHub.
  tmux.Keys({"d"});
  ASSERT_TRUE(tmux.WaitForText("GitHub disconnected")) << tmux.Screen();
  ASSERT_TRUE(WaitForRow(tmux, "GitHub", "○ not connected  [Enter: Paste token]")) << tmux.Screen();

  tmux.Keys({"j", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("Notion disconnected")) << tmux.Screen();
  ASSERT_TRUE(WaitForRow(tmux, "Notion", "○ not connected")) << tmux.Screen();
  // Checked after the row has changed, so a form opened by the same Enter would have had time to
  // appear.
  EXPECT_FALSE(Has(tmux.Screen(), "Connect Notion")) << "Enter on a connected row opens no form";

  // The server agrees once asked again.
  tmux.Keys({"r"});
  ASSERT_TRUE(WaitForRow(tmux, "GitHub", "○ not connected")) << tmux.Screen();
  EXPECT_TRUE(Has(LineWith(tmux.Screen(), "   Notion"), "○ not connected")) << tmux.Screen();
}

TEST_F(OAuthTest, BrowserAuthorizationEndsConnectedOnceTheBrowserHasFetchedTheAddress) {
  box.MakeBrowser();
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_NO_FATAL_FAILURE(LogInAndOpenOAuth(tmux));

  Down(tmux, 5);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Setup Guide — Google")) << tmux.Screen();
  // The guide shows the callback under the server's own address, which the operator has to
  // register with the provider.
  EXPECT_TRUE(Has(tmux.Screen(), "     " + server.url() + "/oauth/silo/google/callback")) << tmux.Screen();
  // "q" goes back rather than quitting; Enter opens the guide again.
  tmux.Keys({"q"});
  // This hint belongs to the provider list, so seeing it shows that the console is still running
  // and has left the guide.
  ASSERT_TRUE(tmux.WaitForText("r: refresh")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Press Enter to open browser and authorize.")) << tmux.Screen();
  tmux.Keys({"Enter"});

  ASSERT_TRUE(tmux.WaitForText("Google connected!", 20s)) << tmux.Screen();
  ASSERT_TRUE(WaitForRow(tmux, "Google", "● connected      [d: Disconnect]")) << tmux.Screen();
  const auto calls = BrowserCalls();
  // One opener call and one fetch: opening the guide twice and leaving it once started no browser.
  ASSERT_EQ(calls.size(), 2u) << ReadFile(box.root() + "/calls.log");
  // Only the beginning is compared, because the state value that follows is not known to the test.
  EXPECT_EQ(calls[0].rfind("xdg-open " + server.url() + "/oauth/silo/google/authorize?state=", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "browser fetched 200");
}

TEST_F(OAuthTest, StoreDomainPromptStartsTheFlowWithTheDomain) {
  box.MakeBrowser();
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_NO_FATAL_FAILURE(LogInAndOpenOAuth(tmux));

  Down(tmux, 8);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Your store domain:")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "e.g. my-store.myshopify.com or just: my-store")) << tmux.Screen();
  // An empty domain is refused and the prompt stays open, so the typing below goes into the same
  // field.
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Store domain cannot be empty")) << tmux.Screen();

  // The spaces around the name must be trimmed: the state is searched for the name with quotes
  // right next to it, which " my-store2 " would not match.
  tmux.Type(" my-store2 ");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Shopify connected!", 20s)) << tmux.Screen();
  ASSERT_TRUE(WaitForRow(tmux, "Shopify", "● connected")) << tmux.Screen();
  EXPECT_TRUE(Has(ReadFile(server.statePath()), "\"my-store2\"")) << ReadFile(server.statePath());
  EXPECT_EQ(BrowserCalls().back(), "browser fetched 200");
}

}  // namespace
}  // namespace e2e
