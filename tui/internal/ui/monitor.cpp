/*
 * Keeps the state of a tab with two views, local processes and job history, and turns messages and
 * keys into changes of it. Update passes a message to update and then calls fit, so both list
 * windows follow whatever changed. Scans, process actions and job loads leave as commands; their
 * results come back as messages that replace procs or jobs, set status texts and may start a next
 * step, as a finished action leads to a delayed rescan. scanOut and scanQueued hold this to one
 * scan at a time. jobRows counts among the jobs the filter keeps, so its cursor goes through
 * jobFilter to reach jobs.
 */
#include "ui/monitor.hpp"

#include <algorithm>
#include <utility>

#include "ui/activity.hpp"
#include "ui/chat.hpp"
#include "ui/follow.hpp"
#include "ui/graphql.hpp"
#include "ui/list_rows.hpp"
#include "ui/shared.hpp"

namespace ui {

namespace {

constexpr const char* kJobsQuery = jobHistoryQuery;

}  // namespace

// The paging keys share the move action with the arrows: handleProcKey hands the pressed key
// itself to the list, which tells them apart. Letter case matters, as "r" restarts the row and "R"
// rescans.
const widgets::KeyMap<procAction>& procKeys() {
  static const widgets::KeyMap<procAction> keys = {
      {{"up", "k", "down", "j"}, "↑↓/k/j", "move", procAction::move},
      {{"s"}, "s", "stop", procAction::stop},
      {{"r"}, "r", "restart", procAction::restart},
      {{"enter", " "}, "Enter", "start", procAction::start},
      {{"R"}, "R", "refresh", procAction::refresh},
      {{"J"}, "J", "jobs view", procAction::jobsView},
      {{"l"}, "l", "follow the service's output in Logs", procAction::logs, false},
      {{"pgup", "pgdown", "home", "end", "g", "G"}, "PgUp/PgDn/Home/End/g/G", "page, first, last", procAction::move,
       false},
  };
  return keys;
}

// "r" reloads here but restarts a process in the other view, so a key must be looked up in the
// table of the view shown.
const widgets::KeyMap<jobAction>& jobKeys() {
  static const widgets::KeyMap<jobAction> keys = {
      {{"up", "k", "down", "j"}, "↑↓/j/k", "move", jobAction::move},
      {{"r"}, "r", "refresh", jobAction::refresh},
      {{"P"}, "P", "process view", jobAction::procsView},
      {{"enter"}, "enter", "open the job's thread", jobAction::open, false},
      {{"pgup", "pgdown", "home", "end", "g", "G"}, "PgUp/PgDn/Home/End/g/G", "page, first, last", jobAction::move,
       false},
      {{"/"}, "/", "filter the jobs", jobAction::filter, false},
      {{"esc"}, "Esc", "clear the filter", jobAction::clearFilter, false},
  };
  return keys;
}

// With no other key bound, handleJobKey's lookup drops the rest before they reach an action that
// needs a client.
const widgets::KeyMap<jobAction>& jobKeysLoggedOut() {
  static const widgets::KeyMap<jobAction> keys = {{{"P"}, "P", "process view", jobAction::procsView}};
  return keys;
}

MonitorModel NewMonitorModel(api::ClientPtr apiClient, config::ConfigPtr cfg) {
  MonitorModel m;
  m.cfg = std::move(cfg);
  m.apiClient = std::move(apiClient);
  m.procs = services::defaultCatalog();
  m.procRows.GoKeys = true;
  m.jobRows.GoKeys = true;
  // Sizes the windows once for the first frame; after this, Update does it.
  m.fit();
  return m;
}

// The initialiser below is positional, so its texts must stay in the order api::Job takes them.
Packed<api::Job> decodeJobs(const api::Value& list) {
  return readRecords<Packed<api::Job>>(list, [](const api::Value& o) {
    // Cleaned once here rather than on every frame.
    return api::Job{textField(o, "id"),
                    api::LineField(o, "goal"),
                    api::LineField(o, "status"),
                    api::LineField(o, "createdAt"),
                    api::LineField(o, "completedAt"),
                    textField(o, "threadId")};
  });
}

// An answer without getJobHistory or its jobs gives an empty std::any. onJobs replaces the list
// only when it finds records, so the difference from an empty job list matters.
std::any decodeJobsAnswer(const api::Value& data) {
  const api::Value* history = memberOf(data, "getJobHistory");
  const api::Value* list = history ? memberOf(*history, "jobs") : nullptr;
  if (!list) return {};
  return decoded(decodeJobs(*list));
}

// Rows are matched by ID, so a new order alone reports nothing. Only `after` is walked: a row that
// has gone from it yields no line.
std::vector<text::Line> scanChanges(const std::vector<ProcEntry>& before, const std::vector<ProcEntry>& after) {
  std::vector<text::Line> lines;
  for (const ProcEntry& now : after) {
    const auto was = std::find_if(before.begin(), before.end(), [&](const ProcEntry& p) { return p.ID == now.ID; });
    // The PID counts as state, so a restart between two scans shows: running as 812 and then as
    // 900 gives "running (pid 900)". Detail and start time are not compared.
    const bool same = was != before.end() && was->Running == now.Running && was->PID == now.PID &&
                      was->ContName == now.ContName && was->Unknown == now.Unknown;
    if (same) continue;
    // A row first seen not running has not changed from the catalog's idea of it.
    if (was == before.end() && !now.Running && now.Unknown.empty()) continue;
    // Tested before Running, because a row whose state could not be read must not be reported as
    // running or stopped.
    if (!now.Unknown.empty()) {
      lines.push_back(text::Line::Own("scan: " + now.DisplayName + " unknown: " + now.Unknown));
      continue;
    }
    std::string line = "scan: " + now.DisplayName + (now.Running ? " running" : " not running");
    if (now.Running && now.PID > 0) line += " (pid " + std::to_string(now.PID) + ")";
    if (now.Running && !now.ContName.empty()) line += " as " + now.ContName;
    lines.push_back(text::Line::Own(std::move(line)));
  }
  return lines;
}

term::Cmd MonitorModel::loadJobs() {
  return startLoad(jobsLoad, apiClient, session, {tabMonitor, monitorOpJobs, kJobsQuery, {}, decodeJobsAnswer});
}

term::Cmd MonitorModel::requestScan() {
  // Requests made while a scan is out fold into one flag: three of them lead to one further scan,
  // started when the result arrives.
  if (scanOut) {
    scanQueued = true;
    return {};
  }
  // Set before the command is handed back, so a second request in the same round is queued instead
  // of starting beside this one.
  scanOut = true;
  return doScanProcs();
}

// The age is measured from the last result, not from the start of its scan: one 3 s old holds the
// tick's scan back, one 6 s old lets it go. Before the first result there is no age and nothing is
// held back. The rescan after an action does not set scanning, so a tick that passes the age check
// during it queues another scan.
term::Cmd MonitorModel::TriggerScan() {
  if (scanning || (lastScanMono && monoNow() - *lastScanMono < monitorScanInterval)) return {};
  scanning = true;
  return requestScan();
}

term::Cmd MonitorModel::onJobs(const graphqlResultMsg& r) {
  // A result whose ticket is not accepted leaves the rows and the error text as they are.
  if (!jobsLoad.Accept(r.ticket)) return releaseAfter(r);
  jobErr.clear();
  // A failed load sets only the error; the jobs of the last good answer stay listed.
  if (r.err) {
    jobErr = errorWords(*r.err);
    return {};
  }
  if (auto* read = recordsOf<Packed<api::Job>>(r.records)) {
    // The selected id has to be read before jobs is replaced, since the index points into the old
    // list. With nothing selected the id is empty.
    const int selected = jobFilter.Selected(jobRows);
    const std::string id = selected < 0 ? std::string() : jobs[static_cast<std::size_t>(selected)].ID;
    jobs = std::move(*read);
    // A reload keeps the filter, and the cursor on its job, found by its id.
    jobFilter.Reload(jobRows, static_cast<int>(jobs.size()), jobTextOf(),
                     indexOfKey(jobs, id, [](const api::Job& j) { return j.ID; }));
  }
  return releaseAfter(r);
}

term::Cmd MonitorModel::Update(const term::Msg& msg) {
  // update returns from many places; fit is called out here so that it runs after all of them.
  term::Cmd cmd = update(msg);
  fit();
  return cmd;
}

// The row of an action's hint is kept whether the row under the cursor has a
// hint or not, so the window does not change size as the cursor moves.
void MonitorModel::fit() {
  constexpr int kHintRow = 1;
  // The hint's real height is taken out and a fixed row put in. With a one-line hint the sum is 2
  // - 1 + 1, without one 1 - 0 + 1: two rows either way.
  const int belowProcs = lineEnds(procsBelow()) - lineEnds(procHint()) + kHintRow;
  // The final 1 is the help line, which has no line end of its own to be counted.
  fitList(procRows, static_cast<int>(procs.size()), height, lineEnds(procsAbove()) + belowProcs + 1);
  fitList(jobRows, jobFilter.Count(static_cast<int>(jobs.size())), height,
          lineEnds(jobsAbove()) + lineEnds(jobsBelow()) + 1);
}

// The index is one into jobs, not a position among the filtered rows. The function holds a pointer
// to this model and must not outlive it.
std::function<std::string(int)> MonitorModel::jobTextOf() const {
  return [this](int i) { return jobShownText(jobs[static_cast<std::size_t>(i)]); };
}

void MonitorModel::refilterJobs() { jobFilter.Refilter(jobRows, static_cast<int>(jobs.size()), jobTextOf()); }

term::Cmd MonitorModel::onJobFilterMsg(const term::Msg& msg) {
  widgets::Filter::Step step = jobFilter.line.Update(msg);
  // Moving the cursor within the typed text changes no match, so the rows are left alone then.
  if (step.changed) refilterJobs();
  return step.cmd;
}

std::vector<widgets::KeyHelp> MonitorModel::keyHelp() const {
  if (view == monitorViewProcs) return procKeys().Keys();
  if (jobFilter.line.Typing()) return filterTypingKeys();
  return apiClient ? jobKeys().Keys() : jobKeysLoggedOut().Keys();
}

term::Cmd MonitorModel::update(const term::Msg& msg) {
  // This has to come before the key handling: while the filter is typed in, "P" and "r" are
  // letters and not commands. Only keys and pastes are taken, so ticks, scan results and answers
  // still reach their branches below.
  if (view == monitorViewJobs && jobFilter.line.Typing() &&
      (term::As<term::KeyMsg>(msg) || term::As<term::PasteMsg>(msg)))
    return onJobFilterMsg(msg);
  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    height = size->height;
    return {};
  }
  if (const auto* s = term::As<tabShownMsg>(msg)) {
    shown = s->tab == tabMonitor;
    return {};
  }
  if (term::As<tickMsg>(msg)) {
    // A hidden tab starts no work on the tick, but results already on their way are still taken in
    // below.
    if (!shown) return {};
    // The job view follows its unfinished jobs by itself, and asks nothing once all are final.
    term::Cmd reload = view == monitorViewJobs && jobsUnfinished() ? loadJobs() : term::Cmd{};
    return term::Batch({TriggerScan(), std::move(reload)});
  }
  if (const auto* t = term::As<threadTitlesMsg>(msg)) {
    threadTitles = t->titles;
    return {};
  }
  // The host's processes are the same for every account: the rows and the
  // scan stay, the job history is the new account's.
  if (const auto* s = term::As<sessionMsg>(msg)) {
    apiClient = s->client;
    session = s->generation;
    // Emptied before refilterJobs below, which counts the rows anew from jobs.
    jobs.clear();
    jobRows.Select(0);
    jobFilter.line.Clear();
    refilterJobs();
    jobErr.clear();
    // Starting from a fresh Load keeps a request still out for the earlier session from holding
    // back the loadJobs that follows.
    jobsLoad = {};
    return loadJobs();
  }
  if (const auto* r = term::As<procActionMsg>(msg)) {
    // Failed or not, the row accepts start, stop and restart again from here.
    actionsOut.erase(r->id);
    // The ending depends on the verb: "stop" takes "ped" for "stopped", while "start" and
    // "restart" take "ed".
    procStatus[r->id] = r->err ? Status{StatusKind::Error, "error: " + errorWords(*r->err)}
                               : Status{StatusKind::Ok, text::Line::Own("✓ " + r->action + (r->action == "stop" ? "ped" : "ed"))};
    // The row itself is not touched here; its new state comes from the scan 800 ms later.
    return withActivity(rescanAfter(monitorRescanDelay), describeRuns(r->ran));
  }
  if (term::As<procRescanMsg>(msg)) return requestScan();
  if (const auto* r = term::As<procScanResultMsg>(msg)) {
    // Must be cleared before requestScan below, which would otherwise only queue again and start
    // nothing.
    scanOut = false;
    lastScan = now();
    lastScanMono = monoNow();
    // Compared while procs still holds the previous scan; after the assignment there would be
    // nothing to tell apart.
    term::Cmd changed = noteActivity(scanChanges(procs, r->procs));
    procs = r->procs;
    procRows.SetLength(static_cast<int>(procs.size()));
    // A scan asked for meanwhile runs now, and "scanning…" stays if it was R's or the tick's.
    if (!scanQueued) {
      scanning = false;
      return changed;
    }
    scanQueued = false;
    return term::Batch({requestScan(), std::move(changed)});
  }
  if (const auto* r = term::As<graphqlResultMsg>(msg)) return r->tab == tabMonitor ? onJobs(*r) : term::Cmd{};
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    return view == monitorViewJobs ? handleJobKey(key->name) : handleProcKey(key->name);
  }
  if (const auto* mouse = term::As<term::MouseMsg>(msg)) {
    // The lines above the list are counted for each event, because the scan line is not there
    // before the first scan.
    if (view == monitorViewProcs) procRows.Mouse(*mouse, lineEnds(procsAbove()));
    if (view == monitorViewJobs && jobsListed()) jobRows.Mouse(*mouse, lineEnds(jobsAbove()));
  }
  return {};
}

// The first switch takes the keys that need no row; the rest act on the row under the cursor and
// are dropped when there is none.
term::Cmd MonitorModel::handleProcKey(const std::string& k) {
  const auto* binding = procKeys().Find(k);
  if (!binding) return {};
  switch (binding->action) {
    case procAction::move: procRows.Key(k); return {};
    case procAction::refresh:
      // An R during a scan that is shown as scanning adds nothing. During an action's rescan,
      // which does not set the flag, it is queued and then shown.
      if (scanning) return {};
      scanning = true;
      return requestScan();
    case procAction::jobsView: view = monitorViewJobs; return loadJobs();
    default: break;
  }

  const int cursor = procRows.Cursor();
  if (cursor < 0 || cursor >= static_cast<int>(procs.size())) return {};
  // A reference into procs, good only within this call. The commands take the row by value, as a
  // scan may replace procs before they run.
  const ProcEntry& row = procs[static_cast<std::size_t>(cursor)];
  const auto settings = [this] { return cfg ? *cfg : config::Config{}; };
  // One action a row at a time: a second key while one is out would send it again.
  const auto act = [&](const char* doing, term::Cmd cmd) -> term::Cmd {
    // The command has been built by now, but its work starts only when it is run, so dropping it
    // here has no effect on the service. The id stays in the set until the action's procActionMsg.
    if (!actionsOut.insert(row.ID).second) return {};
    procStatus[row.ID] = {StatusKind::Busy, text::Line::Own(doing)};
    return cmd;
  };
  switch (binding->action) {
    // Enter on a running row does nothing, not even a status text. Stop and restart do not look at
    // Running, so they also go out for a row whose state is unknown.
    case procAction::start: return row.Running ? term::Cmd{} : act("starting…", doStartProc(row, settings()));
    case procAction::stop: return act("stopping…", doStopProc(row));
    case procAction::restart: return act("restarting…", doRestartProc(row, settings()));
    case procAction::logs:
      if (!row.Running) {
        procStatus[row.ID] = {StatusKind::Info, row.Unknown.empty() ? text::Line("not running: no output to follow")
                                                                    : text::Line("state unknown: no output to follow")};
        return {};
      }
      return term::Batch({doFollowProc(row), switchTab(tabLogs)});
    default: return {};
  }
}

bool MonitorModel::jobsUnfinished() const {
  return apiClient && std::any_of(jobs.begin(), jobs.end(), [](const api::Job& j) { return jobUnfinished(j.Status); });
}

std::optional<api::Job> MonitorModel::selectedJob() const {
  const int row = jobFilter.Selected(jobRows);
  // The cursor is also checked against the filtered length, since a filter may match nothing while
  // jobs is not empty.
  if (row < 0 || row >= static_cast<int>(jobs.size()) || jobRows.Cursor() >= jobRows.Length()) return std::nullopt;
  return jobs[static_cast<std::size_t>(row)];
}

term::Cmd MonitorModel::handleJobKey(const std::string& k) {
  // Cleared before the lookup, so a key that is not bound removes the note too.
  jobNote.clear();
  const auto* binding = (apiClient ? jobKeys() : jobKeysLoggedOut()).Find(k);
  if (!binding) return {};
  switch (binding->action) {
    case jobAction::open: {
      const std::optional<api::Job> j = selectedJob();
      if (!j) return {};
      if (j->ThreadID.empty()) {
        jobNote = "This job has no thread to open.";
        return {};
      }
      // The command runs later, so it carries its own copy of the id.
      std::string id = j->ThreadID;
      return term::Batch({switchTab(tabChat), [id]() -> term::Msg { return openThreadMsg{id}; }});
    }
    case jobAction::move: jobRows.Key(k); return {};
    case jobAction::refresh: return loadJobs();
    case jobAction::procsView: view = monitorViewProcs; return {};
    case jobAction::filter:
      // The filter line is drawn only above listed jobs; started without them, it would take the
      // keys unseen.
      if (jobsListed()) jobFilter.line.Start();
      return {};
    case jobAction::clearFilter:
      jobFilter.line.Clear();
      refilterJobs();
      return {};
  }
  return {};
}

std::vector<std::string> MonitorModel::keyNames() { return widgets::KeyNamesOf(procKeys(), jobKeys(), jobKeysLoggedOut()); }

}  // namespace ui
