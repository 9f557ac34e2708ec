// Text from outside (server answers, program output, files), made safe to draw.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Removes escape sequences, control characters (keeps "\n" and "\t"),
// bidirectional controls and zero-width characters, and replaces invalid UTF-8
// with U+FFFD.
std::string Sanitize(std::string_view s);

}  // namespace text
