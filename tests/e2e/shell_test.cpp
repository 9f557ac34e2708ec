// The shell: start tab, tab switching, quitting and terminal restore.
#include <signal.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

// The escape sequences drawn just before `label` on the line holding it.
std::string styleBefore(const std::string& screen, const std::string& label) {
  auto at = screen.find(label);
  if (at == std::string::npos) return "";
  auto lineStart = screen.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  auto esc = screen.rfind('\x1b', at);
  if (esc == std::string::npos || esc < lineStart) return "";
  // Walk back over the run of sequences that precedes the label's padding.
  auto runStart = esc;
  while (runStart > lineStart) {
    auto prev = screen.rfind('\x1b', runStart - 1);
    if (prev == std::string::npos || prev < lineStart) break;
    auto between = screen.substr(prev, runStart - prev);
    if (between.find('m') != between.size() - 1) break;
    runStart = prev;
  }
  return screen.substr(runStart, at - runStart);
}

bool highlighted(Tmux& tmux, const std::string& label) {
  // The active label is drawn on the primary colour; tmux reports it as 24-bit or as its nearest palette entry.
  std::string style = styleBefore(tmux.Screen(true), label);
  return style.find("48;2;122;162;247") != std::string::npos || style.find("48;5;111") != std::string::npos ||
         style.find("1m") != std::string::npos || style.find("[1;") != std::string::npos;
}

class ShellTest : public ::testing::Test {
 protected:
  Sandbox box;

  void LogIn() const {
    box.WriteConfig(R"({"api_url": "http://127.0.0.1:1", "access_token": "tok", "email": "op@example.com", "name": "op"})");
  }
};

TEST_F(ShellTest, StartsOnConnectWithoutConfigAndOnDashboardWithToken) {
  {
    Tmux tmux({ConsolePath()}, box.Env(), box.work());
    ASSERT_TRUE(tmux.WaitForText("Welcome! Enter your credentials to log in.")) << tmux.Screen();
    EXPECT_TRUE(highlighted(tmux, "1:Connect")) << tmux.Screen(true);
    EXPECT_FALSE(highlighted(tmux, "8:Dashboard"));
  }
  LogIn();
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
  EXPECT_TRUE(highlighted(tmux, "8:Dashboard")) << tmux.Screen(true);
  EXPECT_FALSE(highlighted(tmux, "1:Connect"));
}

TEST_F(ShellTest, DigitsTabAndShiftTabSwitchTabs) {
  LogIn();
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Platform Health"));

  tmux.Keys({"2"});
  ASSERT_TRUE(tmux.WaitForText("Onboarding Setup")) << tmux.Screen();
  EXPECT_TRUE(highlighted(tmux, "2:Setup"));

  tmux.Keys({"Tab"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("Onboarding Setup") == std::string::npos; }));
  EXPECT_TRUE(highlighted(tmux, "3:Chat")) << tmux.Screen(true);

  tmux.Keys({"BTab", "BTab", "BTab"});
  ASSERT_TRUE(tmux.WaitForText("FIRST TIME?")) << tmux.Screen();  // back past Setup to Connect
  EXPECT_TRUE(highlighted(tmux, "1:Connect"));

  tmux.Keys({"Escape"});  // Connect's way back to the Dashboard
  ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
}

TEST_F(ShellTest, QuitRestoresTheShellsScreenAndExitsZero) {
  LogIn();
  Tmux tmux(box.ConsoleInShell(), box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Platform Health"));
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");

  tmux.Keys({"q"});
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("SHELL-AFTER") != std::string::npos; }, 10s, &screen))
      << screen;
  EXPECT_NE(screen.find("SHELL-BEFORE"), std::string::npos) << screen;
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Platform Health"), std::string::npos) << screen;
  EXPECT_NE(screen.find("icanon echo"), std::string::npos) << screen;  // cooked mode again
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "0");
}

TEST_F(ShellTest, SigtermRestoresTheTerminal) {
  Tmux tmux(box.ConsoleInShell(), box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Welcome!"));
  auto children = ChildPids(tmux.PanePid());
  ASSERT_EQ(children.size(), 1u);
  ASSERT_EQ(kill(children[0], SIGTERM), 0);

  std::string screen;
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("SHELL-AFTER") != std::string::npos; }, 10s, &screen))
      << screen;
  EXPECT_NE(screen.find("EXIT=143"), std::string::npos) << screen;  // ended by the signal, as a shell reports it
  EXPECT_EQ(screen.find("Welcome!"), std::string::npos) << screen;
  EXPECT_NE(screen.find("icanon echo"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "0");
}

// An SGR mouse report of a left press, then its release, on the cell where
// `label` is on screen (the bar's rows are plain ASCII up to their labels).
std::string ClickOn(const std::string& screen, const std::string& label) {
  const size_t at = screen.find(label);
  if (at == std::string::npos) return "";
  const size_t lineStart = screen.rfind('\n', at) + 1;  // npos + 1 is the first line
  const std::string x = std::to_string(at - lineStart + 1);
  const std::string y = std::to_string(std::count(screen.begin(), screen.begin() + lineStart, '\n') + 1);
  return "\x1b[<0;" + x + ";" + y + "M\x1b[<0;" + x + ";" + y + "m";
}

TEST_F(ShellTest, ClickingATabLabelSwitchesTabsOnEitherRowOfTheBar) {
  LogIn();
  // 120 columns: the bar wraps its last label onto a second row.
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Platform Health"));
  const std::string screen = tmux.Screen();
  ASSERT_NE(LineWith(screen, "9:KB"), LineWith(screen, "1:Connect")) << screen;

  tmux.Type(ClickOn(screen, "3:Chat"));
  ASSERT_TRUE(tmux.WaitForText("Chat — Threads & Messages")) << tmux.Screen();
  EXPECT_TRUE(highlighted(tmux, "3:Chat")) << tmux.Screen(true);

  tmux.Type(ClickOn(screen, "9:KB"));
  ASSERT_TRUE(tmux.WaitForText("Knowledge Base — Sources")) << tmux.Screen();
  EXPECT_TRUE(highlighted(tmux, "9:KB")) << tmux.Screen(true);
  EXPECT_FALSE(highlighted(tmux, "3:Chat"));
}

// ctrl+z under a shell with job control: the shell gets the terminal back as
// it was, and fg gives the console its screen and keys again.
TEST_F(ShellTest, CtrlZHandsTheTerminalToTheShellAndFgTakesItBack) {
  LogIn();
  auto env = box.Env();
  env["PS1"] = "SHELL-PROMPT> ";
  Tmux tmux({"/bin/bash", "--norc", "--noprofile", "-i"}, env, box.work());
  ASSERT_TRUE(tmux.WaitForText("SHELL-PROMPT>")) << tmux.Screen();
  tmux.Type(ConsolePath());
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");

  tmux.Keys({"C-z"});
  std::string screen;
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("Stopped") != std::string::npos; }, 10s, &screen))
      << screen;
  EXPECT_EQ(screen.find("Platform Health"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "0");
  tmux.Type("stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | tr '\\n' ' '; echo MODES-SHOWN");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("icanon echo MODES-SHOWN") != std::string::npos; },
                           10s, &screen))
      << screen;

  tmux.Type("fg");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "1");
  tmux.Keys({"2"});
  ASSERT_TRUE(tmux.WaitForText("Onboarding Setup")) << tmux.Screen();

  tmux.Keys({"q"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find("Onboarding Setup") == std::string::npos; }, 10s,
                           &screen))
      << screen;
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
}

// Without a terminal the console says why and exits 1, also when its error
// output cannot be written (a closed window takes the terminal and stderr with it).
TEST_F(ShellTest, WithoutATerminalExitsOneWithAnError) {
  struct Case {
    const char* redirects;
    const char* wantText;
  };
  for (const Case& c : {Case{"</dev/null", "error: could not open a new TTY"}, Case{"</dev/null 2</dev/null", ""}}) {
    // A new session has no controlling terminal for the console to fall back on.
    auto run = RunIn(box.work(), {"setsid", "-w", "/bin/sh", "-c", std::string("\"$0\" ") + c.redirects + "; echo EXIT=$?",
                                  ConsolePath()},
                     box.Env());
    EXPECT_NE(run.text.find(c.wantText), std::string::npos) << c.redirects << "\n" << run.text;
    EXPECT_NE(run.text.find("EXIT=1\n"), std::string::npos) << c.redirects << "\n" << run.text;
  }
}

}  // namespace
}  // namespace e2e
