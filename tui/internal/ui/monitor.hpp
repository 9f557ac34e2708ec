// The Monitor tab: the platform's local services and the job history.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "config/config.hpp"
#include "services/processes.hpp"
#include "services/ran.hpp"
#include "term/term.hpp"
#include "ui/list_filter.hpp"
#include "ui/load.hpp"
#include "ui/messages.hpp"
#include "ui/packed.hpp"
#include "ui/shared.hpp"
#include "ui/tab.hpp"
#include "widgets/keymap.hpp"
#include "widgets/list.hpp"

namespace ui {

using services::ProcEntry;
using services::TimePoint;

struct procScanResultMsg {
  std::vector<ProcEntry> procs;
};

struct procActionMsg {
  std::string id;
  std::string action;  // "start", "stop" or "restart"
  std::optional<text::Line> err;
  services::ProgramRuns ran = {};  // for the Logs tab's activity
};

// The time after an action has passed: a rescan is due.
struct procRescanMsg {};

// A scan off the loop; yields procScanResultMsg.
term::Cmd doScanProcs();

enum monitorView : int { monitorViewProcs = 0, monitorViewJobs = 1 };

inline constexpr char monitorOpJobs[] = "jobs";
// The job history, as the job view and Chat's following ask for it.
inline constexpr char jobHistoryQuery[] =
    "query { getJobHistory(limit: 50) { jobs { id goal status createdAt completedAt threadId } } }";
inline constexpr std::chrono::milliseconds monitorRescanDelay{800};
inline constexpr std::chrono::milliseconds monitorRestartPause{400};
// The shortest time between two scans asked for by the tick.
inline constexpr std::chrono::seconds monitorScanInterval{5};

class MonitorModel {
 public:
  monitorView view = monitorViewProcs;
  config::ConfigPtr cfg;
  api::ClientPtr apiClient;
  std::vector<ProcEntry> procs;
  widgets::List procRows;
  std::map<std::string, Status> procStatus;
  // The rows, by id, whose start, stop or restart is out.
  std::set<std::string> actionsOut;
  bool scanning = false;
  TimePoint lastScan{};
  // One scan at a time: a slow or hung program must not gather more of them.
  // One asked for while another is out starts when that one's result is in.
  bool scanOut = false;
  bool scanQueued = false;
  // When the last result came, by a clock that is never stepped back (the throttle's).
  std::optional<std::chrono::steady_clock::time_point> lastScanMono;
  Packed<api::Job> jobs;
  widgets::List jobRows;
  // "/" in the job view: the jobs whose line shows the typed text; jobRows count among them.
  ListFilter jobFilter;
  std::string jobErr;
  Load jobsLoad;
  // Thread titles by id, as Chat last listed them, for the selected job's line.
  std::shared_ptr<const std::map<std::string, std::string>> threadTitles;
  // Why enter did not open the selected job's thread; until the next key.
  std::string jobNote;
  std::uint64_t session = 0;
  // Rows the tab may draw in, 0 while unknown.
  int height = 0;
  // The clocks for lastScan and the uptimes, and for the throttle; replaceable so tests can fix them.
  std::function<TimePoint()> now = [] { return std::chrono::system_clock::now(); };
  std::function<std::chrono::steady_clock::time_point()> monoNow = [] { return std::chrono::steady_clock::now(); };

  term::Cmd Init() { return term::Batch({requestScan(), loadJobs()}); }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  // The job view's filter line is a text field while it is typed in.
  unsigned claimedKeys() const {
    return view == monitorViewJobs && jobFilter.line.Typing() ? claimText : claimNone;
  }
  // Both lists' windows, from the rows their surroundings take.
  void fit();
  // Every key of the view shown with what it does.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();
  // Scans run on the tick only while the tab is shown.
  bool shown = false;

  // A scan, unless one is under way or the last result is younger than monitorScanInterval.
  term::Cmd TriggerScan();
  // A scan now, or once the one out has ended.
  term::Cmd requestScan();
  // The job history, unless its load is already out.
  term::Cmd loadJobs();

 private:
  term::Cmd update(const term::Msg& msg);
  term::Cmd handleProcKey(const std::string& key);
  term::Cmd handleJobKey(const std::string& key);
  term::Cmd onJobs(const graphqlResultMsg& r);
  // The jobs the filter keeps, found again after its text changed.
  void refilterJobs();
  // Job i's line as drawn, for the filter to match.
  std::function<std::string(int)> jobTextOf() const;
  term::Cmd onJobFilterMsg(const term::Msg& msg);
  bool jobsListed() const { return apiClient && !jobs.empty(); }
  std::string viewProcs() const;
  std::string procsAbove() const;
  std::string procsBelow() const;
  std::string procHint() const;
  std::string viewJobs() const;
  std::string jobsAbove() const;
  std::string jobsBelow() const;
  // The selected job: its id, how long it ran, its thread.
  std::string selectedJobLine() const;
  std::optional<api::Job> selectedJob() const;
  // Some job listed is still running, queued, pending or started.
  bool jobsUnfinished() const;
};

enum class procAction { move, stop, restart, start, refresh, jobsView, logs };
enum class jobAction { move, refresh, procsView, filter, clearFilter, open };
// The keys of the process view, of the job view and of the job view without a
// login; each view's help line is built from its table.
const widgets::KeyMap<procAction>& procKeys();
const widgets::KeyMap<jobAction>& jobKeys();
const widgets::KeyMap<jobAction>& jobKeysLoggedOut();

MonitorModel NewMonitorModel(api::ClientPtr apiClient, config::ConfigPtr cfg);

// The actions on one row as it was when its key was pressed, off the loop; each
// yields procActionMsg. The configuration is a copy: a login may rewrite the
// shared one meanwhile.
term::Cmd doStartProc(ProcEntry p, config::Config cfg);
term::Cmd doStopProc(ProcEntry p);
term::Cmd doRestartProc(ProcEntry p, config::Config cfg);
// Where the row's output is, looked up off the loop; yields followLogsMsg.
term::Cmd doFollowProc(ProcEntry p);
// Yields procRescanMsg after `delay`.
term::Cmd rescanAfter(std::chrono::milliseconds delay);

// What a scan changed from `before` to `after`, one line a row whose state
// changed: "scan: PostgreSQL running (pid 812)", "scan: API server not running".
std::vector<text::Line> scanChanges(const std::vector<ProcEntry>& before, const std::vector<ProcEntry>& after);

// "—", "42s", "3m 5s", "2h 10m" or "4d 1h".
std::string formatUptime(std::chrono::system_clock::duration d);

// A job's line as it reads on the screen, for the filter to match.
std::string jobShownText(const api::Job& j);
// One job per object of a list value, in order, its texts cleaned to draw; nothing when it is no list.
Packed<api::Job> decodeJobs(const api::Value& list);
// The jobs of an answer's data, cleaned to draw, or nothing when it holds no job list.
std::any decodeJobsAnswer(const api::Value& data);

}  // namespace ui
