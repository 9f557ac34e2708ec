/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the resulting messages, turned into short
 * texts by Describe, with the expected names. The decoder keeps unfinished input between calls to
 * Feed; Pending tells whether it holds any, and Timeout settles it when no more bytes come. The
 * tables of single keys are therefore run with a fresh decoder for each entry, while the tests of
 * splitting, timeouts and pastes call one decoder several times. AllKeys joins the library's own
 * KeySequences with the plain keys listed here, so a new row there is tested without a change
 * here.
 */
#include "term/keys.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>

#include "msg_text.hpp"

namespace term {
namespace {

using testing::Describe;
using Names = std::vector<std::string>;

// One input and the text Describe must give for it; bytes may contain a zero byte, so its length
// counts, not a terminator.
struct Case {
  std::string bytes;
  std::string name;
};

// Keys that are not escape sequences, and a few prefixed with ESC for Alt.
const std::vector<Case>& PlainKeys() {
  // The zero byte is built with a count because a plain literal would convert to an empty string.
  // "\x1b" "b" is split because b is a hex digit and would otherwise become part of the escape.
  static const std::vector<Case> keys = {
      {"\r", "enter"},      {"\n", "enter"},         {"\t", "tab"},         {"\x7f", "backspace"},
      {"\b", "backspace"},  {std::string(1, '\0'), "ctrl+space"},          {"\x01", "ctrl+a"},
      {"\x03", "ctrl+c"},   {"\x12", "ctrl+r"},      {"\x13", "ctrl+s"},    {"\x1a", "ctrl+z"},
      {" ", " "},           {"a", "a"},              {"Q", "Q"},            {"5", "5"},
      {"~", "~"},           {"é", "é"},              {"世", "世"},          {"😀", "😀"},
      {"\x1b" "b", "alt+b"}, {"\x1b\x7f", "alt+backspace"}, {"\x1b\r", "alt+enter"},
      {"\x1b\x01", "alt+ctrl+a"}, {"\x1bé", "alt+é"}, {"\x1b\x1b[D", "alt+left"}, {"\x1b\x1bOA", "alt+up"},
  };
  return keys;
}

std::vector<Case> AllKeys() {
  std::vector<Case> all;
  for (const auto& k : KeySequences()) all.push_back({k.bytes, k.name});
  for (const auto& k : PlainKeys()) all.push_back(k);
  return all;
}

TEST(KeyDecoder, DecodesEveryKnownKeyAlone) {
  for (const auto& k : AllKeys()) {
    KeyDecoder d;
    EXPECT_EQ(Describe(d.Feed(k.bytes)), Names{k.name}) << "bytes: " << ::testing::PrintToString(k.bytes);
    // A complete key must leave nothing held, or the next key would be read as its continuation.
    EXPECT_FALSE(d.Pending()) << k.name;
  }
}

TEST(KeyDecoder, TableCoversTheUsualTerminals) {
  const std::vector<Case> samples = {
      {"\x1b[H", "home"},    {"\x1b[1~", "home"},     {"\x1b[7~", "home"},     {"\x1bOF", "end"},
      {"\x1b[8~", "end"},    {"\x1b[5~", "pgup"},     {"\x1b[6~", "pgdown"},   {"\x1b[2~", "insert"},
      {"\x1b[3~", "delete"}, {"\x1b[Z", "shift+tab"}, {"\x1bOP", "f1"},        {"\x1b[11~", "f1"},
      {"\x1b[[A", "f1"},     {"\x1b[[E", "f5"},       {"\x1b[24~", "f12"},     {"\x1b[1;2A", "shift+up"},
      {"\x1b[1;3D", "alt+left"}, {"\x1b[1;5C", "ctrl+right"}, {"\x1b[1;6B", "ctrl+shift+down"},
      {"\x1b[3;5~", "ctrl+delete"}, {"\x1b[1;2P", "shift+f1"},
  };
  for (const auto& s : samples) {
    KeyDecoder d;
    EXPECT_EQ(Describe(d.Feed(s.bytes)), Names{s.name});
  }
}

TEST(KeyDecoder, KeysSplitAtEveryBytePositionAreJoined) {
  auto cases = AllKeys();
  cases.push_back({"\x1b[<0;10;5M", "mouse:left press 9,4"});
  // Inside a paste the arrow sequence stays raw text instead of becoming a key, and "\r\n" becomes
  // one "\n", even when the cut falls between the two.
  cases.push_back({"\x1b[200~a\x1b[B\r\nb\x1b[201~", "paste:a\x1b[B\nb"});
  for (const auto& k : cases) {
    // Both halves are non-empty, so a key of one byte is skipped and a character of four bytes is
    // cut in three places. The first half must yield nothing, even when it is just ESC.
    for (size_t cut = 1; cut < k.bytes.size(); ++cut) {
      KeyDecoder d;
      EXPECT_EQ(Describe(d.Feed(k.bytes.substr(0, cut))), Names{}) << k.name << " cut at " << cut;
      EXPECT_EQ(Describe(d.Feed(k.bytes.substr(cut))), Names{k.name}) << k.name << " cut at " << cut;
    }
  }
}

TEST(KeyDecoder, RandomConcatenationsDecodeInOrder) {
  const unsigned seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  // The seed differs on each run; attached to every failure below, it lets the same input be built
  // again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const auto all = AllKeys();
  for (int round = 0; round < 50; ++round) {
    std::string bytes;
    Names want;
    const int count = std::uniform_int_distribution(1, 40)(rng);
    for (int i = 0; i < count; ++i) {
      // PlainKeys holds no lone ESC, since the key after it would change its meaning: ESC followed
      // by "b" reads as alt+b, not as two keys.
      const auto& k = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
      bytes += k.bytes;
      want.push_back(k.name);
    }
    KeyDecoder whole;
    ASSERT_EQ(Describe(whole.Feed(bytes)), want);

    KeyDecoder pieces;
    Names got;
    for (size_t at = 0; at < bytes.size();) {
      // Pieces of 1 to 7 bytes both cut sequences apart and put several keys into one read. substr
      // shortens the last piece, and at then passes the end and stops the loop.
      const size_t n = std::uniform_int_distribution<size_t>(1, 7)(rng);
      for (const auto& name : Describe(pieces.Feed(bytes.substr(at, n)))) got.push_back(name);
      at += n;
    }
    ASSERT_EQ(got, want);
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  EXPECT_EQ(Describe(d.Feed("\x1b")), Names{});
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(Describe(d.Timeout()), Names{"esc"});
  EXPECT_FALSE(d.Pending());
  // The timeout has used up the ESC, so this is a plain "a" and not alt+a.
  EXPECT_EQ(Describe(d.Feed("a")), Names{"a"});
}

TEST(KeyDecoder, TimeoutSettlesWhatIsHeld) {
  const std::vector<std::pair<std::string, Names>> cases = {
      {"\x1b\x1b", {"esc", "esc"}},
      {"\x1b[", {"alt+["}},
      {"\x1bO", {"alt+O"}},
      {"\x1b[1;", {}},      // a sequence broken off is dropped, not typed
      {"\xe4\xb8", {}},     // half a character
      {"x\x1b", {"x", "esc"}},
      {"\x1b[200~half\x1b[20", {"paste:half\x1b[20"}},  // a paste whose end never came
  };
  for (const auto& [bytes, want] : cases) {
    KeyDecoder d;
    // Feed gives what is already certain and Timeout adds the rest: for "x\x1b" the "x" comes from
    // Feed and "esc" from Timeout.
    Names got = Describe(d.Feed(bytes));
    for (auto& n : Describe(d.Timeout())) got.push_back(n);
    EXPECT_EQ(got, want) << ::testing::PrintToString(bytes);
    EXPECT_FALSE(d.Pending());
  }
}

// The letter after a dropped sequence shows where decoding resumes: "\x1b[99~a" must give just
// "a", with no part of the sequence typed as text. Timeout is not called, so whatever is expected
// must come from Feed alone.
TEST(KeyDecoder, UnknownSequencesAndBadBytesAreDroppedWhole) {
  const std::vector<std::pair<std::string, Names>> cases = {
      {"\x1b[99~a", {"a"}},
      {"\x1b[?1;2cb", {"b"}},
      {"\x1b[I\x1b[O", {}},          // focus reports
      {"\x1bO9Zc", {"c"}},
      {"\x1b[<1;2Md", {"d"}},        // mouse report missing a field
      {"\x1b[<0;-2147483648;5Me", {"e"}},  // coordinates below one
      {"\x1b[<0;0;5Mf", {"f"}},
      {"\x1b[<0;3;-1mg", {"g"}},
      {"\x1b[<-1;3;4Mh", {"h"}},               // negative button
      {"\x1b[<0;99999999999;5Mi", {"i"}},     // too large for an int
      {"\x1b[<99999999999;1;1Mj", {"j"}},
      {"\xff\x80z", {"z"}},
      {"\x1b[12\x03", {"ctrl+c"}},   // a control byte breaks a sequence off and still counts
      {"\x1bO2\x03", {"ctrl+c"}},    // in the SS3 form too
      {"\x1bO\x1b[A", {"alt+O", "up"}},
      {"\x1bO1\xc3\xa9", {"é"}},
      {"\xc2\x85k", {"k"}},        // a C1 control is no typed character
      {"\xc2\x9b" "1;2Hl", {"1", ";", "2", "H", "l"}},
      {"\x1b\xc2\x90m", {"esc", "m"}},
  };
  for (const auto& [bytes, want] : cases) {
    KeyDecoder d;
    EXPECT_EQ(Describe(d.Feed(bytes)), want) << ::testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, PasteIsOneMessageAcrossReads) {
  KeyDecoder d;
  EXPECT_EQ(Describe(d.Feed("x\x1b[200~line one\rline")), Names{"x"});
  EXPECT_TRUE(d.InPaste());
  // The paste's end marker is split between this read and the next. Its first bytes must be held
  // back, neither reported nor left in the text.
  EXPECT_EQ(Describe(d.Feed(" two\x1b[2")), Names{});
  EXPECT_EQ(Describe(d.Feed("01~q")), (Names{"paste:line one\nline two", "q"}));
  EXPECT_FALSE(d.Pending());
}

// A longer paste keeps its start and says it was cut, so no field takes it as whole.
TEST(KeyDecoder, PasteKeepsAtMostItsLimit) {
  KeyDecoder d;
  const std::string chunk(1 << 16, 'x');
  // The first length passes the limit by two chunks, the second meets it exactly. Both go through
  // the same decoder, so the cut mark of the first paste must not carry over to the second.
  for (const size_t length : {KeyDecoder::kMaxPaste + 2 * chunk.size(), KeyDecoder::kMaxPaste}) {
    SCOPED_TRACE(length);
    d.Feed("\x1b[200~");
    // Whole chunks of 65536 bytes are fed, so the exact case relies on kMaxPaste being a multiple
    // of that; otherwise the last chunk would run over the limit.
    for (size_t fed = 0; fed < length; fed += chunk.size()) {
      EXPECT_EQ(Describe(d.Feed(chunk)), Names{});
    }
    const auto msgs = d.Feed("\x1b[201~q");
    ASSERT_EQ(msgs.size(), 2u);
    const auto* paste = As<PasteMsg>(msgs[0]);
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->text.size(), KeyDecoder::kMaxPaste);
    EXPECT_EQ(paste->cut, length > KeyDecoder::kMaxPaste);
    EXPECT_EQ(Describe(msgs[1]), "q");
  }
}

TEST(KeyDecoder, MouseReports) {
  // The older report form puts each number in one byte, raised by 32: button 0 at 10,5 is sent as
  // the bytes 32, 42 and 37.
  const auto x10 = [](int code, int x, int y) {
    return std::string("\x1b[M") + static_cast<char>(code + 32) + static_cast<char>(x + 32) +
           static_cast<char>(y + 32);
  };
  // Reports count cells from 1 and messages from 0, so 10;5 becomes 9,4. The button code is a sum:
  // 4 is shift, 8 alt, 16 ctrl, 32 motion and 64 the wheel, so 81 = 64 + 16 + 1 is wheeldown with
  // ctrl. A release in the older form does not tell the button, hence "none".
  const std::vector<Case> cases = {
      {"\x1b[<0;10;5M", "mouse:left press 9,4"},
      {"\x1b[<0;10;5m", "mouse:left release 9,4"},
      {"\x1b[<1;1;1M", "mouse:middle press 0,0"},
      {"\x1b[<2;200;100M", "mouse:right press 199,99"},
      {"\x1b[<32;3;4M", "mouse:left motion 2,3"},
      {"\x1b[<35;3;4M", "mouse:none motion 2,3"},
      {"\x1b[<64;5;6M", "mouse:wheelup press 4,5"},
      {"\x1b[<65;5;6M", "mouse:wheeldown press 4,5"},
      {"\x1b[<66;5;6M", "mouse:wheelleft press 4,5"},
      {"\x1b[<67;5;6M", "mouse:wheelright press 4,5"},
      {"\x1b[<128;1;1M", "mouse:backward press 0,0"},
      {"\x1b[<20;2;2M", "mouse:left press 1,1 shift ctrl"},
      {"\x1b[<10;2;2M", "mouse:right press 1,1 alt"},
      {"\x1b[<81;2;2M", "mouse:wheeldown press 1,1 ctrl"},
      {x10(0, 10, 5), "mouse:left press 9,4"},
      {x10(3, 10, 5), "mouse:none release 9,4"},
      {x10(64, 1, 1), "mouse:wheelup press 0,0"},
      {x10(32 + 2, 7, 8), "mouse:right motion 6,7"},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(Describe(d.Feed(c.bytes)), Names{c.name}) << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ModifiedKeyNamesFollowOneOrder) {
  // The generated rows and the names other code matches on must agree.
  std::map<std::string, std::string> byBytes;
  for (const auto& k : KeySequences()) {
    // emplace refuses bytes that are already there, so two rows for one sequence fail here even
    // when their names agree.
    EXPECT_TRUE(byBytes.emplace(k.bytes, k.name).second) << "duplicate row " << k.name;
  }
  // The modifier number is 1 plus shift 1, alt 2 and ctrl 4, so 8 means all three and 7 means alt
  // and ctrl. A missing row reads as an empty name and fails the comparison.
  EXPECT_EQ(byBytes["\x1b[1;8A"], "alt+ctrl+shift+up");
  EXPECT_EQ(byBytes["\x1b[6;7~"], "alt+ctrl+pgdown");
}

}  // namespace
}  // namespace term
