#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "style/style.hpp"
#include "widgets/textinput.hpp"

using widgets::TextInput;

namespace {

class Monochrome {
 public:
  Monochrome() : saved_(style::CurrentProfile()) { style::SetProfile(style::Profile::Monochrome); }
  ~Monochrome() { style::SetProfile(saved_); }

 private:
  style::Profile saved_;
};

term::Msg key(std::string name) { return term::KeyMsg{std::move(name)}; }

TextInput focused(const std::string& value, int cursor) {
  TextInput in;
  in.Focus();
  in.SetValue(value);
  in.SetCursor(cursor);
  return in;
}

// The view with the cursor mark shown as "|", so a case reads where the cursor is.
std::string drawn(const TextInput& in) {
  std::string view = in.View();
  for (std::size_t at; (at = view.find(term::kCursorMark)) != std::string::npos;)
    view.replace(at, term::kCursorMark.size(), "|");
  return view;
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
  in.Focus();
  in.Update(key("x"));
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
  in.Update(term::MouseMsg{});
  EXPECT_FALSE(in.PasteRefusal().empty()) << "a click is no edit";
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
  EXPECT_EQ(drawn(in), "> type here");
  in.Focus();
  EXPECT_EQ(drawn(in), "> |type here");
  in.Update(key("x"));
  EXPECT_EQ(drawn(in), "> x| ");
  in.Prompt = "$ ";
  in.Update(key("backspace"));
  EXPECT_EQ(drawn(in), "$ |type here");

  // A field narrower than the placeholder's first character keeps a cell for the cursor.
  in.Placeholder = "日本";
  in.Width = 1;
  EXPECT_EQ(drawn(in), "$ | ");
  in.Blur();
  EXPECT_EQ(drawn(in), "$  ");
}

// The terminal's own cursor marks the place: no cell is drawn as a cursor,
// so the view is the same text focused or not, bar the mark and the blank
// the cursor takes after the last character.
TEST(TextInput, TheCursorIsAMarkAtTheInsertionPoint) {
  Monochrome mono;
  struct Case {
    std::string value;
    int cursor;
    int width;
    bool password;
    std::string want;
  } cases[] = {
      {"abc", 1, 0, false, "> a|bc"},
      {"abc", 0, 0, false, "> |abc"},
      {"abc", 3, 0, false, "> abc| "},
      {"日本語", 1, 0, false, "> 日|本語"},
      {"sécret", 2, 0, true, "> **|****"},
      {"abcdefgh", 8, 5, false, "> efgh| "},   // scrolled: the cursor stays in view
      {"abcdefgh", 0, 5, false, "> |abcde"},
      {"abcdefgh", 4, 5, false, "> d|efgh"},   // back from the end: the view holds still
  };
  for (const Case& c : cases) {
    TextInput in;
    in.Width = c.width;
    if (c.password) in.Echo = widgets::EchoMode::Password;
    in.Focus();
    in.SetValue(c.value);
    in.SetCursor(c.cursor);
    EXPECT_EQ(drawn(in), c.want) << c.value << " at " << c.cursor;
    std::string unmarked = in.View();
    unmarked.erase(unmarked.find(term::kCursorMark), term::kCursorMark.size());
    EXPECT_EQ(unmarked.find('\x1b'), std::string::npos) << "no cell is drawn as a cursor: " << drawn(in);
    in.Blur();
    EXPECT_EQ(in.View().find(term::kCursorMark), std::string::npos) << "a field without the focus has no cursor";
  }
}

TEST(TextInput, WidthScrollsToKeepTheCursorInView) {
  TextInput in;
  in.Width = 5;
  in.Focus();
  for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h"}) in.Update(key(k));
  EXPECT_EQ(drawn(in), "> efgh| ");  // four characters and the cursor's cell
  in.Update(key("home"));
  EXPECT_EQ(drawn(in), "> |abcde");
  for (int i = 0; i < 5; ++i) in.Update(key("right"));
  EXPECT_EQ(drawn(in), "> bcde|f");
  in.Update(key("end"));
  for (int i = 0; i < 5; ++i) in.Update(key("backspace"));
  EXPECT_EQ(drawn(in), "> abc|  ");  // room freed on the right shows the start again

  in.SetValue("日本語");
  in.Width = 4;
  in.Update(key("end"));
  EXPECT_EQ(drawn(in), "> 語|  ");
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
