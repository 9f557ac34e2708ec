// UTF-8 decoding and encoding, byte by byte, with broken input reported rather than guessed at.
#pragma once

#include <string>
#include <string_view>

namespace text::utf8 {

enum class Status { Ok, Invalid, Incomplete };

struct Decoded {
  Status status = Status::Invalid;
  char32_t cp = 0;
  // Ok: bytes of the character. Invalid: bytes of the maximal invalid prefix
  // (at least 1). Incomplete: bytes present so far.
  int len = 1;
};

// Decodes the character at the start of `s` (which must not be empty).
Decoded Decode(std::string_view s);

void Append(std::string& out, char32_t cp);

// U+FFFD, what a broken sequence is drawn as.
inline constexpr char32_t kReplacementChar = U'\uFFFD';
inline constexpr std::string_view kReplacement = "\xef\xbf\xbd";

}  // namespace text::utf8
