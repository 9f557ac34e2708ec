/*
 * Sends keys and window sizes to a whole RootModel and reads the drawn screen to check the box
 * that "?" opens. A test first switches to a tab, because the tab decides whether "?" opens the
 * box or is typed into a field. The box then stays up until the next key, which it swallows. The
 * last test also calls keysBox directly, to find the smallest size at which a box is drawn.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "style/style.hpp"
#include "ui/keys_box.hpp"
#include "ui/model.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

using uitest::allCommandsOf;
using uitest::isQuit;
using uitest::key;

class KeysBoxTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are built from top to bottom, so HOME already names
  // the temporary directory when the config and the root are made. They are destroyed in reverse,
  // so the root goes first.
  uitest::TempDir home;
  uitest::ScopedEnv homeEnv{"HOME", home.path().string()};
  config::ConfigPtr cfg = [] {
    auto c = std::make_shared<config::Config>();
    c->APIURL = "http://127.0.0.1:9//";
    return c;
  }();
  RootModel root = NewRootModel(cfg);
};

TEST_F(KeysBoxTest, QuestionMarkListsTheTabsKeysAndTheGlobalOnesThenAnyKeyOnlyClosesIt) {
  for (int tab : {tabChat, tabMonitor, tabKB, tabDashboard}) {
    SCOPED_TRACE(tabNames[tab]);
    root.Update(switchTabMsg{tab});
    // Taken with the box closed, so that the screens after closing can be compared with it whole.
    const std::string before = uitest::screenOf(root, 100, 40);
    EXPECT_TRUE(allCommandsOf(root.Update(key("?"))).empty());
    const std::string box = uitest::screenOf(root, 100, 40);
    EXPECT_NE(box.find("Keys: " + std::string(tabNames[tab])), std::string::npos) << box;
    for (const auto& k : root.keyHelp()) EXPECT_NE(box.find(k.help), std::string::npos) << k.help;
    for (const auto& k : globalKeys()) EXPECT_NE(box.find(k.keys), std::string::npos) << k.keys;
    EXPECT_NE(box.find("Any key closes this box."), std::string::npos);
    root.Update(key("esc"));
    EXPECT_EQ(uitest::screenOf(root, 100, 40), before);

    // "q" would quit and "r" reload: with the box up they only close it.
    for (const char* k : {"q", "r", "5"}) {
      root.Update(key("?"));
      const auto cmds = allCommandsOf(root.Update(key(k)));
      EXPECT_TRUE(cmds.empty()) << k;
      EXPECT_FALSE(root.keysShown);
      EXPECT_EQ(root.activeTab, tab);
      EXPECT_EQ(uitest::screenOf(root, 100, 40), before) << k;
    }
  }
}

TEST_F(KeysBoxTest, InATextFieldTheQuestionMarkIsTyped) {
  root.Update(switchTabMsg{tabConnect});
  root.Update(key("?"));
  EXPECT_FALSE(root.keysShown);
  EXPECT_NE(uitest::screenOf(root, 100, 40).find("?"), std::string::npos);
}

TEST_F(KeysBoxTest, ABoxTooTallForTheWindowIsCutAndStaysInside) {
  root.Update(switchTabMsg{tabKB});
  root.Update(key("?"));
  for (auto [w, h] : std::vector<std::pair<int, int>>{{100, 40}, {60, 14}, {30, 9}, {10, 5}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    root.Update(term::WindowSizeMsg{w, h});
    const std::string view = root.renderActiveTab();
    // The rows the frame takes depend on the width, so they are worked out for each size. A window
    // shorter than its frame leaves 0 rows, and the view may still count as one row high.
    const int tabRows = std::max(0, h - frameRows(w));
    EXPECT_LE(style::Height(view), std::max(1, tabRows));
    EXPECT_LE(style::Width(view), w);
  }
  root.Update(term::WindowSizeMsg{60, 14});
  EXPECT_NE(uitest::screenOf(root, 60, 14).find("…"), std::string::npos);
}

// Too small for even one key, the box would be an empty frame: a line says so instead.
TEST_F(KeysBoxTest, AWindowTooSmallForTheBoxSaysSo) {
  root.Update(switchTabMsg{tabKB});
  root.Update(key("?"));
  struct Case {
    int width, tabRows;
    std::string want;  // the tab's rows, plain
  } cases[] = {
      {100, 5, "  Window too small for the list of keys"},
      {100, 1, "  Window too small for the list of keys"},
      {13, 30, "  Window too "},
      {100, 0, ""},
  };
  // A 13-column window cuts the line after 13 characters, and 0 rows leave no text at all. As 14
  // by 6 does get a box, 13 columns or 5 rows are each one too few.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.tabRows) + " rows");
    EXPECT_EQ(style::Strip(keysBox("KB", root.keyHelp(), c.width, c.tabRows)), c.want);
  }
  EXPECT_NE(style::Strip(keysBox("KB", root.keyHelp(), 14, 6)).find("Keys: KB"), std::string::npos)
      << "the least the box is drawn in";
}

}  // namespace
}  // namespace ui
