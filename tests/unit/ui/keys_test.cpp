// Help lines and key lists of the Chat, Agents, Connect and Setup tabs: each
// help line is built from the key map the keys are read from, and reads as it
// always has; a tab's key list holds the keys its help line leaves out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "ui/agents_test_support.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/connect.hpp"
#include "ui/setup.hpp"

namespace ui {
namespace {

using uitest::key;

// The last line of a view that is not empty, without styling.
std::string lastLine(const std::string& view) {
  const std::vector<std::string> lines = uitest::plainLines(view);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty()) return *it;
  return {};
}

bool lists(const std::vector<widgets::KeyHelp>& keys, const std::string& label) {
  for (const widgets::KeyHelp& k : keys)
    if (k.keys == label) return true;
  return false;
}

ChatModel chatIn(const char* open) {
  ChatModel m = NewChatModel(api::New("http://127.0.0.1:9", "tok"), "u-1");
  m.Update(chattest::threadsAnswer(m, chattest::numberedThreads(2)));
  if (*open) m.Update(key(open));
  return m;
}

AgentsModel agentsIn(const char* open) {
  AgentsModel m = agentstest::loaded(agentstest::numberedTeams(2), agentstest::numberedTools(2));
  if (*open) m.Update(key(open));
  return m;
}

SetupModel setupAt(setupStep step) {
  SetupModel m = NewSetupModel(std::make_shared<config::Config>());
  m.step = step;
  return m;
}

TEST(HelpLines, AreBuiltFromTheKeyMapsAndReadAsBefore) {
  struct Case {
    const char* state;
    std::function<std::string()> line;
    const char* want;
    std::function<std::vector<widgets::KeyHelp>()> keys;
    const char* listedBesides;  // a key in the full list only; "" for none
  } cases[] = {
      {"chat browsing", [] { return lastLine(chatIn("").View()); },
       "  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh", [] { return chatIn("").keyHelp(); },
       "PgUp/PgDn/Home/End/g/G"},
      {"chat reply", [] { return lastLine(chatIn("i").View()); }, "  enter: send  esc: cancel",
       [] { return chatIn("i").keyHelp(); }, ""},
      {"chat new thread", [] { return lastLine(chatIn("n").View()); }, "  enter: create & send  esc: cancel",
       [] { return chatIn("n").keyHelp(); }, ""},
      {"agents list", [] { return lastLine(agentsIn("").View()); },
       "  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh", [] { return agentsIn("").keyHelp(); },
       "PgUp/PgDn/Home/End/g/G"},
      {"agents form", [] { return lastLine(agentsIn("n").View()); },
       "  Tab/↓: next field  shift+tab/↑: prev  enter: next/submit  esc: cancel",
       [] { return agentsIn("n").keyHelp(); }, ""},
      {"agents scope", [] { return lastLine(agentsIn("t").View()); },
       "  ↑↓/j/k: move  space: toggle  a: all  A: none  enter: save  esc: cancel",
       [] { return agentsIn("t").keyHelp(); }, "PgUp/PgDn/Home/End/g/G"},
      {"connect", [] { return lastLine(NewConnectModel(std::make_shared<config::Config>()).View()); },
       "  Tab/↑↓: move  Enter: next/confirm  Ctrl+R: switch mode  Esc: back to Dashboard",
       [] { return NewConnectModel(std::make_shared<config::Config>()).keyHelp(); }, ""},
      {"setup mode choice", [] { return lastLine(setupAt(sStepIdle).View()); },
       "  ←/→: select mode   Enter: confirm and start", [] { return setupAt(sStepIdle).keyHelp(); }, "r"},
      {"setup steps", [] { return lastLine(setupAt(sStepMigrate).View()); }, "r: restart wizard",
       [] { return setupAt(sStepMigrate).keyHelp(); }, "PgUp/PgDn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(c.line(), c.want);
    if (*c.listedBesides) EXPECT_TRUE(lists(c.keys(), c.listedBesides));
  }
}

}  // namespace
}  // namespace ui
