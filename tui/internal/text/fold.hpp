// Case-insensitive matching, for filtering what a screen shows.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` with every letter in one case (Unicode simple case folding); broken
// UTF-8 stays as it is.
std::string Fold(std::string_view s);

// Whether `s` contains `folded` (already Fold()ed), ignoring case.
bool ContainsFolded(std::string_view s, std::string_view folded);

}  // namespace text
