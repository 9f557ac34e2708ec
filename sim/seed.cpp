#include "sim/secret.hpp"
#include "sim/state.hpp"

namespace sim {
namespace {

struct ToolSeed {
  const char* name;
  const char* category;
  const char* provider;  // empty: built in, always available
  const char* description;
};

const ToolSeed kTools[] = {
    {"web_search", "web", "", "Search the public web"},
    {"fetch_url", "web", "", "Fetch a web page as text"},
    {"code_interpreter", "code", "", "Run Python in a sandbox"},
    {"github_search_code", "github", "github", "Search code across repositories"},
    {"github_create_issue", "github", "github", "Open an issue in a repository"},
    {"github_list_pull_requests", "github", "github", "List open pull requests"},
    {"notion_search_pages", "notion", "notion", "Search Notion pages and databases"},
    {"notion_create_page", "notion", "notion", "Create a Notion page"},
    {"jira_search_issues", "jira", "jira", "Search Jira issues with JQL"},
    {"jira_create_issue", "jira", "jira", "Create a Jira issue"},
    {"hubspot_get_contacts", "hubspot", "hubspot", "Read CRM contacts"},
    {"hubspot_get_deals", "hubspot", "hubspot", "Read CRM deals and stages"},
    {"linear_create_issue", "linear", "linear", "Create a Linear issue"},
    {"gmail_read", "google", "google", "Read Gmail messages"},
    {"drive_search", "google", "google", "Search Google Drive files"},
    {"slack_post_message", "slack", "slack", "Post a message to a channel"},
    {"slack_read_channel", "slack", "slack", "Read channel history"},
    {"outlook_read_mail", "microsoft", "microsoft", "Read Outlook mail"},
    {"onedrive_search", "microsoft", "microsoft", "Search OneDrive files"},
    {"shopify_list_orders", "shopify", "shopify", "List store orders"},
};

struct ThreadSeed {
  const char* title;
  long ageMinutes;
  std::vector<std::pair<std::string, std::string>> messages;  // role, content
};

std::vector<ThreadSeed> threadSeeds() {
  // Long enough that the chat has to scroll.
  std::vector<std::pair<std::string, std::string>> sales = {
      {"user", "Build a weekly sales report from HubSpot deals."}};
  for (int week = 1; week <= 7; ++week) {
    sales.push_back({"assistant", "Week " + std::to_string(week) +
                                      ": pulled deals and stage changes, totals attached."});
    sales.push_back({"user", "Good. Add week " + std::to_string(week + 1) + " the same way."});
  }
  sales.push_back(
      {"assistant", "Report ready: 14 deals closed, $182k total. Top deal: Acme renewal."});
  return {
      {"Summarise open GitHub issues",
       3 * 24 * 60,
       {{"user", "Summarise the open GitHub issues labelled bug."},
        {"assistant", "Found 7 open bugs. Three touch the login flow; two are duplicates."},
        {"user", "Close the duplicates and tag the login ones as priority."},
        {"assistant", "Closed #412 and #418 as duplicates; labelled #401, #405, #409 priority."}}},
      {"Weekly sales report from HubSpot", 24 * 60, sales},
      {"Draft onboarding doc in Notion",
       120,
       {{"user", "Draft an onboarding checklist for new engineers in Notion."},
        {"assistant", "Created the page \"Engineering onboarding\" with 12 checklist items."}}},
  };
}

json job(json& state, const std::string& goal, const std::string& status, std::time_t start,
         long runSeconds, const std::string& threadId) {
  return {{"id", NextId(state, "job")},
          {"goal", goal},
          {"status", status},
          {"createdAt", IsoTime(start)},
          {"completedAt", runSeconds < 0 ? json(nullptr) : json(IsoTime(start + runSeconds))},
          {"threadId", threadId}};
}

}  // namespace

json SeedState() {
  json state = {{"version", 1},
                {"next_id", 1},
                {"accounts", json::array()},
                {"sessions", json::object()},
                {"threads", json::array()},
                {"messages", json::array()},
                {"jobs", json::array()},
                {"teams", json::array()},
                {"tools", json::array()},
                {"oauth", json::object()},
                {"oauth_states", json::object()}};
  AddAccount(state, kDemoEmail, kDemoPassword, "Demo Operator");
  std::time_t now = std::time(nullptr);

  std::vector<std::string> threadIds;
  for (const auto& t : threadSeeds()) {
    std::string id = NextId(state, "thread");
    threadIds.push_back(id);
    std::time_t at = now - t.ageMinutes * 60;
    state["threads"].push_back({{"threadId", id}, {"title", t.title}, {"createdAt", IsoTime(at)}});
    for (const auto& [role, content] : t.messages) {
      state["messages"].push_back({{"messageId", NextId(state, "msg")},
                                   {"threadId", id},
                                   {"role", role},
                                   {"content", content},
                                   {"createdAt", IsoTime(at)}});
      at += 45;
    }
  }

  // One job for every state the job history distinguishes, newest first.
  auto& jobs = state["jobs"];
  jobs.push_back(
      job(state, "Draft onboarding doc in Notion", "running", now - 90, -1, threadIds[2]));
  jobs.push_back(job(state, "Re-index the knowledge base", "queued", now - 300, -1, ""));
  jobs.push_back(job(state, "Build a weekly sales report from HubSpot deals", "completed",
                     now - 24 * 3600, 95, threadIds[1]));
  jobs.push_back(job(state, "Sync Jira sprint into Linear", "failed", now - 30 * 3600, 12, ""));
  jobs.push_back(job(state, "Summarise the open GitHub issues labelled bug", "done",
                     now - 72 * 3600, 40, threadIds[0]));
  jobs.push_back(
      job(state, "Post the release notes to Slack", "cancelled_by_user", now - 80 * 3600, 5, ""));

  auto team = [&](const char* name, const char* desc, bool active, bool system,
                  std::vector<std::string> agents, std::vector<std::string> tools) {
    state["teams"].push_back({{"id", NextId(state, "team")},
                              {"name", name},
                              {"description", desc},
                              {"specification", desc},
                              {"isActive", active},
                              {"isSystemTeam", system},
                              {"customAgentIDs", agents},
                              {"preApprovedToolNames", tools}});
  };
  team("Orvo Core", "Orchestrator and planning agents shipped with the platform", true, true,
       {"agent-orvo", "agent-planner"}, {"web_search", "fetch_url"});
  team("Research Team", "Digs through code, docs and the web to answer questions", true, false,
       {"agent-researcher", "agent-writer"},
       {"github_search_code", "notion_search_pages", "web_search"});
  team("Sales Ops", "Keeps the CRM tidy and reports on the pipeline", false, false,
       {"agent-analyst"}, {"hubspot_get_deals"});

  for (const auto& t : kTools)
    state["tools"].push_back({{"name", t.name},
                              {"description", t.description},
                              {"category", t.category},
                              {"provider", t.provider}});

  for (const char* id : {"github", "notion"})
    state["oauth"][id] = {{"connected", true},
                          {"method", "token"},
                          {"token_sha256", Sha256Hex(std::string("seeded-") + id)},
                          {"extra", json::object()},
                          {"lastConnected", IsoTime(now - 6 * 3600)}};
  return state;
}

}  // namespace sim
