#include "ui/monitor.hpp"

#include <algorithm>
#include <utility>

#include "ui/activity.hpp"
#include "ui/graphql.hpp"
#include "ui/shared.hpp"

namespace ui {

namespace {

constexpr const char* kJobsQuery =
    "query { getJobHistory(limit: 50) { jobs { id goal status createdAt completedAt threadId } } }";

int lastIndex(std::size_t size) { return std::max(0, static_cast<int>(size) - 1); }

}  // namespace

MonitorModel NewMonitorModel(api::ClientPtr apiClient, config::ConfigPtr cfg) {
  MonitorModel m;
  m.cfg = std::move(cfg);
  m.apiClient = std::move(apiClient);
  m.procs = services::defaultCatalog();
  return m;
}

Packed<api::Job> decodeJobs(const api::Value& list) {
  return readRecords<Packed<api::Job>>(list, [](const api::Value& o) {
    // Cleaned once here rather than on every frame.
    return api::Job{textField(o, "id"),
                    cellText(textField(o, "goal")),
                    cellText(textField(o, "status")),
                    cellText(textField(o, "createdAt")),
                    cellText(textField(o, "completedAt")),
                    textField(o, "threadId")};
  });
}

std::any decodeJobsAnswer(const api::Value& data) {
  const api::Value* history = memberOf(data, "getJobHistory");
  const api::Value* list = history ? memberOf(*history, "jobs") : nullptr;
  if (!list) return {};
  return decoded(decodeJobs(*list));
}

std::vector<std::string> scanChanges(const std::vector<ProcEntry>& before, const std::vector<ProcEntry>& after) {
  std::vector<std::string> lines;
  for (const ProcEntry& now : after) {
    const auto was = std::find_if(before.begin(), before.end(), [&](const ProcEntry& p) { return p.ID == now.ID; });
    const bool same = was != before.end() && was->Running == now.Running && was->PID == now.PID &&
                      was->ContName == now.ContName;
    if (same) continue;
    // A row first seen not running has not changed from the catalog's idea of it.
    if (was == before.end() && !now.Running) continue;
    std::string line = "scan: " + now.DisplayName + (now.Running ? " running" : " not running");
    if (now.Running && now.PID > 0) line += " (pid " + std::to_string(now.PID) + ")";
    if (now.Running && !now.ContName.empty()) line += " as " + now.ContName;
    lines.push_back(std::move(line));
  }
  return lines;
}

term::Cmd MonitorModel::loadJobs() {
  return startLoad(jobsLoad, apiClient, session, {tabMonitor, monitorOpJobs, kJobsQuery, {}, decodeJobsAnswer});
}

term::Cmd MonitorModel::requestScan() {
  if (scanOut) {
    scanQueued = true;
    return {};
  }
  scanOut = true;
  return doScanProcs();
}

term::Cmd MonitorModel::TriggerScan() {
  if (scanning || (lastScanMono && monoNow() - *lastScanMono < scanInterval)) return {};
  scanning = true;
  return requestScan();
}

term::Cmd MonitorModel::onJobs(const graphqlResultMsg& r) {
  if (!jobsLoad.Accept(r.ticket)) return releaseAfter(r);
  jobErr.clear();
  if (r.err) {
    jobErr = cellText(*r.err);
    return {};
  }
  if (auto* read = recordsOf<Packed<api::Job>>(r.records)) jobs = std::move(*read);
  return releaseAfter(r);
}

term::Cmd MonitorModel::Update(const term::Msg& msg) {
  if (const auto* s = term::As<tabShownMsg>(msg)) {
    shown = s->tab == tabMonitor;
    return {};
  }
  if (term::As<tickMsg>(msg)) return shown ? TriggerScan() : term::Cmd{};
  // The host's processes are the same for every account: the rows and the
  // scan stay, the job history is the new account's.
  if (const auto* s = term::As<sessionMsg>(msg)) {
    apiClient = s->client;
    session = s->generation;
    jobs.clear();
    jobCursor = 0;
    jobErr.clear();
    jobsLoad = {};
    return loadJobs();
  }
  if (const auto* r = term::As<procActionMsg>(msg)) {
    procStatus[r->id] = r->err ? "error: " + cellText(*r->err) : r->action + (r->action == "stop" ? "ped" : "ed");
    return withActivity(rescanAfter(rescanDelay), describeRuns(r->ran));
  }
  if (term::As<procRescanMsg>(msg)) return requestScan();
  if (const auto* r = term::As<procScanResultMsg>(msg)) {
    scanOut = false;
    lastScan = now();
    lastScanMono = monoNow();
    term::Cmd changed = noteActivity(scanChanges(procs, r->procs));
    procs = r->procs;
    // Docker's status text comes from outside.
    for (ProcEntry& p : procs) p.Detail = cellText(p.Detail);
    procCursor = std::clamp(procCursor, 0, lastIndex(procs.size()));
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
  return {};
}

term::Cmd MonitorModel::handleProcKey(const std::string& k) {
  if ((k == "up" || k == "k") && procCursor > 0) --procCursor;
  if ((k == "down" || k == "j") && procCursor < static_cast<int>(procs.size()) - 1) ++procCursor;
  if (k == "R" && !scanning) {
    scanning = true;
    return requestScan();
  }
  if (k == "J") {
    view = monitorViewJobs;
    return loadJobs();
  }

  const bool onRow = procCursor >= 0 && procCursor < static_cast<int>(procs.size());
  if (!onRow) return {};
  const ProcEntry& row = procs[procCursor];
  const auto settings = [this] { return cfg ? *cfg : config::Config{}; };
  if ((k == "enter" || k == " ") && !row.Running) {
    procStatus[row.ID] = "starting…";
    return doStartProc(row, settings());
  }
  if (k == "s") {
    procStatus[row.ID] = "stopping…";
    return doStopProc(row);
  }
  if (k == "r") {
    procStatus[row.ID] = "restarting…";
    return doRestartProc(row, settings());
  }
  if (k == "l") {
    if (!row.Running) {
      procStatus[row.ID] = "not running: no output to follow";
      return {};
    }
    return term::Batch({doFollowProc(row), switchTab(tabLogs)});
  }
  return {};
}

term::Cmd MonitorModel::handleJobKey(const std::string& k) {
  if ((k == "up" || k == "k") && jobCursor > 0) --jobCursor;
  if ((k == "down" || k == "j") && jobCursor < static_cast<int>(jobs.size()) - 1) ++jobCursor;
  if (k == "r") return loadJobs();
  if (k == "P") view = monitorViewProcs;
  return {};
}

}  // namespace ui
