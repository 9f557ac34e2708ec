/*
 * Lowers text character by character for matching that ignores case. ContainsFolded lowers only
 * the text searched, so its second argument must have been through Fold.
 */
#include "text/fold.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "text/utf8.hpp"

namespace text {

namespace {

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += lowerAscii(s[i++]);
      continue;
    }
    const utf8::Decoded d = utf8::Decode(s.substr(i));
    if (d.status == utf8::Status::Ok) {
      // The lowered character may take fewer or more bytes, so offsets in the result need not fit
      // s: the Kelvin sign U+212A, three bytes, becomes "k".
      utf8::Append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.cp))));
    } else {
      out.append(s.substr(i, static_cast<std::size_t>(d.len)));
    }
    i += static_cast<std::size_t>(d.len);
  }
  return out;
}

bool ContainsFolded(std::string_view s, std::string_view folded) {
  if (folded.empty()) return true;
  // Most shown texts are ASCII: compare in place rather than building a copy.
  if (isAscii(s)) {
    // Lowered ASCII stays ASCII, so a non-ASCII byte in `folded` rightly finds nothing here.
    return std::search(s.begin(), s.end(), folded.begin(), folded.end(),
                       [](char a, char b) { return lowerAscii(a) == b; }) != s.end();
  }
  return Fold(s).find(folded) != std::string::npos;
}

}  // namespace text
