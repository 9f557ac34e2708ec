// Resident memory after one large answer, each in a console of its own: the
// console logs in against a stand-in holding the large list, shows the tab that
// draws it, and its VmRSS is read every 100 ms until it stops moving. The
// records' own size is estimated from the same answer, fetched by the bench.
#include <httplib.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "phases.hpp"

namespace bench {
namespace {

using json = nlohmann::json;

struct AnswerCase {
  const char* name;
  std::vector<std::string> serverOptions;
  std::vector<const char*> keys;  // what shows the list
  const char* drawn;              // a text the list shows once its answer is drawn
  const char* query;              // as the console sends it
  const char* listPath;           // where the records are in the answer's data
};

const AnswerCase kCases[] = {
    {"100,000 teams",
     {"--bulk", "100000", "--bulk-lists", "teams"},
     {"4"},
     "Research Team",
     "query { listAgentTeams { id name description isActive isSystemTeam customAgentIDs preApprovedToolNames } }",
     "/listAgentTeams"},
    // The console asks for 50 jobs; a server that does not honour the limit sends them all.
    {"100,000 jobs",
     {"--bulk", "100000", "--bulk-lists", "jobs", "--ignore-limits"},
     {"5", "J"},
     "Draft onboarding",
     "query { getJobHistory(limit: 50) { jobs { id goal status createdAt completedAt threadId } } }",
     "/getJobHistory/jobs"},
    {"100,000 sources",
     {"--bulk", "100000", "--bulk-lists", "sources"},
     {"9"},
     "100009 providers connected",
     "query { getIntegrations(tenantId: 0) { serviceName status lastConnected capabilities } }",
     "/getIntegrations"},
    // One thread whose 50 messages, the most the console asks for, hold 40 MB.
    {"40 MB of messages, one thread",
     {"--bulk", "1", "--bulk-lists", "threads", "--bulk-thread-bytes", "40000000"},
     {"3"},
     "messages 39-50 of 50",
     "query ListMessages($threadId: String!) { listMessages(threadId: $threadId, limit: 50) { messageId role content "
     "createdAt } }",
     "/listMessages"},
};

constexpr auto kSampleEvery = milliseconds(100);
// Settled: the samples of the last 2 s lie within 256 KiB.
constexpr auto kSettleSpan = std::chrono::seconds(2);
constexpr long kSettleKiB = 256;
constexpr auto kSettleLimit = std::chrono::seconds(30);

// The bytes of every text in `v`, lists and objects included.
double TextBytes(const json& v) {
  if (v.is_string()) return static_cast<double>(v.get_ref<const std::string&>().size());
  double n = 0;
  if (v.is_array() || v.is_object())
    for (const auto& item : v) n += TextBytes(item);
  return n;
}

// Fetches the case's answer as the console would and sizes its records.
void EstimateRecords(const SimServer& server, const AnswerCase& ac, AnswerMemory* m) {
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(std::chrono::seconds(120));
  const json login = {{"email", "demo@vantorix.local"}, {"password", "demo-password"}};
  auto res = client.Post("/api/tui/auth/login", login.dump(), "application/json");
  if (!res || res->status != 200) Fail("stand-in server: no login for the estimate");
  const httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(res->body).value("access_token", "")}};
  auto ask = [&](const std::string& query, const json& variables) {
    json body = {{"query", query}};
    if (!variables.is_null()) body["variables"] = variables;
    auto r = client.Post("/graphql", auth, body.dump(), "application/json");
    if (!r || r->status != 200) Fail(std::string("stand-in server: no answer for ") + ac.name);
    m->answerBytes = static_cast<double>(r->body.size());
    return json::parse(r->body)["data"];
  };
  json variables;
  if (std::string(ac.listPath) == "/listMessages") {
    const json threads = ask("query { listThreads { threadId title createdAt } }", nullptr);
    variables = {{"threadId", threads["listThreads"][0]["threadId"]}};
  }
  const json list = ask(ac.query, variables).at(json::json_pointer(ac.listPath));
  m->records = list.size();
  for (const auto& record : list) m->recordBytes += TextBytes(record) + kRecordOverhead;
}

AnswerMemory MeasureOne(const std::string& binary, const Sandbox& box, const AnswerCase& ac) {
  AnswerMemory m;
  m.name = ac.name;
  SimServer server(box.Work() / "sim-state-memory.json", ac.serverOptions);
  EstimateRecords(server, ac, &m);
  LoggedIn session(binary, box, server);
  Console& c = session.c;
  if (!session.ok) {
    m.exitStatus = c.Quit();
    return m;
  }
  const auto keysAt = Clock::now();
  for (const char* k : ac.keys) c.Send(k);
  // Read until the list shows, then sample with the pseudo-terminal kept drained.
  std::string out;
  std::optional<Clock::time_point> drawn;
  while (!drawn && Clock::now() < keysAt + std::chrono::seconds(60)) {
    auto chunk = c.ReadOnce(milliseconds(100));
    if (!chunk) continue;
    if (chunk->data.empty()) break;
    out += chunk->data;
    if (Plain(out).find(ac.drawn) != std::string::npos) drawn = chunk->at;
  }
  m.shown = drawn.has_value();
  if (!m.shown) {
    m.exitStatus = c.Quit();
    return m;
  }
  m.drawnAfterS = std::chrono::duration<double>(*drawn - keysAt).count();
  std::vector<std::pair<Clock::time_point, long>> samples;
  while (Clock::now() < *drawn + kSettleLimit) {
    c.ReadFor(kSampleEvery);
    const auto now = Clock::now();
    const long rss = c.Mem().rssKiB;
    samples.emplace_back(now, rss);
    if (m.at2sKiB < 0 && now >= *drawn + std::chrono::seconds(2)) m.at2sKiB = rss;
    if (m.at2sKiB < 0 || now < *drawn + kSettleSpan) continue;
    long lo = rss, hi = rss;
    for (auto it = samples.rbegin(); it != samples.rend() && it->first >= now - kSettleSpan; ++it) {
      lo = std::min(lo, it->second);
      hi = std::max(hi, it->second);
    }
    if (hi - lo <= kSettleKiB) {
      m.settledKiB = rss;
      m.settledAfterS = std::chrono::duration<double>(now - *drawn).count();
      break;
    }
  }
  m.hwmKiB = c.Mem().hwmKiB;
  m.exitStatus = c.Quit();
  return m;
}

std::string MiB(double bytes) { return Fmt("%.2f MiB", bytes / (1024 * 1024)); }

}  // namespace

std::vector<AnswerMemory> MeasureMemoryAfterAnswers(const std::string& binary, const Sandbox& box) {
  std::vector<AnswerMemory> all;
  for (const auto& ac : kCases) {
    std::printf("      %s...\n", ac.name);
    std::fflush(stdout);
    all.push_back(MeasureOne(binary, box, ac));
  }
  return all;
}

bool AnswersShown(const std::vector<AnswerMemory>& all) {
  return std::all_of(all.begin(), all.end(), [](const AnswerMemory& m) { return m.shown && m.exitStatus == 0; });
}

void AddAnswerMemoryRows(const std::vector<AnswerMemory>& all, std::vector<Row>* rows) {
  for (const auto& m : all) {
    const std::string head = "memory, " + m.name + ": ";
    const double budget = m.recordBytes + kMemoryAllowance;
    const std::string budgetText = "<= " + MiB(budget);
    rows->push_back({head + "records' size (estimate)",
                     MiB(m.recordBytes),
                     "",
                     std::to_string(m.records) + " records, answer " + Fmt("%.1f MB", m.answerBytes / 1e6),
                     {}});
    if (!m.shown) {
      rows->push_back({head + "VmRSS", "not shown", budgetText, "", false});
      continue;
    }
    rows->push_back({head + "VmRSS 2 s after drawn", MiB(static_cast<double>(m.at2sKiB) * 1024), budgetText,
                     Fmt("drawn %.1f s after the key", m.drawnAfterS), m.at2sKiB * 1024.0 <= budget});
    if (m.settledKiB < 0) {
      rows->push_back({head + "VmRSS settled", "never (30 s)", budgetText, "", false});
    } else {
      rows->push_back({head + "VmRSS settled", MiB(static_cast<double>(m.settledKiB) * 1024), budgetText,
                       Fmt("%.1f s after drawn", m.settledAfterS), m.settledKiB * 1024.0 <= budget});
    }
    rows->push_back({head + "VmHWM", MiB(static_cast<double>(m.hwmKiB) * 1024), "", "", {}});
  }
}

}  // namespace bench
