// The outside services the OAuth tab connects, with the steps shown to the operator.
#include "ui/oauth.hpp"

namespace ui {

// Positional initializers: ID, name, AuthMethod, token label, extra fields, description, help text
// and the variables the server needs. AuthMethod is matched as plain text, so a spelling other
// than token, token+extra, browser or browser+shop falls into neither group and the provider gets
// no line in the list. The index in this vector is also the row index that the cursor moves over.
// Token entries therefore stay ahead of browser entries: listLines draws the token group first,
// and a token entry added after Shopify would appear above rows that the cursor reaches before it.
const std::vector<OAuthProvider> providers = {
    {"github", "GitHub", "token", "Personal Access Token", {}, "Repos, issues, pull requests, code search",
     "1. https://github.com → Settings → Developer settings\n"
     "   → Personal access tokens → Tokens (classic)\n"
     "2. 'Generate new token (classic)'\n"
     "3. Scopes: repo, read:org, read:user\n"
     "4. Copy token and paste below",
     ""},
    {"notion", "Notion", "token", "Integration Secret", {}, "Pages, databases, blocks",
     "1. https://www.notion.so/profile/integrations\n"
     "2. '+ New Integration' → type: Internal\n"
     "3. Copy the Internal Integration Secret\n"
     "4. In Notion: each page → '...' → Add Connections → your integration",
     ""},
    {"jira", "Jira", "token+extra", "API Token", {"email", "domain"}, "Issues, projects, sprints (Atlassian)",
     "1. https://id.atlassian.com/manage-profile/security/api-tokens\n"
     "2. 'Create API token' → name it → Create\n"
     "3. Copy the token (shown once only)\n"
     "4. Email = your Atlassian account email\n"
     "5. Domain = yourcompany.atlassian.net",
     ""},
    {"hubspot", "HubSpot", "token", "Private App Token", {}, "CRM contacts, companies, deals",
     "1. HubSpot → Settings (⚙) → Integrations → Private Apps\n"
     "2. 'Create a private app' → fill name\n"
     "3. Scopes: crm.objects.contacts.read, crm.objects.companies.read\n"
     "4. 'Create app' → Auth tab → copy the access token",
     ""},
    {"linear", "Linear", "token", "Personal API Key", {}, "Issues, projects, cycles, teams",
     "1. https://linear.app/settings/account/security\n"
     "2. Scroll to 'API keys' → 'Create key'\n"
     "3. Give it a label → copy the key\n"
     "   (No 'Bearer' prefix needed — platform handles it)",
     ""},
    {"google", "Google", "browser", "", {}, "Google Drive, Gmail read access",
     "Register a Google OAuth 2.0 App:\n"
     "1. https://console.cloud.google.com/auth/clients\n"
     "2. 'Create Client' → Web application\n"
     "3. Authorized redirect URI:\n"
     "   {YOUR_API_URL}/oauth/silo/google/callback\n"
     "4. Copy Client ID + Secret → .env:\n"
     "   OAUTH_GOOGLE_CLIENT_ID=...\n"
     "   OAUTH_GOOGLE_CLIENT_SECRET=...\n"
     "5. Restart server, then press Enter here",
     "OAUTH_GOOGLE_CLIENT_ID + OAUTH_GOOGLE_CLIENT_SECRET"},
    {"slack", "Slack", "browser", "", {}, "Channels, messages, files",
     "Register a Slack App:\n"
     "1. https://api.slack.com/apps → 'Create New App' → From scratch\n"
     "2. OAuth & Permissions → Redirect URLs:\n"
     "   {YOUR_API_URL}/oauth/silo/slack/callback\n"
     "3. User Token Scopes:\n"
     "   channels:read, channels:history, files:read, users:read\n"
     "4. Basic Information → App Credentials → .env:\n"
     "   SLACK_USER_OAUTH_CLIENT_ID=...\n"
     "   SLACK_USER_OAUTH_CLIENT_SECRET=...\n"
     "5. Restart server, then press Enter here",
     "SLACK_USER_OAUTH_CLIENT_ID + SLACK_USER_OAUTH_CLIENT_SECRET"},
    {"microsoft", "Microsoft 365", "browser", "", {}, "Outlook mail, OneDrive files",
     "Register an Azure AD App:\n"
     "1. https://entra.microsoft.com → App registrations → New registration\n"
     "2. Redirect URI (Web):\n"
     "   {YOUR_API_URL}/oauth/silo/microsoft/callback\n"
     "3. API permissions → Add:\n"
     "   Mail.Read, Files.Read, User.Read, offline_access\n"
     "4. Certificates & secrets → New client secret → copy value\n"
     "5. Overview page → copy Application (client) ID → .env:\n"
     "   MICROSOFT_OAUTH_CLIENT_ID=...\n"
     "   MICROSOFT_OAUTH_CLIENT_SECRET=...\n"
     "6. Restart server, then press Enter here",
     "MICROSOFT_OAUTH_CLIENT_ID + MICROSOFT_OAUTH_CLIENT_SECRET"},
    {"shopify", "Shopify", "browser+shop", "", {}, "Products, orders, customers",
     "Register a Shopify App:\n"
     "Partner App: https://partners.shopify.com → Apps → Create app\n"
     "Custom App:  https://{store}.myshopify.com/admin/settings/apps → Develop apps\n"
     "1. Allowed redirect URL:\n"
     "   {YOUR_API_URL}/oauth/silo/shopify/callback\n"
     "2. Scopes: read_products, read_orders, read_customers\n"
     "3. Copy API key + API secret key → .env:\n"
     "   SHOPIFY_OAUTH_CLIENT_ID=...\n"
     "   SHOPIFY_OAUTH_CLIENT_SECRET=...\n"
     "4. Restart server, then press Enter here",
     "SHOPIFY_OAUTH_CLIENT_ID + SHOPIFY_OAUTH_CLIENT_SECRET"},
};

// Scans the catalogue for an exact, case-sensitive match on ID: "slack" gives the entry at index
// 6, while "Slack" gives null. The pointer refers into the const vector, which never reallocates,
// so callers may keep it for the life of the program but do not own it. The vector is filled
// during static initialization, so a static initializer in another source file must not depend on
// this lookup.
const OAuthProvider* findProvider(std::string_view id) {
  // Bound by reference because the address is returned; a by-value loop variable would leave the
  // caller with a dangling pointer.
  for (const OAuthProvider& p : providers)
    if (p.ID == id) return &p;
  // An unknown or empty id ends here, so callers have to test for null. renderBrowserWait does,
  // and falls back to the current provider's name.
  return nullptr;
}

}  // namespace ui
