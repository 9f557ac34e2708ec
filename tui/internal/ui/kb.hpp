// The KB tab: the knowledge-base sources fed by the connected services.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "ui/list_filter.hpp"
#include "ui/load.hpp"
#include "ui/packed.hpp"
#include "ui/tab.hpp"
#include "widgets/keymap.hpp"
#include "widgets/list.hpp"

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
  // The cursor over the sources and the window of them drawn: a tenant may
  // have thousands, and only the rows the tab has room for are built.
  widgets::List rows;
  // "/": the sources whose row shows the typed text; rows count among them.
  ListFilter filtered;
  text::Line err;
  api::ClientPtr apiClient;
  // Rows the tab may draw in, 0 while unknown.
  int height = 0;
  // Sources whose status is "connected", counted when they arrive rather than on every frame.
  int connected = 0;
  Load sourcesLoad;
  std::uint64_t session = 0;

  term::Cmd Init() { return loadSources(); }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // The filter line is a text field while it is typed in.
  unsigned claimedKeys() const { return filtered.line.Typing() ? claimText : claimNone; }
  // Every key of the tab with what it does.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();

  // The source list, unless its load is already out.
  term::Cmd loadSources();

 private:
  term::Cmd onSources(const graphqlResultMsg& r);
  // The list's window, from the rows its surroundings take.
  void fit();
  // The rows the filter keeps, found again after its text changed.
  void refilter();
  // After the sources were replaced; `row`: where the selected source is now, -1 when gone.
  void reloaded(int row);
  // Source i's row as drawn, for the filter to match.
  std::function<std::string(int)> shownTextOf() const;
  term::Cmd onFilterMsg(const term::Msg& msg);
  // What is drawn above and below the rows of a list that is not empty.
  std::string aboveRows() const;
  std::string belowRows() const;
};

enum class kbAction { move, refresh, hint, filter, clearFilter };
// The tab's keys; its help line is built from them.
const widgets::KeyMap<kbAction>& kbKeys();

KBModel NewKBModel(api::ClientPtr apiClient);

// One source per object of a list value, in order; nothing when it is no list.
Packed<api::KBSource> decodeKBSources(const api::Value& list);
// The kbSources of an answer's data, or nothing when it holds no source list.
std::any decodeSourcesAnswer(const api::Value& data);
inline constexpr char kbOpSources[] = "sources";

}  // namespace ui
