// Outside text through the cleaners with a secret: what comes out is clean,
// within its bound, stable when cleaned again, and never shows the secret.
// The first byte is the secret's length, the secret follows, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame_check.hpp"
#include "text/clean.hpp"
#include "text/sanitize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t secretSize = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::string_view secret(reinterpret_cast<const char*>(data) + 1, secretSize);
  const std::string_view outside(reinterpret_cast<const char*>(data) + 1 + secretSize, size - 1 - secretSize);
  const text::Secrets secrets{secret};
  constexpr std::size_t kBound = 64;

  const text::Line line = text::CleanLine(outside, secrets, kBound);
  fuzz::CheckSanitized(line.str());
  if (line.str().find_first_of("\n\t") != std::string::npos) fuzz::Fail("a line break in a Line", line.str(), 0);
  if (line.size() > kBound) fuzz::Fail("longer than its bound", line.str(), 0);
  if (text::CleanLine(line.str()).str() != line.str()) fuzz::Fail("cleaning again changes the Line", line.str(), 0);

  const text::Block block = text::CleanBlock(outside, secrets);
  fuzz::CheckSanitized(block.str());
  // A secret with a mask in it is found again inside the mask, and one that is
  // no clean text (a broken character) is no password typed; any other never shows.
  if (!secret.empty() && secret.find('*') == std::string_view::npos && text::Sanitize(secret) == secret) {
    if (line.str().find(secret) != std::string::npos) fuzz::Fail("the secret shows in a Line", line.str(), 0);
    if (block.str().find(secret) != std::string::npos) fuzz::Fail("the secret shows in a Block", block.str(), 0);
  }
  return 0;
}
