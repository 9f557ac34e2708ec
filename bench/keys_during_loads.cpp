// Keys pressed while a console's loads arrive. The console logs in against the
// stand-in holding 10,000 threads (the newest with 50 messages of 2,000 bytes),
// teams and sources and 2,000 tools; from the Dashboard's first frame on, keys
// switch tabs one after the other, each sent once the previous one's answer was
// drawn and a short quiet followed, until every list is drawn, then on with the
// loads complete. A key to a raw `cat` follows each, for the machine's floor.
#include <cmath>
#include <iterator>

#include "phases.hpp"

namespace bench {
namespace {

// One key and a text its answer draws (a row the renderer rewrites in full).
struct Key {
  const char* bytes;
  const char* shows;
};

const Key kChat{"3", "Chat — Threads"};
const Key kAgents{"4", "Agent Teams"};
const Key kKB{"9", "Knowledge Base — Sources"};
const Key kDashboard{"8", "Platform Health"};
const Key* const kCycle[] = {&kChat, &kAgents, &kKB, &kDashboard};
// On the team list the cursor starts on the system team, which has no scope to open.
const Key kSecondTeam{"j", "Research Team"};
const Key kScope{"s", "Scope Tools"};
const Key kLeaveScope{"\x1b", "Agent Teams"};

// What the lists show once their answers are drawn.
constexpr const char* kMessagesDrawn = "messages 39-50 of 50";
constexpr const char* kTeamsDrawn = "Research Team";
constexpr const char* kSourcesDrawn = "10009 providers connected";
constexpr const char* kToolsDrawn = "Category";
constexpr const char* kToolsLoading = "Loading tools";

constexpr auto kQuiet = milliseconds(10);
constexpr auto kAnswerLimit = std::chrono::seconds(5);
// Keys go on this long after the last list is drawn.
constexpr auto kLittle = milliseconds(500);

struct Press {
  bool answered = false;
  std::optional<double> firstByteMs;
  std::string seen;  // the text drawn since the previous key, this key's answer included
};

// Sends `key` and reads until its text is drawn, then until a short quiet.
Press PressKey(Console& c, const Key& key) {
  Press p;
  std::string before;
  // Whatever is already waiting was drawn before the key.
  while (c.Pending()) {
    auto chunk = c.ReadOnce(milliseconds(0));
    if (chunk) before += chunk->data;
  }
  std::string out;
  const auto sent = Clock::now();
  c.Send(key.bytes);
  const auto deadline = sent + kAnswerLimit;
  while (!p.answered && Clock::now() < deadline) {
    auto chunk = c.ReadOnce(std::chrono::ceil<milliseconds>(deadline - Clock::now()));
    if (!chunk) continue;
    if (chunk->data.empty()) break;
    if (!p.firstByteMs) p.firstByteMs = Ms(chunk->at - sent);
    out += chunk->data;
    p.answered = Plain(out).find(key.shows) != std::string::npos;
  }
  for (const auto& chunk : c.ReadUntilQuiet(kQuiet, std::chrono::seconds(1))) out += chunk.data;
  p.seen = Plain(before + out);
  return p;
}

// A key to the raw `cat`, timed to its echo.
std::optional<double> CatKey(Console& cat) {
  while (cat.Pending()) cat.ReadOnce(milliseconds(0));
  const auto sent = Clock::now();
  cat.Send("\t");
  auto first = cat.ReadOnce(milliseconds(1000));
  if (!first || first->data.empty()) return std::nullopt;
  return Ms(first->at - sent);
}

bool Shows(const std::string& seen, const char* text) { return seen.find(text) != std::string::npos; }

// The time at which `text` was drawn, reading for at most `limit`.
std::optional<Clock::time_point> WaitForText(Console& c, const std::string& text, Clock::duration limit) {
  std::string out;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    auto chunk = c.ReadOnce(std::chrono::ceil<milliseconds>(deadline - Clock::now()));
    if (!chunk) continue;
    if (chunk->data.empty()) return std::nullopt;
    out += chunk->data;
    if (Plain(out).find(text) != std::string::npos) return chunk->at;
  }
  return std::nullopt;
}

std::string MedianAndLongest(const std::vector<double>& v) {
  if (v.empty()) return "-";
  return Fmt("%.3f", Median(v)) + Fmt(" / %.3f ms", *std::max_element(v.begin(), v.end()));
}

}  // namespace

LoadKeysFigures MeasureKeysDuringLoads(const std::string& binary, const Sandbox& box, int afterKeys,
                                       const std::string& samplesPath) {
  LoadKeysFigures f;
  std::FILE* samples = nullptr;
  if (!samplesPath.empty()) {
    const bool fresh = !fs::exists(samplesPath) || fs::file_size(samplesPath) == 0;
    samples = std::fopen(samplesPath.c_str(), "a");
    if (!samples) Fail("cannot write " + samplesPath + ": " + std::strerror(errno));
    if (fresh) std::fprintf(samples, "keys\tindex\tconsole_ms\tcat_ms\n");
  }
  SimServer server(box.Work() / "sim-state-loads.json",
                   {"--bulk", "10000", "--bulk-lists", "threads,sources,teams", "--bulk-thread-bytes", "100000"});
  Console cat(CatFloor(), box);
  cat.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
  LoggedIn session(binary, box, server, /*submit=*/false);
  Console& c = session.c;
  c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(2));
  c.Send("\r");
  // While the login is out, Connect takes no keys; its answer brings the
  // Dashboard and sends the loads out.
  const auto start = WaitForText(c, "Platform Health", std::chrono::seconds(20));
  f.loggedIn = start.has_value();
  if (!f.loggedIn) {
    f.exitStatus = c.Quit();
    return f;
  }

  KeyWindow* window = &f.during;
  auto press = [&](const Key& key, bool timed = true) {
    Press p = PressKey(c, key);
    ++window->sent;
    window->answered += p.answered;
    if (!timed) {
      ++window->untimed;
    } else if (p.firstByteMs) {
      window->latency.push_back(*p.firstByteMs);
    }
    const auto floor = CatKey(cat);
    if (floor) window->cat.push_back(*floor);
    if (samples) {
      std::fprintf(samples, "%s, key %s\t%d\t%.3f\t%.3f\n", window == &f.during ? "during loads" : "after loads",
                   key.bytes[0] == '\x1b' ? "esc" : key.bytes, window->sent - 1, p.firstByteMs.value_or(NAN),
                   floor.value_or(NAN));
    }
    return p;
  };
  auto sinceStart = [&] { return Ms(Clock::now() - *start); };

  // Tabs in turn until the login's lists are drawn; the scope is opened as soon
  // as the teams are, so the catalogue loads beside the rest.
  const auto giveUp = *start + std::chrono::seconds(60);
  std::optional<Clock::time_point> allDrawn;
  bool scopeOpened = false;
  size_t next = 0;
  while (Clock::now() < giveUp) {
    if (allDrawn && Clock::now() >= *allDrawn + kLittle && scopeOpened && kCycle[next] == &kAgents) break;
    const Key& key = *kCycle[next];
    next = (next + 1) % std::size(kCycle);
    const Press p = press(key);
    f.messages = f.messages || Shows(p.seen, kMessagesDrawn);
    f.teams = f.teams || Shows(p.seen, kTeamsDrawn);
    f.sources = f.sources || Shows(p.seen, kSourcesDrawn);
    if (!allDrawn && f.messages && f.teams && f.sources) {
      allDrawn = Clock::now();
      f.loadsMs = sinceStart();
    }
    if (&key == &kAgents && f.teams && !scopeOpened) {
      press(kSecondTeam);
      const Press scope = press(kScope);
      ++f.catalogueLoads;
      f.tools = Shows(scope.seen, kToolsDrawn);
      press(kLeaveScope, false);
      scopeOpened = true;
    }
  }

  // The scope again, once the lists are drawn: its catalogue, unless it is still out.
  if (scopeOpened && !f.tools && Clock::now() < giveUp) {
    press(kAgents);
    const Press scope = press(kScope);
    f.tools = Shows(scope.seen, kToolsDrawn);
    if (!f.tools && Shows(scope.seen, kToolsLoading)) {
      ++f.catalogueLoads;
      f.tools = WaitForText(c, kToolsDrawn, std::chrono::seconds(30)).has_value();
    }
    press(kLeaveScope, false);
  }
  f.windowMs = sinceStart();

  // The same keys with every load complete.
  window = &f.after;
  next = 2;  // from the Agents list: KB next
  for (int i = 0; i < afterKeys; ++i) {
    press(*kCycle[next]);
    next = (next + 1) % std::size(kCycle);
  }
  f.mem = c.Mem();
  f.exitStatus = c.Quit();
  if (samples) std::fclose(samples);
  return f;
}

bool LoadKeysComplete(const LoadKeysFigures& f) {
  return f.loggedIn && f.messages && f.teams && f.sources && f.tools && f.exitStatus == 0;
}

void AddLoadKeysRows(const LoadKeysFigures& f, std::vector<Row>* rows) {
  auto longest = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); };
  auto answered = [](const KeyWindow& w) { return std::to_string(w.answered) + " / " + std::to_string(w.sent); };
  const double duringLongest = longest(f.during.latency);
  rows->push_back({"keys during loads: answered / sent", answered(f.during), "all", "",
                   f.during.sent > 0 && f.during.answered == f.during.sent});
  rows->push_back({"keys during loads: key to first byte, longest", Fmt("%.3f ms", duringLongest), "<= 20 ms", "",
                   !f.during.latency.empty() && duringLongest <= 20});
  rows->push_back(
      {"keys during loads: key to first byte, median", Fmt("%.3f ms", Median(f.during.latency)), "", "", {}});
  rows->push_back({"keys during loads: cat floor, median / longest", MedianAndLongest(f.during.cat), "", "", {}});
  rows->push_back({"keys after loads: answered / sent", answered(f.after), "all", "",
                   f.after.sent > 0 && f.after.answered == f.after.sent});
  rows->push_back(
      {"keys after loads: key to first byte, median / longest", MedianAndLongest(f.after.latency), "", "", {}});
  rows->push_back({"keys after loads: cat floor, median / longest", MedianAndLongest(f.after.cat), "", "", {}});
  rows->push_back({"loads: Dashboard's first frame to the last list drawn", Fmt("%.0f ms", f.loadsMs), "", "", {}});
}

std::string LoadKeysSummary(const LoadKeysFigures& f) {
  auto yes = [](bool b) { return b ? "yes" : "NO"; };
  return std::string("keys during loads: logged in: ") + yes(f.loggedIn) + "; drawn: messages " + yes(f.messages) +
         ", teams " + yes(f.teams) + ", sources " + yes(f.sources) + ", tool catalogue " + yes(f.tools) + " (" +
         std::to_string(f.catalogueLoads) + " load(s)); keys for " + Fmt("%.0f ms", f.windowMs) + ", " +
         std::to_string(f.during.untimed + f.after.untimed) + " lone Esc untimed; VmRSS at the end " +
         Fmt("%.2f MiB", static_cast<double>(f.mem.rssKiB) / 1024) + "; exit status " + std::to_string(f.exitStatus);
}

}  // namespace bench
