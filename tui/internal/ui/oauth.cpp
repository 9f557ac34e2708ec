#include "ui/oauth.hpp"

#include <utility>

#include "ui/styles.hpp"

namespace ui {

OAuthModel NewOAuthModel(api::ClientPtr apiClient) {
  OAuthModel m;
  m.apiClient = std::move(apiClient);
  m.shopInput.CharLimit = 100;
  m.shopInput.Placeholder = "your-store.myshopify.com";
  m.spinner = widgets::Spinner(widgets::SpinnerDot);
  m.spinner.Style = StyleWarning;
  return m;
}

// The status checks are not wired up yet.
term::Cmd OAuthModel::Init() const { return {}; }

term::Cmd OAuthModel::Update(const term::Msg& msg) {
  if (const auto* s = term::As<oauthStatusMsg>(msg)) {
    auto& entry = statuses[s->provider];
    entry.checked = true;
    entry.connected = !s->err && s->connected;
    entry.err.clear();
    if (s->err) {
      const bool unreachable = s->err->find("connection refused") != std::string::npos ||
                               s->err->find("i/o timeout") != std::string::npos;
      entry.err = unreachable ? "server unreachable" : "not connected";
    }
  }
  return {};
}

std::string OAuthModel::View() const { return {}; }

}  // namespace ui
