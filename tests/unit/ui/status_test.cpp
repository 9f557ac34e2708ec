#include <gtest/gtest.h>

#include "style/profile_guard.hpp"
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
      {{StatusKind::Ok, "restarted"}, StyleOK.Render("✓ restarted")},
      {{StatusKind::Error, "error: no such container"}, StyleError.Render("error: no such container")},
      {{StatusKind::Info, "checked"}, StyleMuted.Render("checked")},
      {{StatusKind::Ok, "error-free restart…"}, StyleOK.Render("✓ error-free restart…")},
      {{StatusKind::Error, "lost…"}, StyleError.Render("lost…")},
      {{StatusKind::Error, ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(drawStatus(c.status), c.want) << c.status.text;
}

}  // namespace
}  // namespace ui
