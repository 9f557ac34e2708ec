#include "ui/logs.hpp"

#include <algorithm>

#include "style/style.hpp"
#include "text/sanitize.hpp"
#include "ui/styles.hpp"

namespace ui {

LogsModel NewLogsModel() {
  LogsModel m;
  m.viewport = widgets::Viewport(80, 20);
  return m;
}

void LogsModel::SetSize(int w, int h) { viewport.SetSize(std::max(w, 0), std::max(h, 0)); }

term::Cmd LogsModel::Update(const term::Msg& msg) {
  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    SetSize(size->width, size->height - chromeRows());
    return {};
  }
  if (const auto* add = term::As<logAppendMsg>(msg)) {
    // Lines may come from anywhere, so they are made safe before they reach the screen.
    lines.push_back(text::Sanitize(add->line));
    if (lines.size() > logsMaxLines) lines.erase(lines.begin(), lines.end() - logsMaxLines);
    std::size_t size = lines.size();
    for (const auto& l : lines) size += l.size();
    std::string content;
    content.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) content += '\n';
      content += lines[i];
    }
    viewport.SetContent(content);
    if (follow) viewport.GotoBottom();
    return {};
  }
  // "f" both toggles following and pages down, as the viewport binds it too.
  if (const auto* key = term::As<term::KeyMsg>(msg); key && key->name == "f") follow = !follow;
  return viewport.Update(msg);
}

std::string LogsModel::header() const {
  return StyleHeader.Render("  Logs") + "  " + (follow ? StyleOK.Render("follow: on") : StyleMuted.Render("follow: off"));
}

std::string LogsModel::help() { return StyleHelp.Render("  f: toggle follow  ↑↓/PgUp/PgDn: scroll"); }

int LogsModel::chromeRows() const { return style::Height(header()) + style::Height(help()); }

std::string LogsModel::View() const { return header() + '\n' + viewport.View() + '\n' + help(); }

}  // namespace ui
