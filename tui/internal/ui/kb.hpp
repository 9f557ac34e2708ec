// The KB tab: the knowledge-base sources fed by the connected services.
#pragma once

#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "ui/load.hpp"
#include "ui/packed.hpp"
#include "ui/tab.hpp"

namespace ui {

// The source list as an answer brings it, read off the loop.
struct kbSources {
  Packed<api::KBSource> list;
  // Sources whose status is "connected".
  int connected = 0;
};

class KBModel {
 public:
  Packed<api::KBSource> sources;
  int cursor = 0;
  std::string err;
  api::ClientPtr apiClient;
  // Rows the tab may draw in, 0 while unknown. Rows below it can never be seen, so
  // they are not built (a tenant may have thousands of sources).
  int height = 0;
  // Sources whose status is "connected", counted when they arrive rather than on every frame.
  int connected = 0;
  Load sourcesLoad;
  std::uint64_t session = 0;

  term::Cmd Init() { return loadSources(); }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  unsigned claimedKeys() const { return claimNone; }

  // The source list, unless its load is already out.
  term::Cmd loadSources();

 private:
  term::Cmd onSources(const graphqlResultMsg& r);
};

KBModel NewKBModel(api::ClientPtr apiClient);

// One source per object of a list value, in order; nothing when it is no list.
Packed<api::KBSource> decodeKBSources(const api::Value& list);
// The kbSources of an answer's data, or nothing when it holds no source list.
std::any decodeSourcesAnswer(const api::Value& data);
inline constexpr const char* kbOpSources = "sources";

}  // namespace ui
