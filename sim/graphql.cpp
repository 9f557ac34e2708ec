/*
 * Answers GraphQL requests against the JSON state without a real parser. AnswerGraphQL first moves
 * running jobs on, then looks for each known field name in the query text and runs the matching
 * operations from one table. Those share a Request, which holds references to the state, the query
 * and the caller's `changed` flag, and fetch their inputs through `argument`. A goal adds messages
 * and a job; with a running time above 0 the job carries startMs and endMs until AdvanceJobs finds
 * it ended, removes both and adds the answer to the thread.
 */
#include "sim/graphql.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sim {
namespace {

// Each operation answers its value, or an error message.
struct Answer {
  // Implicit and with defaults, so that an operation can write `return {out}` for a value and
  // `return {{}, "message"}` for an error.
  Answer(json v = {}, std::string e = {}) : value(std::move(v)), error(std::move(e)) {}
  json value;
  // Empty means success: AnswerGraphQL looks at this alone to choose between the value and null
  // plus an error entry.
  std::string error;
};

// What one request's operations share. Nearly all members are references to the caller's or
// AnswerGraphQL's variables, so a Request must not outlive that call.
struct Request {
  json& state;
  const std::string& query;
  const json& variables;
  const json& account;
  // Operations only set this to true, after their checks have passed; clearing it would lose a
  // change made earlier in the same request.
  bool& changed;
  bool ignoreLimits;
  int goalSeconds;
};

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True for the empty string too, since find_first_not_of then finds nothing.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The underscore counts as part of a word, so "goal" is not found inside "goal_id".
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Returns s.size() when only space is left, so callers compare the result with the size before
// reading there.
size_t skipSpace(const std::string& s, size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Where `word` stands as a whole word followed by one of `next`; npos if nowhere.
size_t findWord(const std::string& s, const std::string& word, const char* next) {
  for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) {
    // Rejects a match that is the tail of a longer word; a longer word that merely starts with
    // `word` fails the check on the following character below.
    if (at > 0 && wordChar(s[at - 1])) continue;
    size_t after = skipSpace(s, at + word.size());
    if (after < s.size() && std::strchr(next, s[after])) return at;
  }
  return std::string::npos;
}

// The value of argument `name` of field `op`: a literal in the query text, or the
// variable it names, or else a variable of the same name.
json argument(const Request& r, const std::string& op, const std::string& name) {
  const std::string& q = r.query;
  size_t at = findWord(q, op, "(");
  if (at != std::string::npos) {
    // findWord only accepted the name with a "(" after it, so `open` is always found; without a
    // ")" the list runs to the end of the query.
    size_t open = q.find('(', at), close = q.find(')', open);
    std::string list = q.substr(open + 1, close == std::string::npos ? close : close - open - 1);
    size_t key = findWord(list, name, ":");
    if (key != std::string::npos) {
      size_t v = skipSpace(list, list.find(':', key) + 1);
      if (v < list.size() && list[v] == '$') {
        size_t end = v + 1;
        while (end < list.size() && wordChar(list[end])) ++end;
        // The variable's name may differ from the argument's: `limit: $n` with {"n": 5} gives 5. A
        // variable that was not sent gives null, without trying one named like the argument.
        return r.variables.value(list.substr(v + 1, end - v - 1), json());
      }
      size_t end = v;
      if (v < list.size() && list[v] == '"') {
        // A backslash skips the character after it, so an escaped quote does not end the string.
        // Both quotes stay in the slice because it is parsed as a JSON string below.
        for (end = v + 1; end < list.size() && list[end] != '"'; ++end)
          if (list[end] == '\\') ++end;
        ++end;
      } else {
        while (end < list.size() && (wordChar(list[end]) || list[end] == '-' || list[end] == '.'))
          ++end;
      }
      // With exceptions off, text that is not JSON gives a discarded value. That is neither
      // string, number, array nor object, so the callers' type checks treat it like a missing
      // argument.
      return json::parse(list.substr(v, end - v), nullptr, false);
    }
  }
  return r.variables.value(name, json());
}

// The number of records an operation's "limit" argument asks for (50 when absent).
size_t limitOf(const Request& r, const std::string& op) {
  if (r.ignoreLimits) return SIZE_MAX;
  json limitArg = argument(r, op, "limit");
  // Clamped while still a double, because converting a negative or huge double to size_t is
  // undefined: -3 becomes 0 and 1e9 becomes 1000000.
  return limitArg.is_number() ? size_t(std::clamp(limitArg.get<double>(), 0.0, 1e6)) : 50;
}

// Null, missing and wrongly typed values all become "", so callers need just one check for
// emptiness.
std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : ""; }

// The pointer leads into `list` itself, so writing through it changes the state. Adding to the
// list may move its items and leave the pointer dangling.
json* findById(json& list, const char* key, const std::string& id) {
  for (auto& item : list)
    if (item.value(key, "") == id) return &item;
  return nullptr;
}

// A view into the item, valid only while the item stays unchanged and in place. A missing stamp
// gives an empty view, which newestFirst puts last.
std::string_view createdAt(const json& item) {
  auto it = item.find("createdAt");
  return it != item.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                             : std::string_view();
}

// Compared in place: copying the stamps out would cost more than the sort itself
// on the large lists of the benchmarks.
json newestFirst(json list) {
  // Stamps are compared as text, which needs them all in one format whose text order is time
  // order. Records with equal stamps keep their stored order.
  std::stable_sort(list.begin(), list.end(),
                   [](const json& a, const json& b) { return createdAt(a) > createdAt(b); });
  return list;
}

bool providerConnected(const json& state, const std::string& id) {
  // operator[] on a const json needs the key to exist, so contains has to come first.
  if (!state.contains("oauth") || !state["oauth"].is_object()) return false;
  auto it = state["oauth"].find(id);
  return it != state["oauth"].end() && it->value("connected", false);
}

// Sorts a copy, so the order in the state stays as it was.
Answer listThreads(Request& r) {
  json out = json::array();
  for (const auto& t : newestFirst(r.state["threads"]))
    out.push_back(
        {{"threadId", t["threadId"]}, {"title", t["title"]}, {"createdAt", t["createdAt"]}});
  return {out};
}

Answer listMessages(Request& r) {
  std::string thread = text(argument(r, "listMessages", "threadId"));
  size_t limit = limitOf(r, "listMessages");
  json all = json::array();
  for (const auto& m : r.state["messages"])
    if (m.value("threadId", "") == thread) all.push_back(m);
  json out = json::array();
  // Keeps the latest messages, still oldest first: with 120 in the thread and a limit of 50, 70
  // are skipped and 70 to 119 go out. Messages are not sorted, so this counts on their being
  // stored in time order.
  size_t skip = all.size() > limit ? all.size() - limit : 0;
  for (size_t i = skip; i < all.size(); ++i)
    out.push_back({{"messageId", all[i]["messageId"]},
                   {"role", all[i]["role"]},
                   {"content", all[i]["content"]},
                   {"createdAt", all[i]["createdAt"]}});
  return {out};
}

// `goal` must hold something other than spaces and tabs, or substr would throw; executeGoal makes
// sure by refusing blank goals.
std::string titleFor(const std::string& goal) {
  std::string t = goal.substr(goal.find_first_not_of(" \t"));
  if (t.size() <= 60) return t;
  // 57 bytes plus the three of "…" make 60. The loop steps back when the cut would fall inside a
  // UTF-8 character: if a three-byte one starts at 56, byte 57 is a continuation byte and the cut
  // moves to 56.
  size_t cut = 57;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  return t.substr(0, cut) + "…";
}

constexpr const char* kAnswerDone =
    "Done. I planned the goal, ran the steps with the team's tools and "
    "stored the results in this thread.";
constexpr const char* kAnswerFailed =
    "I could not finish the goal: a step failed, and nothing was changed.";
// A goal's job waits this long in the queue before it runs.
constexpr std::int64_t kQueuedMs = 1000;

// Does not set `changed`; callers report the change themselves. `at` is passed in because an
// answer added by AdvanceJobs bears the job's end time, not the current one.
void addMessage(json& state, const std::string& thread, const char* role, const std::string& content,
                const std::string& at) {
  state["messages"].push_back({{"messageId", NextId(state, "msg")},
                               {"threadId", thread},
                               {"role", role},
                               {"content", content},
                               {"createdAt", at}});
}

// Stores the goal as a user message and makes a job for it. Without a running time the answer and
// the completed job are written at once; otherwise the job is queued and AdvanceJobs adds the
// answer later.
Answer executeGoal(Request& r) {
  json input = argument(r, "executeGoal", "goalInput");
  if (!input.is_object()) return {{}, "goalInput is required"};
  std::string goal = text(input.value("goal", json()));
  if (blank(goal)) return {{}, "goal must not be empty"};
  std::string thread = text(input.value("threadId", json()));
  std::string now = NowIso();
  if (thread.empty()) {
    thread = NextId(r.state, "thread");
    r.state["threads"].push_back(
        {{"threadId", thread}, {"title", titleFor(goal)}, {"createdAt", now}});
  } else if (!findById(r.state["threads"], "threadId", thread)) {
    // Returned before anything is stored, so a goal for an unknown thread leaves the messages and
    // jobs untouched.
    return {{}, "thread not found: " + thread};
  }
  addMessage(r.state, thread, "user", goal, now);
  const bool runs = r.goalSeconds > 0;
  if (!runs) addMessage(r.state, thread, "assistant", kAnswerDone, now);
  std::string jobId = NextId(r.state, "job");
  json job = {{"id", jobId},
              {"goal", goal},
              {"status", runs ? "queued" : "completed"},
              {"createdAt", now},
              {"completedAt", runs ? json() : json(now)},
              {"threadId", thread},
              {"userId", blank(text(input.value("userId", json())))
                             ? r.account.value("user_id", "")
                             : text(input.value("userId", json()))}};
  if (runs) {
    // These two keys mark a job that is still to be advanced. With goalSeconds 5 the job ends 6000
    // ms after its start: 1000 in the queue and 5000 running.
    job["startMs"] = NowMs();
    job["endMs"] = job["startMs"].get<std::int64_t>() + kQueuedMs + 1000 * std::int64_t(r.goalSeconds);
  }
  r.state["jobs"].push_back(job);
  r.changed = true;
  return {{{"success", true},
           {"jobId", jobId},
           {"status", job["status"]},
           {"message", runs ? "Goal queued" : "Goal completed"},
           {"threadId", thread}}};
}

// The team as clients see it, without its specification. `t` is const, so each key read here must
// exist in every stored team.
json teamView(const json& t) {
  return {{"id", t["id"]},
          {"name", t["name"]},
          {"description", t["description"]},
          {"isActive", t["isActive"]},
          {"isSystemTeam", t["isSystemTeam"]},
          {"customAgentIDs", t["customAgentIDs"]},
          {"preApprovedToolNames", t["preApprovedToolNames"]}};
}

Answer listAgentTeams(Request& r) {
  json out = json::array();
  for (const auto& t : r.state["teams"]) out.push_back(teamView(t));
  return {out};
}

// Whole-word search: "mail" is found in "send mail, then stop" but not in "email". An empty word
// never matches, which matters because pickTools passes "" for a tool without a category.
bool mentions(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); !word.empty() && at != std::string::npos;
       at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    if ((at == 0 || !wordChar(text[at - 1])) && (end >= text.size() || !wordChar(text[end])))
      return true;
  }
  return false;
}

// The orchestrator's pick: tools whose name, category or provider the text mentions.
json pickTools(const json& state, const std::string& spec) {
  std::string s = lower(spec);
  json picked = json::array();
  for (const auto& tool : state.value("tools", json::array())) {
    std::string name = tool.value("name", ""), spaced = name;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    // The provider's display name is lowered before the search because `s` is already lower case.
    const ProviderInfo* p = FindProvider(tool.value("provider", ""));
    if (mentions(s, name) || mentions(s, spaced) || mentions(s, tool.value("category", "")) ||
        (p && mentions(s, lower(p->name))))
      picked.push_back(name);
  }
  return picked;
}

// Stores a new active team whose approved tools are picked from the specification's wording. An
// omitted or blank description is replaced by the specification.
Answer createAgentTeam(Request& r) {
  std::string name = text(argument(r, "createAgentTeam", "name"));
  std::string desc = text(argument(r, "createAgentTeam", "description"));
  std::string spec = text(argument(r, "createAgentTeam", "specification"));
  if (blank(name) || blank(spec)) return {{}, "name and specification are required"};
  std::string id = NextId(r.state, "team");
  json team = {{"id", id},
               {"name", name},
               {"description", blank(desc) ? spec : desc},
               {"specification", spec},
               {"isActive", true},
               {"isSystemTeam", false},
               {"customAgentIDs", {"agent-" + id + "-lead"}},
               {"preApprovedToolNames", pickTools(r.state, spec)}};
  r.state["teams"].push_back(team);
  r.changed = true;
  return {teamView(team)};
}

Answer getAvailableMCPTools(Request& r) {
  json out = json::array();
  for (const auto& t : r.state["tools"]) {
    std::string provider = t.value("provider", "");
    // A tool that names no provider needs no connection and is always ready.
    bool ready = provider.empty() || providerConnected(r.state, provider);
    out.push_back({{"name", t["name"]},
                   {"description", t["description"]},
                   {"category", t["category"]},
                   {"status", ready ? "connected" : "disconnected"}});
  }
  return {out};
}

// Replaces the whole list of approved tools rather than adding to it. An empty list passes the
// check and clears the approvals; names are not compared with the tool catalogue.
Answer updateAgentTeam(Request& r) {
  std::string id = text(argument(r, "updateAgentTeam", "agent_team_id"));
  json tools = argument(r, "updateAgentTeam", "pre_approved_tool_names");
  if (!tools.is_array() ||
      !std::all_of(tools.begin(), tools.end(), [](const json& t) { return t.is_string(); }))
    return {{}, "pre_approved_tool_names must be a list of names"};
  json* team = findById(r.state["teams"], "id", id);
  if (!team) return {{}, "agent team not found: " + id};
  if (team->value("isSystemTeam", false)) return {{}, "system teams are immutable"};
  (*team)["preApprovedToolNames"] = tools;
  r.changed = true;
  return {true};
}

Answer getJobHistory(Request& r) {
  size_t limit = limitOf(r, "getJobHistory");
  json jobs = json::array();
  for (const auto& j : newestFirst(r.state["jobs"])) {
    // Checked before adding, so a limit of 0 gives an empty list. As the jobs are sorted newest
    // first, the oldest are the ones left out.
    if (jobs.size() >= limit) break;
    jobs.push_back({{"id", j["id"]},
                    {"goal", j["goal"]},
                    {"status", j["status"]},
                    {"createdAt", j["createdAt"]},
                    {"completedAt", j.value("completedAt", json())},
                    {"threadId", j.value("threadId", json())}});
  }
  return {{{"jobs", jobs}}};
}

Answer getIntegrations(Request& r) {
  // There is one tenant; the argument is still required, as the platform requires it.
  if (!argument(r, "getIntegrations", "tenantId").is_number_integer())
    return {{}, "tenantId must be given as an integer"};
  json out = json::array();
  for (const auto& p : Providers()) {
    json caps = json::array();
    std::string list = p.capabilities;
    // Splits at commas: "docs,issues" gives "docs" with the comma at 4, then "issues" from 5 to
    // the end at 11. `at` becomes 12 and ends the loop; an empty list gives no entries.
    for (size_t at = 0; at < list.size();) {
      size_t comma = std::min(list.find(',', at), list.size());
      caps.push_back(list.substr(at, comma - at));
      at = comma + 1;
    }
    auto it = r.state["oauth"].find(p.id);
    bool connected = providerConnected(r.state, p.id);
    out.push_back({{"serviceName", p.name},
                   {"status", connected ? "connected" : "disconnected"},
                   {"lastConnected",
                    it != r.state["oauth"].end() ? it->value("lastConnected", json()) : json()},
                   {"capabilities", caps}});
  }
  // Uses find so that asking for the integrations does not create the key when it is absent.
  if (const auto extra = r.state.find("extra_integrations");
      extra != r.state.end() && extra->is_array())
    for (const auto& i : *extra) out.push_back(i);
  return {out};
}

// Pairs a field name, which is also the key of its result in "data", with the function that
// answers it.
struct Operation {
  const char* field;
  Answer (*run)(Request&);
};

// Operations run in this order, not the query's: a request with both executeGoal and listThreads
// lists the threads as they were before the goal, while getJobHistory already includes its job.
const Operation kOperations[] = {
    {"listThreads", listThreads},         {"listMessages", listMessages},
    {"executeGoal", executeGoal},         {"listAgentTeams", listAgentTeams},
    {"createAgentTeam", createAgentTeam}, {"getAvailableMCPTools", getAvailableMCPTools},
    {"updateAgentTeam", updateAgentTeam}, {"getJobHistory", getJobHistory},
    {"getIntegrations", getIntegrations},
};

}  // namespace

// Uses the system clock because AdvanceJobs turns endMs into a calendar stamp, which a steady
// clock could not provide.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void RunUnfinishedJobs(json& state, std::int64_t nowMs, int goalSeconds) {
  if (!state.contains("jobs") || !state["jobs"].is_array()) return;
  for (auto& job : state["jobs"]) {
    const std::string status = job.is_object() ? lower(job.value("status", "")) : "";
    // A job that already has endMs keeps its times, so a second call does not restart it.
    if (job.contains("endMs") ||
        (status != "running" && status != "queued" && status != "pending" && status != "started"))
      continue;
    // A job past the queue is dated back by the queue time, so it ends goalSeconds after `nowMs`,
    // while a queued one first waits its second.
    job["startMs"] = status == "queued" ? nowMs : nowMs - kQueuedMs;
    job["endMs"] = job["startMs"].get<std::int64_t>() + kQueuedMs + 1000 * std::int64_t(goalSeconds);
  }
}

bool AdvanceJobs(json& state, std::int64_t nowMs) {
  if (!state.contains("jobs") || !state["jobs"].is_array()) return false;
  bool changed = false;
  for (auto& job : state["jobs"]) {
    if (!job.is_object() || !job.contains("endMs")) continue;
    const std::int64_t start = job.value("startMs", std::int64_t(0));
    const std::int64_t end = job.value("endMs", std::int64_t(0));
    // Tested before the queue, so a job nobody asked about for a long time goes straight from
    // queued to ended.
    if (nowMs >= end) {
      const bool failed = lower(job.value("goal", "")).find("fail") != std::string::npos;
      // The planned end, not `nowMs`, so the stamp does not depend on when the state is next
      // looked at.
      const std::string at = IsoTime(std::time_t(end / 1000));
      job["status"] = failed ? "failed" : "completed";
      job["completedAt"] = at;
      // Without endMs later calls skip the job, so its answer is added just once.
      job.erase("startMs");
      job.erase("endMs");
      if (const std::string thread = text(job.value("threadId", json())); !thread.empty())
        addMessage(state, thread, "assistant", failed ? kAnswerFailed : kAnswerDone, at);
      changed = true;
    } else if (nowMs >= start + kQueuedMs && job.value("status", "") == "queued") {
      job["status"] = "running";
      changed = true;
    }
  }
  return changed;
}

json AnswerGraphQL(json& state, const json& request, const json& account, bool& changed,
                   bool ignoreLimits, int goalSeconds) {
  // Runs before the operations so that they see jobs and answers as of now. It also has to assign
  // `changed` first, as the operations only ever raise it.
  changed = goalSeconds > 0 && AdvanceJobs(state, NowMs());
  std::string query = request.is_object() ? text(request.value("query", json())) : "";
  json variables = request.is_object() ? request.value("variables", json::object()) : json();
  // argument calls value() on this, which throws for anything but an object.
  if (!variables.is_object()) variables = json::object();
  Request r{state, query, variables, account, changed, ignoreLimits, goalSeconds};

  json data = json::object(), errors = json::array();
  for (const auto& op : kOperations) {
    // The name must be followed by arguments or a selection, so a field written with neither is
    // not recognised.
    if (findWord(query, op.field, "({") == std::string::npos) continue;
    Answer a = op.run(r);
    if (a.error.empty()) {
      data[op.field] = a.value;
    } else {
      // A failed operation still gets its key, as null, and the others in the request keep their
      // results.
      data[op.field] = nullptr;
      errors.push_back({{"message", a.error}, {"path", {op.field}}});
    }
  }
  if (data.empty()) return {{"errors", {{{"message", "Unknown operation"}}}}};
  json out = {{"data", data}};
  if (!errors.empty()) out["errors"] = errors;
  return out;
}

}  // namespace sim
