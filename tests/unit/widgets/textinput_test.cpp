#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "style/style.hpp"
#include "widgets/textinput.hpp"

using widgets::BlinkMsg;
using widgets::TextInput;

namespace {

class Monochrome {
 public:
  Monochrome() : saved_(style::CurrentProfile()) { style::SetProfile(style::Profile::Monochrome); }
  ~Monochrome() { style::SetProfile(saved_); }

 private:
  style::Profile saved_;
};

const std::string kRev = "\x1b[7m";
const std::string kReset = "\x1b[0m";

term::Msg key(std::string name) { return term::KeyMsg{std::move(name)}; }

TextInput focused(const std::string& value, int cursor) {
  TextInput in;
  in.Focus();
  in.SetValue(value);
  in.SetCursor(cursor);
  return in;
}

// Blinks without waiting, so a test can run the chain's commands.
TextInput instantBlink() {
  TextInput in;
  in.BlinkInterval = std::chrono::milliseconds(0);
  return in;
}

BlinkMsg run(const term::Cmd& cmd) {
  EXPECT_TRUE(cmd);
  if (!cmd) return {};
  term::Msg msg = cmd();
  const auto* b = term::As<BlinkMsg>(msg);
  EXPECT_NE(b, nullptr);
  return b ? *b : BlinkMsg{};
}

}  // namespace

struct EditCase {
  std::string value;
  int cursor;
  std::vector<std::string> keys;
  std::string want;
  int wantCursor;
};
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.value) << " at " << c.cursor << " + " << testing::PrintToString(c.keys);
}

class EditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTest, KeysEditAtTheCursor) {
  const auto& c = GetParam();
  TextInput in = focused(c.value, c.cursor);
  for (const auto& k : c.keys) in.Update(key(k));
  EXPECT_EQ(in.Value(), c.want);
  EXPECT_EQ(in.Position(), c.wantCursor);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        EditCase{"", 0, {"a", "b", "c"}, "abc", 3}, EditCase{"ac", 1, {"b"}, "abc", 2},
        EditCase{"a", 1, {" ", "b"}, "a b", 3}, EditCase{"ab", 1, {"é"}, "aéb", 2},
        EditCase{"", 0, {"日", "本"}, "日本", 2}, EditCase{"abc", 3, {"left", "left", "x"}, "axbc", 2},
        EditCase{"abc", 0, {"right", "ctrl+f"}, "abc", 2}, EditCase{"abc", 2, {"ctrl+b"}, "abc", 1},
        EditCase{"abc", 0, {"left"}, "abc", 0}, EditCase{"abc", 3, {"right"}, "abc", 3},
        EditCase{"abc", 1, {"end"}, "abc", 3}, EditCase{"abc", 1, {"ctrl+e"}, "abc", 3},
        EditCase{"abc", 2, {"home"}, "abc", 0}, EditCase{"abc", 2, {"ctrl+a"}, "abc", 0},
        EditCase{"abc", 3, {"backspace"}, "ab", 2}, EditCase{"abc", 0, {"backspace"}, "abc", 0},
        EditCase{"aé日", 3, {"backspace", "backspace"}, "a", 1}, EditCase{"abc", 1, {"delete"}, "ac", 1},
        EditCase{"abc", 3, {"delete"}, "abc", 3}, EditCase{"hello world", 6, {"ctrl+u"}, "world", 0},
        EditCase{"hello world", 5, {"ctrl+k"}, "hello", 5},
        EditCase{"foo bar  baz", 12, {"ctrl+w"}, "foo bar  ", 9},
        EditCase{"foo bar  ", 9, {"alt+backspace"}, "foo ", 4},
        EditCase{"foo bar baz", 9, {"ctrl+w"}, "foo bar az", 8},  // from inside a word
        EditCase{"foo bar baz", 11, {"alt+left"}, "foo bar baz", 8},
        EditCase{"foo bar baz", 11, {"alt+b", "alt+b"}, "foo bar baz", 4},
        EditCase{"foo bar baz", 0, {"alt+right"}, "foo bar baz", 3},
        EditCase{"foo bar baz", 0, {"alt+f", "alt+f"}, "foo bar baz", 7},
        EditCase{"abc", 1, {"enter", "tab", "up", "down", "esc", "ctrl+r", "ctrl+c", "f1", "alt+x", "shift+tab"},
                 "abc", 1}));

TEST(TextInput, KeysAndPasteActOnlyWhileFocused) {
  TextInput in;
  in.SetValue("abc");
  EXPECT_FALSE(in.Update(key("x")));
  EXPECT_FALSE(in.Update(term::PasteMsg{"yz"}));
  EXPECT_EQ(in.Value(), "abc");
  EXPECT_TRUE(in.Focus());
  EXPECT_TRUE(in.Update(key("x")));
  in.Blur();
  in.Update(key("y"));
  EXPECT_EQ(in.Value(), "abcx");
}

TEST(TextInput, PasteIsFlattenedToOneLine) {
  TextInput in = focused("<>", 1);
  in.Update(term::PasteMsg{"one\r\ntwo\nthree\tfour\x1b[31m\x07!"});
  EXPECT_EQ(in.Value(), "<one two three four!>");  // the colour sequence goes whole
  EXPECT_EQ(in.Position(), 20);
}

TEST(TextInput, CharacterLimitCountsCharacters) {
  TextInput in;
  in.CharLimit = 3;
  in.Focus();
  for (const char* k : {"日", "本", "語", "x"}) in.Update(key(k));
  EXPECT_EQ(in.Value(), "日本語");

  in.SetValue("abcdef");
  EXPECT_EQ(in.Value(), "abc");
  EXPECT_EQ(in.Position(), 3);

}

// A paste that does not fit is refused whole, never cut: a cut token would be
// sent and saved as if it were the one pasted.
TEST(TextInput, APasteThatDoesNotFitIsRefusedWhole) {
  struct Case {
    int limit;
    std::string before, paste, value, refusal;
    bool cut = false;  // the decoder kept only the paste's start
  } cases[] = {
      {300, "", std::string(1'000'000, 't'), "",
       "Paste refused: 1,000,000 characters, this field takes at most 300."},
      {3, "a", "wxyz", "a", "Paste refused: 4 characters, this field takes at most 3."},
      {3, "a", "日本語", "a", "Paste refused: 3 characters, this field has room for 2 more."},
      {3, "ab", "xy", "ab", "Paste refused: 2 characters, this field has room for 1 more."},
      {3, "abc", "x", "abc", "Paste refused: 1 character, this field has room for 0 more."},
      {3, "a", "日本", "日本a", ""},  // exactly fills the field
      {0, "a", std::string(5000, 'x'), std::string(5000, 'x') + "a", ""},  // no limit
      // Past the decoder's 4 MiB only the start arrived: its count is unknown, and
      // no field takes a paste that is not whole, one without a limit neither.
      {300, "", std::string(10, 'x'), "", "Paste refused: more than 4,194,304 bytes, this field takes at most 300.",
       true},
      {0, "a", std::string(10, 'x'), "a", "Paste refused: more than 4,194,304 bytes, more than a paste may hold.",
       true},
  };
  for (const Case& c : cases) {
    TextInput in;
    in.CharLimit = c.limit;
    in.SetValue(c.before);
    in.SetCursor(0);
    in.Focus();
    in.Update(term::PasteMsg{c.paste, c.cut});
    EXPECT_EQ(in.Value(), c.value) << c.before << " + " << c.paste.size();
    EXPECT_EQ(in.PasteRefusal(), c.refusal) << c.before << " + " << c.paste.size();
  }
}

// The screen shows a refusal for as long as it lasts: until the field takes an
// edit, or loses the focus. A key that changes nothing is no edit.
TEST(TextInput, ARefusalLastsUntilTheNextEditTheFieldTakes) {
  TextInput in;
  in.CharLimit = 2;
  in.Focus();
  in.Update(term::PasteMsg{"xyz"});
  EXPECT_FALSE(in.PasteRefusal().empty());
  for (const char* k : {"left", "home", "backspace", "ctrl+k"}) {
    in.Update(key(k));
    EXPECT_FALSE(in.PasteRefusal().empty()) << k << " changes nothing";
  }
  in.Update(widgets::InitialBlinkMsg{});
  EXPECT_FALSE(in.PasteRefusal().empty()) << "the blink is no edit";
  in.Update(key("a"));
  EXPECT_EQ(in.PasteRefusal(), "");
  in.Update(term::PasteMsg{"xyz"});
  in.Update(term::PasteMsg{"b"});
  EXPECT_EQ(in.PasteRefusal(), "");
  EXPECT_EQ(in.Value(), "ab");

  in.Update(term::PasteMsg{"xyz"});
  in.Update(key("c"));
  EXPECT_FALSE(in.PasteRefusal().empty()) << "the field is full: nothing typed is taken";
  in.Blur();
  EXPECT_EQ(in.PasteRefusal(), "") << "the operator moved on";
}

TEST(TextInput, PasswordEchoMasksEveryCharacter) {
  TextInput in;
  in.Echo = widgets::EchoMode::Password;
  in.SetValue("sécret");
  EXPECT_EQ(in.View(), "> ******");
  in.EchoCharacter = "•";
  EXPECT_EQ(in.View(), "> ••••••");
  EXPECT_EQ(in.Value(), "sécret");

  // Word moves would tell where the spaces are: they go to the ends instead.
  in.Focus();
  in.SetValue("my pass word");
  in.Update(key("alt+b"));
  EXPECT_EQ(in.Position(), 0);
  in.Update(key("alt+f"));
  EXPECT_EQ(in.Position(), 12);
  in.Update(key("ctrl+w"));
  EXPECT_EQ(in.Value(), "");
}

TEST(TextInput, PlaceholderShowsWhileEmpty) {
  Monochrome mono;
  TextInput in;
  in.Placeholder = "type here";
  in.PlaceholderStyle = style::Style().Foreground(style::Color::Hex("#565f89"));  // no colour in this profile
  EXPECT_EQ(in.View(), "> type here");
  in.Focus();
  EXPECT_EQ(in.View(), "> " + kRev + "t" + kReset + "ype here");
  in.Update(key("x"));
  EXPECT_EQ(in.View(), "> x" + kRev + " " + kReset);
  in.Prompt = "$ ";
  in.Update(key("backspace"));
  EXPECT_EQ(in.View(), "$ " + kRev + "t" + kReset + "ype here");

  // The cursor cell takes the first character's own bytes, even a broken one.
  in.Placeholder = "\xffhello";
  EXPECT_EQ(in.View(), "$ " + kRev + "\xef\xbf\xbd" + kReset + "hello");
  in.Placeholder = "\xff";
  EXPECT_EQ(in.View(), "$ " + kRev + "\xef\xbf\xbd" + kReset);
  in.Placeholder = "日本";
  EXPECT_EQ(in.View(), "$ " + kRev + "日" + kReset + "本");
}

TEST(TextInput, CursorIsAReverseVideoCell) {
  Monochrome mono;
  TextInput in = focused("abc", 1);
  EXPECT_EQ(in.View(), "> a" + kRev + "b" + kReset + "c");
  in.SetCursor(3);
  EXPECT_EQ(in.View(), "> abc" + kRev + " " + kReset);
  in.Blur();
  EXPECT_EQ(in.View(), "> abc");
}

TEST(TextInput, WidthScrollsToKeepTheCursorInView) {
  TextInput in;
  in.Width = 5;
  in.Focus();
  for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h"}) in.Update(key(k));
  EXPECT_EQ(in.View(), "> efgh ");  // four characters and the cursor's cell
  in.Update(key("home"));
  EXPECT_EQ(in.View(), "> abcde");
  for (int i = 0; i < 5; ++i) in.Update(key("right"));
  EXPECT_EQ(in.View(), "> bcdef");
  in.Update(key("end"));
  for (int i = 0; i < 5; ++i) in.Update(key("backspace"));
  EXPECT_EQ(in.View(), "> abc  ");  // room freed on the right shows the start again

  in.SetValue("日本語");
  in.Width = 4;
  in.Update(key("end"));
  EXPECT_EQ(in.View(), "> 語  ");
  EXPECT_EQ(style::Width(in.View()), 6);

  // However the keys go, the field keeps its width.
  TextInput field;
  field.Width = 6;
  field.Focus();
  const std::vector<std::string> keys = {"a", "日", "b", "left", "left", "c", "本", "home", "d", "end", "e", "f",
                                         "alt+b", "g", "backspace", "delete", "ctrl+e", "x", "y", "ctrl+u"};
  for (const auto& k : keys) {
    field.Update(key(k));
    EXPECT_EQ(style::Width(field.View()), 2 + 6) << "after " << k << ": [" << field.View() << "]";
  }
}

TEST(TextInput, EachInputHasItsOwnID) {
  TextInput a, b;
  EXPECT_NE(a.ID(), b.ID());
}

TEST(TextInputBlink, FocusStartsAChainThatTogglesTheCursor) {
  TextInput in = instantBlink();
  BlinkMsg b1 = run(in.Focus());
  EXPECT_EQ(b1.id, in.ID());
  EXPECT_TRUE(in.CursorVisible());

  BlinkMsg b2 = run(in.Update(b1));
  EXPECT_FALSE(in.CursorVisible());
  EXPECT_EQ(b2.id, in.ID());
  EXPECT_NE(b2.tag, b1.tag);

  run(in.Update(b2));
  EXPECT_TRUE(in.CursorVisible());
}

TEST(TextInputBlink, DropsTicksOfOtherInputsAndOldChains) {
  TextInput in = instantBlink();
  BlinkMsg b1 = run(in.Focus());
  BlinkMsg b2 = run(in.Update(b1));
  ASSERT_FALSE(in.CursorVisible());

  EXPECT_FALSE(in.Update(b1));  // old tag
  EXPECT_FALSE(in.Update(BlinkMsg{in.ID() + 1000, b2.tag}));
  EXPECT_FALSE(in.CursorVisible());

  // A key lights the cursor and starts a new chain; the running one goes stale.
  BlinkMsg b3 = run(in.Update(key("a")));
  EXPECT_TRUE(in.CursorVisible());
  EXPECT_FALSE(in.Update(b2));
  EXPECT_TRUE(in.CursorVisible());
  EXPECT_TRUE(in.Update(b3));
}

TEST(TextInputBlink, BlurredInputEndsTheChain) {
  TextInput in = instantBlink();
  BlinkMsg b1 = run(in.Focus());
  in.Blur();
  EXPECT_FALSE(in.Update(b1));
  EXPECT_TRUE(in.CursorVisible());
  EXPECT_FALSE(in.Update(widgets::InitialBlinkMsg{}));
}

TEST(TextInputBlink, BlinkCommandStartsTheFocusedInput) {
  term::Msg initial = widgets::Blink()();
  ASSERT_NE(term::As<widgets::InitialBlinkMsg>(initial), nullptr);

  TextInput in = instantBlink();
  in.Focus();  // a screen may drop this command and return Blink() instead
  BlinkMsg b = run(in.Update(initial));
  EXPECT_EQ(b.id, in.ID());
  run(in.Update(b));
  EXPECT_FALSE(in.CursorVisible());
}
