// Shutting the platform down from the Dashboard, behind its y/n question.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

class DashboardTest : public ::testing::Test {
 protected:
  Sandbox box;

  void SetUp() override {
    // The saved token lets the tests wait for the Dashboard straight away, without going through
    // the login form.
    box.WriteConfig(R"({"api_url": "http://127.0.0.1:1", "access_token": "tok", "email": "op@example.com", "name": "op"})");
    // The console is started in this directory, and the expected compose commands name the file by
    // its bare relative name.
    WriteFile(box.work() + "/docker-compose.services.yml", "services: {}\n");
  }

  // The recorded calls, without the read-only lookups of the Monitor's start-up
  // scan, which may come at any moment.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    // A prefix must match at position 0, and "docker ps " ends in a space, so "docker compose ..."
    // and "docker-compose ..." are kept. Calls stay in recorded order, which lets the tests
    // compare sequences.
    for (const auto& c : box.Calls())
      if (c.rfind("docker ps ", 0) != 0 && c.rfind("docker inspect ", 0) != 0 && c.rfind("pgrep ", 0) != 0)
        out.push_back(c);
    return out;
  }
};

TEST_F(DashboardTest, ShutdownAsksFirstThenComposeDownAndKillsHostProcesses) {
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("S: Shutdown all services", 20s)) << tmux.Screen();
  // The shutdown runs pkill: only ever the recording one.
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");

  // Lower case is not the shutdown key; "n" declines.
  tmux.Keys({"s"});
  tmux.Keys({"S"});
  ASSERT_TRUE(tmux.WaitForText("  ⚠ Stop all services? (y/n)")) << tmux.Screen();
  tmux.Keys({"n"});
  // The key hint returning shows that "n" was handled; only then do the absence checks below mean
  // anything.
  ASSERT_TRUE(tmux.WaitForText("S: Shutdown all services")) << tmux.Screen();
  EXPECT_FALSE(Has(tmux.Screen(), "Stop all services?"));
  EXPECT_TRUE(Actions().empty());

  tmux.Keys({"S"});
  ASSERT_TRUE(tmux.WaitForText("  ⚠ Stop all services? (y/n)")) << tmux.Screen();
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitForText("  ✓ all services stopped", 20s)) << tmux.Screen();

  // Exact equality checks order and count too: when "docker compose" succeeds, "docker-compose" is
  // not tried.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"docker compose -f docker-compose.services.yml down",
                                                "pkill -f uvicorn", "pkill -f celery"}));
}

TEST_F(DashboardTest, FailedComposeShowsBothOutputsAndStillKillsHostProcesses) {
  // Both programs have to fail: the first failure leads to the fallback, the second to the error
  // line. The texts given here are the ones looked for on screen.
  box.MakeFail("docker", "no compose plugin");
  box.MakeFail("docker-compose", "daemon not running");
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("S: Shutdown all services", 20s)) << tmux.Screen();
  ASSERT_TRUE(box.FirstOnPath(tmux.PanePid())) << EnvironOf(tmux.PanePid(), "PATH");

  tmux.Keys({"S"});
  ASSERT_TRUE(tmux.WaitForText("  ⚠ Stop all services? (y/n)")) << tmux.Screen();
  // The upper-case letter confirms as well as the "y" of the test above.
  tmux.Keys({"Y"});
  std::string screen;
  // Waiting for the second program's text means the fallback has already run.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "daemon not running"); }, 20s, &screen)) << screen;
  // Both outputs, on the one row of the status line.
  EXPECT_TRUE(Has(screen, "  error: compose down: no compose plugin  / daemon not running")) << screen;
  EXPECT_FALSE(Has(screen, "✓")) << screen;
  EXPECT_EQ(Actions(), (std::vector<std::string>{"docker compose -f docker-compose.services.yml down",
                                                "docker-compose -f docker-compose.services.yml down",
                                                "pkill -f uvicorn", "pkill -f celery"}));
}

TEST_F(DashboardTest, QCancelsTheQuestionAndOnlyTheNextQQuits) {
  // A shell around the console outlives it, so its SHELL-AFTER and EXIT= lines show whether and
  // how the console ended.
  Tmux tmux(box.ConsoleInShell(), box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("S: Shutdown all services", 20s)) << tmux.Screen();

  tmux.Keys({"S"});
  ASSERT_TRUE(tmux.WaitForText("  ⚠ Stop all services? (y/n)")) << tmux.Screen();
  tmux.Keys({"q"});
  ASSERT_TRUE(tmux.WaitForText("S: Shutdown all services")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(screen, "Platform Health")) << screen;
  EXPECT_FALSE(Has(screen, "SHELL-AFTER")) << screen;

  tmux.Keys({"q"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "SHELL-AFTER"); }, 10s, &screen)) << screen;
  EXPECT_TRUE(Has(screen, "EXIT=0")) << screen;
  EXPECT_TRUE(Actions().empty());  // nothing was shut down
}

}  // namespace
}  // namespace e2e
