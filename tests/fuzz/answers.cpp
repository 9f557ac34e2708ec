// Every screen's reading of the server's answers. One body is taken as the
// answer to each GraphQL operation of Chat, Agents, the Monitor and KB, as the
// OAuth tab's status and authorization answers and as a login, each read the
// way the client reads it; the body is also the text of every failure the
// screens show. Each screen is then drawn and what reaches the terminal checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/decode.hpp"
#include "frame_check.hpp"
#include "style/style.hpp"
#include "ui/model.hpp"

namespace {

constexpr int kWidth = 100;
constexpr int kHeight = 40;

// One GraphQL operation of a tab: which load answers go to and how the tab reads them.
struct Operation {
  int tab;
  const char* op;
  ui::Load& (*load)(ui::RootModel&);
  ui::Decoder decode;
};
// In the order a session meets them: the team created opens its tool scope,
// whose catalogue then arrives, and a save closes it again.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {ui::tabChat, ui::chatOpThreads, [](ui::RootModel& r) -> ui::Load& { return r.chat.threadsLoad; },
       ui::chatThreadsOperation().decode},
      {ui::tabChat, ui::chatOpMessages, [](ui::RootModel& r) -> ui::Load& { return r.chat.messagesLoad; },
       ui::chatMessagesOperation("").decode},
      {ui::tabChat, ui::chatOpGoal, [](ui::RootModel& r) -> ui::Load& { return r.chat.goalLoad; },
       ui::chatGoalOperation("", "", "").decode},
      {ui::tabAgents, ui::agentOpTeams, [](ui::RootModel& r) -> ui::Load& { return r.agents.teamsLoad; },
       ui::decodeTeamsAnswer},
      {ui::tabAgents, ui::agentOpCreate, [](ui::RootModel& r) -> ui::Load& { return r.agents.createLoad; },
       ui::decodeCreateAnswer},
      {ui::tabAgents, ui::agentOpTools, [](ui::RootModel& r) -> ui::Load& { return r.agents.toolsLoad; },
       ui::decodeToolsAnswer},
      // The save of the scope shown.
      {ui::tabAgents, ui::agentOpSave,
       [](ui::RootModel& r) -> ui::Load& { return r.agents.saveLoads[r.agents.scopingTeamID]; },
       ui::decodeSaveAnswer},
      {ui::tabMonitor, ui::monitorOpJobs, [](ui::RootModel& r) -> ui::Load& { return r.monitor.jobsLoad; },
       ui::decodeJobsAnswer},
      {ui::tabKB, ui::kbOpSources, [](ui::RootModel& r) -> ui::Load& { return r.kb.sourcesLoad; },
       ui::decodeSourcesAnswer},
  };
  return operations;
}

class Console {
 public:
  Console() {
    cfg_->APIURL = "http://127.0.0.1:9";
    cfg_->AccessToken = "tok";
    root_ = ui::NewRootModel(cfg_);
    root_.Update(term::WindowSizeMsg{kWidth, kHeight});
    // The Monitor shows its job history, the one place it draws answers.
    root_.activeTab = ui::tabMonitor;
    root_.Update(term::KeyMsg{"J"});
  }

  void Send(const term::Msg& msg) { (void)root_.Update(msg); }
  // The answer to the request the operation's load has out (one is started when
  // none is), read by the tab's own decoder as the command reads it.
  void Answer(const Operation& o, const api::Value& data, const api::Error& err) {
    ui::Load& load = o.load(root_);
    const ui::Ticket ticket = load.Out() ? load.Latest() : *load.Start(load.Latest().session, load.Latest().about);
    ui::graphqlResultMsg msg{nullptr, o.tab, err, o.op, ticket};
    if (!err) msg.records = o.decode ? o.decode(data) : std::any{};
    if (!err && !o.decode) msg.data = data;
    Send(msg);
  }
  // The OAuth tab, whose answers carry the ticket of the request it sent.
  ui::OAuthModel& OAuth() { return root_.oauth; }
  void Key(int tab, const char* key) {
    root_.activeTab = tab;
    (void)root_.Update(term::KeyMsg{key});
  }
  // The tab alone: the bar and help line around it hold nothing from outside.
  void Draw(int tab) {
    root_.activeTab = tab;
    screen_.Draw(root_.renderActiveTab());
  }
  void DrawServerTabs() {
    for (int tab : {ui::tabChat, ui::tabAgents, ui::tabMonitor, ui::tabKB, ui::tabOAuth}) Draw(tab);
  }

 private:
  config::ConfigPtr cfg_ = std::make_shared<config::Config>();
  ui::RootModel root_;
  fuzz::Screen screen_{kWidth, kHeight};
};

// What the client makes of a body for a record: the parse or decode error, else nothing.
template <class Record>
api::Error Read(const api::Value& parsed, const api::RawError& parseErr, Record& out) {
  const api::RawError err = parseErr ? parseErr : api::decode::Into(parsed, out);
  return err ? api::Error(text::CleanLine(*err)) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  style::SetProfile(style::Profile::TrueColor);
  // A login saves the configuration: under a home that is no folder, it fails
  // at once and writes nothing.
  ::setenv("HOME", "/dev/null", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  // The body as the client hands a failure over.
  const text::Line failure = text::CleanLine(body);
  Console console;

  // The body as the text of a failure: what an error status or GraphQL's errors carry.
  for (const Operation& o : Operations()) console.Answer(o, nullptr, failure);
  // Each OAuth request is sent first, so that the answer is the one awaited.
  const std::string provider = ui::providers.front().ID;
  console.Key(ui::tabOAuth, "d");
  console.Send(ui::oauthRevokedMsg{provider, failure, console.OAuth().revokeLoads[provider].Latest()});
  console.Draw(ui::tabOAuth);  // each of these replaces the line the one before left
  for (const char* key : {"enter", "x", "enter"}) console.Key(ui::tabOAuth, key);
  console.Send(ui::personalTokenSavedMsg{provider, failure, console.OAuth().saveLoads[provider].Latest()});
  console.Draw(ui::tabOAuth);  // the refusal shows in the form
  console.Key(ui::tabOAuth, "esc");
  // A flow is started from the setup guide of a provider authorized in the browser.
  const std::string flowProvider = "google";
  const auto startFlow = [&console, &flowProvider] {
    console.Key(ui::tabOAuth, "esc");
    console.OAuth().rows.Select(static_cast<int>(ui::findProvider(flowProvider) - ui::providers.data()));
    console.Key(ui::tabOAuth, "enter");
    console.Key(ui::tabOAuth, "enter");
  };
  startFlow();
  console.Send(ui::oauthFlowStartedMsg{flowProvider, "", failure, console.OAuth().flowLoad.Latest()});
  console.DrawServerTabs();

  // The body as an answer.
  api::Value parsed;
  const api::RawError parseErr = api::decode::Parse(body, parsed);
  api::GraphQLResponse gql;
  const api::Error gqlErr = Read(parsed, parseErr, gql);
  for (const Operation& o : Operations()) {
    console.Answer(o, gql.Data, gqlErr);
    // The team list, then the tool scope the created team opens.
    if (std::string_view(o.op) == ui::agentOpTeams || std::string_view(o.op) == ui::agentOpTools) console.Draw(o.tab);
  }
  console.Key(ui::tabChat, "down");
  console.Key(ui::tabKB, "down");
  console.DrawServerTabs();
  // The reply line names the thread it answers.
  console.Key(ui::tabChat, "i");
  console.Draw(ui::tabChat);

  api::decode::AuthorizeAnswer authorize;
  const api::Error authorizeErr = Read(parsed, parseErr, authorize);
  const std::string url = !authorize.AuthorizeURL.empty() ? authorize.AuthorizeURL : authorize.URL;
  startFlow();
  console.Send(ui::oauthFlowStartedMsg{flowProvider, authorizeErr ? "" : url, authorizeErr,
                                       console.OAuth().flowLoad.Latest(), api::FailureKind::None,
                                       text::CleanLine(url)});
  console.Draw(ui::tabOAuth);
  api::OAuthStatusResponse status;
  const api::Error statusErr = Read(parsed, parseErr, status);
  console.Key(ui::tabOAuth, "esc");
  console.Key(ui::tabOAuth, "r");
  for (const ui::OAuthProvider& p : ui::providers)
    console.Send(ui::oauthStatusMsg{p.ID, !statusErr && status.Connected, statusErr,
                                    console.OAuth().statusLoads[p.ID].Latest()});
  console.Draw(ui::tabOAuth);

  api::LoginResponse login;
  const api::Error loginErr = Read(parsed, parseErr, login);
  console.Send(ui::loginResultMsg{login.AccessToken, login.Email, login.Name, login.UserID, loginErr});
  console.Draw(ui::tabConnect);
  return 0;
}
