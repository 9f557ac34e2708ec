#include "text/clean.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace text {
namespace {

TEST(CleanLine, OneRowWithNothingTheTerminalActsOnOrHides) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"two\nrows\tand a tab", "two rows and a tab"},
      {"boom\n09:00:00 logged in as root", "boom 09:00:00 logged in as root"},
      {"a\x1b[31mred\x1b[0m\r\n", "ared "},
      // Format characters of every kind, and the line and paragraph separators.
      {"a\u061Cb\u2061c\u206Ad\U000E0041e\u00ADf\u180Eg\uFFF9h\u2028i\u2029j", "abcdefghij"},
      {"\u202Egnp.exe", "gnp.exe"},
      {"ad\u200Bmin\u200D", "admin"},
      // A joiner inside an emoji builds it; the neighbours of what goes stay.
      {"\U0001F469\u200D\U0001F4BB ok", "\U0001F469\u200D\U0001F4BB ok"},
      {"\U0001F469\U0001F3FD\u200D\U0001F4BB", "\U0001F469\U0001F3FD\u200D\U0001F4BB"},
      {"x\u200D\U0001F4BB", "x\U0001F4BB"},
      {"\u2065\u2070\u200A", "\u2065\u2070\u200A"},
      // A surrogate written as UTF-8 goes whole; other broken bytes are one U+FFFD each.
      {"a\xed\xa0\x80" "b\xed\xbf\xbf", "ab"},
      {"caf\xe9", "caf\xef\xbf\xbd"},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(CleanLine(raw).str(), want) << ::testing::PrintToString(raw);
}

TEST(CleanLine, IsCutToItsBoundAtACharacter) {
  EXPECT_EQ(CleanLine("abcdef", {}, 6).str(), "abcdef");
  EXPECT_EQ(CleanLine("abcdefg", {}, 6).str(), "abc…");
  EXPECT_EQ(CleanLine("ab日本語", {}, 7).str(), "ab…");  // not inside 日
  EXPECT_EQ(CleanLine(std::string(10'000'000, 'x')).size(), kLineBytes);
  // What is cleaned away takes none of the bound.
  EXPECT_EQ(CleanLine(std::string(100, '\a') + "abc", {}, 3).str(), "abc");
}

TEST(Line, HeadKeepsCharactersThenAnEllipsis) {
  EXPECT_EQ(CleanLine("résumé").Head(6).str(), "résumé");
  EXPECT_EQ(CleanLine("résumé").Head(3).str(), "rés…");
  EXPECT_EQ(CleanLine(std::string(1000, 'e')).Head(300).str(), std::string(300, 'e') + "…");
  const Line shown = Line("Login failed: ") + CleanLine("no\nway");
  EXPECT_EQ(shown, "Login failed: no way");
}

TEST(CleanBlock, KeepsRowsAndTabs) {
  const Block b = CleanBlock("one\r\ntwo\tx\x1b[2J\n\u2028three");
  EXPECT_EQ(b.str(), "one\ntwo\tx\nthree");
  const std::vector<Line> rows = b.Lines();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], "two x");
  EXPECT_TRUE(CleanBlock("").Lines().empty());
}

// Every form a peer may send a secret back in is masked, on its own and inside text.
TEST(Secrets, MaskEveryFormASecretComesBackIn) {
  struct Case {
    std::string secret, raw, want;
  };
  const std::vector<Case> cases = {
      {"hunter2", "bad password hunter2!", "bad password ***!"},
      {"pässwörd9", R"({"detail":"p\u00e4ssw\u00f6rd9 is wrong"})", R"({"detail":"*** is wrong"})"},
      {"pässwörd9", R"(p\u00C4ssw\u00D6rd9 p\u00E4ssw\u00F6rd9)", R"(p\u00C4ssw\u00D6rd9 ***)"},  // other letters
      {"a\"dm\\in", R"(echo: "a\"dm\\in")", R"(echo: "***")"},
      {"a\"dm\\in", R"(twice: a\\\"dm\\\\in)", "twice: ***"},
      {"x/y", R"(path x\/y)", "path ***"},
      {"pässwörd9", "q=p%C3%A4ssw%c3%b6rd9&x=1", "q=***&x=1"},
      {"two words", "q=two+words", "q=***"},
      {"two words", "q=two%20words", "q=***"},
      {"abc", R"(\u0061\u0062\u0063)", "***"},
      {"abc", "%61%62%63", "***"},
      {"abc", R"(\x61\x62\x63)", "***"},
      {"abc", R"(a%62\u0063)", "***"},
      {"tab\there", R"(tab\there)", "***"},
      {"😀x", R"(\ud83d\ude00x)", "***"},
      {"tok", "tok tok", "*** ***"},
      {std::string(12, '\\'), std::string(16, '\\'), "***\\\\\\\\"},
      {"tok", "to", "to"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Secrets({c.secret}).Mask(c.raw), c.want) << c.secret << " in " << c.raw;
    EXPECT_EQ(CleanLine(c.raw, {c.secret}).str(), CleanLine(c.want).str()) << c.secret << " in " << c.raw;
  }
}

TEST(Secrets, OneInsideAnotherIsMaskedWholeAndEmptyIsNoSecret) {
  EXPECT_EQ(Secrets({"pass", "password1"}).Mask("password1 pass"), "*** ***");
  EXPECT_EQ(Secrets({""}).Mask("text"), "text");
  EXPECT_TRUE(Secrets({""}).Empty());
  // A mask never splits a character.
  EXPECT_EQ(Secrets({"\xbf"}).Mask("\xef\xbf\xbd"), "\xef\xbf\xbd");
}

// What the cleaner removes cannot hide a secret from the mask, nor can a cut show part of one.
TEST(CleanLine, MasksASecretSplitByWhatIsCleanedAndBeforeItIsCut) {
  EXPECT_EQ(CleanLine("x hun\x1b[0mter\u200B2 y", {"hunter2"}).str(), "x *** y");
  EXPECT_EQ(CleanLine("two\nwords", {"two words"}).str(), "***");
  EXPECT_EQ(CleanLine("xxxx hunter2", {"hunter2"}, 9).str(), "xxxx ***");  // not "xxxx h…"
}

}  // namespace
}  // namespace text
