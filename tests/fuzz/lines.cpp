// Splitting a program's output into lines: the lines are the output itself,
// cut only at line breaks (a "\r" before one dropped), and only a line over
// the limit stops the split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fail.hpp"
#include "runner/runner.hpp"

namespace {

constexpr std::size_t kMaxLine = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view out(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = runner::splitLines(out);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at == out.size()) fuzz::Fail("a line past the end", out, at);
    if (line.size() > kMaxLine) fuzz::Fail("a line over the limit", out, at);
    if (out.substr(at, line.size()) != line) fuzz::Fail("a line that is not the output's", out, at);
    at += line.size();
    if (at == out.size()) continue;  // the last line, without a break after it
    if (out.substr(at, 2) == "\r\n") {
      at += 2;
    } else if (out[at] == '\n') {
      ++at;
    } else {
      fuzz::Fail("a line cut short", out, at);
    }
  }
  // What is left, if anything, begins with a line over the limit.
  if (at < out.size() && out.substr(at, out.find('\n', at) - at).size() <= kMaxLine)
    fuzz::Fail("the split stopped early", out, at);
  return 0;
}
