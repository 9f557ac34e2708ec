// Trimming white space off program output and file lines.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Without leading and trailing ASCII white space (blank, tab, line breaks, vertical tab, form feed).
inline std::string TrimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(ws);
  return std::string(s.substr(begin, end - begin + 1));
}

}  // namespace text
