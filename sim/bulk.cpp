// A large state for load measurements: many threads, one with long messages, many
// extra integrations, many teams and a large tool catalogue, and many jobs, added to
// whatever the state holds.
#include <algorithm>
#include <ctime>
#include <string>

#include "sim/state.hpp"

namespace sim {

namespace {

// Text of about `n` bytes mixing ASCII and wide characters, cut at a character.
std::string filler(size_t n, size_t seed) {
  static const char* const kWords[] = {"deploy ", "the ", "漢字 ", "report ", "agents ", "→ ", "weekly ", "ok "};
  std::string s;
  while (s.size() < n) s += kWords[seed++ % 8];
  while (s.size() > n) s.pop_back();
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

}  // namespace

void AddBulk(json& state, int count, BulkLists lists, size_t threadBytes) {
  const std::time_t now = std::time(nullptr);
  std::string newest;
  for (int i = 0; i < count && lists.threads; ++i) {
    const std::string id = NextId(state, "thread");
    // The last one is the newest, so it is listed first and its messages load first.
    state["threads"].push_back({{"threadId", id},
                                {"title", filler(1 + (i * 37) % 200, i)},
                                {"createdAt", IsoTime(now - count + i)}});
    newest = id;
  }
  for (int i = 0; i < 50 && !newest.empty(); ++i) {
    state["messages"].push_back({{"messageId", NextId(state, "msg")},
                                 {"threadId", newest},
                                 {"role", i % 2 ? "assistant" : "user"},
                                 {"content", filler(threadBytes ? std::max<size_t>(1, threadBytes / 50)
                                                                : 1 + (i * 97) % 2000,
                                                    i)},
                                 {"createdAt", IsoTime(now - 50 + i)}});
  }
  for (int i = 0; i < count && lists.teams; ++i) {
    state["teams"].push_back({{"id", NextId(state, "team")},
                              {"name", filler(1 + i % 40, i)},
                              {"description", filler(1 + (i * 7) % 80, i + 3)},
                              {"specification", filler(1 + (i * 7) % 80, i + 3)},
                              {"isActive", i % 2 == 0},
                              {"isSystemTeam", false},
                              {"customAgentIDs", json::array()},
                              {"preApprovedToolNames", json::array()}});
  }
  // One tool for every five teams: 2,000 beside 10,000 teams.
  for (int i = 0; i < count / 5 && lists.teams; ++i) {
    state["tools"].push_back({{"name", "bulk_tool_" + std::to_string(i)},
                              {"description", filler(1 + (i * 13) % 120, i)},
                              {"category", "bulk"},
                              {"provider", ""}});
  }
  static const char* const kJobStates[] = {"running", "queued", "completed", "failed", "done", "cancelled_by_user"};
  for (int i = 0; i < count && lists.jobs; ++i) {
    // Older than the seeded jobs (the oldest is 80 hours old), so those stay on top.
    const std::time_t start = now - 100 * 3600 - std::time_t{i} * 60;
    const std::string status = kJobStates[i % 6];
    const bool ended = status != "running" && status != "queued";
    state["jobs"].push_back({{"id", NextId(state, "job")},
                             {"goal", filler(1 + (i * 31) % 120, i)},
                             {"status", status},
                             {"createdAt", IsoTime(start)},
                             {"completedAt", ended ? json(IsoTime(start + i % 300)) : json(nullptr)},
                             {"threadId", ""}});
  }
  if (!lists.sources) return;
  json& extra = state["extra_integrations"];
  if (!extra.is_array()) extra = json::array();
  for (int i = 0; i < count; ++i) {
    extra.push_back({{"serviceName", filler(1 + i % 24, i)},
                     {"status", i % 3 ? "connected" : "disconnected"},
                     {"lastConnected", nullptr},
                     {"capabilities", {"docs", "issues"}}});
  }
}

}  // namespace sim
