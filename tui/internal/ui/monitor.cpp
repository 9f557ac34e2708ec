#include "ui/monitor.hpp"

#include <algorithm>
#include <utility>

#include "ui/messages.hpp"

namespace ui {

std::vector<ProcEntry> defaultCatalog() {
  auto docker = [](const char* id, const char* name, const char* key) {
    ProcEntry e;
    e.ID = id;
    e.DisplayName = name;
    e.Kind = KindDocker;
    e.ContainerKey = key;
    return e;
  };
  auto process = [](const char* id, const char* name, const char* pat, std::vector<std::string> args) {
    ProcEntry e;
    e.ID = id;
    e.DisplayName = name;
    e.Kind = KindProcess;
    e.SearchPat = pat;
    e.RestartArgs = std::move(args);
    return e;
  };
  return {
      docker("postgres", "PostgreSQL", "postgres"),
      docker("redis", "Redis", "redis"),
      docker("minio", "MinIO", "minio"),
      process("api", "API Server (uvicorn)", "uvicorn", {"serve"}),
      process("celery", "Celery Worker", "celery.*worker", {"worker", "start"}),
      process("beat", "Celery Beat", "celery.*beat", {}),
  };
}

MonitorModel NewMonitorModel(api::ClientPtr apiClient, config::ConfigPtr cfg) {
  MonitorModel m;
  m.cfg = std::move(cfg);
  m.apiClient = std::move(apiClient);
  m.procs = defaultCatalog();
  return m;
}

// The scan and the job history are not wired up yet.
term::Cmd MonitorModel::Init() const { return {}; }
term::Cmd MonitorModel::TriggerScan() { return {}; }
term::Cmd MonitorModel::loadJobs() const { return {}; }

term::Cmd MonitorModel::Update(const term::Msg& msg) {
  if (const auto* r = term::As<procScanResultMsg>(msg)) {
    scanning = false;
    lastScan = std::chrono::system_clock::now();
    procs = r->procs;
    procCursor = std::clamp(procCursor, 0, std::max(0, static_cast<int>(procs.size()) - 1));
  } else if (const auto* g = term::As<graphqlResultMsg>(msg); g && g->tab == tabMonitor) {
    jobErr = g->err.value_or("");
  }
  return {};
}

std::string MonitorModel::View() const { return {}; }

}  // namespace ui
