/*
 * Builds the JSON document a fresh simulator starts from, filled with sample data that exercises a
 * client's lists, wrapping and scrolling. SeedState is the entry point: it lays out the empty
 * collections, then fills them from the constant tables and from threadSeeds(). Threads go in
 * before jobs, because jobs refer to threads by the ids handed out while the threads are stored.
 * Times are counted back from one clock reading, so the data looks equally recent whenever it is
 * seeded.
 */
#include <iterator>
#include <string>

#include "sim/secret.hpp"
#include "sim/state.hpp"

namespace sim {
namespace {

// Rows of kTools are filled by position, so a change in field order here needs the same change in
// each row. Note that the description comes last here but second in the JSON that SeedState
// writes.
struct ToolSeed {
  const char* name;
  // Equals the provider for each tool that needs one, so the Gmail and Drive tools share "google";
  // the built-in tools use "web" or "code" instead.
  const char* category;
  const char* provider;  // empty: built in, always available
  const char* description;
};

// The team entries in SeedState name these tools by plain text, and nothing there checks the names
// against this table. Rename a tool in both places, or a team ends up pre-approving one that does
// not exist.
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

// Becomes a thread of two or three messages: goal as the user, answer as the assistant, then
// followUp as the user. An absent follow-up has to be "" and not a null pointer, since
// threadSeeds() reads its first character.
struct OlderThread {
  const char* title;
  const char* goal;
  const char* answer;
  const char* followUp;  // empty: none
};

// Titles of every length, wide characters among them; answers longer than a
// screen line, and some over several lines.
const OlderThread kOlderThreads[] = {
    {"Triage Sentry alerts", "Go through last night's Sentry alerts and group them by cause.",
     "By cause:\n23 billing timeouts\n9 null avatars\n5 maps API rate limits\n3 flaky health checks\n1 unknown",
     "Open a Jira issue for the billing timeouts."},
    {"Compare Q3 cloud spend against the budget by team and service",
     "Compare Q3 cloud spend against the budget, by team and by service.",
     "Q3 spend was 4% under budget overall, but the data team ran 18% over on storage because the "
     "nightly exports are kept forever; moving them to a 30-day lifecycle rule would save about $2,100 "
     "a month without touching anything that is read.",
     ""},
    {"東京オフィスの週次レポート", "東京オフィスの今週の出来事をまとめてください。",
     "今週の東京オフィス: 新しいメンバーが2名参加し、会議室の予約システムを更新しました。", ""},
    {"Release notes 2.4", "Draft the release notes for 2.4 from the merged pull requests.",
     "Drafted the notes: 3 features, 11 fixes, 2 deprecations. The draft is in Notion under Releases.",
     "Post them to #announcements when the tag is out."},
    {"Rotate the staging database credentials", "Rotate the staging database credentials and update the secrets.",
     "Rotated.\nUpdated: API, worker, beat.\nOld password revoked at 14:02 UTC.", ""},
    {"Café menu for the offsite", "Plan the café menu for the offsite, vegetarian options first.",
     "Suggested menu: lentil soup, falafel wraps, a crème brûlée bar and fresh juice; 40% of the dishes are vegan.",
     ""},
    {"Churn analysis", "Which customers are likely to churn this quarter?",
     "Twelve accounts show the usual signs: fewer log-ins, open support tickets older than a week and no "
     "admin activity since the last invoice. The three largest are Northwind, Globex and Initech.",
     "Draft a check-in e-mail for the three largest."},
    {"Slack digest", "Summarise #incidents for the last week.", "Two incidents, both resolved within an hour.", ""},
    {"Find duplicate HubSpot contacts and merge the obvious ones",
     "Find duplicate HubSpot contacts and merge the obvious ones.",
     "Merged 57 pairs that shared an e-mail address; left 12 pairs with different e-mails for review.", ""},
    {"Linear cleanup", "Close Linear issues untouched for six months.",
     "Closed 34 stale issues and left a comment on each explaining why.", ""},
    {"Interview loop for the SRE role", "Set up an interview loop for the SRE role.",
     "Loop:\n- Screen 30m\n- Design 60m\n- Role-play 45m\n- Team chat 30m",
     "Book the panel for next Thursday."},
    {"Docs search", "Where do we document the on-call rota?",
     "In Notion: Engineering › Operations › On-call. Last edited two weeks ago.", ""},
    {"Quarterly OKR progress summary for the leadership meeting",
     "Summarise the OKR progress for the leadership meeting.",
     "Seven of nine key results are on track. Onboarding time is behind (9 days against a goal of 5) and the "
     "NPS survey has not gone out yet.",
     ""},
    {"Vendor contract renewals", "List the vendor contracts that renew in the next 60 days.",
     "Four renew: the CDN (in 12 days), the e-mail provider (21), the error tracker (40) and the office Wi-Fi (55).",
     ""},
    {"Shopify order backlog", "How many Shopify orders are waiting to ship?",
     "186 orders are unfulfilled; 140 of them wait for one out-of-stock item.", ""},
    {"Plan the database migration to version 16 without downtime",
     "Plan the database migration to version 16 without downtime.",
     "Plan: build a replica on 16, let it catch up through logical replication, switch writes during the "
     "Sunday window, keep the old primary read-only for a day, then retire it.",
     "What is the rollback?"},
    {"Meeting notes", "Turn today's design review recording into notes.",
     "Keep the queue.\nDrop the cache.\nOpen: who owns the retry policy.", ""},
    {"Security questionnaire", "Fill in the security questionnaire from Acme.",
     "Answered 88 of 94 questions from our policies; 6 need someone from legal.", ""},
    {"Onboarding buddy list", "Pair the new starters with onboarding buddies.",
     "Paired 4 new starters with buddies from their own teams.", ""},
    {"Monthly invoice reconciliation for the finance team",
     "Reconcile this month's invoices with the payments.",
     "All but two invoices match. Two payments from Umbrella arrived without a reference; they match invoices "
     "1042 and 1047 by amount.",
     ""},
    {"Blog draft", "Draft a blog post about our new search.", "A 900-word draft is in Notion, ready for review.", ""},
    {"Hiring pipeline", "How is the hiring pipeline for engineering?",
     "Open roles: 5. Candidates in process: 31. Offers out: 2.", ""},
    {"Update the customer-facing status page copy",
     "Update the status page copy for the maintenance window.",
     "Updated the banner and the maintenance entry for Saturday 02:00-04:00 UTC.", ""},
    {"Team lunch", "Find a date for the team lunch next month.", "The 14th works for everyone but Sam.", ""},
    {"Ask", "?", "Could you say a little more about what you need?", ""},
};

// One thread with its messages in the order they are to appear. Unlike the table above it owns its
// message texts, because some of them are put together at run time.
struct ThreadSeed {
  const char* title;
  // Age of the thread's first message, counted back from the moment of seeding; later messages are
  // newer than this.
  long ageMinutes;
  std::vector<std::pair<std::string, std::string>> messages;  // role, content
};

// Returns the three detailed threads first and the older ones after them. Those first three
// positions are fixed: SeedState links jobs to threadIds[0], [1] and [2], so a new thread belongs
// behind them.
std::vector<ThreadSeed> threadSeeds() {
  // Long enough that the chat has to scroll.
  std::vector<std::pair<std::string, std::string>> sales = {
      {"user", "Build a weekly sales report from HubSpot deals."}};
  // Each pass adds one assistant and one user turn, so seven weeks give 14 messages; with the
  // opening request and the closing report the thread holds 16. The last pass asks for week 8,
  // which the closing report then follows, so the roles alternate throughout.
  for (int week = 1; week <= 7; ++week) {
    sales.push_back({"assistant", "Week " + std::to_string(week) +
                                      ": pulled deals and stage changes, totals attached."});
    sales.push_back({"user", "Good. Add week " + std::to_string(week + 1) + " the same way."});
  }
  sales.push_back(
      {"assistant", "Report ready: 14 deals closed, $182k total. Top deal: Acme renewal."});
  std::vector<ThreadSeed> seeds = {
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
  // Older threads, enough to fill the chat's list and scroll past it.
  for (std::size_t i = 0; i < std::size(kOlderThreads); ++i) {
    const OlderThread& t = kOlderThreads[i];
    // Ages start at four days and grow by one day per row, which keeps this block older than the
    // three-day-old thread at the front. The first row is 4 * 1440 + 17 = 5777 minutes old, and
    // the 25th is 28 days and 17 minutes old.
    ThreadSeed seed{t.title, (4 + long(i)) * 24 * 60 + 17, {{"user", t.goal}, {"assistant", t.answer}}};
    // A thread with a follow-up ends on a user turn that has no reply; the others end on the
    // assistant's answer.
    if (t.followUp[0]) seed.messages.push_back({"user", t.followUp});
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// Makes one job record and draws its id from `state`; adding the record to the job list is left to
// the caller. A negative runSeconds means the job has not ended and stores null as completedAt,
// while 0 would mean it ended the second it started. An empty threadId stands for a job without a
// thread.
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

// Returns a complete new document and touches no file; storing it is up to the caller. Steps that
// use NextId share one document, so moving them around changes which record gets which id.
json SeedState() {
  // The empty containers are spelled out because a bare {} would become null in nlohmann::json.
  // Lists keep their insertion order, while sessions, oauth and oauth_states are objects looked up
  // by key: token hash, provider id and state string.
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
  // Read once and used for threads, jobs and connections alike, so the gaps between their times
  // are exact. The sales thread and its job, for instance, both start 24 hours before this value.
  std::time_t now = std::time(nullptr);

  // Holds ids in the order of threadSeeds(), which lets the jobs below pick a thread by its
  // position.
  std::vector<std::string> threadIds;
  for (const auto& t : threadSeeds()) {
    std::string id = NextId(state, "thread");
    threadIds.push_back(id);
    // Minutes become seconds here: an age of 1440 gives a start 86,400 seconds ago. The thread and
    // its first message share this time.
    std::time_t at = now - t.ageMinutes * 60;
    state["threads"].push_back({{"threadId", id}, {"title", t.title}, {"createdAt", IsoTime(at)}});
    for (const auto& [role, content] : t.messages) {
      state["messages"].push_back({{"messageId", NextId(state, "msg")},
                                   {"threadId", id},
                                   {"role", role},
                                   {"content", content},
                                   {"createdAt", IsoTime(at)}});
      // Spaces the messages 45 seconds apart so that they sort by time. The 16 messages of the
      // sales thread span 15 * 45 = 675 seconds, far less than the age of even the newest thread,
      // so no message lies in the future.
      at += 45;
    }
  }

  // One job for every state the job history distinguishes, newest first.
  auto& jobs = state["jobs"];
  // This job and the queued one after it have no end time. When the server is started with
  // goalSeconds above 0, it hands the unfinished jobs to RunUnfinishedJobs; otherwise they stay as
  // they are here.
  jobs.push_back(
      job(state, "Draft onboarding doc in Notion", "running", now - 90, -1, threadIds[2]));
  jobs.push_back(job(state, "Re-index the knowledge base", "queued", now - 300, -1, ""));
  // Starts at the same second as the thread it links to and ends 95 seconds later.
  jobs.push_back(job(state, "Build a weekly sales report from HubSpot deals", "completed",
                     now - 24 * 3600, 95, threadIds[1]));
  jobs.push_back(job(state, "Sync Jira sprint into Linear", "failed", now - 30 * 3600, 12, ""));
  // "done" is stored next to the "completed" of an earlier job: two different status words, both
  // with an end time. Merging them would drop one of the states this list is meant to show.
  jobs.push_back(job(state, "Summarise the open GitHub issues labelled bug", "done",
                     now - 72 * 3600, 40, threadIds[0]));
  // The newest-first order is kept by hand, with starts 90 s, 300 s, 24 h, 30 h, 72 h and 80 h
  // ago. Put a new job where its age belongs, because nothing sorts the list afterwards.
  jobs.push_back(
      job(state, "Post the release notes to Slack", "cancelled_by_user", now - 80 * 3600, 5, ""));

  // Uses one text for both description and specification. The two vectors turn into JSON arrays,
  // and an empty vector gives [] rather than null, so readers can loop over it without a special
  // case.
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
  // The one team marked as a system team; those below are ordinary ones, some active and some not.
  team("Orvo Core", "Orchestrator and planning agents shipped with the platform", true, true,
       {"agent-orvo", "agent-planner"}, {"web_search", "fetch_url"});
  team("Research Team", "Digs through code, docs and the web to answer questions", true, false,
       {"agent-researcher", "agent-writer"},
       {"github_search_code", "notion_search_pages", "web_search"});
  team("Sales Ops", "Keeps the CRM tidy and reports on the pipeline", false, false,
       {"agent-analyst"}, {"hubspot_get_deals"});
  // A name longer than its column, one in wide characters, and a team with no tools yet.
  team("Incident Response and On-call Rotation", "Pages the right people and writes the timeline",
       true, false, {"agent-pager", "agent-scribe"},
       {"slack_post_message", "slack_read_channel", "jira_create_issue", "github_search_code",
        "fetch_url"});
  team("カスタマーサポート班", "問い合わせに一次回答し、必要なら担当者へ引き継ぐ", true, false,
       {"agent-support"}, {"gmail_read"});
  // Covers the team with neither agents nor tools, and is inactive as well.
  team("Content Studio", "Drafts posts and release notes for review", false, false, {}, {});

  // Tools get no generated id, so the name is what identifies them. An empty provider is stored as
  // an empty string, not left out.
  for (const auto& t : kTools)
    state["tools"].push_back({{"name", t.name},
                              {"description", t.description},
                              {"category", t.category},
                              {"provider", t.provider}});

  // Two providers start out connected, with entries shaped like those the server's token route
  // writes. The rest get no entry at all, which the status route reports as not connected. The
  // hash is taken from a made-up text such as "seeded-github", so no real token is involved.
  for (const char* id : {"github", "notion"})
    state["oauth"][id] = {{"connected", true},
                          {"method", "token"},
                          {"token_sha256", Sha256Hex(std::string("seeded-") + id)},
                          {"extra", json::object()},
                          {"lastConnected", IsoTime(now - 6 * 3600)}};
  return state;
}

}  // namespace sim
