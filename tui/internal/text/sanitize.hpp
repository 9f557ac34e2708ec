// Text from outside (server answers, program output, files), made safe to draw.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Removes escape sequences, control characters (keeps "\n" and "\t"), format
// characters (a zero-width joiner inside an emoji stays), line and paragraph
// separators and surrogates, and replaces other invalid UTF-8 with U+FFFD.
// The cleaners of clean.hpp build on it.
std::string Sanitize(std::string_view s);

}  // namespace text
