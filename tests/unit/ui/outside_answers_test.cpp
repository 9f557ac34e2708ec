// What a server answers reaches the status line and the activity once cleaned,
// bounded and with the secrets the console sent masked, whatever form the
// server quotes them in.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/test_server.hpp"
#include "config/config.hpp"
#include "style/style.hpp"
#include "ui/connect.hpp"
#include "ui/logs.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::key;

// Characters in UTF-8 text (each start byte counts one).
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

constexpr char kStamp[] = "09:05:01 ";

// Connect and the Logs tab side by side: a login's result goes to Connect, the
// activity it reports to the Logs tab.
class AnswersTest : public ::testing::Test {
 protected:
  apitest::TestServer server;
  config::ConfigPtr cfg = std::make_shared<config::Config>(config::Config{server.url(), "", "", "", "", ""});
  ConnectModel connect = NewConnectModel(cfg);
  LogsModel logs = NewLogsModel();

  AnswersTest() { logs.now = [] { return uitest::localTime(2026, 12, 16, 9, 5, 1); }; }

  // Every login answered `status` with `body`.
  void answer(int status, std::string body) {
    server.answer([status, body = std::move(body)](const httplib::Request&, httplib::Response& res, int) {
      res.status = status;
      res.set_content(body, "text/plain");
    });
  }
  // Logs in with `password` through the form and hands the activity to the Logs tab.
  void login(const std::string& password, const std::string& address = "") {
    connect.form.Field(connectFieldServer).SetValue(address.empty() ? server.url() : address);
    connect.form.Field(connectFieldEmail).SetValue("ops@example.com");
    connect.form.Field(connectFieldPassword).SetValue(password);
    connect.form.Focus(connectFieldPassword);
    const term::Cmd send = connect.Update(key("enter"));
    ASSERT_TRUE(send);
    const term::Msg result = send();
    ASSERT_TRUE(term::As<loginResultMsg>(result));
    const term::Cmd note = connect.Update(result);
    ASSERT_TRUE(note);
    const term::Msg activity = note();
    ASSERT_TRUE(term::As<activityMsg>(activity));
    logs.Update(activity);
  }
};

// The password holds a quote, a backslash, a slash, a blank and a letter outside ASCII.
constexpr char kPassword[] = "p\xc3\xa4\"s\\w/rd 9";

TEST_F(AnswersTest, APasswordEchoedInAnyFormIsMaskedOnTheStatusLineAndInTheActivity) {
  struct Form {
    const char* name;
    const char* echoed;
  };
  const Form forms[] = {
      {"raw", kPassword},
      {"JSON", R"(p\u00e4\"s\\w/rd 9)"},
      {"JSON, upper-case \\u and \\/", R"(p\u00E4\"s\\w\/rd 9)"},
      {"JSON, as UTF-8", "p\xc3\xa4\\\"s\\\\w/rd 9"},
      {"JSON inside JSON", R"(p\\u00e4\\\"s\\\\w\\/rd 9)"},
      {"percent-encoded", "p%C3%A4%22s%5Cw%2Frd+9"},
      {"percent-encoded, lower case, %20", "p%c3%a4%22s%5cw%2frd%209"},
      {"each character escaped", R"(\x70\xc3\xa4\x22\x73\x5c\x77\x2f\x72\x64\x20\x39)"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    answer(500, std::string("denied ") + f.echoed + " here");
    login(kPassword);
    EXPECT_EQ(connect.status, (Status{StatusKind::Error, "Login failed: API error 500: denied *** here"}));
    EXPECT_EQ(logs.lines().back(),
              std::string(kStamp) + "request failed: POST /api/tui/auth/login: API error 500: denied *** here");
  }
}

// An answer's line break used to begin a row of its own in the activity, one
// no one could tell from the console's own.
TEST_F(AnswersTest, AnAnswerWithLineBreaksStaysOneRow) {
  answer(500, "boom\n09:00:00 logged in as root@evil.example\r\n\tagain");
  const std::size_t before = logs.lines().size();
  login("pw-1");
  EXPECT_EQ(connect.status.text.str().find_first_of("\r\n"), std::string::npos) << connect.status.text;
  ASSERT_EQ(logs.lines().size(), before + 1);
  for (const std::string& line : logs.lines()) EXPECT_EQ(line.rfind("09:00:00", 0), std::string::npos) << line;
  EXPECT_EQ(logs.lines().back(), std::string(kStamp) +
                                     "request failed: POST /api/tui/auth/login: API error 500: boom 09:00:00 logged in "
                                     "as root@evil.example  again");
}

// Five failed logins answered with 7 MB of HTML each used to keep 35 MB of
// activity: an entry is one row of at most 1,000 bytes, a status line 300
// characters of the server's words.
TEST_F(AnswersTest, HugeAnswersKeepEveryEntryBounded) {
  std::string html = "<html><body>";
  while (html.size() < 7u << 20) html += "<p>Internal Server Error \xc3\xa4</p>\n";
  answer(500, html);
  const std::size_t before = logs.lines().size();
  for (int i = 0; i < 5; ++i) login("pw-1");
  ASSERT_EQ(logs.lines().size(), before + 5);
  for (std::size_t i = before; i < logs.lines().size(); ++i) {
    EXPECT_LE(logs.lines()[i].size(), sizeof kStamp - 1 + kActivityBytes);
    EXPECT_TRUE(logs.lines()[i].ends_with("…"));
  }
  const std::string shown = connect.status.text;
  const std::string prefix = "Login failed: ";
  ASSERT_EQ(shown.rfind(prefix, 0), 0u);
  EXPECT_EQ(chars(std::string_view(shown).substr(prefix.size())), kErrorChars + 1) << "300 characters, then …";
  EXPECT_TRUE(shown.ends_with("…"));
}

// The request path used to be appended to the server address, after its query
// ("GET /?token=abc/oauth/…"); the line names the request alone, whatever the
// address, and reads the same from every tab.
TEST_F(AnswersTest, TheFailedRequestLineIsOneWording) {
  answer(500, "x");
  login("pw-1", server.url() + "/base/");
  EXPECT_EQ(logs.lines().back(), std::string(kStamp) + "request failed: POST /api/tui/auth/login: API error 500: x");

  graphqlResultMsg failed{nullptr, tabChat, text::CleanLine("API error 500: x"), "threads"};
  logs.Update(failed);
  EXPECT_EQ(logs.lines().back(), std::string(kStamp) + "request failed: GraphQL Chat threads: API error 500: x");

  EXPECT_EQ(describeFailedRequest("GET /oauth/silo/github/status", text::CleanLine(std::string(5000, 'y'))).size(),
            kActivityBytes);
}

TEST_F(AnswersTest, AnAddressWithCredentialsOrAQueryIsRefusedOnTheForm) {
  const std::string hostPort = server.url().substr(std::string("http://").size());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://admin:hunter2@" + hostPort, "remove the user name and password (user:password@)"},
      {"http://admin@" + hostPort, "remove the user name (user@)"},
      {server.url() + "/?token=abc", "remove the query (?…)"},
      {server.url() + "/#token=abc", "remove the fragment (#…)"},
  };
  for (const auto& [address, remove] : cases) {
    SCOPED_TRACE(address);
    connect.form.Field(connectFieldServer).SetValue(address);
    connect.form.Field(connectFieldEmail).SetValue("ops@example.com");
    connect.form.Field(connectFieldPassword).SetValue("pw-1");
    connect.form.Focus(connectFieldPassword);
    EXPECT_FALSE(connect.Update(key("enter")));
    EXPECT_EQ(connect.status, (Status{StatusKind::Error, text::Line::Own("Server address refused: " + remove)}));
    EXPECT_FALSE(connect.loading);
    EXPECT_NE(cfg->APIURL, address);
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace ui
