/*
 * Loads the list of sources, filters it and draws the part that fits the tab. An answer reaches
 * onSources through Update, which replaces sources, then has reloaded bring the filter and cursor
 * in line, then has fit size the window; the order matters because each step reads what the one
 * before it left. Positions in rows count the filtered rows, so they go through filtered.RowAt
 * before they index sources. A session message rebuilds the whole model and loads again.
 */
#include "ui/kb.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/graphql.hpp"
#include "ui/list_rows.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// The tenant is written into the text, never sent as a variable.
constexpr char kSourcesQuery[] =
    "query { getIntegrations(tenantId: 0) { serviceName status lastConnected capabilities } }";

constexpr int kNameWidth = 18;
constexpr int kStatusWidth = 12;
constexpr std::size_t kStatusBytes = 12;  // "disconnected", the longest the server sends
constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kCapabilitiesBytes = 30;

bool isConnected(const api::KBSource& s) { return s.Status == "connected"; }

std::string stateLabel(const api::KBSource& s) {
  if (isConnected(s)) return StyleOK.Render("● connected ");
  // Cut like the name, so a long status cannot push the capabilities along.
  return StyleMuted.Render("○ " + style::truncate(s.Status, kStatusBytes) + "    ");
}

// The names are joined before the cut, so the limit holds for the whole cell and not for each
// capability.
std::string capabilitiesCell(const std::vector<text::Line>& capabilities) {
  std::string joined;
  for (std::size_t i = 0; i < capabilities.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += capabilities[i];
  }
  std::string shown = style::truncate(joined, kCapabilitiesBytes);
  return shown.empty() ? StyleMuted.Render("—") : shown;
}

// The row's cells as they read on the screen, for the filter to match.
std::string shownText(const api::KBSource& s) {
  // Built from the same cut cells as sourceRow, so the filter matches what can be seen: the part
  // of a long name beyond the cut is not found.
  return style::truncate(s.ServiceName, kNameBytes) + " " + style::Strip(stateLabel(s)) + " " +
         style::Strip(capabilitiesCell(s.Capabilities));
}

std::string sourceRow(const api::KBSource& s, bool selected) {
  std::string row = (selected ? StyleWarning.Render(" ▶ ") : std::string("   ")) +
                    style::padRight(style::truncate(s.ServiceName, kNameBytes), kNameWidth) + " " + stateLabel(s) +
                    "  " + capabilitiesCell(s.Capabilities);
  return selected ? StyleWarning.Render(row) : row;
}

}  // namespace

const widgets::KeyMap<kbAction>& kbKeys() {
  // The hint entry has no keys and exists for the help line; its case in Update does nothing.
  static const widgets::KeyMap<kbAction> keys = {
      {{"up", "k", "down", "j"}, "↑↓/j/k", "move", kbAction::move},
      {{"r"}, "r", "refresh", kbAction::refresh},
      {{}, "OAuth tab (6)", "connect providers", kbAction::hint},
      {{"pgup", "pgdown", "home", "end", "g", "G"}, "PgUp/PgDn/Home/End/g/G", "page, first, last", kbAction::move,
       false},
      {{"/"}, "/", "filter the sources", kbAction::filter, false},
      {{"esc"}, "Esc", "clear the filter", kbAction::clearFilter, false},
  };
  return keys;
}

KBModel NewKBModel(api::ClientPtr apiClient) {
  KBModel m;
  m.apiClient = std::move(apiClient);
  m.rows.GoKeys = true;
  return m;
}

Packed<api::KBSource> decodeKBSources(const api::Value& list) {
  return readRecords<Packed<api::KBSource>>(list, [](const api::Value& o) {
    api::KBSource s{api::LineField(o, "serviceName"), api::LineField(o, "status"),
                    api::LineField(o, "lastConnected"), {}};
    for (text::Line& c : api::LinesField(o, "capabilities")) s.Capabilities.push_back(c);
    return s;
  });
}

std::any decodeSourcesAnswer(const api::Value& data) {
  const api::Value* list = memberOf(data, "getIntegrations");
  // A missing member gives an empty std::any, whereas a member that is present but no list gives
  // an empty kbSources, which replaces the list shown with nothing.
  if (!list) return {};
  kbSources read{decodeKBSources(*list)};
  read.connected = static_cast<int>(std::count_if(read.list.begin(), read.list.end(), isConnected));
  return decoded(std::move(read));
}

term::Cmd KBModel::loadSources() {
  return startLoad(sourcesLoad, apiClient, session, {tabKB, kbOpSources, kSourcesQuery, {}, decodeSourcesAnswer});
}

term::Cmd KBModel::onSources(const graphqlResultMsg& r) {
  // An answer the load does not accept must not touch the list or the error; it is just handed on
  // to releaseAfter.
  if (!sourcesLoad.Accept(r.ticket)) return releaseAfter(r);
  if (r.err) {
    // A failed load drops the old list, so View takes its branch without rows and shows the error
    // there. The list is cleared before reloaded, which passes on its size.
    sources.clear();
    connected = 0;
    rows.Select(0);
    err = errorWords(*r.err);
    reloaded(-1);
    fit();
    return {};
  }
  err.clear();
  if (kbSources* read = recordsOf<kbSources>(r.records)) {
    // The selected source's name has to be read before the list is replaced, since the index
    // belongs to the old one. If "B" was at index 1 and now comes at index 3, the cursor follows
    // it to 3.
    const int selected = filtered.Selected(rows);
    const std::string name = selected < 0 ? std::string() : sources[static_cast<std::size_t>(selected)].ServiceName;
    sources = std::move(read->list);
    connected = read->connected;
    reloaded(indexOfKey(sources, name, [](const api::KBSource& s) { return s.ServiceName; }));
  }
  // Needed even when no records came: clearing the error takes two lines away above the rows.
  fit();
  return releaseAfter(r);
}

// A reload keeps the filter, and the cursor on its source, found by its name.
void KBModel::reloaded(int row) { filtered.Reload(rows, static_cast<int>(sources.size()), shownTextOf(), row); }

// The function returned holds `this` and looks into sources when called, so it must not outlive
// the model or be called with an index from an earlier list.
std::function<std::string(int)> KBModel::shownTextOf() const {
  return [this](int i) { return shownText(sources[static_cast<std::size_t>(i)]); };
}

void KBModel::refilter() { filtered.Refilter(rows, static_cast<int>(sources.size()), shownTextOf()); }

// What the filter line does with a message while it is typed in.
term::Cmd KBModel::onFilterMsg(const term::Msg& msg) {
  // Remembered because a key can hide the filter line without changing its text, and the rows must
  // be fitted again then too.
  const bool wasShown = filtered.line.Shown();
  widgets::Filter::Step step = filtered.line.Update(msg);
  if (step.changed) refilter();
  if (step.changed || wasShown != filtered.line.Shown()) fit();
  return step.cmd;
}

// The surroundings are measured from the very text View draws, so a line added to either part is
// counted by itself. The 1 is for the help line, which closes belowRows without a line end.
void KBModel::fit() {
  fitList(rows, filtered.Count(static_cast<int>(sources.size())), height,
          lineEnds(aboveRows()) + lineEnds(belowRows()) + 1);
}

std::vector<widgets::KeyHelp> KBModel::keyHelp() const {
  return filtered.line.Typing() ? filterTypingKeys() : kbKeys().Keys();
}

term::Cmd KBModel::Update(const term::Msg& msg) {
  // Answers carry the tab they were asked for; those of other tabs are dropped here.
  if (const auto* r = term::As<graphqlResultMsg>(msg)) return r->tab == tabKB ? onSources(*r) : term::Cmd{};

  // Comes before the key lookup, so that "j" or "r" typed into the filter becomes text instead of
  // moving the cursor or starting a refresh.
  if (filtered.line.Typing() && (term::As<term::KeyMsg>(msg) || term::As<term::PasteMsg>(msg)))
    return onFilterMsg(msg);
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    const auto* binding = kbKeys().Find(key->name);
    if (!binding) return {};
    switch (binding->action) {
      case kbAction::move: rows.Key(key->name); return {};
      case kbAction::refresh: return loadSources();
      case kbAction::hint: return {};
      case kbAction::filter: {
        // The filter opens just when View would draw rows; without a client or sources there is no
        // list to narrow.
        if (!apiClient || sources.empty()) return {};
        filtered.line.Start();
        fit();
        return {};
      }
      case kbAction::clearFilter:
        if (!filtered.line.Shown()) return {};
        filtered.line.Clear();
        refilter();
        fit();
        return {};
    }
    return {};
  }
  if (const auto* mouse = term::As<term::MouseMsg>(msg)) {
    // The line ends above the rows tell the list on which line its first row is drawn, so clicks
    // land right with an error shown as well.
    if (apiClient && !sources.empty()) rows.Mouse(*mouse, lineEnds(aboveRows()));
    return {};
  }

  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    height = size->height;
    fit();
  }
  if (const auto* s = term::As<sessionMsg>(msg)) {
    // The new model starts with height 0, meaning unknown, so the tab's size is carried over by
    // hand. The generation is set before loadSources, which passes it to the load.
    const int tabHeight = height;
    *this = NewKBModel(s->client);
    height = tabHeight;
    session = s->generation;
    return loadSources();
  }
  return {};
}

std::string KBModel::aboveRows() const {
  std::string out = StyleHeader.Render("  Knowledge Base — Sources") + "\n" +
                    filtered.View(static_cast<int>(sources.size())) + "\n";
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  // Both numbers are of the full list, so typing a filter does not change them.
  out += StyleMuted.Render(fmt::format("  {}/{} providers connected", connected, sources.size())) + "\n\n";
  out += StyleMuted.Render("  " + style::padRight("Provider", kNameWidth) + " " + style::padRight("Status", kStatusWidth) +
                           "  Capabilities") +
         "\n";
  std::string rule = "  ";
  // Appended in a loop because "─" takes several bytes in UTF-8 and cannot be repeated as a single
  // char.
  for (int i = 0; i < 60; ++i) rule += "─";
  return out + StyleMuted.Render(rule) + "\n";
}

std::string KBModel::belowRows() const {
  return "\n" + StyleMuted.Render("  Connected providers sync their data into the vector KB") + "\n" +
         StyleMuted.Render("  automatically after each OAuth flow or token connection.") + "\n" + "\n" +
         StyleHelp.Render(kbKeys().HelpLine());
}

std::string KBModel::View() const {
  if (apiClient && !sources.empty()) {
    std::string out = aboveRows();
    // Just the window's rows are built. With a filter keeping sources 4 and 9, positions 0 and 1
    // are drawn from those two, while the cursor is compared by position.
    for (int i = rows.Offset(); i < rows.End(); ++i)
      out += sourceRow(sources[static_cast<std::size_t>(filtered.RowAt(i))], i == rows.Cursor()) + "\n";
    return out + rangeLine(rows) + belowRows();
  }

  std::string out = StyleHeader.Render("  Knowledge Base — Sources") + "\n\n";
  if (!apiClient) return out + StyleWarning.Render("  Connect to server first (tab 1)") + "\n";
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  // While a load is out and nothing has been answered, the list is unknown rather than empty, so
  // the advice to connect vendors waits.
  if (sourcesLoad.Out() && !sourcesLoad.Answered()) {
    out += StyleMuted.Render("  Loading…") + "\n";
  } else {
    out += StyleMuted.Render("  No integrations configured. Press r to refresh.") + "\n\n";
    out += StyleMuted.Render("  Connect vendors via the OAuth tab (6) to populate the KB.") + "\n";
  }
  return out + "\n" + StyleHelp.Render(kbKeys().HelpLine());
}

std::vector<std::string> KBModel::keyNames() { return widgets::KeyNamesOf(kbKeys()); }

}  // namespace ui
