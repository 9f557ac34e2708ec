/*
 * Drives a RootModel by handing messages to Update, then checks its fields, the commands it
 * returns and the text it draws. A returned command does nothing until it is called, so the tests
 * either compare its kind with sameKind or run it and look at the message it yields. The GraphQL
 * loads that are run go to a closed port, and their failures serve as results to route. The
 * fixture gives a test a temporary HOME, a config without a token and a root built from it; tests
 * that loop over cases mostly build a new root for each one. The config is shared by pointer, so a
 * login handled by the root is visible through cfg.
 */
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "ui/model.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::allCommandsOf;
using uitest::commandsOf;
using uitest::isQuit;
using uitest::isSuspend;
using uitest::key;
using uitest::sameKind;

// An empty token means logged out: the root then opens on Connect and has no client. The two
// slashes at the end of the URL are deliberate input, as the client's BaseURL is expected without
// them.
config::ConfigPtr makeConfig(std::string token = "") {
  auto cfg = std::make_shared<config::Config>();
  cfg->APIURL = "http://127.0.0.1:9//";
  cfg->AccessToken = std::move(token);
  return cfg;
}

// Every test gets its own home, so a login never writes the real configuration.
class RootTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and this order matters: homeEnv needs
  // the path of home, and root needs cfg. HOME must already point at the temporary directory
  // before root is built or handles a login.
  uitest::TempDir home;
  uitest::ScopedEnv homeEnv{"HOME", home.path().string()};
  config::ConfigPtr cfg = makeConfig();
  RootModel root = NewRootModel(cfg);
};

// The tab and operation a GraphQL load answers; run against the closed port of makeConfig.
std::pair<int, std::string> loadOf(const term::Cmd& load) {
  // Calling the command performs the load here and now and hands back its result message.
  const term::Msg msg = load();
  const auto* r = term::As<graphqlResultMsg>(msg);
  // Another kind of message gives tab -1 and an empty operation. That pair equals none of the
  // expected ones, so the caller's comparison fails instead of a null pointer being read.
  return r ? std::make_pair(r->tab, r->op) : std::make_pair(-1, std::string());
}

// The OAuth tab's status checks: one per provider, in catalog order.
void expectOAuthChecks(const term::Cmd& batch) {
  const auto checks = commandsOf(batch);
  // The sizes must agree before providers is indexed below. A failed ASSERT leaves only this
  // helper, so the calling test carries on with its next check.
  ASSERT_EQ(checks.size(), providers.size());
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const term::Msg msg = checks[i]();
    const auto* s = term::As<oauthStatusMsg>(msg);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->provider, providers[i].ID);
  }
}

// Hands the root the tab switches that a tab asked for with its command.
void settle(RootModel& root, const term::Cmd& cmd) {
  // Only the kind is compared, so the 0 given to switchTab does not matter; the real target is in
  // the message that c() returns. Commands of other kinds are left uncalled, which keeps a key
  // press from starting loads.
  for (const term::Cmd& c : allCommandsOf(cmd))
    if (sameKind(c, switchTab(0))) root.Update(c());
}

// One key press and its outcome. The tab is set first and prepare runs after it, so prepare can
// put that tab into a mode. wantTab is compared after the requested tab switches have been handed
// back, wantQuit with the command that the key itself returned.
struct KeyCase {
  const char* name;
  int tab;
  std::function<void(RootModel&)> prepare;
  const char* key;
  int wantTab;
  bool wantQuit;
};

// The cases fix which reader of a key wins. ctrl+c quits even where text is typed. Digits, q and
// the tab keys go to the shown tab while it has a use for them, such as a form or a pending
// question, and otherwise switch tabs or quit. A digit names the label in the bar, one more than
// the tab's index, so 5 shows the tab with index 4.
TEST_F(RootTest, GlobalKeysFollowTheirRulesInOrder) {
  const auto none = [](RootModel&) {};
  const std::vector<KeyCase> cases = {
      {"digit switches from chat browse", tabChat, none, "5", tabMonitor, false},
      {"digit types in chat compose", tabChat, [](RootModel& r) { r.chat.mode = chatModeCompose; }, "5", tabChat,
       false},
      {"digit types in chat new thread", tabChat, [](RootModel& r) { r.chat.mode = chatModeNewThread; }, "1",
       tabChat, false},
      {"digit 9 shows KB", tabMonitor, none, "9", tabKB, false},
      {"tab from logs shows dashboard", tabLogs, none, "tab", tabDashboard, false},
      {"tab wraps from KB to connect", tabKB, none, "tab", tabConnect, false},
      {"shift+tab from setup shows connect", tabSetup, none, "shift+tab", tabConnect, false},
      {"shift+tab from chat shows setup", tabChat, none, "shift+tab", tabSetup, false},
      {"shift+tab on connect moves its focus", tabConnect, none, "shift+tab", tabConnect, false},
      {"q types on connect", tabConnect, none, "q", tabConnect, false},
      {"digit types on connect", tabConnect, none, "3", tabConnect, false},
      {"ctrl+c quits on connect", tabConnect, none, "ctrl+c", tabConnect, true},
      {"ctrl+c quits while composing", tabChat, [](RootModel& r) { r.chat.mode = chatModeCompose; }, "ctrl+c",
       tabChat, true},
      {"esc leaves idle connect", tabConnect, none, "esc", tabDashboard, false},
      {"esc stays while connect loads", tabConnect, [](RootModel& r) { r.connect.loading = true; }, "esc",
       tabConnect, false},
      {"esc elsewhere is forwarded", tabChat, none, "esc", tabChat, false},
      {"q quits from chat browse", tabChat, none, "q", tabChat, true},
      {"q quits from logs", tabLogs, none, "q", tabLogs, true},
      {"q cancels a pending shutdown", tabDashboard, [](RootModel& r) { r.dashboard.confirmDown = true; }, "q",
       tabDashboard, false},
      {"q quits from dashboard", tabDashboard, none, "q", tabDashboard, true},
      {"q reaches the setup guide", tabOAuth, [](RootModel& r) { r.oauth.state = oauthStateSetupGuide; }, "q",
       tabOAuth, false},
      {"q quits from the provider list", tabOAuth, none, "q", tabOAuth, true},
      {"q quits while waiting for the browser", tabOAuth,
       [](RootModel& r) { r.oauth.state = oauthStateBrowserWait; }, "q", tabOAuth, true},
      {"digit types in the token form", tabOAuth, [](RootModel& r) { r.oauth.state = oauthStateTokenInput; }, "3",
       tabOAuth, false},
      {"tab stays in the shop prompt", tabOAuth, [](RootModel& r) { r.oauth.state = oauthStateShopInput; }, "tab",
       tabOAuth, false},
      {"digit reaches the tool scope", tabAgents, [](RootModel& r) { r.agents.mode = agentModeTools; }, "2",
       tabAgents, false},
      {"q reaches the tool scope", tabAgents, [](RootModel& r) { r.agents.mode = agentModeTools; }, "q", tabAgents,
       false},
      {"q reaches the admin form", tabSetup, [](RootModel& r) { r.setup.step = sStepTenantForm; }, "q", tabSetup,
       false},
      {"q quits while the admin form runs", tabSetup,
       [](RootModel& r) {
         r.setup.step = sStepTenantForm;
         // This flag is the only difference from the earlier admin form case, and it turns q from
         // input for the form into quit.
         r.setup.running = true;
       },
       "q", tabSetup, true},
      {"digit switches from a setup step", tabSetup, [](RootModel& r) { r.setup.step = sStepMigrate; }, "4",
       tabAgents, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case keeps a mode set by one prepare from deciding the outcome of the
    // next.
    RootModel r = NewRootModel(cfg);
    r.activeTab = c.tab;
    c.prepare(r);
    // The command is kept because it is needed twice. A tab may ask for a switch through it
    // instead of changing activeTab itself, and settle carries that out; isQuit then looks at the
    // same command.
    const term::Cmd cmd = r.Update(key(c.key));
    settle(r, cmd);
    EXPECT_EQ(r.activeTab, c.wantTab);
    EXPECT_EQ(isQuit(cmd), c.wantQuit);
  }
}

// ctrl+z suspends on every tab, before any tab or text field sees it.
TEST_F(RootTest, CtrlZSuspendsFromEveryTabEvenWhileTextIsBeingEdited) {
  const std::function<void(RootModel&)> editing[] = {
      [](RootModel&) {},
      [](RootModel& r) { r.chat.mode = chatModeCompose; },
      [](RootModel& r) { r.oauth.state = oauthStateTokenInput; },
      [](RootModel& r) { r.agents.mode = agentModeTools; },
  };
  // Four states on nine tabs make 36 models. The state is set whichever tab is shown, so the pairs
  // include a text field being edited on a hidden tab as well as on the visible one.
  for (const auto& prepare : editing) {
    for (int tab = 0; tab < tabCount; ++tab) {
      SCOPED_TRACE(tab);
      RootModel r = NewRootModel(cfg);
      prepare(r);
      r.activeTab = tab;
      EXPECT_TRUE(isSuspend(r.Update(key("ctrl+z"))));
      // Suspending must not move the user: the same tab is there when the program resumes.
      EXPECT_EQ(r.activeTab, tab);
    }
  }
}

TEST_F(RootTest, KeysOnConnectAreTypedIntoTheFocusedField) {
  // The field opens with the configured server address, so it is emptied first; the three keys
  // then leave exactly q39.
  root.connect.form.Field(connectFieldServer).SetValue("");
  for (const char* k : {"q", "3", "9"}) root.Update(key(k));
  EXPECT_EQ(root.activeTab, tabConnect);
  EXPECT_EQ(root.connect.form.Field(connectFieldServer).Value(), "q39");
}

TEST_F(RootTest, SecondQQuitsAfterCancellingTheShutdown) {
  root.activeTab = tabDashboard;
  root.dashboard.confirmDown = true;
  // With the question open, q answers it and is used up. The flag is then false, so the next q
  // finds nothing to cancel and falls through to quitting.
  EXPECT_FALSE(isQuit(root.Update(key("q"))));
  EXPECT_FALSE(root.dashboard.confirmDown);
  EXPECT_TRUE(isQuit(root.Update(key("q"))));
}

// The start-up loads, run against the closed port, fail; each failure reaches
// only the tab that asked, whatever tab is shown. A tag of no tab is dropped.
TEST_F(RootTest, GraphQLResultsReachTheTabNamedByTheirTag) {
  // A token is needed here, since without one Init starts no loads.
  RootModel r = NewRootModel(makeConfig("tok"));
  std::vector<graphqlResultMsg> failures;
  for (const term::Cmd& c : allCommandsOf(r.Init())) {
    // Only the requests: a scan or a health check would ask the machine itself.
    if (sameKind(c, doScanProcs()) || sameKind(c, doHealthCheck({})) || sameKind(c, tickEvery(std::chrono::seconds(1))) || sameKind(c, doCheckOAuthStatus(r.api, "github", {})))
      continue;
    // The skipped kinds are recognised by a sample command, so the one built for github stands for
    // the checks of all providers. What is left must yield a graphqlResultMsg, or the copy below
    // would read through null.
    const term::Msg msg = c();
    ASSERT_NE(term::As<graphqlResultMsg>(msg), nullptr);
    failures.push_back(*term::As<graphqlResultMsg>(msg));
  }
  // Threads, teams, jobs and sources: one load each for Chat, Agents, Monitor and KB, the four
  // tabs whose error fields are read below.
  ASSERT_EQ(failures.size(), 4u);
  r.Update(switchTabMsg{tabLogs});
  // Captures r by reference, so each call reads the error fields as they are at that moment.
  const auto errs = [&r] { return std::vector<std::string>{r.chat.err, r.agents.err, r.monitor.jobErr, r.kb.err}; };
  for (graphqlResultMsg f : failures) {
    // 42 and -1 lie outside the tabs, while Connect and OAuth are real tabs that own none of these
    // loads. Each of the four failures is sent with each tag, sixteen strays in all, and none may
    // return a command.
    for (int tag : {42, -1, int(tabConnect), int(tabOAuth)}) {
      graphqlResultMsg stray = f;
      stray.tab = tag;
      EXPECT_FALSE(r.Update(stray));
    }
  }
  // This has to be checked before the real results go in, because afterwards each field holds an
  // error and a misrouted stray could no longer be told apart.
  EXPECT_EQ(errs(), std::vector<std::string>(4, ""));
  for (const graphqlResultMsg& f : failures) r.Update(f);
  for (const std::string& err : errs()) EXPECT_NE(err.find("connection refused"), std::string::npos) << err;
  EXPECT_EQ(r.activeTab, tabLogs);
}

// Each result reaches the tab that asked for it, whatever tab is shown.
TEST_F(RootTest, ResultsReachTheirOwnerWhateverTabIsShown) {
  for (int shown = 0; shown < tabCount; ++shown) {
    SCOPED_TRACE(shown);
    RootModel r = NewRootModel(cfg);
    r.activeTab = shown;

    // The flags are set by hand so that the result has something to end; setupDoneMsg must clear
    // running and add to the log even when Setup is hidden.
    r.setup.running = true;
    r.Update(setupDoneMsg{"step output", "failed"});
    EXPECT_FALSE(r.setup.running);
    EXPECT_FALSE(r.setup.lines.empty());

    r.Update(healthResultMsg{{healthEntry{"PostgreSQL", true, "ok", 3}}});
    EXPECT_EQ(r.dashboard.entries.size(), 1u);

    // Row 5 is asked for but the scan brings two processes, so the cursor has to end on index 1,
    // the last row.
    r.monitor.procRows.Select(5);
    r.Update(procScanResultMsg{{ProcEntry{}, ProcEntry{}}});
    EXPECT_EQ(r.monitor.procs.size(), 2u);
    EXPECT_EQ(r.monitor.procRows.Cursor(), 1);

    // cfg holds no token, so the tab has no client of its own and is given one before it can start
    // checks.
    r.oauth.apiClient = api::New(cfg->APIURL, "tok");
    r.oauth.checkAll();  // the checks out; their answers are handed over below
    // The answer carries the number of the latest github load, so checkAll has to run first: it is
    // the check this message claims to answer.
    r.Update(oauthStatusMsg{"github", true, std::nullopt, r.oauth.statusLoads["github"].Latest()});
    EXPECT_TRUE(r.oauth.statuses["github"].connected);

    r.connect.mode = connectModeRegister;
    r.connect.loading = true;
    // No error means the account was made, which ends the loading state and takes the form back to
    // Login.
    r.Update(registerResultMsg{"a@b.c", std::nullopt});
    EXPECT_EQ(r.connect.mode, connectModeLogin);
    EXPECT_FALSE(r.connect.loading);

    r.Update(logAppendMsg{"a line"});
    EXPECT_EQ(r.logs.lines(), std::vector<std::string>{"a line"});

    // None of the results above may pull the user away from the tab being shown.
    EXPECT_EQ(r.activeTab, shown);
  }
}

// Input is for the tab shown; any other message reaches every tab.
TEST_F(RootTest, InputReachesOnlyTheActiveTabEverythingElseEveryTab) {
  root.connect.form.Field(connectFieldServer).SetValue("");
  root.activeTab = tabLogs;
  root.Update(term::PasteMsg{"pasted"});
  root.Update(key("x"));
  EXPECT_EQ(root.connect.form.Field(connectFieldServer).Value(), "");
  root.activeTab = tabConnect;
  // The same paste is repeated with Connect in front. That it arrives now shows it was held back
  // before because of the tab, not because the field ignores pastes.
  root.Update(term::PasteMsg{"pasted"});
  EXPECT_EQ(root.connect.form.Field(connectFieldServer).Value(), "pasted");
}

TEST_F(RootTest, SwitchTabMessageSelectsValidTabsOnly) {
  root.activeTab = tabSetup;
  root.Update(switchTabMsg{tabConnect});
  EXPECT_EQ(root.activeTab, tabConnect);
  // tabCount is one past the last index, with nine tabs the value 9, and so the smallest number
  // that must be refused.
  root.Update(switchTabMsg{tabCount});
  EXPECT_EQ(root.activeTab, tabConnect);
}

// Every tab learns the rows and columns inside the frame, whatever tab is shown,
// and the Logs fill them exactly.
TEST_F(RootTest, EveryTabLearnsItsSizeInsideTheFrame) {
  // The widths are chosen around the bar's natural 121 cells: 130 keeps the labels on one row, 100
  // needs two and 50 needs three, so the frame takes a different share of the height each time.
  for (const auto& [width, height] : {std::pair{100, 20}, std::pair{130, 40}, std::pair{50, 12}}) {
    for (int tab : {tabChat, tabSetup, tabLogs, tabKB}) {
      SCOPED_TRACE(::testing::Message() << width << "x" << height << " on tab " << tab);
      RootModel r = NewRootModel(cfg);
      r.activeTab = tab;
      r.Update(term::WindowSizeMsg{width, height});
      EXPECT_EQ(r.width, width);
      EXPECT_EQ(r.height, height);
      // The expected height depends on the width too, since a narrower window wraps the bar onto
      // more rows and leaves fewer for the tab.
      const int inside = height - frameRows(width);
      EXPECT_EQ(r.logs.viewport.Width, width);
      EXPECT_EQ(style::Height(r.logs.View()), inside);
      EXPECT_EQ(r.setup.width, width);
      EXPECT_EQ(r.setup.height, inside);
      EXPECT_EQ(r.kb.height, inside);
      EXPECT_EQ(r.agents.height, inside);
      r.activeTab = tabLogs;
      // The Logs fill their area, so bar, logs and help must add up to the window's height: a
      // wrong share would make this frame too tall or too short.
      EXPECT_EQ(style::Height(r.View()), height);
    }
  }
}

TEST_F(RootTest, TickRearmsAndChecksHealthOnlyOnTheDashboard) {
  // Samples for comparing kinds. They are never called in this test, so no second passes and no
  // service is asked.
  const term::Cmd tick = tickEvery(std::chrono::seconds(1));
  const term::Cmd health = doHealthCheck({});
  for (int tab : {tabDashboard, tabChat, tabMonitor, tabLogs}) {
    SCOPED_TRACE(tab);
    root.Update(switchTabMsg{tab});
    const auto cmds = allCommandsOf(root.Update(tickMsg{}));
    // The conditional binds weaker than ||, so this reads as (Dashboard or Monitor) ? 2 : 1. The
    // first command re-arms the tick on each of the four tabs; the second is the shown tab's own
    // refresh.
    ASSERT_EQ(cmds.size(), tab == tabDashboard || tab == tabMonitor ? 2u : 1u);
    EXPECT_TRUE(sameKind(cmds[0], tick));
    if (tab == tabDashboard) {
      EXPECT_TRUE(sameKind(cmds[1], health));
    }
    // Only its kind: run, it would ask the machine's own docker and pgrep.
    if (tab == tabMonitor) {
      EXPECT_TRUE(sameKind(cmds[1], doScanProcs()));
    }
  }
}

TEST_F(RootTest, TicksStartNoHealthCheckWhileOneRuns) {
  root.Update(switchTabMsg{tabDashboard});
  EXPECT_EQ(allCommandsOf(root.Update(tickMsg{})).size(), 2u);
  EXPECT_EQ(allCommandsOf(root.Update(tickMsg{})).size(), 1u) << "only the tick is re-armed";
  // Even a result without entries ends the running check. The counts go 2, 1, 2: tick and check,
  // tick alone while the check is out, then both again.
  root.Update(healthResultMsg{});
  EXPECT_EQ(allCommandsOf(root.Update(tickMsg{})).size(), 2u);
}

// The shown tab's focused field says where the terminal's cursor goes; a tab
// without one, or the list of keys in front of the field, leaves none. Nothing
// keeps time for it: showing a tab with a field starts nothing.
TEST_F(RootTest, TheCursorMarkComesFromTheShownTabsFocusedFieldOnly) {
  // Draws the whole frame and counts the marks in it, so a second mark left by a hidden tab would
  // be caught as well as a missing one.
  const auto marks = [this] {
    const std::string view = root.View();
    int n = 0;
    for (std::size_t at = view.find(term::kCursorMark); at != std::string::npos;
         at = view.find(term::kCursorMark, at + 1))
      ++n;
    return n;
  };
  ASSERT_EQ(root.activeTab, tabConnect);
  EXPECT_EQ(marks(), 1);
  // An empty command is the proof that the switch itself starts no timer.
  EXPECT_FALSE(root.Update(switchTabMsg{tabDashboard}));
  EXPECT_EQ(marks(), 0);
  EXPECT_FALSE(root.Update(switchTabMsg{tabConnect}));
  EXPECT_EQ(marks(), 1);
  root.keysShown = true;
  EXPECT_EQ(marks(), 0) << "the list of keys covers the field";
}

TEST(TickEvery, YieldsOneTick) {
  // The command is called directly, and an interval of zero lets it return without a pause.
  const term::Msg msg = tickEvery(std::chrono::milliseconds(0))();
  EXPECT_NE(term::As<tickMsg>(msg), nullptr);
}

// The tick, the health check and the process scan, and with a
// token the loads of the five tabs that talk to the server, in the tabs' order.
TEST_F(RootTest, InitStartsHealthCheckAndTick) {
  for (bool loggedIn : {false, true}) {
    SCOPED_TRACE(loggedIn);
    RootModel r = NewRootModel(makeConfig(loggedIn ? "tok" : ""));
    const auto cmds = commandsOf(r.Init());
    // With a token: tick, Chat, Agents, Monitor, OAuth, health check, KB. Without one only the
    // tick, the process scan and the health check remain.
    ASSERT_EQ(cmds.size(), loggedIn ? 7u : 3u);
    EXPECT_TRUE(sameKind(cmds[0], tickEvery(std::chrono::seconds(1))));
    std::size_t at = 1;
    if (loggedIn) {
      EXPECT_EQ(loadOf(cmds[at++]), std::make_pair(int(tabChat), std::string(chatOpThreads)));
      EXPECT_EQ(loadOf(cmds[at++]), std::make_pair(int(tabAgents), std::string(agentOpTeams)));
      // With a token the Monitor's slot is a batch of two, scan and jobs, but it still counts as
      // one of the seven commands.
      const auto monitor = commandsOf(cmds[at++]);
      ASSERT_EQ(monitor.size(), 2u);
      EXPECT_TRUE(sameKind(monitor[0], doScanProcs())) << "only its kind: it would scan the machine";
      EXPECT_EQ(loadOf(monitor[1]), std::make_pair(int(tabMonitor), std::string(monitorOpJobs)));
      expectOAuthChecks(cmds[at++]);
    } else {
      EXPECT_TRUE(sameKind(cmds[at++], doScanProcs())) << "only its kind: it would scan the machine";
    }
    // The health check belongs to the Dashboard, tab 8, which is why it stands after OAuth and
    // before the load of KB.
    EXPECT_TRUE(sameKind(cmds[at++], doHealthCheck({})));
    if (loggedIn) EXPECT_EQ(loadOf(cmds[at++]), std::make_pair(int(tabKB), std::string("sources")));
    // The counter has passed each command once, so none was left unchecked.
    EXPECT_EQ(at, cmds.size());
  }
}

TEST_F(RootTest, StartTabAndClientFollowTheStoredToken) {
  EXPECT_EQ(root.activeTab, tabConnect);
  EXPECT_EQ(root.api, nullptr);
  EXPECT_EQ(root.chat.apiClient, nullptr);

  RootModel r = NewRootModel(makeConfig("tok"));
  EXPECT_EQ(r.activeTab, tabDashboard);
  ASSERT_NE(r.api, nullptr);
  // The config's address ends in two slashes and both must be gone, as a path is joined to this
  // base.
  EXPECT_EQ(r.api->BaseURL, "http://127.0.0.1:9");
  EXPECT_EQ(r.api->Token, "tok");
  for (const auto& client : {r.chat.apiClient, r.agents.apiClient, r.monitor.apiClient, r.oauth.apiClient,
                             r.kb.apiClient}) {
    // Compares pointers: the five tabs share one client instead of holding equal copies.
    EXPECT_EQ(client, r.api);
  }
}

// Gives an empty string if the file cannot be opened. The login test asserts with stat that the
// file exists before it parses what this returns.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(RootTest, LoginSavesTokenRebuildsApiTabsAndShowsDashboard) {
  root.activeTab = tabChat;
  root.connect.loading = true;
  // Leftovers planted before the login. The rebuilt tabs must lose their errors and statuses,
  // while the changed follow flag on the Logs must survive.
  root.chat.err = "stale";
  root.kb.err = "stale";
  root.monitor.jobErr = "stale";
  root.oauth.statuses["github"] = {true, true, ""};
  root.logs.follow = false;

  // The last field is the error; empty, it marks the login as successful.
  const term::Cmd cmd = root.Update(loginResultMsg{"tok-1", "ops@example.com", "Ops", "u-7", std::nullopt});

  EXPECT_EQ(root.activeTab, tabDashboard);
  EXPECT_FALSE(root.connect.loading);
  EXPECT_EQ(root.connect.status.text, "Logged in as ops@example.com");
  EXPECT_EQ(cfg->AccessToken, "tok-1");
  EXPECT_EQ(cfg->UserEmail, "ops@example.com");
  EXPECT_EQ(cfg->UserName, "Ops");
  EXPECT_EQ(cfg->UserID, "u-7");

  const auto file = home.path() / ".config" / "vantorix" / "tui.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits: read and write
  // for the owner, nothing for anyone else, since the file contains the token.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto saved = nlohmann::json::parse(readFile(file));
  EXPECT_EQ(saved.value("access_token", ""), "tok-1");
  EXPECT_EQ(saved.value("user_id", ""), "u-7");

  ASSERT_NE(root.api, nullptr);
  EXPECT_EQ(root.api->Token, "tok-1");
  EXPECT_EQ(root.api->BaseURL, "http://127.0.0.1:9");
  EXPECT_EQ(root.chat.apiClient, root.api);
  EXPECT_EQ(root.chat.userID, "u-7");
  EXPECT_EQ(root.chat.err, "");
  EXPECT_EQ(root.agents.apiClient, root.api);
  EXPECT_EQ(root.monitor.apiClient, root.api);
  EXPECT_EQ(root.monitor.jobErr, "");
  EXPECT_EQ(root.oauth.apiClient, root.api);
  EXPECT_TRUE(root.oauth.statuses.empty());
  EXPECT_EQ(root.kb.apiClient, root.api);
  EXPECT_EQ(root.kb.err, "");
  EXPECT_FALSE(root.logs.follow) << "logs are never rebuilt";

  // The loads of the five tabs that talk to the server and the health check, in
  // the tabs' order; showing the Dashboard adds nothing. No process scan: the
  // next tick on the Monitor starts one.
  const auto cmds = commandsOf(uitest::withoutActivity(cmd));
  // Unlike Init with a token, a login returns no tick. The tick re-arms itself each time it is
  // handled, so a second one started here would run beside the first from then on.
  ASSERT_EQ(cmds.size(), 6u);
  EXPECT_EQ(loadOf(cmds[0]), std::make_pair(int(tabChat), std::string(chatOpThreads)));
  EXPECT_EQ(loadOf(cmds[1]), std::make_pair(int(tabAgents), std::string(agentOpTeams)));
  EXPECT_EQ(loadOf(cmds[2]), std::make_pair(int(tabMonitor), std::string(monitorOpJobs)));
  expectOAuthChecks(cmds[3]);
  EXPECT_TRUE(sameKind(cmds[4], doHealthCheck({})));
  EXPECT_EQ(loadOf(cmds[5]), std::make_pair(int(tabKB), std::string("sources")));
}

TEST_F(RootTest, FailedLoginChangesNothingButTheStatus) {
  root.activeTab = tabChat;
  root.connect.loading = true;
  root.chat.err = "kept";

  // The message carries a token and a user next to the error, and the error has to win: none of
  // these values may reach the config, the client or the disk.
  EXPECT_FALSE(uitest::withoutActivity(
      root.Update(loginResultMsg{"tok", "e", "n", "u", "API error 401: bad", api::FailureKind::RefusedCredentials})));

  EXPECT_EQ(root.activeTab, tabChat);
  EXPECT_EQ(root.api, nullptr);
  EXPECT_EQ(root.chat.err, "kept");
  EXPECT_EQ(cfg->AccessToken, "");
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config"));
  EXPECT_FALSE(root.connect.loading);
  // The text follows from the kind of failure, RefusedCredentials, so the raw "API error 401: bad"
  // is not what the user reads.
  EXPECT_EQ(root.connect.status.text, "Invalid credentials — check email/password");
}

TEST_F(RootTest, NarrowWindowShowsOnlyTheActiveKey) {
  // 0 stands for a width not yet set, and 39 is the widest window that still gets the short form;
  // at 40 the labels are drawn.
  for (int w : {0, 39}) {
    SCOPED_TRACE(w);
    root.width = w;
    root.activeTab = tabConnect;
    EXPECT_EQ(style::Strip(root.renderTabBar()), "[1]");
    root.activeTab = tabKB;
    EXPECT_EQ(style::Strip(root.renderTabBar()), "[9]");
  }
}

TEST_F(RootTest, TabBarShowsAllLabelsAndWrapsBelowItsNaturalWidth) {
  const std::string labels =
      "   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth      7:Logs      "
      "8:Dashboard      9:KB   ";
  // Each label is its text with three blanks on both sides, so 1:Connect takes 3 + 9 + 3 = 15
  // cells, and the nine together take 121.
  ASSERT_EQ(style::Width(labels), 121);

  root.width = 121;
  const auto oneLine = uitest::plainLines(root.renderTabBar());
  ASSERT_EQ(oneLine.size(), 2u) << "labels, then the rule";
  // The lines to compare with have no trailing blanks, so those after 9:KB are cut from the
  // expected text too.
  EXPECT_EQ(oneLine[0], labels.substr(0, labels.find_last_not_of(' ') + 1));
  EXPECT_EQ(style::Width(root.renderTabBar()), 121);

  root.width = 120;
  // One cell less than the labels need is enough to wrap: at least two rows of labels and the
  // rule.
  EXPECT_GT(style::Height(root.renderTabBar()), 2);
  EXPECT_LE(style::Width(root.renderTabBar()), 120);

  root.width = 40;
  const std::string bar = style::Strip(root.renderTabBar());
  // A label must be found in one piece, so a line break inside a label would fail here.
  for (int i = 0; i < tabCount; ++i) EXPECT_NE(bar.find(std::to_string(i + 1) + ":" + tabNames[i]), std::string::npos);
}

// Builds a left press unless told otherwise. Cells count from zero at the top left of the window,
// so y 0 is the first row of the bar.
term::Msg mouse(int x, int y, term::MouseButton button = term::MouseButton::Left,
                term::MouseAction action = term::MouseAction::Press) {
  term::MouseMsg m;
  m.x = x;
  m.y = y;
  m.button = button;
  m.action = action;
  return m;
}

// Labels touch each other within a row; a row's last label loses its trailing
// blanks where the bar wraps and the next row's first its leading ones.
TEST_F(RootTest, ALeftPressOnALabelSwitchesToItsTab) {
  constexpr int stays = tabChat;
  struct Case {
    int width;
    int x;
    int y;
    int wantTab;
  };
  // At 121, Connect covers cells 0 to 14, Dashboard ends at 110 and KB takes 111 to 120. At 80,
  // six labels need 82 cells less 3 trailing blanks, so OAuth ends at 78 and cell 79 is empty;
  // below, Logs without its leading blanks takes 0 to 8. At 50, the rows end at 36, 47 and 23. The
  // cases press the cells on both sides of such edges, and the rule itself.
  const Case cases[] = {
      // One row, the rule below it.
      {121, 0, 0, tabConnect},
      {121, 14, 0, tabConnect},
      {121, 15, 0, tabSetup},
      {121, 110, 0, tabDashboard},
      {121, 111, 0, tabKB},
      {121, 120, 0, tabKB},
      {121, 60, 1, stays},
      // Two rows.
      {80, 69, 0, tabOAuth},
      {80, 78, 0, tabOAuth},
      {80, 79, 0, stays},
      {80, 0, 1, tabLogs},
      {80, 8, 1, tabLogs},
      {80, 9, 1, tabDashboard},
      {80, 35, 1, tabKB},
      {80, 36, 1, stays},
      {80, 9, 2, stays},
      // Three rows.
      {50, 36, 0, tabChat},
      {50, 37, 0, stays},
      {50, 0, 1, tabAgents},
      {50, 47, 1, tabLogs},
      {50, 48, 1, stays},
      {50, 13, 2, tabDashboard},
      {50, 14, 2, tabKB},
      {50, 23, 2, tabKB},
      {50, 24, 2, stays},
      // Below the bar.
      {121, 5, 4, stays},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " at " << c.x << "," << c.y);
    RootModel r = NewRootModel(cfg);
    // The width has to be known before the press, since it decides where the labels are.
    r.Update(term::WindowSizeMsg{c.width, 30});
    r.activeTab = tabChat;
    // A press on the bar switches in Update itself, so no command may come back, in contrast to
    // the keys that ask for a switch.
    EXPECT_TRUE(allCommandsOf(r.Update(mouse(c.x, c.y))).empty());
    EXPECT_EQ(r.activeTab, c.wantTab);
  }
}

// A click is never text: it switches where a digit would be typed, and the
// tab left keeps what it held.
TEST_F(RootTest, ALabelSwitchesTabsWhileTextIsBeingEdited) {
  root.Update(term::WindowSizeMsg{121, 30});
  // Any cell from 111 to 120 is on 9:KB at this width.
  const int kbLabel = 115;

  root.connect.form.Field(connectFieldServer).SetValue("typed");
  // Without a field being edited the press would prove nothing about typed text, so this is
  // asserted first.
  ASSERT_TRUE(root.isEditingText());
  root.Update(mouse(kbLabel, 0));
  EXPECT_EQ(root.activeTab, tabKB);
  EXPECT_EQ(root.connect.form.Field(connectFieldServer).Value(), "typed");

  root.activeTab = tabChat;
  root.chat.mode = chatModeCompose;
  root.Update(mouse(20, 0));  // 2:Setup
  EXPECT_EQ(root.activeTab, tabSetup);
  EXPECT_EQ(root.chat.mode, chatModeCompose);
}

// Only a left press on a label is the bar's; everything else is the tab's, as it was.
TEST_F(RootTest, OtherMouseMessagesOnTheBarReachTheActiveTab) {
  root.Update(term::WindowSizeMsg{121, 30});
  // A hundred lines are far more than the 30-row window can show, which gives the wheel something
  // to scroll.
  for (int i = 0; i < 100; ++i) root.logs.Update(logAppendMsg{text::Line::Own("line " + std::to_string(i))});
  struct Case {
    const char* name;
    term::MouseButton button;
    term::MouseAction action;
  };
  const Case cases[] = {
      {"wheel up", term::MouseButton::WheelUp, term::MouseAction::Press},
      {"right press", term::MouseButton::Right, term::MouseAction::Press},
      {"left release", term::MouseButton::Left, term::MouseAction::Release},
      {"drag", term::MouseButton::Left, term::MouseAction::Motion},
      {"motion", term::MouseButton::None, term::MouseAction::Motion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.activeTab = tabLogs;
    // Back to the bottom for each case, so that AtBottom afterwards tells of this one message.
    root.logs.viewport.GotoBottom();
    root.Update(mouse(5, 0, c.button, c.action));  // on 1:Connect
    EXPECT_EQ(root.activeTab, tabLogs);
    // Only the wheel moves the logs, which shows that its message went through the bar to the tab.
    // For the other cases the view must stay where it was.
    EXPECT_EQ(root.logs.viewport.AtBottom(), c.button != term::MouseButton::WheelUp) << "the logs scrolled";
  }
}

// The cells the layout gives each label are where the bar shows it, at every
// width: each holds its label's name and blanks, and no text lies outside them.
TEST_F(RootTest, TabBarLabelsAreWhereTheBarDrawsThem) {
  // From 40, the narrowest window with labels, to beyond 121, where they fit on one row, so each
  // way of wrapping is covered.
  for (int width = 40; width <= 130; ++width) {
    SCOPED_TRACE(width);
    const TabBarLayout bar = layoutTabBar(width, tabKB);
    const auto rows = uitest::plainLines(bar.text);
    ASSERT_EQ(bar.labels.size(), static_cast<size_t>(tabCount));
    // A copy of the drawn rows. The cells of each label are blanked in it, and whatever is still
    // there at the end is text that no label accounts for.
    std::vector<std::string> outside = rows;
    int lastEnd = 0;
    for (const TabLabelCells& l : bar.labels) {
      ASSERT_LT(static_cast<size_t>(l.row), rows.size() - 1) << "above the rule";
      // Labels come in reading order, so a start left of the previous end is possible only after a
      // wrap, and the new row must then begin at cell 0.
      if (l.first < lastEnd) {
        EXPECT_EQ(l.first, 0) << "a new row";
      }
      lastEnd = l.end;
      EXPECT_LE(l.end, width);
      // Cells can be used as byte offsets because the label rows are plain ASCII. Where trailing
      // blanks are missing from the row, substr just returns fewer characters.
      const std::string cells = rows[l.row].substr(l.first, l.end - l.first);
      const size_t from = cells.find_first_not_of(' ');
      ASSERT_NE(from, std::string::npos) << "label " << l.tab;
      EXPECT_EQ(cells.substr(from, cells.find_last_not_of(' ') + 1 - from),
                std::to_string(l.tab + 1) + ":" + tabNames[l.tab]);
      outside[l.row].replace(l.first, l.end - l.first, l.end - l.first, ' ');
    }
    // Stops before the last row, which is the rule and not blank.
    for (size_t row = 0; row + 1 < rows.size(); ++row)
      EXPECT_EQ(outside[row].find_first_not_of(' '), std::string::npos) << rows[row];
  }
}

TEST_F(RootTest, ViewIsTabBarActiveTabAndHelp) {
  root.activeTab = tabAgents;  // without a client the tab draws only its hint
  const auto lines = uitest::plainLines(root.View());
  ASSERT_GE(lines.size(), 3u);
  // No window size was sent, so the width counts as narrow and the bar shrinks to the key of the
  // shown tab.
  EXPECT_EQ(lines.front(), "[4]");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit");
}

// The tab bar and help line are kept between frames; each step changes what
// they are drawn from, and the frame must match one drawn from scratch.
TEST_F(RootTest, FrameFollowsWidthTabAndProfileBetweenFrames) {
  struct Step {
    int width;
    int tab;
    style::Profile profile;
  };
  // The second step repeats the first, so the kept parts can be reused as they are. The next ones
  // change tab, width and profile one at a time, so a part that misses one of these changes is
  // caught; the last changes all three.
  const Step steps[] = {
      {120, tabConnect, style::Profile::TrueColor}, {120, tabConnect, style::Profile::TrueColor},
      {120, tabDashboard, style::Profile::TrueColor}, {80, tabDashboard, style::Profile::TrueColor},
      {80, tabDashboard, style::Profile::ANSI16},     {30, tabDashboard, style::Profile::ANSI16},
      {30, tabKB, style::Profile::ANSI16},            {30, tabKB, style::Profile::NoColor},
      {120, tabConnect, style::Profile::Monochrome},
  };
  // The profile is shared by the whole process, so it is put back by a destructor, which runs
  // however the test is left, and later tests draw with the profile they expect.
  const style::Profile saved = style::CurrentProfile();
  struct Restore {
    style::Profile p;
    ~Restore() { style::SetProfile(p); }
  } restore{saved};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.width) + " tab " + std::to_string(s.tab) + " profile " +
                 std::to_string(static_cast<int>(s.profile)));
    style::SetProfile(s.profile);
    root.width = s.width;
    root.activeTab = s.tab;
    // root lives through all the steps and may hold kept parts, whereas fresh has drawn nothing
    // before. It is built after the profile is set, so any difference between the two frames comes
    // from something stale in root.
    RootModel fresh = NewRootModel(cfg);
    fresh.width = s.width;
    fresh.activeTab = s.tab;
    EXPECT_EQ(root.View(), fresh.View());
  }
}

}  // namespace
}  // namespace ui
