// Whole screens, drawn at a fixed size without colour and compared as text.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "ui/model.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::screenOf;

// Holds a root that each test brings into one state and then draws with screenOf. State is mostly
// set straight on the tabs' fields, so no setup step or health check has to run and the text
// depends on nothing outside the test. Expected screens are written out in full, so a row that
// moves fails the test as surely as a changed word.
class Screens : public ::testing::Test {
 protected:
  // The order of the members counts: home exists before homeEnv reads its path, and cfg is filled
  // before root is built from it.
  uitest::TempDir home;
  uitest::ScopedEnv homeEnv{"HOME", home.path().string()};
  // There is no token, so the root opens on Connect and has no client. The lambda is called on the
  // spot, once for each test.
  config::ConfigPtr cfg = [] {
    auto c = std::make_shared<config::Config>();
    c->APIURL = "http://127.0.0.1:8080";
    return c;
  }();
  RootModel root = NewRootModel(cfg);

  // A tool's output tail: one log entry of many rows.
  static std::string tail(int n) {
    std::string t;
    for (int i = 1; i <= n; ++i) t += (i > 1 ? "\n" : "") + std::string("  tool line ") + std::to_string(i);
    return t;
  }
};

// At 80x24 the tab's own help is the last row; the frame's help falls below.
TEST_F(Screens, ConnectAt80x24) {
  // Nothing has to be set first, since Connect is the opening tab without a token. The Server
  // field shows the address from the fixture's config, so changing one means changing the other.
  EXPECT_EQ(screenOf(root, 80, 24), R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth
7:Logs      8:Dashboard      9:KB
────────────────────────────────────────────────────────────────────────────────
  Vantorix AI Platform


  ⚠ FIRST TIME? Press 2 (Setup) to start the server before logging in!

      Login          Register (first time?)
                                   ↑ Ctrl+R to switch

  Server    > http://127.0.0.1:8080

  Email     > admin@example.com

  Password  > ••••••••

      Login

  Status: Welcome! Enter your credentials to log in.


  Tab/↑↓: move  Enter: next/confirm  Ctrl+R: switch mode  Esc: back to Dashboard
)");
}

TEST_F(Screens, DashboardWithResultsAt100x20) {
  const auto stamp = uitest::localTime(2026, 1, 1, 9, 41, 7);
  // The clock is replaced before the results come in, so the screen says 09:41:07 at whatever time
  // the test runs.
  root.dashboard.now = [stamp] { return stamp; };
  root.activeTab = tabDashboard;
  // The last value of an entry is its time in milliseconds. 0 prints nothing, 3 prints (3ms), and
  // a failed service shows its time as well, here (2000ms).
  root.Update(healthResultMsg{{{"PostgreSQL", true, "localhost:5432", 0},
                               {"Redis", false, "dial tcp 127.0.0.1:6379: connect: connection refused", 0},
                               {"MinIO", false, "dial tcp: lookup minio.internal: i/o timeout", 2000},
                               {"API", true, "http://localhost:8080", 3}}});
  // Kept in a variable because the second screen of this test is derived from it.
  const std::string results = R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth      7:Logs
8:Dashboard      9:KB
────────────────────────────────────────────────────────────────────────────────────────────────────
  Platform Health


  ✓  PostgreSQL     localhost:5432
  ✗  Redis          dial tcp 127.0.0.1:6379: connect: connection refused
  ✗  MinIO          dial tcp: lookup minio.internal: i/o timeout (2000ms)
  ✓  API            http://localhost:8080 (3ms)

  Last checked: 09:41:07

  S: Shutdown all services

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)";
  EXPECT_EQ(screenOf(root, 100, 20), results);

  // The question takes the place of the key's hint; nothing else moves.
  root.Update(term::KeyMsg{"S"});
  std::string asking = results;
  // 26 is the length of the hint with its two leading blanks, so the whole hint is cut out. The
  // question may be longer, as replace lets the text grow.
  asking.replace(asking.find("  S: Shutdown all services"), 26, "  ⚠ Stop all services? (y/n)");
  EXPECT_EQ(screenOf(root, 100, 20), asking);
}

TEST_F(Screens, SetupChooserAt80x24) {
  root.activeTab = tabSetup;
  // The key moves the choice from Docker to Bare Metal. Without colour the two buttons look the
  // same either way, so the lines below them, which describe the bare metal setup, are what shows
  // that the key worked.
  root.Update(term::KeyMsg{"l"});
  EXPECT_EQ(screenOf(root, 80, 24), R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth
7:Logs      8:Dashboard      9:KB
────────────────────────────────────────────────────────────────────────────────
  Onboarding Setup


      🐳 Docker Mode           ⚙  Bare Metal Mode

  Guided setup for bare metal / native installs
  Checks PostgreSQL (5432) · Redis (6379) · MinIO (9000)
  Tries 'systemctl start' for any service not running
  Shows install instructions if a service is missing


  ←/→: select mode   Enter: confirm and start

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

// After two long tool tails the log used to push the form below an 80x24 screen.
TEST_F(Screens, SetupFormStaysOnAn80x24Screen) {
  root.activeTab = tabSetup;
  // The form is step 5, so the four steps before it are drawn as done and the arrow stands at this
  // one.
  root.setup.step = sStepTenantForm;
  // The two tails alone are 20 + 12 = 32 rows, more than the whole window has.
  root.setup.lines = {"Looking for vantorix binary…", "  Found: /usr/local/bin/vantorix", "✓ Done",
                      "Running: vantorix init && vantorix bootstrap", tail(20), "✓ Done",
                      "Running: vantorix migrate", tail(12), "✓ Done", "Create your admin account:"};
  // The log gives way completely: its box is not drawn at all, and the step list and the form with
  // its button keep their places.
  EXPECT_EQ(screenOf(root, 80, 24), R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth
7:Logs      8:Dashboard      9:KB
────────────────────────────────────────────────────────────────────────────────
  Onboarding Setup


     Docker Mode

  ✓  Step 1: Find vantorix binary
  ✓  Step 2: Check .env file
  ✓  Step 3: Bootstrap services
  ✓  Step 4: Run migrations
  →  Step 5: Create admin account
     Step 6: Connect OAuth
     Step 7: Launch server
     Step 8: Done!

  Email     > admin@example.com

  Password  > choose a password

      Create Account
)");
}

// A 20-line tail used to push the error line itself off a 120x40 screen.
TEST_F(Screens, SetupFailureStaysOnA120x40Screen) {
  root.activeTab = tabSetup;
  root.setup.step = sStepBootstrap;
  // This flag brings the warning line under the log box and goes with the error text in the log;
  // both must be on the screen.
  root.setup.lastFailed = true;
  root.setup.lines = {"Running: vantorix init && vantorix bootstrap", tail(20), "✗ Error: exit status 1",
                      "  Fix the issue, then press Enter to retry."};
  EXPECT_EQ(screenOf(root, 120, 40), R"(   1:Connect      2:Setup      3:Chat      4:Agents      5:Monitor      6:OAuth      7:Logs      8:Dashboard
9:KB
────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────
  Onboarding Setup


     Docker Mode

  ✓  Step 1: Find vantorix binary
  ✓  Step 2: Check .env file
  →  Step 3: Bootstrap services
     Step 4: Run migrations
     Step 5: Create admin account
     Step 6: Connect OAuth
     Step 7: Launch server
     Step 8: Done!

╭────────────────────────────────────────────────────────────────────────────────────────────────────────────────╮
│                                                                                                                │
│    tool line 9                                                                                                 │
│    tool line 10                                                                                                │
│    tool line 11                                                                                                │
│    tool line 12                                                                                                │
│    tool line 13                                                                                                │
│    tool line 14                                                                                                │
│    tool line 15                                                                                                │
│    tool line 16                                                                                                │
│    tool line 17                                                                                                │
│    tool line 18                                                                                                │
│    tool line 19                                                                                                │
│    tool line 20                                                                                                │
│  ✗ Error: exit status 1                                                                                        │
│    Fix the issue, then press Enter to retry.                                                                   │
│                                                                                                                │
╰────────────────────────────────────────────────────────────────────────────────────────────────────────────────╯
⚠  Step failed — fix the issue, then press Enter to retry

r: restart wizard

1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

// Where the window has room, one-row entries show as they always did.
TEST_F(Screens, SetupLogWithRoomShowsEveryEntry) {
  root.activeTab = tabSetup;
  root.setup.step = sStepCheckEnv;
  // While a step runs there is neither the warning nor the restart hint that the failed step
  // shows.
  root.setup.running = true;
  root.setup.lines = {"Looking for vantorix binary…", "  Found: /usr/local/bin/vantorix", "✓ Done",
                      "Checking for .env file…"};
  // At 60 cells the bar wraps onto three rows, and with the steps and the box there is still room
  // for all four entries, so the first one is not cut. The indent of the second entry is part of
  // its text and must be kept inside the box.
  EXPECT_EQ(screenOf(root, 60, 30), R"(   1:Connect      2:Setup      3:Chat      4:Agents
5:Monitor      6:OAuth      7:Logs      8:Dashboard
9:KB
────────────────────────────────────────────────────────────
  Onboarding Setup


     Docker Mode

  ✓  Step 1: Find vantorix binary
  →  Step 2: Check .env file
     Step 3: Bootstrap services
     Step 4: Run migrations
     Step 5: Create admin account
     Step 6: Connect OAuth
     Step 7: Launch server
     Step 8: Done!

╭────────────────────────────────────────────────────╮
│                                                    │
│  Looking for vantorix binary…                      │
│    Found: /usr/local/bin/vantorix                  │
│  ✓ Done                                            │
│  Checking for .env file…                           │
│                                                    │
╰────────────────────────────────────────────────────╯


1-9: switch tabs  tab/shift+tab: cycle  ctrl+c: quit
)");
}

}  // namespace
}  // namespace ui
