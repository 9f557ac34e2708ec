// How a target reports a broken promise: a message on standard error and an
// abort, which libFuzzer takes as a crash and keeps the input of.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// `bytes` around `at` go to the report in hex.
[[noreturn]] inline void Fail(const char* what, std::string_view bytes = {}, std::size_t at = 0) {
  std::fprintf(stderr, "%s at byte %zu of %zu:", what, at, bytes.size());
  for (std::size_t i = at > 24 ? at - 24 : 0; i < bytes.size() && i < at + 24; ++i)
    std::fprintf(stderr, i == at ? " [%02x]" : " %02x", static_cast<unsigned char>(bytes[i]));
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace fuzz
