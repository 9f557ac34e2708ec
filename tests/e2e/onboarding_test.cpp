// The operator's first hour: an empty folder, the wizard from the tool's lookup to
// the running server, then the first login with the account the wizard created.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

// Every text appears, each after the one before it.
bool inOrder(const std::string& screen, const std::vector<std::string>& texts) {
  size_t from = 0;
  for (const auto& t : texts) {
    auto at = screen.find(t, from);
    if (at == std::string::npos) return false;
    from = at + t.size();
  }
  return true;
}

// The server that "serve" leaves behind is no child of ours; whatever happens to the
// test, it is found by the state file it was given and stopped by its pid.
struct ServedServers {
  std::string statePath;
  ~ServedServers() {
    for (int pid : PidsWithCmdline("--state " + statePath)) StopPid(pid);
  }
};

TEST(Onboarding, FirstHourFromEmptyFolderToDashboard) {
  Sandbox box;
  const std::string folder = box.root() + "/install";
  std::filesystem::create_directories(folder);
  const int port = FreeLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const std::string statePath = box.root() + "/platform-state.json";
  ServedServers served{statePath};

  auto env = box.Env();
  env["VANTORIX_BIN"] = SimToolPath();
  env["VANTORIX_SIM_PORT"] = std::to_string(port);
  env["VANTORIX_SIM_STATE"] = statePath;
  env["VANTORIX_SIM_SERVER"] = SimServerPath();
  env["VANTORIX_API_URL"] = url;
  // No .env exists when the console starts, so the Dashboard takes its targets from here.
  env["API_HOST"] = "127.0.0.1";
  env["API_PORT"] = std::to_string(port);

  const std::string email = "q1admin@example.com";
  const std::string password = "Pa55 q9word";
  std::string screen;
  {
    Tmux tmux({ConsolePath()}, env, folder, 120, 60);
    ASSERT_TRUE(tmux.WaitForText("Welcome! Enter your credentials to log in.")) << tmux.Screen();
    ASSERT_TRUE(Has(LineWith(tmux.Screen(), "Server"), "> " + url)) << tmux.Screen();

    // Connect reads digits as text, so "2" goes into the server field; Esc leaves for the Dashboard.
    tmux.Keys({"2"});
    ASSERT_TRUE(tmux.WaitForText("> " + url + "2")) << tmux.Screen();
    tmux.Keys({"BSpace"});
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return !Has(s, "> " + url + "2"); })) << tmux.Screen();
    // One key at a time after Esc, so the two are not read as one Alt chord.
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
    tmux.Keys({"2"});
    ASSERT_TRUE(tmux.WaitForText("Docker Mode")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForText("Enter: confirm and start")) << tmux.Screen();

    // Docker mode; the lookup passes and the .env check stops the wizard.
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Fix the issue, then press Enter to retry."); },
                             15s, &screen))
        << screen;
    EXPECT_TRUE(Has(screen, "  Found: " + SimToolPath())) << screen;
    EXPECT_TRUE(Has(screen, "✗ Error: .env not found in current directory")) << screen;
    EXPECT_TRUE(Has(screen, "→ run:  vantorix init")) << screen;
    EXPECT_TRUE(Has(screen, "Step failed — fix the issue, then press Enter to retry")) << screen;
    EXPECT_FALSE(std::filesystem::exists(folder + "/.env"));

    // As the operator would in a second terminal.
    auto init = RunIn(folder, {SimToolPath(), "init"}, env);
    ASSERT_FALSE(init.err) << *init.err << "\n" << init.text;
    ASSERT_TRUE(Has(ReadFile(folder + "/.env"), "API_PORT=" + std::to_string(port)));

    // Retry: the check passes, bootstrap and migrate run, and the admin form opens.
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Create Account"); }, 20s, &screen)) << screen;
    EXPECT_TRUE(inOrder(screen, {"Retrying: check .env file…", "✓ Done",
                                 "Running: vantorix init && vantorix bootstrap  (docker compose up -d)",
                                 "Starting postgres, redis and minio with docker compose", "Bootstrap complete",
                                 "✓ Done", "Running: vantorix migrate", "Database is up to date", "✓ Done",
                                 "Create your admin account:"}))
        << screen;

    // Digits and "q" are the form's text here, not tab switches or quitting.
    tmux.Type(email);
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return Has(LineWith(s, "Email"), "> " + email); }, 10s,
                             &screen))
        << screen;
    EXPECT_TRUE(Has(screen, "Onboarding Setup")) << screen;
    tmux.Keys({"Tab"});
    tmux.Type(password);
    ASSERT_TRUE(tmux.WaitFor(
        [&](const std::string& s) { return Has(LineWith(s, "Password"), "> " + std::string(password.size(), '*')); },
        10s, &screen))
        << screen;
    EXPECT_FALSE(Has(screen, password)) << screen;

    // Creating the account, then the OAuth pause.
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Press Enter after connecting OAuth providers"); },
                             15s, &screen))
        << screen;
    EXPECT_TRUE(inOrder(screen, {"  Creating tenant for " + email + "…", "Created tenant and admin account " + email,
                                 "✓ Done", "→ Switch to tab 6 (OAuth) to connect providers, then press Enter"}))
        << screen;

    // Launch: the wizard hands over to Connect by itself.
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "FIRST TIME?"); }, 15s, &screen)) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "Server"), "> " + url)) << screen;

    // The finished wizard keeps its log.
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
    tmux.Keys({"2"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Onboarding Setup"); }, 10s, &screen)) << screen;
    EXPECT_TRUE(inOrder(screen, {"Starting: vantorix serve (background)", "  Server starting in background…", "✓ Done",
                                 "✓ Platform is running! Switching to Connect tab…"}))
        << screen;
    EXPECT_TRUE(Has(LineWith(screen, "Step 7: Launch server"), "✓")) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "Step 8: Done!"), "→")) << screen;

    // The server "serve" started is the one the address names; it runs under uvicorn's name.
    auto pids = PidsWithCmdline("--state " + statePath);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(Has(Cmdline(pids[0]), "uvicorn")) << Cmdline(pids[0]);
    EXPECT_TRUE(Has(Cmdline(pids[0]), "--port " + std::to_string(port))) << Cmdline(pids[0]);

    // First login with the new account.
    tmux.Keys({"1"});
    ASSERT_TRUE(tmux.WaitForText("FIRST TIME?")) << tmux.Screen();
    tmux.Keys({"Tab"});
    tmux.Type(email);
    tmux.Keys({"Tab"});
    tmux.Type(password);
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Platform Health"); }, 15s, &screen)) << screen;
    // The login's own health check finds the server the wizard started.
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return Has(LineWith(s, "API "), "✓"); }, 15s, &screen))
        << screen;
    EXPECT_TRUE(Has(LineWith(screen, "API "), "http://127.0.0.1:" + std::to_string(port))) << screen;

    const std::string cfgPath = box.ConfigPath();
    std::string cfg = ReadFile(cfgPath);
    EXPECT_FALSE(JsonText(cfg, "access_token").empty()) << cfg;
    // A session of the account the wizard created, handed out by the wizard's server.
    const std::string session = Sha256Hex(JsonText(cfg, "access_token"));
    ASSERT_EQ(session.size(), 64u);
    EXPECT_TRUE(Has(ReadFile(statePath), "\"" + session + "\"")) << cfg;
    EXPECT_TRUE(Has(cfg, R"("email": ")" + email + "\"")) << cfg;
    EXPECT_TRUE(Has(cfg, R"("api_url": ")" + url + "\"")) << cfg;
    struct stat st {};
    ASSERT_EQ(stat(cfgPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    tmux.Keys({"1"});
    ASSERT_TRUE(tmux.WaitForText("Logged in as " + email)) << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
    tmux.Keys({"q"});
    ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.PaneDead(); }, 10s)) << tmux.Screen();
  }

  // The Dashboard reads .env when the console starts: the next start checks what init
  // named, and the wizard's server (with its stand-in services) answers.
  {
    Tmux tmux({ConsolePath()}, env, folder, 120, 40);
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(s, "Last checked:"); }, 20s, &screen)) << screen;
    std::string api = LineWith(screen, "API ");
    EXPECT_TRUE(Has(api, "✓") && Has(api, url)) << screen;
    for (const char* row : {"PostgreSQL", "Redis", "MinIO"}) EXPECT_TRUE(Has(LineWith(screen, row), "✓")) << screen;
  }

  auto pids = PidsWithCmdline("--state " + statePath);
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(StopPid(pids[0]));
}

}  // namespace
}  // namespace e2e
