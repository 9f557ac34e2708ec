// The OAuth tab's screens: the list, the token form, the setup guide, the
// store-domain prompt and the wait for the browser.
#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/oauth.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// Accepts the same two methods as isBrowserRow in the key file, but takes the text itself. A new
// browser method has to be added to both, or the row's group and its hint disagree.
bool isBrowserMethod(const std::string& method) { return method == "browser" || method == "browser+shop"; }

// Each line of the text, indented and muted.
std::string helpLines(const std::string& text) {
  // Splits by hand so that empty lines survive: "a\n\nb" gives three lines, and an empty text
  // gives one. A text ending in a newline would gain an extra blank line, which is why the
  // catalogue's help texts end without one.
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t end = text.find('\n', from);
    out += "  " + StyleMuted.Render(text.substr(from, end == std::string::npos ? std::string::npos : end - from)) +
           "\n";
    if (end == std::string::npos) return out;
    from = end + 1;
  }
}

// The tests run from least known to most: an unchecked provider shows as checking whatever else it
// holds, and a connected one hides its error. Each fixed text is 16 columns wide, and an error
// padded to 14 after the two-column mark comes to the same, so the hints after the badge line up.
std::string badge(const providerStatus& s) {
  if (!s.checked) return StyleMuted.Render("○ checking      ");
  if (s.connected) return StyleOK.Render("● connected     ");
  if (!s.err.empty()) return StyleWarning.Render("○ " + style::padRight(s.err, 14));
  return StyleMuted.Render("○ not connected ");
}

}  // namespace

// The title and the login warning: above every screen of the tab.
std::string OAuthModel::aboveList() const {
  std::string out = StyleHeader.Render("  OAuth Connections") + "\n\n";
  if (!apiClient) out += StyleWarning.Render("  ⚠  Not connected — saving requires login (tab 1).") + "\n\n";
  return out;
}

// Includes the status line, because fit measures this text to learn how many rows remain for the
// list.
std::string OAuthModel::belowList() const {
  std::string out = "\n" + StyleHelp.Render(oauthListKeys().HelpLine());
  if (!statusLine.text.empty()) out += "\n  " + drawStatus(statusLine) + "\n";
  return out;
}

std::string OAuthModel::View() const {
  std::string out = aboveList();
  switch (state) {
    case oauthStateTokenInput: out += renderTokenForm(); break;
    case oauthStateSetupGuide: out += renderSetupGuide(); break;
    case oauthStateBrowserWait: out += renderBrowserWait(); break;
    case oauthStateShopInput: out += renderShopInput(); break;
    // Returns at once, since belowList has already added the status line; falling through would
    // draw it twice.
    default: return out + renderProviderList() + belowList();
  }
  if (!statusLine.text.empty()) out += "\n  " + drawStatus(statusLine) + "\n";
  return out;
}

std::string OAuthModel::renderRow(int index) const {
  const OAuthProvider& p = providers[static_cast<std::size_t>(index)];
  const bool selected = index == rows.Cursor();
  const providerStatus s = statusOf(p.ID);
  // Padded before styling, so that the padding counts the name's letters and not the escape codes
  // that Render may add.
  const std::string name = style::padRight(p.Name, 15);

  std::string hint;
  // Connected is tested first, so the disconnect hint shows for either kind of provider, with or
  // without a client. The login hint is limited to browser methods; a token row offers its form
  // even when logged out, and aboveList carries the warning about saving.
  if (s.connected) {
    hint = StyleError.Render("[d: Disconnect]");
  } else if (!apiClient && isBrowserMethod(p.AuthMethod)) {
    hint = StyleMuted.Render("[Log in first]");
  } else if (isBrowserMethod(p.AuthMethod)) {
    hint = StyleWarning.Render("[Enter: Setup guide]");
  } else if (p.AuthMethod == "token+extra") {
    hint = StyleWarning.Render("[Enter: Token + fields]");
  } else {
    hint = StyleWarning.Render("[Enter: Paste token]");
  }
  return (selected ? StyleWarning.Render(" ▶ ") : std::string("   ")) + (selected ? StylePrimary.Render(name) : name) +
         " " + badge(s) + " " + hint + "\n";
}

std::string OAuthModel::renderTokenForm() const {
  const OAuthProvider& p = current();
  std::string out = StyleHeader.Render(fmt::format("  Connect {}", p.Name)) + "\n\n";
  out += "  " + StyleMuted.Render(p.Description) + "\n\n";
  out += helpLines(resolvedHelp(p.TokenHelp));
  out += "\n";
  // The form's own size drives the loop, so a provider with extra fields, such as Jira with email
  // and domain, needs no special case here. The placeholder doubles as the field's label.
  for (int i = 0; i < tokenForm.Size(); ++i) {
    const auto& labelStyle = i == tokenForm.Focused() ? StyleWarning : StyleMuted;
    out += "  " + labelStyle.Render(tokenForm.Field(i).Placeholder + ":") + "\n";
    out += "  " + tokenForm.Field(i).View() + "\n\n";
  }
  // A refused paste is said until the field takes an edit.
  const std::string& shownErr = tokenForm.PasteRefusal().empty() ? tokenErr : tokenForm.PasteRefusal();
  if (!shownErr.empty()) out += "  " + StyleError.Render(shownErr) + "\n";
  out += "\n" + StyleHelp.Render(oauthTokenKeys().HelpLine());
  return out;
}

std::string OAuthModel::renderSetupGuide() const {
  const OAuthProvider& p = current();
  std::string out = StyleHeader.Render(fmt::format("  Setup Guide — {}", p.Name)) + "\n\n";
  out += "  " + StyleMuted.Render(p.Description) + "\n\n";
  // Token providers have an empty EnvVars, and the line is dropped rather than drawn with nothing
  // after the colon.
  if (!p.EnvVars.empty()) out += "  " + StyleWarning.Render("Env vars needed: " + p.EnvVars) + "\n\n";
  out += helpLines(resolvedHelp(p.TokenHelp));
  out += "\n";
  // The client decides the closing words alone; the guide itself can be read before logging in.
  if (apiClient) {
    out += "  " + StyleOK.Render("Env vars set and server restarted?") + "\n";
    out += "  " + StyleWarning.Render("Press Enter to open browser and authorize.") + "\n";
  } else {
    out += "  " + StyleMuted.Render("Log in first (tab 1), set env vars, restart server.") + "\n";
  }
  out += "\n" + StyleHelp.Render(oauthGuideKeys().HelpLine());
  return out;
}

// The title is fixed because Shopify is the one catalogue entry with the browser+shop method. A
// second such provider would need its name taken from current().
std::string OAuthModel::renderShopInput() const {
  std::string out = StyleHeader.Render("  Connect Shopify") + "\n\n";
  // The redirect address is one the operator has to register, so it is shown resolved.
  out += helpLines(resolvedHelp(current().TokenHelp));
  out += "\n  " + StyleWarning.Render("Your store domain:") + "\n";
  out += "  " + shopInput.View() + "\n";
  out += "  " + StyleMuted.Render("e.g. my-store.myshopify.com or just: my-store") + "\n";
  // A refused paste takes precedence over tokenErr, which shows again once the refusal is empty.
  const std::string& shownErr = shopInput.PasteRefusal().empty() ? tokenErr : shopInput.PasteRefusal();
  if (!shownErr.empty()) out += "\n  " + StyleError.Render(shownErr) + "\n";
  out += "\n" + StyleHelp.Render(oauthShopKeys().HelpLine());
  return out;
}

std::string OAuthModel::renderBrowserWait() const {
  // Looked up by the flow's own provider id, so the title names the service being authorized;
  // current() stands in when the id is not in the catalogue.
  const OAuthProvider* p = findProvider(flowProvider);
  std::string out = StyleHeader.Render(fmt::format("  Connecting {}", p ? p->Name : current().Name)) + "\n\n";
  if (!shownURL.empty()) out += "  URL: " + StyleCyan.Render(shownURL) + "\n\n";
  out += "  " + spinner.View() + " Waiting for authorization in browser…\n";
  out += "  " + StyleMuted.Render("If browser didn't open, copy the URL above.") + "\n";
  out += "\n" + StyleHelp.Render(oauthWaitKeys().HelpLine());
  return out;
}

}  // namespace ui
