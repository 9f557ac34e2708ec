// The phases of bench_console that measure a logged-in console while large
// answers arrive and after them. Each starts its own stand-in server and console.
#pragma once

#include <string>
#include <vector>

#include "bench_support.hpp"

namespace bench {

// ---- Keys during loads ------------------------------------------------------

// The keys of one stretch: how many went out and had their answer drawn, and
// each timed key's first byte, with a key to `cat` after each.
struct KeyWindow {
  int sent = 0;
  int answered = 0;
  int untimed = 0;  // lone Esc keys: the console waits 50 ms for a sequence to follow them
  std::vector<double> latency;
  std::vector<double> cat;
};

struct LoadKeysFigures {
  bool loggedIn = false;
  // The lists drawn: the newest thread's messages, teams, sources, tool catalogue.
  bool messages = false, teams = false, sources = false, tools = false;
  int catalogueLoads = 0;  // more than 1 when the catalogue was still out when the scope was opened again
  double loadsMs = NAN;    // from the Dashboard's first frame to the last login list drawn
  double windowMs = NAN;   // from the Dashboard's first frame to the end of the keys during loads
  KeyWindow during, after;
  Memory mem;
  int exitStatus = -1;
};

// Logs a console in against 10,000 threads (the newest with 50 messages of
// 2,000 bytes), teams and sources and 2,000 tools, and switches tabs from the
// Dashboard's first frame until every list is drawn; then `afterKeys` more.
// Each key's two timings are added to `samplesPath` when given.
LoadKeysFigures MeasureKeysDuringLoads(const std::string& binary, const Sandbox& box, int afterKeys,
                                       const std::string& samplesPath = "");
void AddLoadKeysRows(const LoadKeysFigures& f, std::vector<Row>* rows);
// One line on what was drawn, for under the table.
std::string LoadKeysSummary(const LoadKeysFigures& f);
bool LoadKeysComplete(const LoadKeysFigures& f);

// ---- Memory after large answers ----------------------------------------------

struct AnswerMemory {
  std::string name;
  bool shown = false;
  size_t records = 0;
  double answerBytes = 0;
  double recordBytes = 0;      // estimate: the texts' bytes and kRecordOverhead a record
  double drawnAfterS = NAN;    // from the key that shows the tab
  long at2sKiB = -1;           // VmRSS 2 s after the answer was drawn
  long settledKiB = -1;        // VmRSS once it stopped moving
  double settledAfterS = NAN;  // from the answer drawn
  long hwmKiB = -1;
  int exitStatus = -1;
};

// A record's own bookkeeping beside its texts, in the estimate of the records' size.
inline constexpr double kRecordOverhead = 32;
// What resident memory may hold beyond the records: the logged-in console itself.
inline constexpr double kMemoryAllowance = 16 * 1024 * 1024;

// 100,000 teams, 100,000 jobs, 100,000 sources and a 40 MB messages answer for one
// thread, each in a console of its own.
std::vector<AnswerMemory> MeasureMemoryAfterAnswers(const std::string& binary, const Sandbox& box);
void AddAnswerMemoryRows(const std::vector<AnswerMemory>& all, std::vector<Row>* rows);
bool AnswersShown(const std::vector<AnswerMemory>& all);

// ---- The Monitor's idle cost ----------------------------------------------------

struct MonitorCostFigures {
  double seconds = 0;  // each idle span
  // CPU of the console and the programs it ran, % of one CPU, and the scans seen.
  double dashboardPct = NAN, monitorStandInPct = NAN, monitorRealPct = NAN;
  int scansStandIn = 0, scansReal = 0;
  std::string docker;        // the machine's client; empty when there is none
  std::string dockerAnswer;  // what its listing answered
  double dockerPsMs = NAN, dockerPsCpuMs = NAN;  // one listing alone
};

// The Dashboard and the Monitor idling `span` each on a console of their own,
// the Monitor with the docker stand-in and, where the machine has a docker
// client, with that client.
MonitorCostFigures MeasureMonitorCost(const std::string& binary, std::chrono::seconds span);
void AddMonitorCostRows(const MonitorCostFigures& f, std::vector<Row>* rows);
std::string MonitorCostSummary(const MonitorCostFigures& f);

// ---- A Logs stream under pressure ---------------------------------------------

// A flood: lines of 20 KB, written as fast as the reader takes them.
inline constexpr double kFloodRate = 1e9;
inline constexpr std::size_t kFloodLineBytes = 20000;

struct LogsStreamFigures {
  double seconds = 0, rate = 0;
  std::size_t lineBytes = 0;    // of each line written; 0: short numbered lines
  bool streamed = false;        // the followed output reached the screen
  std::vector<double> keyMs;    // "f" to the header showing it
  int unanswered = 0;
  double consolePct = NAN, writerPct = NAN;  // % of one CPU
  std::vector<long> rssKiB;     // VmRSS once a second
  long hwmKiB = -1;
  long newestLine = 0;          // the newest line drawn once the writer was done
  long beforeKiB = -1;          // VmRSS on the Monitor before "l"
  long afterKiB = -1;           // VmRSS 2 s after "a" ended the stream
  int exitStatus = -1;
};

// The Monitor follows a container whose stand-in writes `rate` lines a second
// (`lineBytes` long when given) with `writer`, for `span`; the Logs tab is
// shown and "f" pressed meanwhile; then "a" ends the stream.
LogsStreamFigures MeasureLogsStream(const std::string& binary, const std::string& writer, std::chrono::seconds span,
                                    double rate, std::size_t lineBytes = 0);
void AddLogsStreamRows(const LogsStreamFigures& f, std::vector<Row>* rows);
std::string LogsStreamSummary(const LogsStreamFigures& f);

}  // namespace bench
