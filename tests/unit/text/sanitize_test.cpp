/*
 * Feeds text through Sanitize and checks what may reach a terminal. A fixed table pins exact
 * results: escape sequences go whole, line breaks and tabs stay, and broken UTF-8 turns into
 * replacement characters. Random byte strings then go through the same function, and their output
 * is judged by IsCleanUtf8, which decodes it and applies the rule to code points. The output is
 * also sanitized a second time and must not change.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "text/sanitize.hpp"
#include "text/utf8.hpp"

namespace text {
namespace {

// U+FFFD spelled out as bytes, so the expected strings do not lean on the UTF-8 code they help to
// check.
const std::string kFFFD = "\xef\xbf\xbd";

TEST(Sanitize, RemovesWhatCouldDriveTheTerminal) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", "plain text"},
      {"a\x1b[31mred\x1b[0m", "ared"},
      {"\x1b[2J\x1b[Hcleared", "cleared"},
      {"title\x1b]0;evil\x07x", "titlex"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1bPq#0;2;0\x1b\\after", "after"},
      {"\x1b(Bok", "ok"},
      {"\x1b" "7saved", "saved"},
      {"\x1b]0;no end\nnext line", "\nnext line"},  // an unterminated string ends at the line break
      {"\x1b[12\nx", "\nx"},
      {"\xc2\x9b" "31mX", "X"},  // C1 CSI, as UTF-8
      {"a\xc2\x85" "b", "ab"},
      {"a\r\nb", "a\nb"},
      {"a\rb", "ab"},
      {"tab\there\n", "tab\there\n"},
      {"bell\x07 del\x7f nul" + std::string(1, '\0'), "bell del nul"},
      {"é世😀", "é世😀"},
      {"\xff", kFFFD},
      {"a\xc3", "a" + kFFFD},
      {"\xe2\x82x", kFFFD + "x"},      // one replacement for a broken-off character
      {"\xc0\x80", kFFFD + kFFFD},     // overlong
      {"\xed\xa0\x80", ""},  // a surrogate goes whole
      {"", ""},
      // Bidirectional controls and zero-width characters draw nothing and change what is seen.
      {"\u202Egnp.exe", "gnp.exe"},
      {"a\u202Ab\u202Bc\u202Cd\u202De", "abcde"},
      {"\u2066x\u2067y\u2068z\u2069", "xyz"},
      {"ad\u200Bmin", "admin"},
      {"a\u200Cb\u200Dc\u200Ed\u200Ff", "abcdf"},
      {"\u2060word\uFEFF", "word"},
      {"\u2065\u2070\u200A", "\u2065\u2070\u200A"},  // their neighbours stay
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Sanitize(in), want) << ::testing::PrintToString(in);
}

// Works on decoded code points because bytes 0x80 to 0x9f are also ordinary continuation bytes: 世
// is e4 b8 96 and must pass, while c2 9b decodes to U+009B and must fail. An empty string passes.
bool IsCleanUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto d = utf8::Decode(std::string_view(s).substr(i));
    if (d.status != utf8::Status::Ok) return false;
    if (d.cp < 0x20 && d.cp != '\n' && d.cp != '\t') return false;
    if (d.cp >= 0x7f && d.cp <= 0x9f) return false;
    if ((d.cp >= 0x200b && d.cp <= 0x200f) || (d.cp >= 0x202a && d.cp <= 0x202e) ||
        d.cp == 0x2060 ||
        (d.cp >= 0x2066 && d.cp <= 0x2069) || d.cp == 0xfeff) {
      return false;
    }
    i += d.len;
  }
  return true;
}

TEST(Sanitize, RandomBytesComeOutCleanAndStable) {
  const unsigned seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Plain random bytes seldom form a sequence, so about half the picks come from these fragments.
  // Side by side they build one: ESC then [ starts a CSI, and c2 then 9b is its C1 form.
  const std::string pieces[] = {"\x1b", "[", "]", "\x07", "\\", "\r", "\n", "\xc2", "\x9b", "\xe4\xb8\x96", "m", "a",
                               "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\x8b", "\xef\xbb\xbf"};
  for (int round = 0; round < 500; ++round) {
    std::string in;
    const int n = std::uniform_int_distribution(0, 60)(rng);
    for (int i = 0; i < n; ++i) {
      if (rng() % 2) {
        in += static_cast<char>(rng() & 0xff);
      } else {
        in += pieces[rng() % std::size(pieces)];
      }
    }
    const std::string out = Sanitize(in);
    ASSERT_TRUE(IsCleanUtf8(out)) << ::testing::PrintToString(in);
    // A second pass would change the text if removing one sequence had joined the bytes around it
    // into another.
    ASSERT_EQ(Sanitize(out), out) << ::testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace text
