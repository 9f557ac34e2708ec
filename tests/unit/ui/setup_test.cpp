/*
 * Drives the setup wizard through its message interface and checks the step it stands on, the
 * entries in its log and the text it draws. The first tests put a model straight into a state,
 * call advance() or send one message, and look at the returned command without running it. The
 * SetupTool tests go further: a shell script stands in for the tool, the command is run in the
 * test itself, and its message goes back through Update, which may return the command of the next
 * step. Their outcome depends on the process's current directory, so that fixture changes it and
 * puts it back.
 */
#include "ui/setup.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "style/style.hpp"
#include "ui/messages.hpp"
#include "ui/styles.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

SetupModel fresh() { return NewSetupModel(std::make_shared<config::Config>()); }
term::Msg key(const std::string& name) { return term::KeyMsg{name}; }

// A failed step puts this entry last in the log, after the error, so tests that expect it compare
// the whole styled string.
std::string hint() { return StyleWarning.Render("  Fix the issue, then press Enter to retry."); }
// An entry is one element of the log and may hold several lines of text. Capping n at the log's
// size keeps the start iterator from going before begin() when the log is shorter than asked.
std::vector<std::string> lastEntries(const SetupModel& m, size_t n) {
  return std::vector<std::string>(m.lines.end() - static_cast<long>(std::min(n, m.lines.size())), m.lines.end());
}

// The View line that holds `text`, or "".
std::string lineWith(const std::string& view, const std::string& text) {
  size_t at = view.find(text);
  if (at == std::string::npos) return "";
  // Searching backwards from the match finds the break before it. In "ab\ncd" with text "d", the
  // match is at 4 and the break at 2, so the line starts at 3 and "cd" comes back.
  size_t b = view.rfind('\n', at);
  b = b == std::string::npos ? 0 : b + 1;
  // On the last line find() gives npos, and npos - b is still a count far past the end, which
  // substr cuts to what is left.
  return view.substr(b, view.find('\n', at) - b);
}

TEST(SetupSteps, AdvanceMovesOneStepAndLogsItsText) {
  const std::string bare = "Running: vantorix init && vantorix bootstrap --mode native";
  struct Case {
    setupStep from;
    setupMode mode;
    setupStep to;
    // Running and having a command are checked apart because they differ once: leaving sStepServe
    // returns a command, the delayed tab switch, while the model is no longer running.
    bool running, cmd;
    // The complete log expected afterwards, not just its end, since a fresh model starts with an
    // empty one. An empty list means advance() must write nothing, as on the form and on
    // sStepDone.
    std::vector<std::string> log;
  } cases[] = {
      {sStepIdle, setupModeDocker, sStepVerify, true, true, {StyleHeader.Render("Looking for vantorix binary…")}},
      {sStepVerify, setupModeDocker, sStepCheckEnv, true, true, {StyleHeader.Render("Checking for .env file…")}},
      {sStepCheckEnv, setupModeDocker, sStepBootstrap, true, true, {StyleHeader.Render("Running: vantorix init && vantorix bootstrap  (docker compose up -d)")}},
      {sStepCheckEnv, setupModeBareMetal, sStepBootstrap, true, true,
       {StyleHeader.Render(bare), StyleMuted.Render("  Polls PostgreSQL·Redis·MinIO every 2s (90s timeout)"),
        StyleMuted.Render("  Start services manually if they are not running yet:"),
        StyleMuted.Render("    sudo systemctl start postgresql redis minio")}},
      {sStepBootstrap, setupModeDocker, sStepMigrate, true, true, {StyleHeader.Render("Running: vantorix migrate")}},
      {sStepMigrate, setupModeDocker, sStepTenantForm, false, false, {StyleHeader.Render("Create your admin account:")}},
      {sStepTenantForm, setupModeDocker, sStepTenantForm, false, false, {}},
      {sStepTenant, setupModeDocker, sStepOAuth, false, false,
       {StyleWarning.Render("→ Switch to tab 6 (OAuth) to connect providers, then press Enter")}},
      {sStepOAuth, setupModeDocker, sStepServe, true, true, {StyleHeader.Render("Starting: vantorix serve (background)")}},
      {sStepServe, setupModeDocker, sStepDone, false, true, {StyleOK.Render("✓ Platform is running! Switching to Connect tab…")}},
      {sStepDone, setupModeDocker, sStepDone, false, false, {}},
  };
  for (const Case& c : cases) {
    SetupModel m = fresh();
    m.step = c.from;
    m.mode = c.mode;
    // One call makes one move. The command is checked for presence but not run, so no tool is
    // needed here.
    term::Cmd cmd = m.advance();
    EXPECT_EQ(m.step, c.to) << "from " << c.from;
    EXPECT_EQ(m.running, c.running) << "from " << c.from;
    EXPECT_EQ(static_cast<bool>(cmd), c.cmd) << "from " << c.from;
    EXPECT_EQ(m.lines, c.log) << "from " << c.from;
  }
}

// Unlike advance(), a retry leaves the step where it is and writes its own wording. sStepOAuth has
// no command to repeat, so there Enter clears the failure and does nothing else.
TEST(SetupSteps, EnterAfterAFailureRetriesTheSameStep) {
  struct Case {
    setupStep step;
    setupMode mode;
    bool running;
    std::vector<std::string> log;
  } cases[] = {
      {sStepVerify, setupModeDocker, true, {StyleHeader.Render("Retrying: find vantorix binary…")}},
      {sStepCheckEnv, setupModeDocker, true, {StyleHeader.Render("Retrying: check .env file…")}},
      {sStepBootstrap, setupModeDocker, true, {StyleHeader.Render("Retrying: vantorix init && vantorix bootstrap")}},
      {sStepBootstrap, setupModeBareMetal, true, {StyleHeader.Render("Retrying: vantorix init && vantorix bootstrap --mode native")}},
      {sStepMigrate, setupModeDocker, true, {StyleHeader.Render("Retrying: vantorix migrate")}},
      {sStepTenant, setupModeDocker, true, {StyleMuted.Render("  Creating tenant for ops@corp.io…")}},
      {sStepOAuth, setupModeDocker, false, {}},
      {sStepServe, setupModeDocker, true, {StyleHeader.Render("Retrying: vantorix serve (background)")}},
  };
  for (const Case& c : cases) {
    SetupModel m = fresh();
    m.step = c.step;
    m.mode = c.mode;
    m.lastFailed = true;
    // The sStepTenant row needs the form filled in, since its retry reads the email again and
    // names it in the log. The other rows ignore these values.
    m.tenantForm.Field(0).SetValue("ops@corp.io");
    m.tenantForm.Field(1).SetValue("pw");
    term::Cmd cmd = m.Update(key("enter"));
    EXPECT_EQ(m.step, c.step) << "step " << c.step;
    EXPECT_FALSE(m.lastFailed) << "step " << c.step;
    EXPECT_EQ(m.running, c.running) << "step " << c.step;
    EXPECT_EQ(static_cast<bool>(cmd), c.running) << "step " << c.step;
    EXPECT_EQ(m.lines, c.log) << "step " << c.step;
  }
}

TEST(SetupSteps, CompletionAppendsOutputThenOutcome) {
  SetupModel ok = fresh();
  ok.step = sStepVerify;
  ok.running = true;
  // An offset other than zero shows that a finished step brings the log back to its newest
  // entries, whether it succeeded or failed.
  ok.scrollOffset = 3;
  // No error means success, so this one message adds the output, the outcome and then the header
  // that advance() writes for the next step.
  term::Cmd next = ok.Update(setupDoneMsg{"found it", std::nullopt});
  EXPECT_TRUE(next) << "success moves on";
  // The plain number pins the value of sStepCheckEnv, as the 4 further down pins sStepMigrate.
  EXPECT_EQ(ok.step, 2);
  EXPECT_TRUE(ok.running);
  EXPECT_EQ(ok.scrollOffset, 0);
  EXPECT_EQ(ok.lines, (std::vector<std::string>{"found it", StyleOK.Render("✓ Done"),
                                                StyleHeader.Render("Checking for .env file…")}));

  SetupModel bad = fresh();
  bad.step = sStepMigrate;
  bad.running = true;
  bad.scrollOffset = 3;
  // The colour sequence is removed before the text reaches the model, so the log reads "exit
  // status 3". The empty output adds no entry: the error comes first.
  EXPECT_FALSE(bad.Update(setupDoneMsg{"", text::CleanLine("exit status 3\x1b[31m")}));
  EXPECT_EQ(bad.step, 4);
  EXPECT_FALSE(bad.running);
  EXPECT_TRUE(bad.lastFailed);
  EXPECT_EQ(bad.scrollOffset, 0);
  EXPECT_EQ(bad.lines, (std::vector<std::string>{StyleError.Render("✗ Error: exit status 3"), hint()}));
  EXPECT_THAT(bad.View(), ::testing::EndsWith("\n" + StyleError.Render("⚠  Step failed — fix the issue, then press Enter to retry") +
                                              "\n" + StyleHelp.Render("r: restart wizard")));
}

TEST(SetupKeys, IgnoredWhileAStepRuns) {
  for (const char* k : {"r", "enter", "up", "pgup", "down", "l", "h", "1", "q"}) {
    SetupModel m = fresh();
    m.step = sStepBootstrap;
    m.running = true;
    // Thirty entries with an offset of 2 leave room to scroll both ways, so an unchanged offset
    // means the key was ignored and not merely stopped at a limit.
    m.lines.assign(30, "x");
    m.scrollOffset = 2;
    EXPECT_FALSE(m.Update(key(k))) << k;
    EXPECT_EQ(m.step, 3) << k;
    EXPECT_TRUE(m.running) << k;
    EXPECT_EQ(m.lines.size(), 30u) << k;
    EXPECT_EQ(m.scrollOffset, 2) << k;
  }
}

// The window is as big after a restart as before it: a pane drawn at the
// default 40 columns on a 120-column screen until the next resize was a fault.
TEST(SetupKeys, RestartReturnsEveryFieldButTheWindowSizeToItsStart) {
  SetupModel m = fresh();
  // The size goes in before the restart, so that its survival can be told from a default: 100
  // columns give a pane of 100 - 8 = 92, where an unknown width would give 40.
  m.Update(tabSizeMsg{100, 50});
  m.step = sStepOAuth;
  m.mode = setupModeBareMetal;
  m.modeCursor = setupModeBareMetal;
  m.lines = {"a", "b"};
  m.lastFailed = true;
  m.scrollOffset = 1;
  m.tenantForm.Field(0).SetValue("x@y.z");
  // Focus is recorded twice, as the form's index and as a flag on the field, and the checks below
  // want both back on the first field.
  m.tenantForm.Focus(1);
  EXPECT_FALSE(m.Update(key("r")));
  EXPECT_EQ(m.step, 0);
  EXPECT_EQ(m.mode, 0);
  EXPECT_EQ(m.modeCursor, 0);
  EXPECT_TRUE(m.lines.empty());
  EXPECT_FALSE(m.lastFailed);
  EXPECT_EQ(m.width, 100);
  EXPECT_EQ(m.height, 50);
  EXPECT_EQ(m.paneWidth(), 92);
  EXPECT_EQ(m.tenantForm.Field(0).Value(), "");
  EXPECT_EQ(m.tenantForm.Focused(), 0);
  EXPECT_TRUE(m.tenantForm.Field(0).Focused());
  EXPECT_FALSE(m.tenantForm.Field(1).Focused());
}

TEST(SetupKeys, TheModeIsFixedWhenTheChooserIsLeft) {
  SetupModel m = fresh();
  m.Update(key("l"));
  EXPECT_EQ(m.modeCursor, 1);
  EXPECT_TRUE(m.Update(key("enter")));
  EXPECT_EQ(m.mode, setupModeBareMetal);
  // The failure ends the run, so the keys that follow are not ignored for the reason that a step
  // is running. They must have no effect because the chooser has been left.
  m.Update(setupDoneMsg{"", "boom"});
  m.Update(key("h"));
  m.Update(key("left"));
  EXPECT_EQ(m.modeCursor, 1);
  EXPECT_EQ(m.mode, setupModeBareMetal);
  EXPECT_THAT(m.View(), HasSubstr(" Bare Metal Mode "));
}

// The tab's rows: the window's less the 5 of the frame.
TEST(SetupLog, VisibleEntriesFollowTheHeight) {
  // A height of 0 means unknown and gives 15. The other rows fit the height less 16, held between
  // 5 and 40: 25 gives 9, 17 would give 1 and is raised to 5, and 95 would give 79 and is cut to
  // 40.
  struct Case {
    int height, want;
  } cases[] = {{0, 15}, {17, 5}, {21, 5}, {22, 6}, {25, 9}, {56, 40}, {95, 40}};
  for (const Case& c : cases) {
    SetupModel m = fresh();
    m.height = c.height;
    EXPECT_EQ(m.logLinesVisible(), c.want) << c.height;
  }
}

TEST(SetupLog, ScrollingCountsEntriesAndStaysInRange) {
  SetupModel m = fresh();
  m.step = sStepMigrate;
  m.Update(tabSizeMsg{80, 25});
  // Two digits keep one name from being found inside another, as "e1" would be in "e10".
  for (int i = 1; i <= 30; ++i) m.lines.push_back(fmt::format("e{:02d}", i));
  m.Update(key("up"));
  m.Update(key("pgup"));
  // At height 25 nine entries are visible. Up moves by 1 and pgup by 4 here, which makes 5.
  EXPECT_EQ(m.scrollOffset, 5);

  // Without a known window the pane holds 15 entries, counted back from the
  // newest one not scrolled off; a known window may leave it fewer rows.
  SetupModel unsized = m;
  unsized.width = unsized.height = 0;
  std::string view = unsized.View();
  EXPECT_THAT(view, HasSubstr("  ↑ 5 more lines  (↑↓ pgup/pgdn to scroll)\n╭"));
  for (int i = 1; i <= 30; ++i) {
    // With 5 of the 30 entries scrolled off, the newest one shown is 30 - 5 = 25, and 15 entries
    // counted back from there begin at 11.
    bool shown = i >= 11 && i <= 25;
    EXPECT_EQ(view.find(fmt::format("e{:02d}", i)) != std::string::npos, shown) << i;
  }

  for (int i = 0; i < 10; ++i) m.Update(key("pgup"));
  // The offset stops where the oldest entries fill the pane: 30 entries less the 9 visible is 21,
  // although ten pages would have gone further.
  EXPECT_EQ(m.scrollOffset, 21);
  m.Update(key("down"));
  EXPECT_EQ(m.scrollOffset, 20);
  for (int i = 0; i < 10; ++i) m.Update(key("pgdown"));
  EXPECT_EQ(m.scrollOffset, 0);
  EXPECT_THAT(m.View(), Not(HasSubstr("more lines")));
}

TEST(SetupView, TheChooserShowsTheHighlightedModesNotes) {
  SetupModel m = fresh();
  // Compared in full, so spacing counts too. Both labels have 4 columns of padding on either side
  // and 3 columns between them, which makes the middle gap 4 + 3 + 4.
  EXPECT_EQ(m.View(),
            StyleHeader.Render("  Onboarding Setup") + "\n\n" +
            "  " + std::string(4, ' ') + "🐳 Docker Mode" + std::string(4 + 3 + 4, ' ') + "⚙  Bare Metal Mode" +
                std::string(4, ' ') + "\n\n"
            "  Starts postgres, redis, minio via docker compose up -d\n"
            "  Requires: Docker installed and running\n\n" +
            StyleHelp.Render("  ←/→: select mode   Enter: confirm and start"));
  // The notes change with the highlight, before Enter has confirmed the mode.
  m.Update(key("right"));
  EXPECT_THAT(m.View(), HasSubstr("\n  Guided setup for bare metal / native installs\n"
                                  "  Checks PostgreSQL (5432) · Redis (6379) · MinIO (9000)\n"
                                  "  Tries 'systemctl start' for any service not running\n"
                                  "  Shows install instructions if a service is missing\n\n"));
}

TEST(SetupView, MarkersFollowTheDisplayedStep) {
  struct Case {
    setupStep step;
    setupMode mode;
    std::vector<std::string> rows;
  } cases[] = {
      {sStepBootstrap, setupModeDocker, {"  ✓  Step 2: Check .env file", "  →  Step 3: Bootstrap services", "     Step 4: Run migrations"}},
      {sStepBootstrap, setupModeBareMetal, {"  →  Step 3: Check & start services  (PostgreSQL · Redis · MinIO)"}},
      {sStepTenant, setupModeDocker, {"  ✓  Step 4: Run migrations", "  →  Step 5: Create admin account", "     Step 6: Connect OAuth"}},
      {sStepDone, setupModeDocker, {"  ✓  Step 1: Find vantorix binary", "  ✓  Step 7: Launch server", "  →  Step 8: Done!"}},
  };
  for (const Case& c : cases) {
    SetupModel m = fresh();
    m.step = c.step;
    m.mode = c.mode;
    m.running = c.step == sStepTenant;
    std::string view = m.View();
    // The line breaks on both sides make the row match a whole line, so a wrong marker or extra
    // text after the title fails the test.
    for (const std::string& row : c.rows) EXPECT_THAT(view, HasSubstr("\n" + row + "\n")) << "step " << c.step;
  }
}

TEST(SetupView, FootersDependOnTheStep) {
  // The restart hint closes the view while nothing runs. During a run the view ends after the step
  // list, since the keys would be ignored anyway.
  const std::string restart = "\n" + StyleHelp.Render("r: restart wizard");
  struct Case {
    setupStep step;
    bool running;
    std::string footer;
  } cases[] = {
      {sStepOAuth, false, "\n" + StyleHelp.Render("Press Enter after connecting OAuth providers") + restart},
      {sStepCheckEnv, false, "\n" + StyleHelp.Render("Press Enter to continue") + restart},
      {sStepDone, false, "Done!\n\n" + restart},
      {sStepBootstrap, true, "Step 8: Done!\n\n"},
  };
  for (const Case& c : cases) {
    SetupModel m = fresh();
    m.step = c.step;
    m.running = c.running;
    EXPECT_THAT(m.View(), ::testing::EndsWith(c.footer)) << "step " << c.step;
  }
}

TEST(SetupView, ThePaneWidthFollowsTheWindow) {
  // The pane takes the window's width less 8 but no less than 40: 120 gives 112, 30 would give 22
  // and is raised, and the unknown width 0 ends at 40 as well.
  for (auto [width, pane] : {std::pair{30, 40}, std::pair{120, 112}, std::pair{0, 40}}) {
    SetupModel m = fresh();
    m.step = sStepCheckEnv;
    m.lines = {"entry"};
    m.Update(tabSizeMsg{width, 40});
    EXPECT_EQ(m.paneWidth(), pane);
    // The border adds one column on each side.
    EXPECT_EQ(style::Width(lineWith(m.View(), "╭")), pane + 2) << width;
  }
}

TEST(SetupForm, TypedKeysLandInTheFocusedField) {
  SetupModel m = fresh();
  m.step = sStepMigrate;
  m.running = true;
  // An empty message without an error counts as success, so the form is reached the way a finished
  // migration reaches it.
  EXPECT_FALSE(m.Update(setupDoneMsg{}));
  ASSERT_EQ(m.step, sStepTenantForm);
  // Digits and "q" are among the keys because in the form they must be taken as text.
  for (const char* k : {"1", "2", "q", "@", "x"}) m.Update(key(k));
  EXPECT_EQ(m.tenantForm.Field(0).Value(), "12q@x");
  EXPECT_FALSE(m.Update(key("tab"))) << "moving the focus starts nothing";
  EXPECT_EQ(m.tenantForm.Focused(), 1);
  m.Update(key("p"));
  m.Update(key("w"));
  EXPECT_EQ(m.tenantForm.Field(1).Value(), "pw");
  std::string view = m.View();
  EXPECT_THAT(view, HasSubstr("  Email     > 12q@x"));
  EXPECT_THAT(view, HasSubstr("  Password  > **"));
  // The password may not appear anywhere in the view, not just be missing from its own row.
  EXPECT_THAT(view, Not(HasSubstr("pw")));
  m.Update(key("up"));
  EXPECT_EQ(m.tenantForm.Focused(), 0);
  // Enter on the email field moves on to the password and submits nothing. Only from the password
  // field does it try to create the account.
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(m.tenantForm.Focused(), 1);
}

// Said under the fields until the field takes an edit, not kept in the log.
TEST(SetupForm, ATooLongPasteIsRefusedUnderTheFormUntilTheNextEdit) {
  SetupModel m = fresh();
  m.step = sStepMigrate;
  m.advance();
  m.tenantForm.Field(0).SetValue("admin@corp.io");
  const std::size_t logged = m.lines.size();
  // The field holds 200 characters and 13 are in it, which leaves 187. A paste of 190 is refused
  // as a whole, not cut to fit, so the old value stays.
  m.Update(term::PasteMsg{std::string(190, 'x')});
  EXPECT_EQ(m.tenantForm.Field(0).Value(), "admin@corp.io");
  EXPECT_THAT(style::Strip(m.View()), HasSubstr("  ✗ Paste refused: 190 characters, this field has room for 187 more."));
  EXPECT_EQ(m.lines.size(), logged);
  m.Update(key("backspace"));
  EXPECT_THAT(style::Strip(m.View()), Not(HasSubstr("Paste refused")));
}

TEST(SetupForm, AnEmptyFieldKeepsTheForm) {
  SetupModel m = fresh();
  m.step = sStepMigrate;
  m.advance();
  // Spaces alone count as empty. The password gets a character below, so the refusal can come only
  // from the email.
  m.tenantForm.Field(0).SetValue("   ");
  m.Update(key("tab"));
  m.Update(key("s"));
  EXPECT_FALSE(m.Update(key("enter")));
  EXPECT_EQ(m.step, sStepTenantForm);
  EXPECT_FALSE(m.running);
  EXPECT_EQ(m.lines.back(), StyleError.Render("Email and password are required"));
}

TEST(SetupForm, OnlyThePasswordFieldHighlightsTheButton) {
  // The two looks of the button are told apart by their colour codes, so the test needs a profile
  // that writes them.
  style::SetProfile(style::Profile::TrueColor);
  // The destructor sets the profile back however the test ends, so the colours do not leak into
  // tests that run after it in the same process.
  struct Restore {
    ~Restore() { style::SetProfile(style::Profile::NoColor); }
  } restore;
  SetupModel m = fresh();
  m.step = sStepMigrate;
  m.advance();
  std::string active = "  " + StyleTabActive.Render("  Create Account  ") + "\n\n";
  std::string inactive = "  " + StyleTabInactive.Render("  Create Account  ") + "\n\n";
  EXPECT_THAT(m.View(), HasSubstr(inactive));
  m.Update(key("down"));
  EXPECT_THAT(m.View(), HasSubstr(active));
  m.running = true;
  // The label is searched for without style codes, so neither look of the button may be left while
  // the account is being created.
  EXPECT_THAT(m.View(), Not(HasSubstr("Create Account  ")));
}

// A fresh working folder with a fake tool that records its arguments.
class SetupTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vx-setup-XXXXXX").string();
    // mkdtemp writes the folder's final name over the X characters, so it needs a writable buffer
    // and not a constant string.
    dir_ = ::mkdtemp(tmpl.data());
    old_cwd_ = fs::current_path();
    // The wizard looks for .env in the current directory. That directory belongs to the whole
    // process, so tests of this fixture must not run side by side in one process.
    fs::current_path(dir_);
    tool_ = dir_ / "vantorix";
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. Each call adds its arguments as one line to args.log, and a subcommand that the case
    // does not list, such as init, prints nothing and succeeds.
    std::ofstream(tool_) << "#!/bin/sh\n"
                            "echo \"$*\" >> '" << (dir_ / "args.log").string() << "'\n"
                            "case \"$1\" in\n"
                            "  bootstrap) i=1; while [ $i -le 50 ]; do printf 'line %02d\\n' $i; i=$((i+1)); done; exit 1;;\n"
                            "  create-tenant) for t in t1 t2 t3 t4 t5 t6; do echo $t; done; echo 't7, the widest';;\n"
                            "  migrate) ;;\n"
                            "esac\n";
    // A file written through a stream is not executable, and the script could not be started
    // without this.
    fs::permissions(tool_, fs::perms::owner_all);
    cfg_ = std::make_shared<config::Config>();
    cfg_->VantorixBinOverride = tool_.string();
  }
  void TearDown() override {
    // The old directory comes back first, so the process is not left standing in a folder that is
    // being removed.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  std::string args() const {
    std::ifstream in(dir_ / "args.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the command as the runtime would and hands its message back.
  static void finish(SetupModel& m, const term::Cmd& cmd) {
    // A failed ASSERT leaves this helper but not the test that called it, which carries on with
    // its own checks.
    ASSERT_TRUE(cmd);
    // The command runs here and blocks until its message is ready. Whatever Update returns is
    // dropped, so a step that follows is entered but its command does not run; tests that need
    // that command call Update themselves.
    m.Update(cmd());
  }

  fs::path dir_, old_cwd_, tool_;
  config::ConfigPtr cfg_;
};

TEST_F(SetupTool, AFailedBootstrapLeavesItsTailTheErrorAndTheHint) {
  SetupModel m = NewSetupModel(cfg_);
  m.step = sStepCheckEnv;
  m.mode = setupModeBareMetal;
  finish(m, m.advance());
  std::string tail;
  // Of the 50 lines the script prints, the last 20 are kept, 31 to 50. They form one entry, with
  // breaks between the lines but none at the end.
  for (int i = 31; i <= 50; ++i) tail += fmt::format("{}line {:02d}", i > 31 ? "\n" : "", i);
  EXPECT_EQ(lastEntries(m, 3), (std::vector<std::string>{StyleMuted.Render(tail),
                                                         StyleError.Render("✗ Error: exit status 1"), hint()}));
  // Two calls were made in this order: bootstrap runs after init has succeeded, and the chosen
  // mode appears in its arguments.
  EXPECT_EQ(args(), "init\nbootstrap --mode native\n");
  EXPECT_TRUE(m.lastFailed);
}

// The tool prints in whatever encoding its system has: bytes that are not
// UTF-8 show as U+FFFD, and characters that reorder or hide text are dropped.
TEST_F(SetupTool, ItsOutputInAnotherEncodingShowsReplacementCharacters) {
  // Writing to the existing file keeps its execute permission. init must still succeed quietly, or
  // bootstrap would not be reached.
  std::ofstream(tool_) << "#!/bin/sh\n"
                          "[ \"$1\" = bootstrap ] || exit 0\n"
                          "printf 'caf\\351 cr\\350me\\n\\342\\200\\256gnp.exe\\n'\n"
                          "exit 1\n";
  SetupModel m = NewSetupModel(cfg_);
  m.step = sStepCheckEnv;
  m.mode = setupModeBareMetal;
  finish(m, m.advance());
  // Bytes 351 and 350 in octal are single Latin-1 letters and not valid UTF-8, so each becomes one
  // U+FFFD. The three bytes before "gnp.exe" are valid UTF-8 for U+202E, which reverses the text
  // after it, and they vanish.
  EXPECT_EQ(lastEntries(m, 3)[0], "caf\uFFFD cr\uFFFDme\ngnp.exe");
}

TEST_F(SetupTool, TheAdminAccountThenTheServerThenConnect) {
  SetupModel m = NewSetupModel(cfg_);
  m.step = sStepMigrate;
  m.advance();
  m.tenantForm.Field(0).SetValue("  admin@corp.io ");
  m.Update(key("tab"));
  // The leading space is deliberate: the email is trimmed but the password goes to the tool as
  // typed.
  m.tenantForm.Field(1).SetValue(" s3 cret");
  term::Cmd create = m.Update(key("enter"));
  EXPECT_EQ(m.step, sStepTenant);
  EXPECT_TRUE(m.running);
  EXPECT_EQ(m.lines.back(), StyleMuted.Render("  Creating tenant for admin@corp.io…"));
  finish(m, create);
  // Two spaces follow --password, one from the script joining its arguments and one from the
  // password itself. The name is the part of the email before the "@".
  EXPECT_EQ(args(), "create-tenant --email admin@corp.io --password  s3 cret --name admin\n");
  // This step keeps the last 5 lines of output, so t1 and t2 are gone, where bootstrap keeps 20.
  EXPECT_EQ(lastEntries(m, 3),
            // Each line keeps its own width: padding would wrap with the last words in the pane.
            (std::vector<std::string>{"t3\nt4\nt5\nt6\nt7, the widest", StyleOK.Render("✓ Done"),
                                      StyleWarning.Render("→ Switch to tab 6 (OAuth) to connect providers, then press Enter")}));
  EXPECT_EQ(m.step, sStepOAuth);

  term::Cmd serve = m.Update(key("enter"));
  EXPECT_EQ(m.step, sStepServe);
  ASSERT_TRUE(serve);
  // Set before the completion message is handled, since that is when the delayed switch is
  // created, so the test does not have to wait for it.
  m.switchDelay = std::chrono::milliseconds(0);
  term::Cmd switchTab = uitest::withoutActivity(m.Update(serve()));
  EXPECT_EQ(lastEntries(m, 3),
            (std::vector<std::string>{StyleMuted.Render("  Server starting in background…"), StyleOK.Render("✓ Done"),
                                      StyleOK.Render("✓ Platform is running! Switching to Connect tab…")}));
  EXPECT_EQ(m.step, sStepDone);
  ASSERT_TRUE(switchTab);
  term::Msg msg = switchTab();
  // Stops the test if the message is of another type, because the next line dereferences the
  // pointer.
  ASSERT_NE(term::As<switchTabMsg>(msg), nullptr);
  EXPECT_EQ(term::As<switchTabMsg>(msg)->tab, tabConnect);
}

TEST_F(SetupTool, TheEnvFileCheckStopsUntilTheFileExists) {
  SetupModel m = NewSetupModel(cfg_);
  m.step = sStepVerify;
  finish(m, m.advance());
  EXPECT_EQ(lastEntries(m, 2),
            (std::vector<std::string>{StyleError.Render("✗ Error: .env not found in current directory\n  → run:  vantorix init"),
                                      hint()}));
  // The first check failed, so Enter repeats it. The retry words the same error more briefly than
  // the first run did.
  finish(m, m.Update(key("enter")));
  EXPECT_EQ(lastEntries(m, 3),
            (std::vector<std::string>{StyleHeader.Render("Retrying: check .env file…"),
                                      StyleError.Render("✗ Error: .env not found\n  → run:  vantorix init"), hint()}));
  // The relative path lands in the fixture's folder, where the check looks.
  std::ofstream(".env") << "API_PORT=8080\n";
  term::Cmd bootstrap = m.Update(key("enter"));
  ASSERT_TRUE(bootstrap);
  // finish() would drop the command returned here, and the test needs it to see that bootstrap is
  // ready to start. It is not run.
  bootstrap = m.Update(bootstrap());
  EXPECT_EQ(m.step, sStepBootstrap);
  EXPECT_TRUE(m.running);
  EXPECT_TRUE(bootstrap);
  EXPECT_EQ(lastEntries(m, 2), (std::vector<std::string>{
                                   StyleOK.Render("✓ Done"),
                                   StyleHeader.Render("Running: vantorix init && vantorix bootstrap  (docker compose up -d)")}));
}

TEST_F(SetupTool, EachCommandWordsAMissingToolItsOwnWay) {
  // PATH, HOME and VANTORIX_BIN are all redirected, so a tool installed on the machine running the
  // tests cannot be found in place of the deleted one.
  uitest::ScopedEnv path("PATH", dir_.string());
  uitest::ScopedEnv home("HOME", dir_.string());
  uitest::ScopedEnv bin("VANTORIX_BIN", "");
  fs::remove(tool_);

  struct Case {
    // The step to leave, not the one that fails: advance() moves on first, so the sStepBootstrap
    // row checks the message of the migration.
    setupStep step;
    std::string err;
  } cases[] = {
      {sStepIdle, "vantorix not found in PATH or ~/.local/bin\n  → run:  pip install vantorix"},
      {sStepCheckEnv, "vantorix binary not found — run: pip install vantorix"},
      {sStepBootstrap, "vantorix binary not found — run: pip install vantorix"},
      {sStepOAuth, "vantorix binary not found"},
  };
  for (const Case& c : cases) {
    SetupModel m = NewSetupModel(cfg_);
    m.step = c.step;
    finish(m, m.advance());
    EXPECT_EQ(lastEntries(m, 2), (std::vector<std::string>{StyleError.Render("✗ Error: " + c.err), hint()}))
        << "step " << c.step;
  }
  // Creating the account needs its own path, because advance() stays on the form. Both fields are
  // filled and the focus is on the password, so Enter submits.
  SetupModel m = NewSetupModel(cfg_);
  m.step = sStepTenantForm;
  m.tenantForm.Field(0).SetValue("a@b");
  m.tenantForm.Field(1).SetValue("c");
  m.tenantForm.Focus(1);
  finish(m, m.Update(key("enter")));
  EXPECT_EQ(m.lines.back(), hint());
  EXPECT_EQ(m.lines[m.lines.size() - 2], StyleError.Render("✗ Error: vantorix binary not found"));
}

}  // namespace
}  // namespace ui
