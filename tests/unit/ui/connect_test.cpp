/*
 * Drives the login and register form with key and result messages, and checks its focus, its
 * status text, its loading flag and what it writes to the shared config. Update hands back a
 * command without running it, so a test can stop at "something would start" or run the command
 * itself and get the result message. A full round trip is fill, submit, run the command, pass its
 * message to Update; that last step is what ends the loading state. Registration runs a shell
 * script put in the tool's place, and the live login tests talk to a server inside the test.
 */
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "config/config.hpp"
#include "ui/connect.hpp"
#include "ui/shared.hpp"
#include "api/test_server.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

// Without the styling, a searched text cannot be split by escape sequences.
std::string plain(const std::string& s) { return style::Strip(s); }

class ConnectTest : public ::testing::Test {
 protected:
  // The first value is the server address. Token and email start empty, so a test that needs one
  // sets it.
  config::ConfigPtr cfg = std::make_shared<config::Config>(config::Config{"http://127.0.0.1:9", "", "", "", "", ""});
  // Must stay declared after cfg, since members are initialised in that order. The model holds the
  // same Config, which is how tests see its writes through cfg.
  ConnectModel m = NewConnectModel(cfg);

  // Writes straight into the fields, past Update, so it works whatever has the focus and even
  // while keys are being dropped.
  void fill(const std::string& server, const std::string& email, const std::string& password) {
    m.form.Field(connectFieldServer).SetValue(server);
    m.form.Field(connectFieldEmail).SetValue(email);
    m.form.Field(connectFieldPassword).SetValue(password);
  }
  // Enter on the password field.
  term::Cmd submit() {
    // Enter confirms from the last field only; on the other two it just moves the focus on.
    m.form.Focus(connectFieldPassword);
    return m.Update(key("enter"));
  }
};

TEST_F(ConnectTest, StartsOnTheServerFieldWithTheConfiguredValues) {
  // The fixture's m was built while this was empty, so a model made after the change is needed.
  cfg->UserEmail = "ops@example.com";
  ConnectModel fresh = NewConnectModel(cfg);
  EXPECT_EQ(fresh.mode, connectModeLogin);
  EXPECT_EQ(fresh.form.Focused(), connectFieldServer);
  EXPECT_TRUE(fresh.form.Field(connectFieldServer).Focused());
  EXPECT_FALSE(fresh.form.Field(connectFieldEmail).Focused());
  EXPECT_EQ(fresh.form.Field(connectFieldServer).Value(), "http://127.0.0.1:9");
  EXPECT_EQ(fresh.form.Field(connectFieldEmail).Value(), "ops@example.com");
  EXPECT_EQ(fresh.form.Field(connectFieldPassword).Value(), "");
  EXPECT_EQ(fresh.form.Field(connectFieldPassword).Echo, widgets::EchoMode::Password);
  EXPECT_EQ(fresh.status.text, "Welcome! Enter your credentials to log in.");
}

TEST_F(ConnectTest, FocusMovesAndWraps) {
  // Each step starts where the one before it ended, from field 0. The second tab wraps from 2 to 0
  // and the up after it from 0 to 2. Enter is tried only from field 1, because on field 2 it would
  // submit.
  const std::vector<std::pair<const char*, int>> steps = {
      {"tab", 1}, {"down", 2}, {"tab", 0}, {"up", 2}, {"shift+tab", 1}, {"enter", 2}, {"up", 1}, {"enter", 2},
  };
  for (const auto& [k, want] : steps) {
    EXPECT_FALSE(m.Update(key(k))) << k << ": moving the focus starts nothing";
    EXPECT_EQ(m.form.Focused(), want) << k;
    // The form's index and the fields' own flags must agree: exactly one field has the focus.
    for (int i = 0; i < connectFieldCount; ++i) EXPECT_EQ(m.form.Field(i).Focused(), i == want) << k;
  }
}

TEST_F(ConnectTest, MissingEmailOrPasswordSendsNothing) {
  // An email of spaces counts as missing because the email is trimmed before use.
  const std::vector<std::pair<std::string, std::string>> cases = {{"", "pw"}, {"   ", "pw"}, {"a@b.c", ""}};
  for (connectMode mode : {connectModeLogin, connectModeRegister}) {
    for (const auto& [email, password] : cases) {
      SCOPED_TRACE(email + "/" + password);
      m.mode = mode;
      fill("http://x", email, password);
      EXPECT_FALSE(submit());
      EXPECT_FALSE(m.loading);
      EXPECT_EQ(m.status.text, "Email and password are required");
      EXPECT_EQ(cfg->APIURL, "http://127.0.0.1:9");
    }
  }
}

TEST_F(ConnectTest, LoginWritesTrimmedOrDefaultServerIntoConfig) {
  // Blanks are cut from both ends but a trailing slash stays. A blank server field means the
  // default on port 8000, not the address configured before, which ended in port 9.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  http://10.0.0.5:8000/  ", "http://10.0.0.5:8000/"},
      {"", "http://127.0.0.1:8000"},
      {" \t ", "http://127.0.0.1:8000"},
  };
  for (const auto& [typed, want] : cases) {
    SCOPED_TRACE(typed);
    // The previous case's command was never run or answered, so its request still counts as in
    // flight and Enter would be dropped.
    m.loading = false;
    fill(typed, "a@b.c", "pw");
    // The command is not run here: the address, the loading flag and the busy status are all set
    // by Update itself, before any request.
    EXPECT_TRUE(submit());
    EXPECT_TRUE(m.loading);
    EXPECT_EQ(m.status, (Status{StatusKind::Busy, "Connecting…"}));
    EXPECT_EQ(cfg->APIURL, want);
    EXPECT_TRUE(cfg->AccessToken.empty());
  }
}

TEST_F(ConnectTest, KeysAreDroppedWhileARequestIsInFlight) {
  fill("http://x", "a@b.c", "pw");
  ASSERT_TRUE(submit());
  const Status status = m.status;
  // A typed character, two focus moves, the mode switch, a second submit and a deletion. None may
  // return a command, so a repeated Enter cannot start a second login.
  for (const char* k : {"x", "tab", "up", "ctrl+r", "enter", "backspace"}) {
    EXPECT_FALSE(m.Update(key(k))) << k;
  }
  // A paste is a message of its own, not a key, so it has to be dropped separately; otherwise the
  // password would read "pwpasted".
  m.Update(term::PasteMsg{"pasted"});
  EXPECT_EQ(m.form.Focused(), connectFieldPassword);
  EXPECT_EQ(m.mode, connectModeLogin);
  EXPECT_EQ(m.form.Field(connectFieldPassword).Value(), "pw");
  EXPECT_EQ(m.status, status);
}

// The refusal is said on the status line until the field takes an edit; the
// status from before it comes back then.
TEST_F(ConnectTest, ATooLongPasteIsRefusedOnTheStatusLineUntilTheNextEdit) {
  m.Update(key("tab"));
  ASSERT_EQ(m.form.Focused(), connectFieldEmail);
  const Status before = m.status;
  // Looks at the drawn view, because that is where the refusal has to appear and later give way to
  // the earlier status. Without a status line it returns "", which fails the comparisons.
  const auto statusLine = [this] {
    for (const std::string& line : uitest::plainLines(m.View()))
      if (line.starts_with("  Status: ")) return line;
    return std::string();
  };
  // One character over the limit. The paste is refused whole, not cut to its first 200 characters.
  m.Update(term::PasteMsg{std::string(201, 'a')});
  EXPECT_EQ(m.form.Field(connectFieldEmail).Value(), "");
  EXPECT_EQ(statusLine(), "  Status: Paste refused: 201 characters, this field takes at most 200.");
  // Moving the text cursor changes nothing in the field, so the refusal stays.
  m.Update(key("left"));
  EXPECT_NE(statusLine().find("Paste refused"), std::string::npos) << "no edit yet";
  m.Update(term::PasteMsg{"a@b.c"});
  EXPECT_EQ(m.form.Field(connectFieldEmail).Value(), "a@b.c");
  EXPECT_EQ(statusLine(), "  Status: " + before.text);
}

TEST_F(ConnectTest, CtrlRTogglesModeAndStatus) {
  // Neither the first nor the last field, so a toggle that reset the focus would be noticed.
  m.form.Focus(connectFieldEmail);
  m.Update(key("ctrl+r"));
  EXPECT_EQ(m.mode, connectModeRegister);
  EXPECT_EQ(uitest::plainLines(m.status.text),
            (std::vector<std::string>{"Register mode: creates your first admin tenant.",
                                      "  The server does NOT need to be running for this step."}));
  m.Update(key("ctrl+r"));
  EXPECT_EQ(m.mode, connectModeLogin);
  // Coming back to login mode gives the shorter text, without the "Welcome!" of a new form.
  EXPECT_EQ(m.status.text, "Enter your credentials to log in.");
  EXPECT_EQ(m.form.Focused(), connectFieldEmail);
}

// Worded by the failure's kind; its text is only shown, never searched.
TEST_F(ConnectTest, LoginResultsAreWordedByTheirKind) {
  using Kind = api::FailureKind;
  // No error text means success. The first 500 case contains the words of two other kinds,
  // "unauthorized" and "connection refused", and still gets the general "Login failed: " wording,
  // because its kind is ServerError. In the next one the colour sequences around "boom" are gone
  // from the status.
  const std::vector<std::tuple<std::optional<std::string>, Kind, std::string>> cases = {
      {std::nullopt, Kind::None, "Logged in as ops@example.com"},
      {"dial tcp 127.0.0.1:8000: connect: connection refused", Kind::Unreachable,
       "Server not reachable — press 2 (Setup) to start it"},
      {"API error 401: nope", Kind::RefusedCredentials, "Invalid credentials — check email/password"},
      {"API error 500: unauthorized, connection refused", Kind::ServerError,
       "Login failed: API error 500: unauthorized, connection refused"},
      {"API error 500: \x1b[31mboom\x1b[0m", Kind::ServerError, "Login failed: API error 500: boom"},
      {"context deadline exceeded", Kind::TimedOut, "Login failed: context deadline exceeded"},
  };
  for (const auto& [err, kind, want] : cases) {
    SCOPED_TRACE(want);
    // Set by hand, as no submit came before; the result has to clear it on success and on failure.
    m.loading = true;
    m.Update(loginResultMsg{"t", "ops@example.com", "n", "u", uitest::cleaned(err), kind});
    EXPECT_FALSE(m.loading);
    EXPECT_EQ(m.status, (Status{err ? StatusKind::Error : StatusKind::Ok, text::Line::Own(want)}));
  }
}

TEST_F(ConnectTest, RegisterResultsAreWordedByTheirKind) {
  using Kind = runner::FailureKind;
  // An unreachable server replaces the tool's text with advice, while Other keeps the text behind
  // "Registration failed: ".
  const std::vector<std::tuple<std::optional<std::string>, Kind, std::string>> cases = {
      {std::nullopt, Kind::None, "✓ Account created! Now press Enter to log in."},
      {"connection refused (exit status 1)", Kind::Unreachable, "Server not running — press 2 (Setup) to start it"},
      {"vantorix binary not found — run: pip install vantorix", Kind::Other,
       "Registration failed: vantorix binary not found — run: pip install vantorix"},
  };
  for (const auto& [err, kind, want] : cases) {
    SCOPED_TRACE(want);
    m.mode = connectModeRegister;
    m.loading = true;
    m.Update(registerResultMsg{err ? "" : "a@b.c", uitest::cleaned(err), {}, kind});
    EXPECT_FALSE(m.loading);
    EXPECT_EQ(m.status, (Status{err ? StatusKind::Error : StatusKind::Ok, text::Line::Own(want)}));
    // Success moves on to login mode, so that the Enter the status asks for logs in. A failure
    // stays in register mode for another try.
    EXPECT_EQ(m.mode, err ? connectModeRegister : connectModeLogin);
  }
}

TEST(TenantName, IsThePartBeforeTheFirstAt) {
  // The cut is at the first "@", so "a@b@c" gives "a". With no "@", or one at the very start,
  // where the cut would leave nothing, the whole text is the name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"admin@example.com", "admin"}, {"a@b@c", "a"}, {"noat", "noat"}, {"@example.com", "@example.com"}, {"", ""}};
  for (const auto& [email, want] : cases) EXPECT_EQ(tenantName(email), want) << email;
}

// The lines are joined with " | " and the run error follows in brackets; with no lines the run
// error stands alone, without brackets. Of seven lines the first is dropped.
TEST(RegisterErrorText, KeepsTheLastSixLines) {
  EXPECT_EQ(registerErrorText({}, "exit status 1"), "exit status 1");
  EXPECT_EQ(registerErrorText({"a", "b"}, "exit status 2"), "a | b (exit status 2)");
  EXPECT_EQ(registerErrorText({"1", "2", "3", "4", "5", "6", "7"}, "e"), "2 | 3 | 4 | 5 | 6 | 7 (e)");
}

// A stand-in for the platform's tool, found through VANTORIX_BIN.
class RegisterTest : public ConnectTest {
 protected:
  uitest::TempDir dir;

  std::filesystem::path writeTool(const std::string& body) {
    const auto path = dir.path() / "vantorix";
    // The temporary stream closes at the end of this statement. The script must be closed before
    // it is run, as a file still open for writing may be refused as busy.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // A file made by ofstream has no execute permission, and without it the script cannot be
    // started.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Submits in register mode and runs the command on the spot, so it returns once the script has
  // ended. The result is not passed to Update: m stays loading until the test does that.
  registerResultMsg run(const std::string& email, const std::string& password) {
    m.mode = connectModeRegister;
    fill("", email, password);
    const term::Cmd cmd = submit();
    EXPECT_TRUE(m.loading);
    EXPECT_EQ(m.status, (Status{StatusKind::Busy, "Creating account…"}));
    const term::Msg out = cmd();
    const auto* r = term::As<registerResultMsg>(out);
    // A copy, since r points into out, which ends with this call. Any other message becomes an
    // error whose text shows up in the failing check.
    return r ? *r : registerResultMsg{"", text::Line("no registerResultMsg")};
  }
};

TEST_F(RegisterTest, PassesTheAccountToCreateTenant) {
  const auto args = dir.path() / "args";
  // Writes one argument per line; the quoted "$@" keeps " pw " a single argument with its spaces.
  uitest::ScopedEnv bin("VANTORIX_BIN", writeTool("for a in \"$@\"; do echo \"$a\"; done > '" + args.string() + "'\n").string());
  const auto r = run(" operator ", " pw ");
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.email, "operator");
  std::ifstream in(args);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  // The email is trimmed and the password is not. The name comes from the email, and "operator"
  // has no "@", so it is used whole.
  EXPECT_EQ(got, (std::vector<std::string>{"create-tenant", "--email", "operator", "--password", " pw ", "--name",
                                           "operator"}));
  EXPECT_EQ(cfg->APIURL, "http://127.0.0.1:9") << "register does not touch the server address";
}

TEST_F(RegisterTest, FailureReportsTheLastSixLinesAndTheExitError) {
  // Ten lines go in and the last six, 5 to 10, come out; the exit code supplies the text in
  // brackets.
  uitest::ScopedEnv bin("VANTORIX_BIN",
                        writeTool("for i in 1 2 3 4 5 6 7 8 9 10; do echo \"line $i\"; done\nexit 1\n").string());
  const auto r = run("admin@example.com", "pw");
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "line 5 | line 6 | line 7 | line 8 | line 9 | line 10 (exit status 1)");
  m.Update(r);
  EXPECT_EQ(m.status.text, "Registration failed: line 5 | line 6 | line 7 | line 8 | line 9 | line 10 (exit status 1)");
}

// A control string left open in one line used to hide the lines after it and the run error.
TEST_F(RegisterTest, EachLineOfTheToolIsCleanedAlone) {
  // Line one opens a title string and line two a device control string, neither of them closed;
  // line three only changes the colour. Cleaned one by one they leave a, b and c.
  uitest::ScopedEnv bin("VANTORIX_BIN", writeTool("printf 'a\\033]0;title\\nb\\033P$q\\nc\\033[31m\\n'\nexit 1\n").string());
  const auto r = run("admin@example.com", "pw");
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "a | b | c (exit status 1)");
}

// The tool may say the password back; it reaches neither the status line nor the activity.
TEST_F(RegisterTest, ThePasswordTheToolSaysBackIsMasked) {
  // The password is the tool's fifth argument, after create-tenant, --email, the address and
  // --password.
  uitest::ScopedEnv bin("VANTORIX_BIN", writeTool("echo \"refused: $5\"\nexit 1\n").string());
  const auto r = run("admin@example.com", "hunter-42");
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "refused: *** (exit status 1)");
}

TEST_F(RegisterTest, AToolThatCannotReachTheServerSaysTheServerIsNotRunning) {
  // The message goes to standard error, so that output has to be read too. The failure kind is
  // worked out from it during the run; Update then picks the wording by kind.
  uitest::ScopedEnv bin("VANTORIX_BIN",
                        writeTool("echo 'dial tcp 127.0.0.1:8000: connect: connection refused' >&2\nexit 1\n").string());
  const auto r = run("admin@example.com", "pw");
  m.Update(r);
  EXPECT_EQ(m.status.text, "Server not running — press 2 (Setup) to start it");
}

TEST_F(RegisterTest, MissingToolIsReported) {
  // All three variables point into the empty temporary directory, so that a tool installed on the
  // machine is not found through them.
  uitest::ScopedEnv bin("VANTORIX_BIN", (dir.path() / "absent").string());
  uitest::ScopedEnv path("PATH", dir.path().string());
  uitest::ScopedEnv home("HOME", dir.path().string());
  const auto r = run("a@b.c", "pw");
  ASSERT_TRUE(r.err);
  EXPECT_EQ(*r.err, "vantorix binary not found — run: pip install vantorix");
}

// A login server on a free loopback port.
// The platform's login route: " secret " is the one password it takes.
void answerLogins(apitest::TestServer& server) {
  // Parsing is told not to throw: a malformed body is not an object and gets the 401 answer. The
  // spaces in the accepted password make a trimmed one fail.
  server.answer([](const httplib::Request& req, httplib::Response& res, int) {
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (req.path == "/api/tui/auth/login" && body.is_object() && body.value("password", "") == " secret ") {
      res.set_content(R"({"access_token":"tok-9","token_type":"bearer","user_id":"u-1",)"
                      R"("email":"ops@example.com","name":"Ops","tenant_subdomain":"t"})",
                      "application/json");
    } else {
      res.status = 401;
      res.set_content(R"({"detail":"Invalid credentials"})", "application/json");
    }
  });
}

// Before any request this is null, and looking up a key in it gives null again, so a check fails
// instead of throwing.
nlohmann::json lastBody(const apitest::TestServer& server) {
  const auto requests = server.requests();
  return requests.empty() ? nlohmann::json() : nlohmann::json::parse(requests.back().body, nullptr, false);
}

// Runs the login in the test's own thread and waits for the answer; the caller still has to pass
// the result to Update.
loginResultMsg runLogin(const term::Cmd& cmd) {
  const term::Msg out = cmd();
  const auto* r = term::As<loginResultMsg>(out);
  return r ? *r : loginResultMsg{"", "", "", "", text::Line("no loginResultMsg")};
}

TEST_F(ConnectTest, LoginAgainstALiveServer) {
  apitest::TestServer server;
  answerLogins(server);

  fill(" " + server.url() + "// ", " ops@example.com ", " secret ");
  auto ok = runLogin(submit());
  // The blanks around the address are cut but both slashes stay in the config. The server matches
  // the exact path, so the login below also shows that they do not end up in the request.
  EXPECT_EQ(cfg->APIURL, server.url() + "//");
  EXPECT_EQ(lastBody(server)["email"], "ops@example.com");
  EXPECT_EQ(lastBody(server)["password"], " secret ") << "the password is sent as typed";
  ASSERT_FALSE(ok.err) << *ok.err;
  EXPECT_EQ(ok.token, "tok-9");
  EXPECT_EQ(ok.email, "ops@example.com");
  EXPECT_EQ(ok.name, "Ops");
  EXPECT_EQ(ok.userID, "u-1");
  // Ends the loading state; without it the next submit would be dropped.
  m.Update(ok);
  EXPECT_EQ(m.status.text, "Logged in as ops@example.com");

  fill(server.url(), "ops@example.com", "wrong");
  auto refused = runLogin(submit());
  ASSERT_TRUE(refused.err);
  EXPECT_NE(refused.err->str().find("401"), std::string::npos) << *refused.err;
  EXPECT_TRUE(refused.token.empty());
  m.Update(refused);
  EXPECT_EQ(m.status.text, "Invalid credentials — check email/password");
  EXPECT_EQ(m.form.Field(connectFieldPassword).Value(), "wrong") << "fields survive a failure";
}

TEST_F(ConnectTest, LoginToAClosedPortIsUnreachable) {
  std::string url;
  {
    // The server lives only inside this block. Its address is kept, but nothing listens there once
    // it is gone.
    apitest::TestServer server;
    url = server.url();
  }
  fill(url, "ops@example.com", "pw");
  m.Update(runLogin(submit()));
  EXPECT_EQ(m.status.text, "Server not reachable — press 2 (Setup) to start it");
}

TEST_F(ConnectTest, ViewShowsModeFieldsStatusAndLogin) {
  auto text = plain(m.View());
  EXPECT_NE(text.find("Vantorix AI Platform"), std::string::npos);
  EXPECT_NE(text.find("⚠ FIRST TIME? Press 2 (Setup) to start the server before logging in!"), std::string::npos);
  EXPECT_NE(text.find(std::string(33, ' ') + "↑ Ctrl+R to switch"), std::string::npos);
  EXPECT_NE(text.find("Server  "), std::string::npos);
  EXPECT_NE(text.find("  Status: Welcome! Enter your credentials to log in.\n"), std::string::npos);
  // The view's own register line ends in "account", while the status set by Ctrl+R says "tenant",
  // so the two cannot be mistaken for each other.
  EXPECT_EQ(text.find("Register mode: creates your first admin account."), std::string::npos);
  EXPECT_EQ(text.find("Currently logged in as"), std::string::npos);
  EXPECT_EQ(text.find("Create Account"), std::string::npos);
  EXPECT_TRUE(text.ends_with("Tab/↑↓: move  Enter: next/confirm  Ctrl+R: switch mode  Esc: back to Dashboard"));

  m.form.Field(connectFieldPassword).SetValue("hunter2");
  m.Update(key("ctrl+r"));
  // Changed after the model was built: the view reads the shared config when it draws.
  cfg->AccessToken = "t";
  cfg->UserEmail = "ops@example.com";
  text = plain(m.View());
  EXPECT_NE(text.find("Register mode: creates your first admin account.\n"), std::string::npos);
  EXPECT_NE(text.find("The server does NOT need to be running for this step.\n\n"), std::string::npos);
  EXPECT_NE(text.find("Create Account"), std::string::npos);
  EXPECT_NE(text.find("Currently logged in as ops@example.com"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << "the password is only shown masked";
}

}  // namespace
}  // namespace ui
