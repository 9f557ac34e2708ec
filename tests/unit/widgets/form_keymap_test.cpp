/*
 * Checks a key table that gives both the help line and the lookup from key to action, and a form
 * that moves the focus between its fields and hands typed or pasted text to the focused one. The
 * form keeps its focus and values from one message to the next, so later steps build on earlier
 * ones.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "widgets/form.hpp"
#include "widgets/keymap.hpp"

namespace {
enum class act { none, move, refresh, connect };
}

TEST(KeyMap, HelpLineAndLookupComeFromOneTable) {
  // The false on the paging row keeps it out of the help line, yet Find and Keys still see it. The
  // last row has no key and serves only the help text.
  const widgets::KeyMap<act> keys{
      {{"up", "down", "j", "k"}, "↑↓/j/k", "move", act::move},
      {{"pgup", "pgdown"}, "PgUp/PgDn", "page", act::move, false},
      {{"r"}, "r", "refresh", act::refresh},
      {{}, "OAuth tab (6)", "connect providers", act::none},
  };
  EXPECT_EQ(keys.HelpLine(), "  ↑↓/j/k: move  r: refresh  OAuth tab (6): connect providers");
  ASSERT_NE(keys.Find("k"), nullptr);
  EXPECT_EQ(keys.Find("k")->action, act::move);
  EXPECT_EQ(keys.Find("pgdown")->action, act::move);
  EXPECT_EQ(keys.Find("x"), nullptr);
  EXPECT_EQ(keys.Keys().size(), 4u);
  EXPECT_EQ(keys.Keys()[1].keys, "PgUp/PgDn");

  // The last value of a row is the gap printed before it, so " / " stands between next and save.
  const widgets::KeyMap<act> spaced{
      {{"left", "right"}, "←/→", "select mode", act::move, true, ""},
      {{"enter"}, "Enter", "confirm and start", act::connect, true, "   "},
      {{"enter"}, "Enter", "next", act::move, true, "  "},
      {{"ctrl+s"}, "Ctrl+S", "save", act::connect, true, " / "},
  };
  EXPECT_EQ(spaced.HelpLine(), "←/→: select mode   Enter: confirm and start  Enter: next / Ctrl+S: save");
}

TEST(Form, FocusOrderWrapsAndEnterSubmitsOnLast) {
  widgets::Form form(3);
  form.Focus(0);
  struct Case {
    std::string key;
    int focused;
    bool submit;
  };
  // One form takes the whole run, so each row starts from the focus the row before left. Enter on
  // field 1 moves to 2, and the next Enter, on the last field, submits and stays there.
  const std::vector<Case> run = {
      {"tab", 1, false}, {"down", 2, false}, {"tab", 0, false}, {"shift+tab", 2, false},
      {"up", 1, false},  {"enter", 2, false}, {"enter", 2, true}, {"up", 1, false},
  };
  for (const Case& c : run) {
    auto step = form.Update(term::KeyMsg{c.key});
    SCOPED_TRACE(c.key);
    EXPECT_EQ(form.Focused(), c.focused);
    EXPECT_EQ(step.submit, c.submit);
    for (int i = 0; i < form.Size(); ++i) EXPECT_EQ(form.Field(i).Focused(), i == c.focused);
  }
}

TEST(Form, TypingAndPasteReachOnlyTheFocusedField) {
  widgets::Form form(2);
  form.Focus(1);
  form.Update(term::KeyMsg{"é"});
  form.Update(term::KeyMsg{"東"});
  form.Update(term::PasteMsg{" ok"});
  EXPECT_EQ(form.Field(0).Value(), "");
  EXPECT_EQ(form.Field(1).Value(), "é東 ok");
  widgets::Form empty;
  EXPECT_FALSE(empty.Update(term::KeyMsg{"enter"}).submit);
}
