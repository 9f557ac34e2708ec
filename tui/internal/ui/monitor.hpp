// The Monitor tab: the platform's local services and the job history.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "config/config.hpp"
#include "term/term.hpp"

namespace ui {

enum ProcKind : int { KindDocker = 0, KindProcess = 1 };

struct ProcEntry {
  std::string ID;
  std::string DisplayName;
  ProcKind Kind = KindDocker;
  std::string ContainerKey;
  std::string SearchPat;
  std::vector<std::string> RestartArgs;
  bool Running = false;
  int PID = 0;
  std::string ContName;
  std::chrono::system_clock::time_point StartedAt{};
  std::string Detail;
};

// The six services, in the order of the screen's rows.
std::vector<ProcEntry> defaultCatalog();

struct procScanResultMsg {
  std::vector<ProcEntry> procs;
};

struct procActionMsg {
  std::string id;
  std::string action;  // "start", "stop" or "restart"
  std::optional<std::string> err;
};

enum monitorView : int { monitorViewProcs = 0, monitorViewJobs = 1 };

class MonitorModel {
 public:
  int view = monitorViewProcs;
  config::ConfigPtr cfg;
  api::ClientPtr apiClient;
  std::vector<ProcEntry> procs;
  int procCursor = 0;
  std::map<std::string, std::string> procStatus;
  bool scanning = false;
  std::chrono::system_clock::time_point lastScan{};
  std::vector<api::Job> jobs;
  int jobCursor = 0;
  std::string jobErr;

  term::Cmd Init() const;
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const { return false; }

  term::Cmd TriggerScan();
  term::Cmd loadJobs() const;
};

MonitorModel NewMonitorModel(api::ClientPtr apiClient, config::ConfigPtr cfg);

}  // namespace ui
