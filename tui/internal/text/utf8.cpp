/*
 * Converts between UTF-8 bytes and code points, one character at a time. Decode reports a length
 * of at least 1 whatever the status, so a loop that steps by it always advances.
 */
#include "text/utf8.hpp"

namespace text::utf8 {

Decoded Decode(std::string_view s) {
  // s must not be empty.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {Status::Ok, b0, 1};

  int need;
  char32_t cp;
  // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {Status::Invalid, 0, 1};
  }

  int i = 1;
  for (; i <= need; ++i) {
    // The bytes so far were valid but s ended, so the length is all of s.
    if (i >= static_cast<int>(s.size())) return {Status::Incomplete, 0, i};
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    // The offending byte is not counted and gets decoded afresh: E2 41 is Invalid with length 1,
    // then "A".
    if (b < min || b > max) return {Status::Invalid, 0, i};
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Status::Ok, cp, need + 1};
}

// The range of cp is the caller's to keep; nothing is checked here.
void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace text::utf8
