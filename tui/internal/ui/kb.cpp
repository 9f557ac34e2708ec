#include "ui/kb.hpp"

#include <utility>

#include "ui/messages.hpp"

namespace ui {

KBModel NewKBModel(api::ClientPtr apiClient) {
  KBModel m;
  m.apiClient = std::move(apiClient);
  return m;
}

// Not wired to the server yet.
term::Cmd KBModel::loadSources() const { return {}; }

term::Cmd KBModel::Update(const term::Msg& msg) {
  const auto* r = term::As<graphqlResultMsg>(msg);
  if (!r || r->tab != tabKB) return {};
  if (r->err) {
    sources.clear();
    cursor = 0;
  }
  err = r->err.value_or("");
  return {};
}

std::string KBModel::View() const { return {}; }

}  // namespace ui
