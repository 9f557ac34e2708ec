// The OAuth tab's background work: the client's calls and the browser opener.
#include <thread>
#include <utility>

#include "ui/oauth.hpp"

namespace ui {

// A poll sleeps on its own thread, never on the loop.
term::Cmd doCheckOAuthStatus(api::ClientPtr client, std::string provider, std::chrono::milliseconds after) {
  return [client = std::move(client), provider = std::move(provider), after]() -> term::Msg {
    if (after.count() > 0) std::this_thread::sleep_for(after);
    auto r = client->OAuthStatus(provider);
    return oauthStatusMsg{provider, r.ok() && r.value.Connected, r.err};
  };
}

term::Cmd doRevokeOAuth(api::ClientPtr client, std::string provider) {
  return [client = std::move(client), provider = std::move(provider)]() -> term::Msg {
    return oauthRevokedMsg{provider, client->RevokeOAuth(provider)};
  };
}

// The token lives only in this command until the request carries it.
term::Cmd doStorePersonalToken(api::ClientPtr client, std::string provider, std::string token,
                               std::map<std::string, std::string> extra) {
  return [client = std::move(client), provider = std::move(provider), token = std::move(token),
          extra = std::move(extra)]() -> term::Msg {
    return personalTokenSavedMsg{provider, client->StorePersonalToken(provider, token, extra)};
  };
}

namespace {

oauthFlowStartedMsg flowStarted(const std::string& provider, api::Result<std::string> r) {
  return {provider, r.ok() ? std::move(r.value) : std::string(), std::move(r.err)};
}

}  // namespace

term::Cmd doStartOAuthFlow(api::ClientPtr client, std::string provider) {
  return [client = std::move(client), provider = std::move(provider)]() -> term::Msg {
    return flowStarted(provider, client->StartOAuthFlow(provider));
  };
}

term::Cmd doStartOAuthFlowWithShop(api::ClientPtr client, std::string provider, std::string shop) {
  return [client = std::move(client), provider = std::move(provider), shop = std::move(shop)]() -> term::Msg {
    return flowStarted(provider, client->StartOAuthFlowWithShop(provider, shop));
  };
}

bool isWebAddress(std::string_view url) {
  auto startsWithNoCase = [url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  if (!startsWithNoCase("http://") && !startsWithNoCase("https://")) return false;
  for (char c : url)
    if (c <= ' ' || c >= 0x7f) return false;
  return true;
}

runner::Error openBrowser(const std::string& url) {
  if (!isWebAddress(url)) return "not a web address: " + url;
  return runner::StartDetached(browserOpener, {url});
}

}  // namespace ui
