// Whole-program figures of the console, run as the operator runs it: on a
// pseudo-terminal, from a private home (so it starts on Connect) and a working
// folder whose .env points only at closed loopback ports, with recording
// stand-ins for docker, docker-compose and pkill first on PATH.
//
// Usage: bench_console [path-to-vantorix-tui] [--quick] [--samples FILE] [--bulk N] [--starts N]
//                      [--phase loads|memory|monitor|logs|flood]...
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "bench_support.hpp"
#include "phases.hpp"

#ifndef VX_CONSOLE_PATH
#define VX_CONSOLE_PATH ""
#endif
#ifndef VX_START_FLOOR_PATH
#define VX_START_FLOOR_PATH ""
#endif
#ifndef VX_SIM_WRITER_PATH
#define VX_SIM_WRITER_PATH ""
#endif

using namespace bench;

namespace {

// ---- Measurements -----------------------------------------------------------

struct StartFigures {
  // Each start adds one entry to firstByte, settled and exitStatus. firstFrame gets one only when
  // the row address was seen, so it can be shorter than the others and must not be paired with
  // them by index.
  std::vector<double> firstByte, firstFrame, settled;
  std::vector<int> exitStatus;
  Memory mem;
};

// One whole life of a program: spawn it, read until it has been quiet for 50 ms or 5 s are up,
// then quit it. Times come from the arrival stamps of the chunks, so the quiet wait itself is not
// counted in any figure.
void StartOnce(const std::vector<std::string>& argv, const Sandbox& box, StartFigures* f, bool readMemory) {
  Console c(argv, box);
  std::vector<Chunk> out = c.ReadUntilQuiet(milliseconds(50), std::chrono::seconds(5), true);
  // front() and back() below need at least one chunk, so a silent program has to stop the run
  // here.
  if (out.empty()) Fail(argv[0] + " wrote nothing within 5 s of starting");
  f->firstByte.push_back(Ms(out.front().at - c.Spawned()));
  // The first frame begins where the renderer first addresses a row.
  std::string seen;
  // Chunks are joined before searching because a read can end inside the escape sequence. If one
  // chunk ends in "\x1b[1;" and the next starts with "1H", the match comes with the second, and
  // that chunk's arrival is the time kept.
  for (const auto& ch : out) {
    seen += ch.data;
    if (seen.find("\x1b[1;1H") != std::string::npos) {
      f->firstFrame.push_back(Ms(ch.at - c.Spawned()));
      break;
    }
  }
  // The last chunk before the quiet marks the end of the first drawing. The tables call this time
  // "first frame drawn".
  f->settled.push_back(Ms(out.back().at - c.Spawned()));
  // Memory has to be read while the process still lives, so before Quit.
  if (readMemory) f->mem = c.Mem();
  f->exitStatus.push_back(c.Quit());
  std::this_thread::sleep_for(milliseconds(20));
}

// Starts one program `runs` times in a row. Memory is read only on the last run, as StartFigures
// keeps a single reading.
StartFigures MeasureStart(const std::vector<std::string>& argv, const Sandbox& box, int runs) {
  StartFigures f;
  for (int i = 0; i < runs; ++i) StartOnce(argv, box, &f, i == runs - 1);
  return f;
}

// The console and the trivial program in turn, so both see the machine as it
// was; which goes first alternates, so neither always follows the other.
void MeasureStarts(const std::vector<std::string>& console, const std::vector<std::string>& floor,
                   const Sandbox& box, int runs, StartFigures* consoleFigures, StartFigures* floorFigures) {
  // Round 0 runs console then floor, round 1 floor then console, and so on. Each round adds
  // exactly one entry to both sides, so index i means the same round in both; PairDifferences
  // relies on that. Console memory is read in the last round only.
  for (int i = 0; i < runs; ++i) {
    if (i % 2) StartOnce(floor, box, floorFigures, false);
    StartOnce(console, box, consoleFigures, i == runs - 1);
    if (i % 2 == 0) StartOnce(floor, box, floorFigures, false);
  }
}

// The answer to one key: latencyMs runs from just before the key was sent to its first chunk,
// while bytes counts everything up to the next 20 ms of quiet.
struct KeySample {
  double latencyMs;
  size_t bytes;
};

// Sends `key` once the screen is quiet and times the first byte of the answer.
std::optional<KeySample> TimeKey(Console& c, std::string_view key, int* discarded) {
  c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  // Something else started drawing after all: its bytes would pass for the key's answer.
  while (c.Pending()) {
    // Counts rounds of waiting, not bytes. One key can add more than one if the screen keeps
    // drawing.
    ++*discarded;
    c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  }
  // The clock is read before Send, so the cost of writing the key to the terminal is part of the
  // latency.
  const auto sent = Clock::now();
  c.Send(key);
  auto first = c.ReadOnce(milliseconds(1000));
  // No answer within a second, or an empty chunk, gives nullopt. RunKeys counts it as unanswered
  // rather than mixing a made-up time into the medians.
  if (!first || first->data.empty()) return std::nullopt;
  // The rest of the answer is drained for two reasons: its bytes belong to this key's total, and
  // left unread they would be taken for output that came before the next key.
  std::vector<Chunk> rest = c.ReadUntilQuiet(milliseconds(20), std::chrono::seconds(2));
  return KeySample{Ms(first->at - sent), first->data.size() + Bytes(rest)};
}

// The figures of one pair of keys. latency and bytes hold answered keys only and stay in step with
// each other; together with noAnswer they add up to the keys sent.
struct KeyRun {
  std::string name;
  std::vector<double> latency;
  std::vector<double> bytes;
  int noAnswer = 0;
};

// Alternates the two keys so the screen changes with every one. After each
// key the floor program gets one too, so both see the machine as it was then.
// Each pair of timings goes to `samples` when given.
KeyRun RunKeys(Console& c, Console& floor, std::vector<double>* floorMs, std::FILE* samples, const std::string& name,
               std::string_view a, std::string_view b, int count, int* discarded) {
  KeyRun run{name, {}, {}, 0};
  // Kept apart from the caller's count, so that late output of the floor program is not reported
  // as redraws of the console.
  int floorDiscarded = 0;
  for (int i = 0; i < count; ++i) {
    // Even turns send `a`, odd turns `b`, so `a` comes first and must be the key that has room to
    // move. With opposite keys the cursor goes one step out and one step back, and the run never
    // drifts down the list.
    auto s = TimeKey(c, i % 2 ? b : a, discarded);
    auto f = TimeKey(floor, "\t", &floorDiscarded);
    // Appended, never cleared: callers pass the same vector to several runs, so the floor figures
    // build up over all of them.
    if (f) floorMs->push_back(f->latencyMs);
    if (samples) {
      // Written before unanswered keys are skipped, so the file has a line for every index. A
      // missing time shows as NAN in its column.
      std::fprintf(samples, "%s\t%d\t%.3f\t%.3f\n", name.c_str(), i, s ? s->latencyMs : NAN,
                   f ? f->latencyMs : NAN);
    }
    if (!s) {
      ++run.noAnswer;
      continue;
    }
    run.latency.push_back(s->latencyMs);
    run.bytes.push_back(static_cast<double>(s->bytes));
  }
  return run;
}

// What a console did while nobody typed. The -1 values mean not measured yet. cpuMs and ticks
// cover the same window through two different counters, ticks being the coarse one. `changed` runs
// parallel to `frames`, one list of rows for each.
struct IdleFigures {
  double seconds = 0;
  double cpuMs = -1;
  double loopCpuMs = -1;
  long ticks = -1;
  long ticksWithChildren = -1;  // the programs it ran included
  size_t bytes = 0;
  size_t wasted = 0;  // bytes that left the screen as it was
  std::vector<Chunk> frames;
  std::vector<std::vector<int>> changed;  // per frame
  std::set<int> rows;
  std::map<int, std::set<std::string>> looks;  // per changed row, what it showed
};

// Watches an idle console for `span`. The screen as drawn so far is replayed
// first so each write can be judged against what the row already showed.
IdleFigures MeasureIdle(Console& c, Clock::duration span) {
  IdleFigures f;
  Screen screen;
  screen.Apply(c.Transcript());
  // All starting counters are read after the replay and right before the clock starts, so the
  // window holds little besides the idle wait.
  const auto cpu0 = c.Cpu();
  const auto loop0 = c.LoopCpu();
  const long ticks0 = c.CpuTicks();
  const long all0 = c.CpuTicksWithChildren();
  const auto t0 = Clock::now();
  // Reading all through the window also keeps the terminal drained, so the console is not held up
  // writing to a full one.
  std::vector<Chunk> out = c.ReadFor(span);
  // The time really spent is kept, not `span`, because the CPU percentages divide by it.
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpuMs = std::chrono::duration<double, std::milli>(c.Cpu() - cpu0).count();
  f.loopCpuMs = std::chrono::duration<double, std::milli>(c.LoopCpu() - loop0).count();
  f.ticks = c.CpuTicks() - ticks0;
  f.ticksWithChildren = c.CpuTicksWithChildren() - all0;
  f.bytes = Bytes(out);
  f.frames = Frames(out);
  // Frames must be applied in the order they came, since each is judged against the screen the
  // earlier ones left.
  for (const auto& fr : f.frames) {
    const Screen::Effect e = screen.Apply(fr.data);
    f.wasted += e.wasted;
    // A frame that changed no row is wasted whole. Say it has 100 bytes and 30 were already
    // counted by Apply: the other 70 are added here, making 100. Had it changed a row, only the 30
    // would count.
    if (e.changed.empty()) f.wasted += fr.data.size() - e.wasted;  // a frame that changed nothing at all
    f.changed.push_back(e.changed);
    for (int r : e.changed) {
      f.rows.insert(r);
      // The row is read after the frame was applied, so this is its new content. Being a set, it
      // keeps each distinct look once, however often the row returns to it.
      f.looks[r].insert(screen.Row(r));
    }
  }
  return f;
}

// What an idle console wrote, which should be nothing: its frames and the rows they changed.
std::string IdleVerdict(const IdleFigures& f) {
  std::ostringstream v;
  v << f.frames.size() << " frames, " << f.bytes << " bytes, rows changed {";
  for (int r : f.rows) v << ' ' << r;
  v << " }";
  return v.str();
}

// The shown flags do not stop the measuring. MeasureLoaded times its keys even when a screen never
// filled, so a reader must check the flags before trusting the figures; main fails the run when
// one is false.
struct LoadedFigures {
  bool loggedIn = false, chatShown = false, kbShown = false, agentsShown = false;
  std::vector<KeyRun> runs;
  Memory mem;
  int exitStatus = -1;
};

// Logs in through Connect against a server holding `bulk` more threads (the
// newest with 50 long messages), sources and teams, then times j/k on Chat, KB
// and Agents.
LoadedFigures MeasureLoaded(const std::string& binary, const Sandbox& box, int bulk, int keyCount,
                            std::vector<double>* floorMs, int* discarded) {
  LoadedFigures f;
  // Declared before the session, so it is destroyed after it and stays up for as long as the
  // session object exists.
  SimServer server(box.Work() / "sim-state.json", bulk);
  LoggedIn session(binary, box, server);
  Console& c = session.c;
  auto waitFor = [&session](const std::string& text) { return session.WaitFor(text); };
  f.loggedIn = session.ok;
  c.Send("3");
  // The text waited for proves the answer was drawn, not merely that the tab opened. With bulk
  // threads the newest has 50 messages and the view ends on the last twelve, 39 to 50; with none
  // there is no such line, so the key hint has to do.
  f.chatShown = waitFor(bulk > 0 ? "messages 39-50 of 50" : "h/l: panes");
  Console cat(CatFloor(), box);
  // The floor program must be up and quiet before the first key, or its start-up would land in the
  // timings.
  cat.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "Chat, threads j / k", "j", "k", keyCount, discarded));
  c.Send("l");
  // Here "k" goes first, the reverse of the run above: the messages are shown from their newest
  // end, so the first step has to go up to have somewhere to move.
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "Chat, messages k / j", "k", "j", keyCount, discarded));
  c.Send("9");
  // The count on screen is nine above the bulk: with 10,000 more sources the text is "10009
  // providers connected". If the server's own set of sources changes, this 9 has to change here
  // and in MeasureChatAndKB.
  f.kbShown = waitFor(std::to_string(bulk + 9) + " providers connected");
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "KB, sources j / k", "j", "k", keyCount, discarded));
  c.Send("4");
  f.agentsShown = waitFor("Orvo Core");
  f.runs.push_back(RunKeys(c, cat, floorMs, nullptr, "Agents, teams j / k", "j", "k", keyCount, discarded));
  // Read after all four runs, so it covers Chat, KB and Agents together. MeasureChatAndKB repeats
  // the load without the teams to get the figure that has a limit.
  f.mem = c.Mem();
  f.exitStatus = c.Quit();
  return f;
}

// Resident memory with `bulk` more threads (the newest with 50 long messages)
// and sources loaded, Chat and KB shown; nullopt when they never showed.
std::optional<Memory> MeasureChatAndKB(const std::string& binary, const Sandbox& box, int bulk) {
  // Only threads and sources are made large, and the state file has its own name, apart from the
  // one MeasureLoaded uses.
  SimServer server(box.Work() / "sim-state-chat-kb.json", bulk, "threads,sources");
  LoggedIn session(binary, box, server);
  session.c.Send("3");
  // If the login failed, the short circuit skips this wait and the one for KB, so a broken session
  // does not sit through both.
  bool shown = session.ok && session.WaitFor(bulk > 0 ? "messages 39-50 of 50" : "h/l: panes");
  session.c.Send("9");
  shown = shown && session.WaitFor(std::to_string(bulk + 9) + " providers connected");
  // Memory is read and the console quit before the verdict, so both ways out leave no console
  // running.
  const Memory mem = session.c.Mem();
  session.c.Quit();
  if (!shown) return std::nullopt;
  return mem;
}

// The least an idle program with a timer does: wake every 3 s, as the
// console's tick does, and write nothing.
int IdleFloor() {
  char buf[256];
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout returns 0 and the loop just sleeps again, which is the whole work being measured.
    // Input is read and dropped; end of file or a read error, as when the terminal goes away, ends
    // the program with status 0.
    const int n = poll(&p, 1, 3000);
    if (n > 0 && read(STDIN_FILENO, buf, sizeof buf) <= 0) return 0;
  }
}

// The console's time less the trivial program's, start by start.
std::vector<double> PairDifferences(const std::vector<double>& console, const std::vector<double>& floor) {
  std::vector<double> d;
  for (size_t i = 0; i < console.size() && i < floor.size(); ++i) d.push_back(console[i] - floor[i]);
  return d;
}

std::string Spread(const std::vector<double>& v) {
  // min_element and max_element return end() on an empty list, which must not be dereferenced
  // below.
  if (v.empty()) return "-";
  return Fmt("%.2f", Median(v)) + Fmt(" (p10 %.2f", Percentile(v, 10)) + Fmt(", p90 %.2f", Percentile(v, 90)) +
         Fmt(", min %.2f", *std::min_element(v.begin(), v.end())) +
         Fmt(", max %.2f) ms", *std::max_element(v.begin(), v.end()));
}

// Start-up alone, `runs` times each, for comparing builds quickly.
int StartsOnly(const std::string& binary, int runs) {
  Sandbox box;
  std::printf("console: %s\nload average before: %s\n%d starts each, alternating with %s\n\n", binary.c_str(),
              LoadAverage().c_str(), runs, VX_START_FLOOR_PATH);
  std::fflush(stdout);
  StartFigures console, floor;
  // Both lists end up with `runs` entries, so every start has its partner in the differences
  // below.
  MeasureStarts({binary}, {VX_START_FLOOR_PATH}, box, runs, &console, &floor);
  const std::vector<double> diff = PairDifferences(console.settled, floor.settled);
  std::vector<Row> rows = {
      {"console: first byte", Spread(console.firstByte), "", "", {}},
      {"console: first frame drawn", Spread(console.settled), "", "", {}},
      {"trivial program: first frame drawn", Spread(floor.settled), "", "", {}},
      {"console less trivial, per pair", Spread(diff), "<= 3 ms", "", Median(diff) <= 3},
  };
  PrintTable(rows);
  std::printf("\nload average after: %s\n", LoadAverage().c_str());
  int bad = 0;
  // Adds one for each console start that ended with a status other than 0. The trivial program's
  // statuses are not looked at.
  for (int s : console.exitStatus) bad += s != 0;
  return bad == 0 && Median(diff) <= 3 ? 0 : 1;
}

// Only the named phases of the logged-in console under large answers.
int PhasesOnly(const std::string& binary, const std::set<std::string>& phases, bool quick,
               const std::string& samplesPath) {
  Sandbox box;
  std::printf("console: %s\nload average before: %s\n\n", binary.c_str(), LoadAverage().c_str());
  std::vector<Row> rows;
  std::vector<std::string> notes;
  bool ok = true;
  if (phases.count("loads")) {
    std::printf("keys during loads...\n");
    std::fflush(stdout);
    const LoadKeysFigures loads = MeasureKeysDuringLoads(binary, box, quick ? 40 : 200, samplesPath);
    AddLoadKeysRows(loads, &rows);
    notes.push_back(LoadKeysSummary(loads));
    ok = ok && LoadKeysComplete(loads);
  }
  if (phases.count("memory")) {
    std::printf("memory after large answers...\n");
    std::fflush(stdout);
    const std::vector<AnswerMemory> memory = MeasureMemoryAfterAnswers(binary, box);
    AddAnswerMemoryRows(memory, &rows);
    ok = ok && AnswersShown(memory);
  }
  if (phases.count("monitor")) {
    const auto span = quick ? std::chrono::seconds(5) : std::chrono::seconds(20);
    std::printf("idle %llds each: the Dashboard, the Monitor with the docker stand-in and with the machine's client...\n",
                static_cast<long long>(span.count()));
    std::fflush(stdout);
    // This phase adds nothing to `ok` directly; it can fail the run only through the verdicts in
    // its rows.
    const MonitorCostFigures cost = MeasureMonitorCost(binary, span);
    AddMonitorCostRows(cost, &rows);
    notes.push_back(MonitorCostSummary(cost));
  }
  if (phases.count("logs")) {
    std::printf("a Logs stream at 20,000 lines a second for 10 s...\n");
    std::fflush(stdout);
    const LogsStreamFigures stream = MeasureLogsStream(binary, VX_SIM_WRITER_PATH, std::chrono::seconds(10), 20000);
    AddLogsStreamRows(stream, &rows);
    notes.push_back(LogsStreamSummary(stream));
    ok = ok && stream.streamed;
  }
  if (phases.count("flood")) {
    std::printf("a Logs flood: 20 KB lines as fast as they are written for 60 s...\n");
    std::fflush(stdout);
    const LogsStreamFigures flood =
        MeasureLogsStream(binary, VX_SIM_WRITER_PATH, std::chrono::seconds(60), kFloodRate, kFloodLineBytes);
    AddLogsStreamRows(flood, &rows);
    notes.push_back(LogsStreamSummary(flood));
    ok = ok && flood.streamed;
  }
  std::printf("\n");
  PrintTable(rows);
  std::printf("\n");
  for (const auto& n : notes) std::printf("%s\n", n.c_str());
  std::printf("load average after: %s\n", LoadAverage().c_str());
  // A row without a verdict is for information and counts as passed.
  for (const auto& r : rows) ok = ok && r.pass.value_or(true);
  return ok ? 0 : 1;
}

// Asks the kernel for the running program's path, since argv[0] may be relative or a bare name
// found on PATH. main needs it to start this same program again as the idle floor. The error_code
// form reports failure without throwing.
std::string SelfPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) Fail("cannot find this program: " + ec.message());
  return self.string();
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before anything else, because the child started with this flag is only the idle loop
  // and needs neither a console binary nor a sandbox.
  if (argc == 2 && std::string(argv[1]) == "--idle-floor") return IdleFloor();
  std::string binary = VX_CONSOLE_PATH;
  bool quick = false;
  int bulk = 10000;
  std::string samplesPath;
  int startsOnly = 0;
  std::set<std::string> phases;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--bulk" && i + 1 < argc) {
      // Zero is a usable value: the waits in MeasureLoaded and MeasureChatAndKB then look for
      // other text.
      bulk = std::atoi(argv[++i]);
    } else if (a == "--samples" && i + 1 < argc) {
      samplesPath = argv[++i];
    } else if (a == "--starts" && i + 1 < argc) {
      // At least 1, because 0 in startsOnly means the option was not given. atoi turns text that
      // is no number into 0, which becomes one start.
      startsOnly = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--phase" && i + 1 < argc) {
      const std::string name = argv[++i];
      if (name != "loads" && name != "memory" && name != "monitor" && name != "logs" && name != "flood")
        Fail("no phase '" + name + "' (loads, memory, monitor, logs, flood)");
      // A set, so naming a phase twice runs it once.
      phases.insert(name);
    } else if (a == "-h" || a == "--help") {
      std::printf(
          "usage: %s [path-to-vantorix-tui] [--quick] [--samples FILE] [--bulk N] [--starts N] "
          "[--phase loads|memory|monitor|logs|flood]...\n",
          argv[0]);
      return 0;
    } else {
      // Whatever is not recognised above is taken as the path, and the last one given wins. The
      // check after the loop turns it away when it cannot be executed.
      binary = a;
    }
  }
  if (binary.empty() || access(binary.c_str(), X_OK) != 0) Fail("no console binary at '" + binary + "'");
  // It is started from the sandbox's working folder.
  binary = fs::absolute(binary).string();
  // Writing to a pipe or socket whose other end has gone would otherwise kill this program;
  // ignored, the write returns an error instead.
  signal(SIGPIPE, SIG_IGN);
  // --starts is looked at first, so it wins when --phase is given as well.
  if (startsOnly) return StartsOnly(binary, startsOnly);
  if (!phases.empty()) return PhasesOnly(binary, phases, quick, samplesPath);

  const int startRuns = quick ? 5 : 21;
  const int keyCount = quick ? 60 : 300;
  const auto idleSpan = quick ? std::chrono::seconds(5) : std::chrono::seconds(20);
  // So whatever the last keys started is over before an idle window opens.
  const auto settle = milliseconds(1500);

  Sandbox box;
  const std::string loadBefore = LoadAverage();
  std::printf("console: %s\npty %dx%d, TERM=xterm-256color COLORTERM=truecolor, fresh HOME, .env -> 127.0.0.1:1\n",
              binary.c_str(), kCols, kRows);
  std::printf("load average before: %s (%ld CPUs)\n\n", loadBefore.c_str(), sysconf(_SC_NPROCESSORS_ONLN));

  // 1. Start-up.
  std::printf("[1/11] %d starts...\n", startRuns);
  std::fflush(stdout);
  StartFigures start, startFloor;
  MeasureStarts({binary}, {VX_START_FLOOR_PATH}, box, startRuns, &start, &startFloor);
  int badExits = 0;
  for (int s : start.exitStatus) badExits += s != 0;

  // One long session for the rest.
  Console c({binary}, box);
  // This output holds the first screen, and the text that tells whether the console opened on
  // Connect is looked for in it.
  std::vector<Chunk> first = c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  const std::string firstScreen = Plain(Joined(first));
  const bool onConnect = firstScreen.find("Welcome! Enter your credentials") != std::string::npos;
  const Memory memStart = c.Mem();

  // 2 and 3. Keys.
  std::printf("[2/11] %d keys of each kind...\n", keyCount);
  std::fflush(stdout);
  int discarded = 0;
  std::vector<KeyRun> runs;
  std::vector<double> floorKeyMs;
  {
    // The block ends the cat floor before the idle windows open, so it is not running beside them.
    Console cat(CatFloor(), box);
    cat.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
    // With no path `out` stays null, and RunKeys then writes no samples. An existing file is
    // emptied.
    std::FILE* out = samplesPath.empty() ? nullptr : std::fopen(samplesPath.c_str(), "w");
    if (!samplesPath.empty() && !out) Fail("cannot write " + samplesPath + ": " + std::strerror(errno));
    if (out) std::fprintf(out, "keys\tindex\tconsole_ms\tcat_ms\n");
    // The order of these three runs matters: the report takes them by index, 0 for tab, 1 for the
    // one-row move and 2 for typing.
    runs.push_back(RunKeys(c, cat, &floorKeyMs, out, "tab / shift+tab (focus)", "\t", "\x1b[Z", keyCount, &discarded));
    runs.push_back(RunKeys(c, cat, &floorKeyMs, out, "down / up (focus, one row)", "\x1b[B", "\x1b[A", keyCount,
                           &discarded));
    runs.push_back(RunKeys(c, cat, &floorKeyMs, out, "type 'a' / backspace", "a", "\x7f", keyCount, &discarded));
    // Closed before MeasureKeysDuringLoads is handed the same path further down.
    if (out) std::fclose(out);
  }
  std::vector<double> allLatency;
  // Only the three runs on Connect go into the pooled figures. The runs with data loaded are
  // judged by rows of their own.
  for (const auto& r : runs) allLatency.insert(allLatency.end(), r.latency.begin(), r.latency.end());
  const Memory memKeys = c.Mem();

  // 4. Idle on Connect, the server field focused: the terminal blinks its cursor.
  std::printf("[3/11] idle %llds on Connect...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  // The floor idles beside it over the same span, drained on its own thread.
  Console idleFloor({SelfPath(), "--idle-floor"}, box);
  c.ReadFor(settle);
  IdleFigures idleFloorFigures;
  // While it runs, this thread alone uses idleFloor and idleFloorFigures, and the main thread
  // alone uses `c`, so neither needs a lock.
  std::thread floorThread([&] { idleFloorFigures = MeasureIdle(idleFloor, idleSpan); });
  IdleFigures idleConnect = MeasureIdle(c, idleSpan);
  // The join has to come before idleFloorFigures is read in the report.
  floorThread.join();
  const std::string idleVerdict = IdleVerdict(idleConnect);

  // Idle on the Dashboard: its health check every 3 s redraws the time of the last check.
  std::printf("[4/11] idle %llds on Dashboard...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  // Esc leaves the focused field and the Connect tab. The "Last checked" text below confirms that
  // the Dashboard came up.
  c.Send("\x1b");
  const std::string dashScreen = Plain(Joined(c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(3), true)));
  const bool onDashboard = dashScreen.find("Last checked") != std::string::npos;
  // Past the first check after the switch, so the window sees only repeats.
  c.ReadFor(std::chrono::milliseconds(3500));
  IdleFigures idleDash = MeasureIdle(c, idleSpan);

  // Idle on the Monitor: it rescans on the tick, running pgrep, docker and getconf.
  std::printf("[5/11] idle %llds on Monitor...\n", static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  c.Send("5");
  c.ReadFor(settle);
  IdleFigures idleMon = MeasureIdle(c, idleSpan);
  // Taken at the end of the session, before Quit, so it includes what the keys and all three idle
  // windows left behind.
  const Memory memEnd = c.Mem();
  const int threadsEnd = c.Threads();

  std::printf("[6/11] quitting...\n");
  std::fflush(stdout);
  const int exitStatus = c.Quit();

  std::printf("[7/11] logged in, %d more threads, sources and teams: %d keys of each kind on Chat, KB, Agents...\n", bulk,
              keyCount);
  std::fflush(stdout);
  // floorKeyMs goes on growing here, while allLatency is already complete. With 300 keys and every
  // one answered, the report sets 900 console times beside 2,100 floor times: 900 from Connect and
  // 1,200 from the four runs here.
  const LoadedFigures loaded = MeasureLoaded(binary, box, bulk, keyCount, &floorKeyMs, &discarded);
  const std::optional<Memory> chatKBMem = MeasureChatAndKB(binary, box, bulk);

  std::printf("[8/11] keys during loads: logged in against 10,000 threads, teams, sources, 2,000 tools...\n");
  std::fflush(stdout);
  const LoadKeysFigures loadKeys = MeasureKeysDuringLoads(binary, box, quick ? 40 : 200, samplesPath);

  std::printf("[9/11] memory after large answers, a console for each...\n");
  std::fflush(stdout);
  const std::vector<AnswerMemory> answerMemory = MeasureMemoryAfterAnswers(binary, box);
  // Read after the last console run in this sandbox. The Monitor and Logs measurements below are
  // not given `box`.
  const auto calls = box.Calls();

  std::printf("[10/11] idle %llds each: the Dashboard, the Monitor with the docker stand-in and with the machine's client...\n",
              static_cast<long long>(idleSpan.count()));
  std::fflush(stdout);
  const MonitorCostFigures monitorCost = MeasureMonitorCost(binary, idleSpan);

  std::printf("      a Logs stream at 20,000 lines a second for 10 s...\n");
  std::fflush(stdout);
  const LogsStreamFigures logsStream = MeasureLogsStream(binary, VX_SIM_WRITER_PATH, std::chrono::seconds(10), 20000);
  std::printf("      a Logs flood: 20 KB lines as fast as they are written for 60 s...\n");
  std::fflush(stdout);
  const LogsStreamFigures logsFlood =
      MeasureLogsStream(binary, VX_SIM_WRITER_PATH, std::chrono::seconds(60), kFloodRate, kFloodLineBytes);

  std::printf("[11/11] the machine's floor for start-up (echo)...\n\n");
  std::fflush(stdout);
  // First byte, not first frame: echo writes no row address, so its firstFrame list would be
  // empty.
  const double echoStartMs = Median(MeasureStart({"/bin/echo", "x"}, box, startRuns).firstByte);
  const std::string loadAfter = LoadAverage();

  // ---- Report ----
  std::vector<Row> rows;
  const double firstByteMed = Median(start.firstByte);
  const double firstFrameMed = Median(start.firstFrame);
  const double settledMed = Median(start.settled);
  // The last field of a Row is its verdict. Empty braces leave it unset, so the row is shown but
  // cannot fail the run.
  rows.push_back({"start: first byte (median)", Fmt("%.2f ms", firstByteMed), "", "", {}});
  rows.push_back({"start: first frame begins (median)", Fmt("%.2f ms", firstFrameMed), "", "", {}});
  rows.push_back({"start: first frame drawn (median)", Fmt("%.2f ms", settledMed), "<= 15 ms", "~45 ms (Go TUI)",
                  settledMed <= 15});
  rows.push_back({"start: first frame drawn (min)",
                  Fmt("%.2f ms", *std::min_element(start.settled.begin(), start.settled.end())), "", "", {}});
  rows.push_back({"start: floor, /bin/echo first byte (median)", Fmt("%.2f ms", echoStartMs), "", "", {}});
  rows.push_back({"start: floor, a trivial program's frame drawn (median)", Fmt("%.2f ms", Median(startFloor.settled)),
                  "", "", {}});
  const double startOver = Median(PairDifferences(start.settled, startFloor.settled));
  rows.push_back({"start: console less the trivial program (median of pairs)", Fmt("%.2f ms", startOver), "<= 3 ms",
                  "", startOver <= 3});
  for (const auto& r : runs) {
    // The targets are printed for each pair of keys, but only the pooled rows below carry a
    // verdict.
    rows.push_back({"key " + r.name + " median", Fmt("%.3f ms", Median(r.latency)), "<= 1 ms", "", {}});
    rows.push_back({"key " + r.name + " p99", Fmt("%.3f ms", Percentile(r.latency, 99)), "<= 3 ms", "", {}});
  }
  const double keyMed = Median(allLatency), keyP99 = Percentile(allLatency, 99);
  rows.push_back({"key to first byte, all keys, median", Fmt("%.3f ms", keyMed), "<= 1 ms",
                  "~9.5 ms (Go TUI), ~0.5 ms (htop)", keyMed <= 1});
  rows.push_back({"key to first byte, all keys, p99", Fmt("%.3f ms", keyP99), "<= 3 ms", "~20 ms (Go TUI)",
                  keyP99 <= 3});
  rows.push_back({"key floor, raw cat echo, median / p99",
                  Fmt("%.3f", Median(floorKeyMs)) + Fmt(" / %.3f ms", Percentile(floorKeyMs, 99)), "", "", {}});
  rows.push_back({"keys over 3 ms: console / cat floor",
                  std::to_string(Over(allLatency, 3)) + " of " + std::to_string(allLatency.size()) + " / " +
                      std::to_string(Over(floorKeyMs, 3)) + " of " + std::to_string(floorKeyMs.size()),
                  "", "", {}});
  const double rowBytes = Median(runs[1].bytes);
  rows.push_back({"bytes per key moving the cursor one row", Fmt("%.0f B", rowBytes), "<= 400 B", "706 B (Go TUI)",
                  rowBytes <= 400});
  rows.push_back({"bytes per key, tab / shift+tab (median)", Fmt("%.0f B", Median(runs[0].bytes)), "", "", {}});
  rows.push_back({"bytes per key, type / backspace (median)", Fmt("%.0f B", Median(runs[2].bytes)), "", "", {}});
  // CPU time as a share of the window: 1 ms over 20 s is 1 / 20,000 * 100 = 0.005 %, so the 0.01 %
  // limit allows 2 ms in that window. The lower bound in the verdict keeps a negative reading from
  // passing.
  const double idleCpuPct = idleConnect.cpuMs / (idleConnect.seconds * 1000) * 100;
  rows.push_back({"idle Connect: CPU", Fmt("%.4f %%", idleCpuPct), "<= 0.01 %", "~1 % (Go TUI)",
                  idleCpuPct >= 0 && idleCpuPct <= 0.01});
  const double idleFloorPct = idleFloorFigures.cpuMs / (idleFloorFigures.seconds * 1000) * 100;
  rows.push_back({"idle floor: a bare program waking every 3 s", Fmt("%.4f %%", idleFloorPct), "", "", {}});
  rows.push_back({"idle Connect: utime+stime delta", std::to_string(idleConnect.ticks) + " ticks", "",
                  "1 tick = " + Fmt("%.0f ms", 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK))), {}});
  rows.push_back({"idle Connect: bytes written (the terminal blinks the cursor)",
                  std::to_string(idleConnect.bytes) + " B", "0 B", "", idleConnect.bytes == 0});
  const double dashCpuPct = idleDash.cpuMs / (idleDash.seconds * 1000) * 100;
  rows.push_back({"idle Dashboard: CPU (a check every 3 s)", Fmt("%.4f %%", dashCpuPct), "", "", {}});
  rows.push_back({"idle Dashboard: bytes written", std::to_string(idleDash.bytes) + " B", "", "", {}});
  rows.push_back({"idle Dashboard: bytes with the view unchanged", std::to_string(idleDash.wasted) + " B", "0 B", "",
                  idleDash.wasted == 0});
  const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double monCpuPct = idleMon.cpuMs / (idleMon.seconds * 1000) * 100;
  // Ticks are turned into milliseconds first. At 100 ticks a second one is 10 ms, so 4 ticks over
  // 20 s give 40 / 20,000 * 100 = 0.2 %. One tick more or less already moves the figure by 0.05
  // there.
  const double monAllPct = static_cast<double>(idleMon.ticksWithChildren) * tick / (idleMon.seconds * 1000) * 100;
  const double dashAllPct = static_cast<double>(idleDash.ticksWithChildren) * tick / (idleDash.seconds * 1000) * 100;
  rows.push_back({"idle Monitor: CPU (a scan every 6 s)", Fmt("%.4f %%", monCpuPct), "", "", {}});
  rows.push_back({"idle Monitor / Dashboard: CPU with the programs run", Fmt("%.3f", monAllPct) +
                  Fmt(" / %.3f %%", dashAllPct), "", "in 10 ms ticks", {}});
  rows.push_back({"idle Monitor: bytes written", std::to_string(idleMon.bytes) + " B", "", "", {}});
  rows.push_back({"idle Monitor: bytes with the view unchanged", std::to_string(idleMon.wasted) + " B", "0 B", "",
                  idleMon.wasted == 0});
  // The readings are in KiB, so the limits below are written as 8 * 1024 and 16 * 1024.
  auto mib = [](long kib) { return Fmt("%.2f MiB", static_cast<double>(kib) / 1024); };
  rows.push_back({"VmRSS after start", mib(memStart.rssKiB), "< 8 MiB", "~8 MiB (Go TUI)", memStart.rssKiB < 8 * 1024});
  rows.push_back({"  of it anonymous (heap, stacks)", mib(memStart.anonKiB), "", "", {}});
  rows.push_back({"VmRSS after the keys", mib(memKeys.rssKiB), "< 8 MiB", "", memKeys.rssKiB < 8 * 1024});
  rows.push_back({"VmHWM after the keys", mib(memKeys.hwmKiB), "< 8 MiB", "", memKeys.hwmKiB < 8 * 1024});
  // Judged by the peak, not the current size, so a passing spike above 8 MiB fails even if the
  // memory was given back.
  rows.push_back({"VmRSS / VmHWM at the end", mib(memEnd.rssKiB) + " / " + mib(memEnd.hwmKiB), "< 8 MiB", "",
                  memEnd.hwmKiB < 8 * 1024});
  for (const auto& r : loaded.runs) {
    const double med = Median(r.latency);
    // With data loaded the median of each pair of keys is judged on its own, while the p99 below
    // it is only shown.
    rows.push_back({"key " + r.name + " median", Fmt("%.3f ms", med), "<= 1 ms", "", med <= 1});
    rows.push_back({"key " + r.name + " p99", Fmt("%.3f ms", Percentile(r.latency, 99)), "", "", {}});
  }
  if (chatKBMem) {
    rows.push_back({"VmRSS with " + std::to_string(bulk) + " more threads and sources", mib(chatKBMem->rssKiB),
                    "< 16 MiB", "", chatKBMem->rssKiB < 16 * 1024});
  } else {
    // Screens that never filled leave nothing to measure, and the row is marked failed so that the
    // gap cannot pass for a good result.
    rows.push_back({"VmRSS with " + std::to_string(bulk) + " more threads and sources", "not shown", "< 16 MiB", "",
                    false});
  }
  rows.push_back({"VmRSS with " + std::to_string(bulk) + " more threads, sources, teams", mib(loaded.mem.rssKiB), "", "",
                  {}});
  rows.push_back({"  of it anonymous (heap, stacks) / VmHWM", mib(loaded.mem.anonKiB) + " / " + mib(loaded.mem.hwmKiB),
                  "", "", {}});
  AddLoadKeysRows(loadKeys, &rows);
  AddAnswerMemoryRows(answerMemory, &rows);
  AddMonitorCostRows(monitorCost, &rows);
  AddLogsStreamRows(logsStream, &rows);
  AddLogsStreamRows(logsFlood, &rows);
  PrintTable(rows);

  std::printf("\nstarts: %d, keys timed: %zu (redrawn before a key, waited out: %d; unanswered:", startRuns,
              allLatency.size(), discarded);
  for (const auto& r : runs) std::printf(" %d", r.noAnswer);
  std::printf(")\n");
  std::printf("started on Connect: %s; Esc reached the Dashboard: %s\n", onConnect ? "yes" : "NO",
              onDashboard ? "yes" : "NO");
  std::printf("idle Connect: %s\n", idleVerdict.c_str());
  std::printf("idle Connect CPU: %.3f ms over %.1f s, %.3f ms of it on the loop's thread, %.3f ms per frame\n",
              idleConnect.cpuMs, idleConnect.seconds, idleConnect.loopCpuMs,
              idleConnect.cpuMs / static_cast<double>(std::max<size_t>(1, idleConnect.frames.size())));
  std::printf("idle Dashboard: %zu frames, CPU %.3f ms over %.1f s (%.3f ms on the loop's thread); rows changed:\n",
              idleDash.frames.size(), idleDash.cpuMs, idleDash.seconds, idleDash.loopCpuMs);
  for (const auto& [row, looks] : idleDash.looks) {
    // The example is the first look in sort order, not the first one drawn.
    std::printf("  row %d, %zu looks, e.g. \"%s\"\n", row, looks.size(), Plain(*looks.begin()).c_str());
  }
  std::printf("threads at the end: %d\n", threadsEnd);
  std::printf("exit status: %d (start runs not 0: %d)\n", exitStatus, badExits);
  std::printf("stand-in calls: %zu\n", calls.size());
  for (const auto& call : calls) std::printf("  %s\n", call.c_str());
  std::printf("load average after: %s\n", loadAfter.c_str());

  std::printf("logged in: %s; Chat filled: %s; KB filled: %s; Agents filled: %s; exit status: %d\n",
              loaded.loggedIn ? "yes" : "NO", loaded.chatShown ? "yes" : "NO", loaded.kbShown ? "yes" : "NO",
              loaded.agentsShown ? "yes" : "NO", loaded.exitStatus);
  std::printf("%s\n", LoadKeysSummary(loadKeys).c_str());
  std::printf("%s\n", MonitorCostSummary(monitorCost).c_str());
  std::printf("%s\n", LogsStreamSummary(logsStream).c_str());
  std::printf("%s\n", LogsStreamSummary(logsFlood).c_str());
  // These conditions show that each part really ran; good timings from a screen that never
  // appeared would mean nothing. The row verdicts are added below, and either kind of failure
  // makes the exit status 1.
  bool ok = onConnect && onDashboard && exitStatus == 0 && badExits == 0 && loaded.loggedIn && loaded.chatShown &&
            loaded.kbShown && loaded.agentsShown && loaded.exitStatus == 0 && LoadKeysComplete(loadKeys) &&
            AnswersShown(answerMemory) && logsStream.streamed && logsFlood.streamed;
  for (const auto& r : rows) ok = ok && r.pass.value_or(true);
  return ok ? 0 : 1;
}
