// Logging in on Connect against the stand-in server: refused credentials, an
// unreachable address, then a login that lands on the Dashboard and is remembered.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

constexpr const char* kDemoEmail = "demo@vantorix.local";
constexpr const char* kDemoPassword = "demo-password";

class LoginTest : public ::testing::Test {
 protected:
  Sandbox box;
  SimServer server{box.root()};

  std::map<std::string, std::string> env() const {
    auto e = box.Env();
    e["VANTORIX_API_URL"] = server.url();
    return e;
  }

  // Empties the focused field and types `text` into it.
  static void Retype(Tmux& tmux, const std::string& text) {
    tmux.Keys({"End", "C-u"});
    tmux.Type(text);
  }
};

TEST_F(LoginTest, RefusedThenUnreachableThenLoggedInAndRemembered) {
  Tmux tmux({ConsolePath()}, env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Welcome! Enter your credentials to log in.")) << tmux.Screen();
  ASSERT_TRUE(Has(LineWith(tmux.Screen(), "Server"), "> " + server.url())) << tmux.Screen();

  // Wrong password: the server answers, the credentials are refused, the fields stay.
  tmux.Keys({"Tab"});
  tmux.Type(kDemoEmail);
  tmux.Keys({"Tab"});
  tmux.Type("not-the-password");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Status: Invalid credentials — check email/password", 20s)) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_TRUE(Has(LineWith(screen, "Email"), std::string("> ") + kDemoEmail)) << screen;
  EXPECT_TRUE(Has(screen, "FIRST TIME?")) << screen;  // still on Connect
  EXPECT_FALSE(Has(ReadFile(box.ConfigPath()), "access_token"));

  // Right password, but the address names a closed port.
  Retype(tmux, kDemoPassword);
  tmux.Keys({"BTab", "BTab"});
  Retype(tmux, "http://127.0.0.1:1");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return Has(LineWith(s, "Server"), "> http://127.0.0.1:1"); }))
      << tmux.Screen();
  tmux.Keys({"Tab", "Tab", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("Status: Server not reachable — press 2 (Setup) to start it", 20s)) << tmux.Screen();
  EXPECT_FALSE(Has(ReadFile(box.ConfigPath()), "access_token"));

  // The right address: the Dashboard, and the login is saved for the owner only.
  tmux.Keys({"BTab", "BTab"});
  Retype(tmux, server.url() + "/");
  tmux.Keys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("Platform Health", 20s)) << tmux.Screen();

  std::string cfg = ReadFile(box.ConfigPath());
  EXPECT_FALSE(JsonText(cfg, "access_token").empty()) << cfg;
  EXPECT_TRUE(Has(cfg, std::string(R"("email": ")") + kDemoEmail + "\"")) << cfg;
  EXPECT_TRUE(Has(cfg, R"("name": "Demo Operator")")) << cfg;
  EXPECT_FALSE(Has(cfg, kDemoPassword)) << cfg;
  struct stat st {};
  ASSERT_EQ(stat(box.ConfigPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The saved token is the session the server handed out.
  const std::string token = JsonText(cfg, "access_token");
  const std::string session = Sha256Hex(token);
  ASSERT_EQ(session.size(), 64u);
  EXPECT_TRUE(Has(ReadFile(server.statePath()), "\"" + session + "\"")) << token;

  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitForText(std::string("Logged in as ") + kDemoEmail)) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitForText(std::string("Currently logged in as ") + kDemoEmail)) << tmux.Screen();

  // The next start uses the saved token without asking again.
  tmux.Keys({"C-c"});
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.PaneDead(); })) << tmux.Screen();
  Tmux again({ConsolePath()}, env(), box.work());
  ASSERT_TRUE(again.WaitForText("Platform Health", 20s)) << again.Screen();
}

}  // namespace
}  // namespace e2e
