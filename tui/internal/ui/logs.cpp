#include "ui/logs.hpp"

#include <algorithm>
#include <utility>

#include "style/style.hpp"
#include "text/sanitize.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr char kActivityTitle[] = "activity";

void capLines(std::vector<std::string>& lines) {
  if (lines.size() > logsMaxLines) lines.erase(lines.begin(), lines.end() - logsMaxLines);
}

std::string joined(const std::vector<std::string>& lines) {
  std::size_t size = lines.size();
  for (const auto& l : lines) size += l.size();
  std::string content;
  content.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) content += '\n';
    content += lines[i];
  }
  return content;
}

std::string commandText(const services::OutputSource& s) {
  std::string text = s.argv0;
  for (const auto& a : s.args) text += ' ' + a;
  return text;
}

// A producer of the file's lines for a stream: the services library follows
// the file, the stream's sink takes what it finds.
term::StreamProducer fileProducer(std::string path) {
  return [path = std::move(path)](term::StreamSink& sink) {
    const services::LineSink lines{[&sink](std::string line) { return sink.Push(std::move(line)); },
                                   [&sink](std::chrono::milliseconds d) { return sink.WaitStop(d); }};
    return services::followFile(path, services::kFollowTail, lines);
  };
}

}  // namespace

const widgets::KeyMap<logsAction>& logsKeys() {
  static const widgets::KeyMap<logsAction> keys = {
      {{"f"}, "f", "toggle follow", logsAction::follow},
      {{"up", "down", "k", "j", "pgup", "pgdown"}, "↑↓/PgUp/PgDn", "scroll", logsAction::scroll},
      {{"a"}, "a", "activity", logsAction::activity},
      {{" ", "b"}, "space/b", "page down, page up", logsAction::scroll, false},
      {{"d", "u", "ctrl+d", "ctrl+u"}, "d/u", "half a page down, up", logsAction::scroll, false},
  };
  return keys;
}

std::vector<widgets::KeyHelp> LogsModel::keyHelp() const { return logsKeys().Keys(); }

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
    addActivity({add->line}, false);
    return {};
  }
  if (const auto* a = term::As<activityMsg>(msg)) {
    addActivity(a->lines, true);
    return {};
  }
  // Every tab's requests answer here too: the failed ones are the console's activity.
  if (const auto* r = term::As<graphqlResultMsg>(msg)) {
    if (r->err && r->tab >= 0 && r->tab < tabCount)
      addActivity({describeFailedRequest(text::Line::Own(std::string("GraphQL ") + tabNames[r->tab] + " " + r->op), *r->err)},
                  true);
    return {};
  }
  if (const auto* f = term::As<followLogsMsg>(msg)) return followService(*f);
  if (const auto* s = term::As<term::StreamLinesMsg>(msg)) {
    onStreamLines(*s);
    return {};
  }
  if (const auto* e = term::As<term::StreamEndMsg>(msg)) {
    onStreamEnd(*e);
    return {};
  }
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    const auto* binding = logsKeys().Find(key->name);
    if (binding && binding->action == logsAction::activity) return showActivity();
    // "f" both toggles following and pages down, as the viewport binds it too.
    if (binding && binding->action == logsAction::follow) follow = !follow;
  }
  return viewport.Update(msg);
}

void LogsModel::addActivity(const std::vector<text::Line>& lines, bool stamped) {
  const std::string stamp = stamped ? clockText(now()) + " " : std::string();
  for (const text::Line& line : lines) activity.push_back(stamp + line.Cut(kActivityBytes).str());
  capLines(activity);
  if (!service) refresh();
}

term::Cmd LogsModel::followService(const followLogsMsg& msg) {
  term::Cmd stop = service && !service->stream.empty() ? term::CancelStream(service->stream) : term::Cmd{};
  const services::OutputSource& src = msg.source;
  Followed next;
  term::Cmd start;
  switch (src.kind) {
    case services::OutputSource::Kind::container: {
      next.title = msg.service + " · docker logs";
      next.stream = "logs-" + std::to_string(++streams);
      std::vector<std::string> argv = {src.argv0};
      argv.insert(argv.end(), src.args.begin(), src.args.end());
      start = term::StreamProgram(next.stream, std::move(argv));
      addActivity({text::Line::Own("following " + msg.service + ": " + commandText(src))}, true);
      break;
    }
    case services::OutputSource::Kind::file:
      next.title = msg.service + " · " + text::CleanLine(src.name).str();
      next.stream = "logs-" + std::to_string(++streams);
      start = term::Stream(next.stream, fileProducer(src.name));
      addActivity({text::Line::Own("following " + msg.service + ": ") + text::CleanLine(src.name)}, true);
      break;
    case services::OutputSource::Kind::none:
      next.title = msg.service;
      next.lines.push_back(text::Sanitize(src.nothing));
      break;
  }
  service = std::move(next);
  refresh();
  return term::Batch({std::move(stop), std::move(start)});
}

term::Cmd LogsModel::showActivity() {
  if (!service) return {};
  term::Cmd stop = service->stream.empty() ? term::Cmd{} : term::CancelStream(service->stream);
  service.reset();
  refresh();
  return stop;
}

void LogsModel::onStreamLines(const term::StreamLinesMsg& msg) {
  if (!service || msg.id != service->stream) return;
  if (msg.skipped > 0) service->lines.push_back("(" + std::to_string(msg.skipped) + " lines skipped)");
  for (const std::string& line : msg.lines) service->lines.push_back(text::Sanitize(line));
  capLines(service->lines);
  refresh();
}

void LogsModel::onStreamEnd(const term::StreamEndMsg& msg) {
  if (!service || msg.id != service->stream) return;
  service->stream.clear();
  const std::string ended = msg.err ? "(the output ended: " + *msg.err + ")" : "(the output ended)";
  service->lines.push_back(text::Sanitize(ended));
  capLines(service->lines);
  addActivity({text::CleanLine(service->title + ": " + ended)}, true);
  refresh();
}

void LogsModel::refresh() {
  viewport.SetContent(joined(lines()));
  if (follow) viewport.GotoBottom();
}

std::string LogsModel::header() const {
  return StyleHeader.Render("  Logs") + "  " + (follow ? StyleOK.Render("follow: on") : StyleMuted.Render("follow: off")) +
         "  " + (service ? service->title : std::string(kActivityTitle));
}

std::string LogsModel::help() { return StyleHelp.Render(logsKeys().HelpLine()); }

int LogsModel::chromeRows() const { return style::Height(header()) + style::Height(help()); }

std::string LogsModel::View() const { return header() + '\n' + viewport.View() + '\n' + help(); }

std::vector<std::string> LogsModel::keyNames() { return widgets::KeyNamesOf(logsKeys()); }

}  // namespace ui
