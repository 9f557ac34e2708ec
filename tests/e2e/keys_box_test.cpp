// "?" over three tabs after a login against the stand-in server: the box lists the
// tab's own keys and those of every tab, and the next key, even "q", only closes it.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

TEST(KeysBoxTest, QuestionMarkShowsEveryKeyOnThreeTabs) {
  Sandbox box;
  SimServer server{box.root()};
  Tmux tmux({ConsolePath()}, box.Env(server), box.work());
  ASSERT_TRUE(LogInAsDemo(tmux)) << tmux.Screen();

  struct Case {
    const char* digit;
    const char* title;
    const char* shown;    // on the tab when the box is closed
    const char* ownKey;   // a line of the tab's own keys in the box
  };
  const Case cases[] = {
      {"9", "Keys: KB", "2/9 providers connected", "refresh"},
      {"3", "Keys: Chat", "Threads", "new thread"},
      {"5", "Keys: Monitor", "PostgreSQL", "restart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    tmux.Keys({c.digit});
    ASSERT_TRUE(tmux.WaitForText(c.shown, 20s)) << tmux.Screen();
    tmux.Keys({"?"});
    ASSERT_TRUE(tmux.WaitForText(c.title, 10s)) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_TRUE(Has(screen, c.ownKey)) << screen;
    EXPECT_TRUE(Has(screen, "Every tab")) << screen;
    EXPECT_TRUE(Has(LineWith(screen, "ctrl+c"), "quit")) << screen;
    EXPECT_TRUE(Has(screen, "Any key closes this box.")) << screen;

    // "q" would quit: with the box up it only closes it.
    tmux.Keys({"q"});
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return !Has(s, c.title) && Has(s, c.shown); }))
        << tmux.Screen();
  }
}

}  // namespace
}  // namespace e2e
