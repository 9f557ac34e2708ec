#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "style/profile_guard.hpp"
#include "ui/agents.hpp"
#include "ui/connect.hpp"
#include "ui/oauth.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {
namespace {

// The look comes from the kind alone: a text that begins with "error" or ends
// with "…" is drawn as its kind says.
TEST(DrawStatus, TheKindAloneChoosesTheLook) {
  ProfileGuard colours(style::Profile::TrueColor);
  struct Case {
    Status status;
    std::string want;
  } cases[] = {
      {{StatusKind::Busy, "stopping…"}, StyleWarning.Render("stopping…")},
      {{StatusKind::Ok, "✓ restarted"}, StyleOK.Render("✓ restarted")},
      {{StatusKind::Warning, "No browser opened"}, StyleWarning.Render("No browser opened")},
      {{StatusKind::Error, "error: no such container"}, StyleError.Render("error: no such container")},
      {{StatusKind::Info, "checked"}, StyleMuted.Render("checked")},
      {{StatusKind::Ok, "error-free restart…"}, StyleOK.Render("error-free restart…")},
      {{StatusKind::Error, "lost…"}, StyleError.Render("lost…")},
      {{StatusKind::Error, ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(drawStatus(c.status), c.want) << c.status.text;
}

// The tabs whose status line is a Status draw it by its kind, whatever the
// words: a busy-sounding text that failed is drawn as a failure.
TEST(DrawStatus, EachTabsStatusLineIsDrawnByItsKind) {
  ProfileGuard colours(style::Profile::TrueColor);
  auto cfg = std::make_shared<config::Config>();
  ConnectModel connect = NewConnectModel(cfg);
  // Nothing listens on port 9; drawing never contacts the server.
  OAuthModel oauth = NewOAuthModel(api::New("http://127.0.0.1:9", "tok"));
  AgentsModel agents = NewAgentsModel(api::New("http://127.0.0.1:9", "tok"));
  const std::vector<std::pair<Status*, std::function<std::string()>>> tabs = {
      {&connect.status, [&] { return connect.View(); }},
      {&oauth.statusLine, [&] { return oauth.View(); }},
      {&agents.status, [&] { return agents.View(); }},
  };
  for (const StatusKind kind : {StatusKind::Info, StatusKind::Busy, StatusKind::Ok, StatusKind::Warning,
                                StatusKind::Error}) {
    for (const auto& [status, view] : tabs) {
      *status = {kind, "Saving tool scope…"};
      EXPECT_NE(view().find(drawStatus(*status)), std::string::npos) << static_cast<int>(kind);
    }
  }
}

}  // namespace
}  // namespace ui
