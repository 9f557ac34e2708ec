// The OAuth tab's screens, drawn whole at a fixed size without colour.
#include <string>

#include <gtest/gtest.h>

#include "style/profile_guard.hpp"
#include "ui/oauth.hpp"
#include "ui/styles.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;
using uitest::screenOf;

// Nothing listens on port 9; drawing never contacts the server.
OAuthModel loggedIn() { return NewOAuthModel(api::New("http://127.0.0.1:9", "tok")); }

// Statuses are written straight into the model, so no request or answer is involved. Linear,
// Slack, Microsoft 365 and Shopify get no entry and must read "checking". Notion's empty reason
// and Jira's "not connected" give the same words, while HubSpot's reason replaces them. A badge is
// padded to 16 characters, but "○ server unreachable" takes 20, so that row's hint starts four
// columns further right. Row 2 is Jira, and the selected row is spaced differently from the
// others.
TEST(OAuthScreens, ListWithEveryKindOfRow) {
  OAuthModel m = loggedIn();
  m.rows.Select(2);
  m.statuses["github"] = {true, true, ""};
  m.statuses["notion"] = {false, true, ""};
  m.statuses["jira"] = {false, true, "not connected"};
  m.statuses["hubspot"] = {false, true, "server unreachable"};
  m.statuses["google"] = {true, true, ""};
  m.statusLine = {StatusKind::Ok, "GitHub token saved!"};
  EXPECT_EQ(screenOf(m, 100, 40), R"(  OAuth Connections


  ── Token-based (paste your personal token) ──────────────────

   GitHub          ● connected      [d: Disconnect]
   Notion          ○ not connected  [Enter: Paste token]
 ▶   Jira              ○ not connected  [Enter: Token + fields]
   HubSpot         ○ server unreachable [Enter: Paste token]
   Linear          ○ checking       [Enter: Paste token]

  ── Browser OAuth (register your own app with the provider) ─

   Google          ● connected      [d: Disconnect]
   Slack           ○ checking       [Enter: Setup guide]
   Microsoft 365   ○ checking       [Enter: Setup guide]
   Shopify         ○ checking       [Enter: Setup guide]


  ↑/↓ j/k: move  Enter: connect  d: disconnect  r: refresh
  GitHub token saved!
)");
}

// The styles the plain screens cannot show: a row's badge by status and its hint by method.
TEST(OAuthScreens, BadgesAndHintsCarryTheirStyles) {
  // Must come before the table: the expected strings are rendered while the table is built, and
  // they have to use the same colour profile as the view. With colour off, a wrong style could
  // still compare equal.
  ProfileGuard colours(style::Profile::TrueColor);
  struct Case {
    const char* id;
    std::optional<providerStatus> status;
    bool client;
    std::string badge, hint;
  } cases[] = {
      {"github", std::nullopt, true, StyleMuted.Render("○ checking      "), StyleWarning.Render("[Enter: Paste token]")},
      {"github", providerStatus{true, true, ""}, true, StyleOK.Render("● connected     "),
       StyleError.Render("[d: Disconnect]")},
      {"jira", providerStatus{false, true, "not connected"}, true, StyleWarning.Render("○ not connected "),
       StyleWarning.Render("[Enter: Token + fields]")},
      {"notion", providerStatus{false, true, "server unreachable"}, true,
       StyleWarning.Render("○ server unreachable"), StyleWarning.Render("[Enter: Paste token]")},
      {"google", providerStatus{false, true, ""}, true, StyleMuted.Render("○ not connected "),
       StyleWarning.Render("[Enter: Setup guide]")},
      {"shopify", std::nullopt, false, StyleMuted.Render("○ checking      "), StyleMuted.Render("[Log in first]")},
      {"slack", providerStatus{true, true, ""}, false, StyleOK.Render("● connected     "),
       StyleError.Render("[d: Disconnect]")},
      {"hubspot", std::nullopt, false, StyleMuted.Render("○ checking      "),
       StyleWarning.Render("[Enter: Paste token]")},
  };
  // A fresh model for each case keeps statuses from carrying over. The newlines at both ends of
  // the expected text make it match a whole row, for example three spaces, "GitHub" padded to 15,
  // a space, the badge, a space and the hint. The selected row is laid out differently, so the
  // selection is parked elsewhere. Jira and Google show the same words in different styles: a
  // given reason is a warning, an empty one is muted. Without a client only an unconnected browser
  // row changes its hint; token rows keep theirs.
  for (const Case& c : cases) {
    OAuthModel m = c.client ? loggedIn() : NewOAuthModel(nullptr);
    m.rows.Select(4);  // Linear, never one of the rows above
    if (c.status) m.statuses[c.id] = *c.status;
    const OAuthProvider* p = findProvider(c.id);
    ASSERT_NE(p, nullptr);
    const std::string row = "\n   " + style::padRight(p->Name, 15) + " " + c.badge + " " + c.hint + "\n";
    EXPECT_NE(m.View().find(row), std::string::npos) << c.id << " client " << c.client;
  }
}

// With a null client, Enter on the first row opens no token form: the list stays and the status
// line says why. Token rows still offer "Paste token", while browser rows ask for a login first.
TEST(OAuthScreens, ListBeforeLoggingIn) {
  OAuthModel m = NewOAuthModel(nullptr);
  m.Update(key("enter"));
  EXPECT_EQ(screenOf(m, 100, 40), R"(  OAuth Connections


  ⚠  Not connected — saving requires login (tab 1).

  ── Token-based (paste your personal token) ──────────────────

 ▶   GitHub            ○ checking       [Enter: Paste token]
   Notion          ○ checking       [Enter: Paste token]
   Jira            ○ checking       [Enter: Token + fields]
   HubSpot         ○ checking       [Enter: Paste token]
   Linear          ○ checking       [Enter: Paste token]

  ── Browser OAuth (register your own app with the provider) ─

   Google          ○ checking       [Log in first]
   Slack           ○ checking       [Log in first]
   Microsoft 365   ○ checking       [Log in first]
   Shopify         ○ checking       [Log in first]


  ↑/↓ j/k: move  Enter: connect  d: disconnect  r: refresh
  Not logged in — connect first (tab 1)
)");
}

// Six typed characters must come out as six asterisks, while the email stays readable and the
// untouched domain field shows its placeholder. The error is set by hand, so it appears although
// the token is not empty. The separate search for the secret still catches a leak if someone later
// updates the expected screen to match the output.
TEST(OAuthScreens, JiraFormShowsTheTokenMasked) {
  OAuthModel m = loggedIn();
  m.rows.Select(2);
  m.Update(key("enter"));
  for (const char c : std::string("s3cr3t")) m.Update(key(std::string(1, c)));
  m.Update(key("tab"));
  for (const char c : std::string("ops@acme.io")) m.Update(key(std::string(1, c)));
  m.tokenErr = "Token cannot be empty";
  const std::string screen = screenOf(m, 100, 40);
  EXPECT_EQ(screen.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(screen, R"(  OAuth Connections


  Connect Jira


  Issues, projects, sprints (Atlassian)

  1. https://id.atlassian.com/manage-profile/security/api-tokens
  2. 'Create API token' → name it → Create
  3. Copy the token (shown once only)
  4. Email = your Atlassian account email
  5. Domain = yourcompany.atlassian.net

  API Token:
  > ******

  email:
  > ops@acme.io

  domain:
  > domain

  Token cannot be empty


  Tab/↑↓: move  Enter: next / Ctrl+S: save  Esc: cancel
)");
}

// One Enter on Google leads from the list to the guide and no further. The callback address in
// step 3 starts with the server address given to loggedIn(), so changing that address changes this
// screen and the Shopify one.
TEST(OAuthScreens, SetupGuideResolvesTheRedirectAddress) {
  OAuthModel m = loggedIn();
  m.rows.Select(5);
  m.Update(key("enter"));
  EXPECT_EQ(screenOf(m, 100, 40), R"(  OAuth Connections


  Setup Guide — Google


  Google Drive, Gmail read access

  Env vars needed: OAUTH_GOOGLE_CLIENT_ID + OAUTH_GOOGLE_CLIENT_SECRET

  Register a Google OAuth 2.0 App:
  1. https://console.cloud.google.com/auth/clients
  2. 'Create Client' → Web application
  3. Authorized redirect URI:
     http://127.0.0.1:9/oauth/silo/google/callback
  4. Copy Client ID + Secret → .env:
     OAUTH_GOOGLE_CLIENT_ID=...
     OAUTH_GOOGLE_CLIENT_SECRET=...
  5. Restart server, then press Enter here

  Env vars set and server restarted?
  Press Enter to open browser and authorize.


  Enter: open browser  Esc/q: back
)");
}

// The second Enter arrives with nothing typed, so the prompt stays open with its error. The
// address shown in the field is a placeholder and does not count as input. The callback address is
// filled in, but {store} in the custom app link is meant to appear literally.
TEST(OAuthScreens, StoreDomainPrompt) {
  OAuthModel m = loggedIn();
  m.rows.Select(8);
  m.Update(key("enter"));
  m.Update(key("enter"));
  EXPECT_EQ(screenOf(m, 100, 40), R"(  OAuth Connections


  Connect Shopify


  Register a Shopify App:
  Partner App: https://partners.shopify.com → Apps → Create app
  Custom App:  https://{store}.myshopify.com/admin/settings/apps → Develop apps
  1. Allowed redirect URL:
     http://127.0.0.1:9/oauth/silo/shopify/callback
  2. Scopes: read_products, read_orders, read_customers
  3. Copy API key + API secret key → .env:
     SHOPIFY_OAUTH_CLIENT_ID=...
     SHOPIFY_OAUTH_CLIENT_SECRET=...
  4. Restart server, then press Enter here

  Your store domain:
  > your-store.myshopify.com
  e.g. my-store.myshopify.com or just: my-store

  Store domain cannot be empty


  Enter: continue  Esc: cancel
)");
}

// The waiting state is set by hand, so no flow starts and no browser opens. No tick is run either,
// which keeps the spinner on one frame and the screen repeatable. A real start answer carries the
// address twice, raw and cleaned for display; both are the same here, so this test cannot tell
// which one is drawn.
TEST(OAuthScreens, WaitingForTheBrowser) {
  OAuthModel m = loggedIn();
  m.rows.Select(6);
  m.state = oauthStateBrowserWait;
  m.flowProvider = "slack";
  m.authorizeURL = "http://127.0.0.1:9/oauth/silo/slack/authorize?state=ab12";
  m.shownURL = "http://127.0.0.1:9/oauth/silo/slack/authorize?state=ab12";
  m.statusLine = {StatusKind::Busy, "Browser opened. Waiting…"};
  EXPECT_EQ(screenOf(m, 100, 40), R"(  OAuth Connections


  Connecting Slack


  URL: http://127.0.0.1:9/oauth/silo/slack/authorize?state=ab12

  ⣾  Waiting for authorization in browser…
  If browser didn't open, copy the URL above.


  Esc: cancel
  Browser opened. Waiting…
)");
}

}  // namespace
}  // namespace ui
