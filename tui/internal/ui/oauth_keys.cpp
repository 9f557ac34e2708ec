// The OAuth tab's keys, one table per screen, and the layout of its list.
#include "ui/list_rows.hpp"
#include "ui/oauth.hpp"
#include "ui/styles.hpp"

namespace ui {

// Built on the first call and kept, so the returned reference stays valid. The same table feeds
// keyHelp, the help line in belowList and keyNames, which keeps the keys shown and the keys bound
// from drifting apart.
const widgets::KeyMap<oauthAction>& oauthListKeys() {
  static const widgets::KeyMap<oauthAction> keys = {
      {{"up", "k", "down", "j"}, "↑/↓ j/k", "move", oauthAction::move},
      {{"enter", " "}, "Enter", "connect", oauthAction::activate},
      {{"d"}, "d", "disconnect", oauthAction::disconnect},
      {{"r"}, "r", "refresh", oauthAction::refresh},
      {{"pgup", "pgdown", "home", "end", "g", "G"}, "PgUp/PgDn/Home/End/g/G", "page, first, last", oauthAction::move,
       false},
  };
  return keys;
}

// No plain letter is bound here, since letters have to reach the focused text field; saving is on
// Ctrl+S for that reason.
const widgets::KeyMap<oauthAction>& oauthTokenKeys() {
  static const widgets::KeyMap<oauthAction> keys = {
      {{"tab", "down", "shift+tab", "up"}, "Tab/↑↓", "move", oauthAction::field},
      {{"enter"}, "Enter", "next", oauthAction::next},
      {{"ctrl+s"}, "Ctrl+S", "save", oauthAction::save, true, " / "},
      {{"esc"}, "Esc", "cancel", oauthAction::back},
  };
  return keys;
}

// This screen has no text field, so "q" can serve as a second way back.
const widgets::KeyMap<oauthAction>& oauthGuideKeys() {
  static const widgets::KeyMap<oauthAction> keys = {
      {{"enter"}, "Enter", "open browser", oauthAction::open},
      {{"esc", "q"}, "Esc/q", "back", oauthAction::back},
  };
  return keys;
}

const widgets::KeyMap<oauthAction>& oauthShopKeys() {
  static const widgets::KeyMap<oauthAction> keys = {
      {{"enter"}, "Enter", "continue", oauthAction::next},
      {{"esc"}, "Esc", "cancel", oauthAction::back},
  };
  return keys;
}

const widgets::KeyMap<oauthAction>& oauthWaitKeys() {
  static const widgets::KeyMap<oauthAction> keys = {{{"esc"}, "Esc", "cancel", oauthAction::back}};
  return keys;
}

// Picks the table by the same states as View picks the screen. A new state needs a case in both,
// or it shows the list with the list's keys.
std::vector<widgets::KeyHelp> OAuthModel::keyHelp() const {
  switch (state) {
    case oauthStateTokenInput: return oauthTokenKeys().Keys();
    case oauthStateSetupGuide: return oauthGuideKeys().Keys();
    case oauthStateBrowserWait: return oauthWaitKeys().Keys();
    case oauthStateShopInput: return oauthShopKeys().Keys();
    default: return oauthListKeys().Keys();
  }
}

namespace {

// The lines of the list besides the rows: the group headings and the blanks around them.
constexpr int kBlankLine = -1;
// The markers are negative so that they can share one vector with row indices, which start at 0.
constexpr int kTokenHeading = -2;
constexpr int kBrowserHeading = -3;
// Both headings with their blanks, kept whichever groups the window shows so
// that it does not change size as it scrolls.
constexpr int kHeadingRows = 5;

// The index is not checked: it must lie in 0 to providers.size() - 1.
bool isTokenRow(int index) {
  const std::string& method = providers[static_cast<std::size_t>(index)].AuthMethod;
  return method == "token" || method == "token+extra";
}

bool isBrowserRow(int index) {
  const std::string& method = providers[static_cast<std::size_t>(index)].AuthMethod;
  return method == "browser" || method == "browser+shop";
}

}  // namespace

// The token group, then the browser group, each under its heading and only
// while some of its rows are in the window.
std::vector<int> OAuthModel::listLines() const {
  // With rows 3 to 6 in the window the result is -2, -1, 3, 4, -1, -3, -1, 5, 6: four rows plus
  // the five lines of kHeadingRows.
  std::vector<int> lines;
  const struct {
    int heading;
    bool (*holds)(int);
  } groups[] = {{kTokenHeading, isTokenRow}, {kBrowserHeading, isBrowserRow}};
  for (const auto& group : groups) {
    std::vector<int> shown;
    for (int i = rows.Offset(); i < rows.End(); ++i)
      if (group.holds(i)) shown.push_back(i);
    // A group with no row in the window adds neither its heading nor its blanks.
    if (shown.empty()) continue;
    if (!lines.empty()) lines.push_back(kBlankLine);
    lines.push_back(group.heading);
    lines.push_back(kBlankLine);
    lines.insert(lines.end(), shown.begin(), shown.end());
  }
  return lines;
}

// The space kept free is measured from the text of aboveList and belowList. Those grow with the
// login warning and the status line, so the fit goes stale when either changes and has to be done
// again.
void OAuthModel::fit() {
  fitList(rows, static_cast<int>(providers.size()), height,
          lineEnds(aboveList()) + kHeadingRows + lineEnds(belowList()) + 1);
}

std::string OAuthModel::renderProviderList() const {
  std::string out;
  for (const int line : listLines()) {
    // The three markers are tested before the row case because renderRow uses its argument as an
    // index into providers, where a negative one would be out of bounds.
    if (line == kBlankLine) {
      out += "\n";
    } else if (line == kTokenHeading) {
      out += StyleMuted.Render("  ── Token-based (paste your personal token) ──────────────────") + "\n";
    } else if (line == kBrowserHeading) {
      out += StyleMuted.Render("  ── Browser OAuth (register your own app with the provider) ─") + "\n";
    } else {
      out += renderRow(line);
    }
  }
  return out + rangeLine(rows);
}

// A table left out of this call has its key names missing from the result, so a new screen's table
// is added here as well.
std::vector<std::string> OAuthModel::keyNames() { return widgets::KeyNamesOf(oauthListKeys(), oauthTokenKeys(), oauthGuideKeys(), oauthShopKeys(), oauthWaitKeys()); }

}  // namespace ui
