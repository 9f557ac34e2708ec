// A logged-in OAuth tab against a recording server, with the browser opener
// stood in for, for the OAuth tab's tests.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "services/browser.hpp"
#include "term/tick.hpp"
#include "ui/oauth.hpp"
#include "ui/ui_test_support.hpp"

namespace ui::oauthtest {

using uitest::allCommandsOf;
using uitest::commandsOf;
using uitest::key;

inline std::string plain(const std::string& s) { return style::Strip(s); }

inline int indexOf(const std::string& id) {
  for (std::size_t i = 0; i < providers.size(); ++i)
    if (providers[i].ID == id) return static_cast<int>(i);
  return -1;
}

// A tick's message at once, without waiting out its delay.
inline term::Msg fire(const term::Cmd& tick) {
  const auto* t = tick.target<term::detail::TickCommand>();
  return t ? t->Fire() : term::Msg{};
}

// Answers as the tab's commands give them, with the ticket of the model's
// request out: the tab must have sent that request first.
// An error's kind; Other unless a test says otherwise.
inline api::FailureKind kindOf(const std::optional<std::string>& err, api::FailureKind kind) {
  return err && kind == api::FailureKind::None ? api::FailureKind::Other : kind;
}
inline oauthStatusMsg statusAnswer(const OAuthModel& m, const std::string& id, bool connected,
                                   std::optional<std::string> err = std::nullopt,
                                   api::FailureKind kind = api::FailureKind::None) {
  const api::FailureKind k = kindOf(err, kind);
  return {id, connected, uitest::cleaned(err), m.statusLoads.at(id).Latest(), 0, k};
}
// The answer to the poll out for the flow awaited.
inline oauthStatusMsg pollAnswer(const OAuthModel& m, bool connected, std::optional<std::string> err = std::nullopt,
                                 api::FailureKind kind = api::FailureKind::None) {
  const api::FailureKind k = kindOf(err, kind);
  return {m.flowProvider, connected, uitest::cleaned(err), m.statusLoads.at(m.flowProvider).Latest(), m.flow, k};
}
inline oauthRevokedMsg revokedAnswer(const OAuthModel& m, const std::string& id, std::optional<std::string> err,
                                     api::FailureKind kind = api::FailureKind::None) {
  const api::FailureKind k = kindOf(err, kind);
  return {id, uitest::cleaned(err), m.revokeLoads.at(id).Latest(), k};
}
inline personalTokenSavedMsg savedAnswer(const OAuthModel& m, const std::string& id,
                                         std::optional<std::string> err,
                                         api::FailureKind kind = api::FailureKind::None) {
  const api::FailureKind k = kindOf(err, kind);
  return {id, uitest::cleaned(err), m.saveLoads.at(id).Latest(), k};
}
inline oauthFlowStartedMsg flowAnswer(const OAuthModel& m, const std::string& id, std::string url,
                                      std::optional<std::string> err = std::nullopt,
                                      api::FailureKind kind = api::FailureKind::None) {
  const api::FailureKind k = kindOf(err, kind);
  text::Line shown = text::CleanLine(url);
  return {id, std::move(url), uitest::cleaned(err), m.flowLoad.Latest(), k, std::move(shown)};
}

// The browser opener's stand-in, alone on PATH: each run writes its argument
// count and arguments into a pipe the test reads, so nothing waits on a clock
// and no real browser can start. Like a real opener it ends at once; the
// writing goes on in the background until the test reads.
class StandInOpener {
 public:
  StandInOpener() {
    std::filesystem::create_directories(dir_.path() / "bin");
    fifo_ = dir_.path() / "opened";
    ::mkfifo(fifo_.c_str(), 0600);
    replace("{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; } > '" + fifo_.string() + "' &");
    path_.emplace("PATH", (dir_.path() / "bin").string());
  }
  // Another body for the opener; none: no opener on the machine.
  void replace(const char* body) const { replace(body ? std::optional<std::string>(body) : std::nullopt); }
  void replace(const std::optional<std::string>& body) const {
    const auto script = dir_.path() / "bin" / services::browserOpener;
    std::filesystem::remove(script);
    if (!body) return;
    std::ofstream(script) << "#!/bin/sh\n" << *body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // Only the stand-in can be found.
  bool first() const { return std::string(std::getenv("PATH")) == (dir_.path() / "bin").string(); }
  // What the next run received, once it has ended.
  std::string next() const {
    std::ifstream in(fifo_);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    return all;
  }

 private:
  uitest::TempDir dir_;
  std::filesystem::path fifo_;
  std::optional<uitest::ScopedEnv> path_;
};

// A model logged in to a recording server, with the browser opener stood in for.
class OAuthTest : public ::testing::Test {
 public:  // the tables' steps use it too
  StandInOpener opener;
  apitest::TestServer server;
  OAuthModel m = [this] {
    OAuthModel model = NewOAuthModel(api::New(server.url(), "tok"));
    model.pollInterval = std::chrono::milliseconds(0);
    return model;
  }();

  void SetUp() override { ASSERT_TRUE(opener.first()); }

  void select(const std::string& id) { m.rows.Select(indexOf(id)); }
  void type(const std::string& text) {
    for (const char c : text) m.Update(key(std::string(1, c)));
  }
  std::string status() const { return m.statusLine.text; }
  std::vector<apitest::Recorded> requests() const { return server.requests(); }

  // Runs one command and hands back its message.
  template <class Result>
  Result run(const term::Cmd& cmd) {
    const term::Msg out = cmd ? cmd() : term::Msg{};
    const auto* r = term::As<Result>(out);
    EXPECT_NE(r, nullptr);
    return r ? *r : Result{};
  }
  // Runs the requests among the command's parts (ticks are left alone) and
  // hands back the first message of type Result.
  template <class Result>
  Result sent(const term::Cmd& cmd) {
    std::optional<Result> first;
    for (const term::Cmd& c : allCommandsOf(cmd)) {
      if (c.target<term::detail::TickCommand>()) continue;
      const term::Msg out = c();
      if (const auto* r = term::As<Result>(out); r && !first) first = *r;
    }
    EXPECT_TRUE(first.has_value());
    return first.value_or(Result{});
  }
  // Presses the keys in turn and runs the requests they send.
  void press(const std::vector<std::string>& keys) {
    for (const std::string& k : keys)
      for (const term::Cmd& c : allCommandsOf(m.Update(key(k))))
        if (!c.target<term::detail::TickCommand>()) c();
  }
  // A login: the tab starts over for a new session.
  void login() { m.Update(sessionMsg{api::New(server.url(), "tok-2"), "u-2", 2}); }
};

}  // namespace ui::oauthtest
