// The OAuth tab's background work: the client's calls.
#include <thread>
#include <utility>

#include "ui/activity.hpp"
#include "ui/oauth.hpp"

namespace ui {

// A poll sleeps on its own thread, never on the loop.
term::Cmd doCheckOAuthStatus(api::ClientPtr client, std::string provider, Ticket ticket, std::uint64_t flow,
                             std::chrono::milliseconds after) {
  return [client = std::move(client), provider = std::move(provider), ticket = std::move(ticket), flow,
          after]() -> term::Msg {
    if (after.count() > 0) std::this_thread::sleep_for(after);
    auto r = client->OAuthStatus(provider);
    return oauthStatusMsg{provider, r.ok() && r.value.Connected, r.err, ticket, flow, r.kind};
  };
}

term::Cmd doRevokeOAuth(api::ClientPtr client, std::string provider, Ticket ticket) {
  return [client = std::move(client), provider = std::move(provider), ticket = std::move(ticket)]() -> term::Msg {
    api::Done r = client->RevokeOAuth(provider);
    return oauthRevokedMsg{provider, std::move(r.err), ticket, r.kind};
  };
}

// The token lives only in this command until the request carries it.
term::Cmd doStorePersonalToken(api::ClientPtr client, std::string provider, std::string token,
                               std::map<std::string, std::string> extra, Ticket ticket) {
  return [client = std::move(client), provider = std::move(provider), token = std::move(token),
          extra = std::move(extra), ticket = std::move(ticket)]() -> term::Msg {
    // The client masks the token and its extra fields in what a server quotes back.
    api::Done r = client->StorePersonalToken(provider, token, extra);
    return personalTokenSavedMsg{provider, std::move(r.err), ticket, r.kind};
  };
}

namespace {

oauthFlowStartedMsg flowStarted(const std::string& provider, api::Result<api::AuthorizeAddress> r, const Ticket& ticket) {
  return {provider, std::move(r.value.URL), std::move(r.err), ticket, r.kind, std::move(r.value.Shown)};
}

}  // namespace

term::Cmd doStartOAuthFlow(api::ClientPtr client, std::string provider, Ticket ticket) {
  return [client = std::move(client), provider = std::move(provider), ticket = std::move(ticket)]() -> term::Msg {
    return flowStarted(provider, client->StartOAuthFlow(provider), ticket);
  };
}

term::Cmd doStartOAuthFlowWithShop(api::ClientPtr client, std::string provider, std::string shop, Ticket ticket) {
  return [client = std::move(client), provider = std::move(provider), shop = std::move(shop),
          ticket = std::move(ticket)]() -> term::Msg {
    return flowStarted(provider, client->StartOAuthFlowWithShop(provider, shop), ticket);
  };
}

}  // namespace ui
