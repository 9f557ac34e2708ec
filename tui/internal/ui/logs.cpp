/*
 * Shows one of two sources in a single viewport: the console's activity, or the output of a
 * followed service. The activity deque keeps growing in both states, while a service's lines live
 * only in the viewport, so going back to the activity rebuilds the viewport from the deque.
 * Whether service is set decides who may write to the viewport. Update turns messages into lines;
 * following a service starts a stream whose id ties later lines and its end to that service, and
 * both sources drop their oldest lines at a bound.
 */
#include "ui/logs.hpp"

#include <algorithm>
#include <utility>

#include "style/style.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr char kActivityTitle[] = "activity";

// A producer of the file's lines for a stream: the services library follows
// the file, the stream's sink takes what it finds.
term::StreamProducer fileProducer(std::string path, std::string via) {
  // The producer owns its path and via, since it runs after this function has returned; the sink
  // is only borrowed for the length of the call.
  return [path = std::move(path), via = std::move(via)](term::StreamSink& sink) {
    const services::LineSink lines{[&sink](std::string line) { return sink.Push(std::move(line)); },
                                   [&sink](std::chrono::milliseconds d) { return sink.WaitStop(d); },
                                   [&sink] { return sink.Stopping(); }};
    return services::followFile(path, services::kFollowTail, lines, services::kFollowPoll, via);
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
  // A size to work with until the first tabSizeMsg brings the real one.
  m.viewport = widgets::Viewport(80, 20);
  return m;
}

void LogsModel::SetSize(int w, int h) { viewport.SetSize(std::max(w, 0), std::max(h, 0)); }

term::Cmd LogsModel::Update(const term::Msg& msg) {
  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    // In a tab shorter than the header and help this is negative; SetSize raises it to 0.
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
    // The range check guards the tabNames lookup below, as the index comes with the message.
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
    // Returns before the viewport sees the key; the other bindings fall through to it, because it
    // does the scrolling.
    if (binding && binding->action == logsAction::activity) return showActivity();
    // "f" both toggles following and pages down, as the viewport binds it too.
    if (binding && binding->action == logsAction::follow) follow = !follow;
  }
  return viewport.Update(msg);
}

void LogsModel::addActivity(const std::vector<text::Line>& lines, bool stamped) {
  // Taken once, so the lines of one call share the same time.
  const std::string stamp = stamped ? clockText(now()) + " " : std::string();
  for (const text::Line& line : lines) {
    activity.push_back(stamp + line.Cut(kActivityBytes).str());
    // While a service is followed the viewport holds its lines, so the activity grows only in the
    // deque.
    if (!service) viewport.Append(activity.back());
  }
  // With 1999 lines held and 3 added, 2002 stand against 2000 and the 2 oldest go. The viewport
  // drops the same number below, which keeps it equal to the deque.
  const std::size_t drop = activity.size() > logsMaxLines ? activity.size() - logsMaxLines : 0;
  activity.erase(activity.begin(), activity.begin() + static_cast<std::ptrdiff_t>(drop));
  if (service) return;
  viewport.DropFront(drop);
  if (follow) viewport.GotoBottom();
}

term::Cmd LogsModel::followService(const followLogsMsg& msg) {
  // Built from the old service before it is replaced below. A stream that has ended has an empty
  // id and needs no cancelling.
  term::Cmd stop = service && !service->stream.empty() ? term::CancelStream(service->stream) : term::Cmd{};
  const services::OutputSource& src = msg.source;
  Followed next;
  term::Cmd start;
  switch (src.kind) {
    case services::OutputSource::Kind::container: {
      next.title = msg.service + " · docker logs";
      // The counter gives each stream a new id, even for the same service, so lines still on their
      // way from a cancelled stream match nothing.
      next.stream = "logs-" + std::to_string(++streams);
      std::vector<std::string> argv = {src.argv0};
      argv.insert(argv.end(), src.args.begin(), src.args.end());
      start = term::StreamProgram(next.stream, std::move(argv));
      addActivity({text::Line::Own("following " + msg.service + ": ") + src.shown}, true);
      break;
    }
    case services::OutputSource::Kind::file:
      next.title = msg.service + " · " + src.shown.str();
      next.stream = "logs-" + std::to_string(++streams);
      start = term::Stream(next.stream, fileProducer(src.name, src.via));
      addActivity({text::Line::Own("following " + msg.service + ": ") + src.shown}, true);
      break;
    case services::OutputSource::Kind::none:
      next.title = msg.service;
      break;
  }
  // Set before any service line is added, because addServiceLine and settleService count in
  // service->bytes. The viewport is cleared after the "following" line went to the activity, which
  // may have put that line on show.
  service = std::move(next);
  viewport.Clear();
  if (src.kind == services::OutputSource::Kind::none) addServiceLine(src.nothing);
  settleService();
  return term::Batch({std::move(stop), std::move(start)});
}

term::Cmd LogsModel::showActivity() {
  if (!service) return {};
  // The id must be read before the reset below; refresh then finds no service and the viewport
  // belongs to the activity again.
  term::Cmd stop = service->stream.empty() ? term::Cmd{} : term::CancelStream(service->stream);
  service.reset();
  refresh();
  // The service's lines are gone: what they held goes back to the system.
  return term::Batch({std::move(stop), term::ReleaseMemory()});
}

void LogsModel::onStreamLines(const term::StreamLinesMsg& msg) {
  if (!service || msg.id != service->stream) return;
  // The gap is noted ahead of the lines that came after it.
  if (msg.skipped > 0) addServiceLine("(" + std::to_string(msg.skipped) + " lines skipped)");
  for (const text::Line& line : msg.lines) addServiceLine(line.str());
  settleService();
}

void LogsModel::onStreamEnd(const term::StreamEndMsg& msg) {
  if (!service || msg.id != service->stream) return;
  // Marks the stream as over, so that leaving this service later does not cancel it; the lines
  // received stay on show.
  service->stream.clear();
  const text::Line ended = msg.err ? "(the output ended: " + *msg.err + ")" : text::Line("(the output ended)");
  addServiceLine(ended);
  settleService();
  // Noted in the activity as well, where it outlasts the service's lines.
  addActivity({text::Line::Own(service->title + ": ") + ended}, true);
}

// Counts the line before it is moved away. Callers run settleService afterwards, once per batch,
// to bring the total back within the bounds.
void LogsModel::addServiceLine(std::string line) {
  service->bytes += line.size();
  viewport.Append(std::move(line));
}

void LogsModel::settleService() {
  const auto& held = viewport.Lines();
  std::size_t drop = 0;
  // Counts from the oldest line how many must go, and takes their sizes off the total. 2003 short
  // lines lose 3; the byte bound stops at the last line, so a single line longer than logsMaxBytes
  // is still shown.
  for (std::size_t n = held.size(); n - drop > logsMaxLines || (service->bytes > logsMaxBytes && n - drop > 1); ++drop)
    service->bytes -= held[drop].size();
  // One drop for the whole batch, after the loop, since the loop reads the viewport's own lines by
  // index.
  viewport.DropFront(drop);
  if (follow) viewport.GotoBottom();
}

std::vector<std::string> LogsModel::lines() const {
  if (!service) return {activity.begin(), activity.end()};
  return {viewport.Lines().begin(), viewport.Lines().end()};
}

void LogsModel::refresh() {
  viewport.Clear();
  for (const std::string& line : activity) viewport.Append(line);
  if (follow) viewport.GotoBottom();
}

std::string LogsModel::header() const {
  return StyleHeader.Render("  Logs") + "  " + (follow ? StyleOK.Render("follow: on") : StyleMuted.Render("follow: off")) +
         "  " + (service ? service->title : std::string(kActivityTitle));
}

std::string LogsModel::help() { return StyleHelp.Render(logsKeys().HelpLine()); }

// Measured from the rendered texts, so a header or help that takes more rows leaves fewer to the
// viewport at the next tabSizeMsg.
int LogsModel::chromeRows() const { return style::Height(header()) + style::Height(help()); }

std::string LogsModel::View() const { return header() + '\n' + viewport.View() + '\n' + help(); }

std::vector<std::string> LogsModel::keyNames() { return widgets::KeyNamesOf(logsKeys()); }

}  // namespace ui
