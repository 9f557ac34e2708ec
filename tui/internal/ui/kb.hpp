// The KB tab: the knowledge-base sources fed by the connected services.
#pragma once

#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"

namespace ui {

class KBModel {
 public:
  std::vector<api::KBSource> sources;
  int cursor = 0;
  std::string err;
  api::ClientPtr apiClient;

  term::Cmd Init() const { return {}; }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return false; }

  term::Cmd loadSources() const;
};

KBModel NewKBModel(api::ClientPtr apiClient);

}  // namespace ui
