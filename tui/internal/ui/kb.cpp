#include "ui/kb.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/graphql.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// The tenant is written into the text, never sent as a variable.
constexpr const char* kSourcesQuery =
    "query { getIntegrations(tenantId: 0) { serviceName status lastConnected capabilities } }";

constexpr int kNameWidth = 18;
constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kCapabilitiesBytes = 30;

bool isConnected(const api::KBSource& s) { return s.Status == "connected"; }

std::string stateLabel(const api::KBSource& s) {
  if (isConnected(s)) return StyleOK.Render("● connected ");
  return StyleMuted.Render("○ " + s.Status + "    ");
}

std::string capabilitiesCell(const std::vector<std::string>& capabilities) {
  std::string joined;
  for (std::size_t i = 0; i < capabilities.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += capabilities[i];
  }
  std::string shown = style::truncate(joined, kCapabilitiesBytes);
  return shown.empty() ? StyleMuted.Render("—") : shown;
}

std::string sourceRow(const api::KBSource& s, bool selected) {
  std::string row = (selected ? StyleWarning.Render(" ▶ ") : std::string("   ")) +
                    style::padRight(style::truncate(s.ServiceName, kNameBytes), kNameWidth) + " " + stateLabel(s) +
                    "  " + capabilitiesCell(s.Capabilities);
  return selected ? StyleWarning.Render(row) : row;
}

}  // namespace

KBModel NewKBModel(api::ClientPtr apiClient) {
  KBModel m;
  m.apiClient = std::move(apiClient);
  return m;
}

Packed<api::KBSource> decodeKBSources(const api::Value& list) {
  return readRecords<Packed<api::KBSource>>(list, [](const api::Value& o) {
    // Cleaned once here rather than on every frame.
    api::KBSource s{cellText(textField(o, "serviceName")), cellText(textField(o, "status")),
                    textField(o, "lastConnected"), textsField(o, "capabilities")};
    for (std::string& c : s.Capabilities) c = cellText(c);
    return s;
  });
}

std::any decodeSourcesAnswer(const api::Value& data) {
  const api::Value* list = memberOf(data, "getIntegrations");
  if (!list) return {};
  kbSources read{decodeKBSources(*list)};
  read.connected = static_cast<int>(std::count_if(read.list.begin(), read.list.end(), isConnected));
  return decoded(std::move(read));
}

term::Cmd KBModel::loadSources() {
  return startLoad(sourcesLoad, apiClient, session, {tabKB, kbOpSources, kSourcesQuery, {}, decodeSourcesAnswer});
}

term::Cmd KBModel::onSources(const graphqlResultMsg& r) {
  if (!sourcesLoad.Accept(r.ticket)) return releaseAfter(r);
  if (r.err) {
    sources.clear();
    connected = 0;
    cursor = 0;
    err = cellText(*r.err);
    return {};
  }
  err.clear();
  if (kbSources* read = recordsOf<kbSources>(r.records)) {
    sources = std::move(read->list);
    connected = read->connected;
  }
  return releaseAfter(r);
}

term::Cmd KBModel::Update(const term::Msg& msg) {
  if (const auto* r = term::As<graphqlResultMsg>(msg)) return r->tab == tabKB ? onSources(*r) : term::Cmd{};

  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    const std::string& k = key->name;
    if ((k == "j" || k == "down") && cursor < static_cast<int>(sources.size()) - 1) ++cursor;
    if ((k == "k" || k == "up") && cursor > 0) --cursor;
    if (k == "r") return loadSources();
    return {};
  }

  if (const auto* size = term::As<tabSizeMsg>(msg)) height = size->height;
  if (const auto* s = term::As<sessionMsg>(msg)) {
    const int rows = height;
    *this = NewKBModel(s->client);
    height = rows;
    session = s->generation;
    return loadSources();
  }
  return {};
}

std::string KBModel::View() const {
  std::string out = StyleHeader.Render("  Knowledge Base — Sources") + "\n\n";
  if (!apiClient) return out + StyleWarning.Render("  Connect to server first (tab 1)") + "\n";

  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";

  if (sources.empty() && sourcesLoad.Out() && !sourcesLoad.Answered()) {
    out += StyleMuted.Render("  Loading…") + "\n";
  } else if (sources.empty()) {
    out += StyleMuted.Render("  No integrations configured. Press r to refresh.") + "\n\n";
    out += StyleMuted.Render("  Connect vendors via the OAuth tab (6) to populate the KB.") + "\n";
  } else {
    out += StyleMuted.Render(fmt::format("  {}/{} providers connected", connected, sources.size())) + "\n\n";
    out += StyleMuted.Render("  " + style::padRight("Provider", kNameWidth) + " " + style::padRight("Status", 12) +
                             "  Capabilities") +
           "\n";
    std::string rule = "  ";
    for (int i = 0; i < 60; ++i) rule += "─";
    out += StyleMuted.Render(rule) + "\n";

    // Only the rows the tab has are drawn. A view cut here ends with a line
    // end, whose empty row is the tab's last: `height` rows hold height - 1 line ends.
    std::size_t rows = sources.size();
    if (height > 0) {
      const auto above = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
      const auto ends = static_cast<std::size_t>(height - 1);
      rows = std::min(rows, ends > above ? ends - above : 0);
    }
    for (std::size_t i = 0; i < rows; ++i) out += sourceRow(sources[i], static_cast<int>(i) == cursor) + "\n";
    if (rows < sources.size()) return out;

    out += "\n" + StyleMuted.Render("  Connected providers sync their data into the vector KB") + "\n";
    out += StyleMuted.Render("  automatically after each OAuth flow or token connection.") + "\n";
  }
  out += "\n" + StyleHelp.Render("  ↑↓/j/k: move  r: refresh  OAuth tab (6): connect providers");
  return out;
}

}  // namespace ui
