// Outside text through the sanitizer, the styles the screens put around it and
// the renderer: nothing but our own sequences and printable UTF-8 comes out.
// The first two bytes pick the window's width and height.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame_check.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "text/sanitize.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  style::SetProfile(style::Profile::TrueColor);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = data[0] % 121;  // 0: unknown, as before the first size report
  const int height = data[1] % 41;
  const std::string_view outside(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string clean = text::Sanitize(outside);
  fuzz::CheckSanitized(clean);
  if (text::Sanitize(clean) != clean) fuzz::Fail("sanitizing again changes the text", clean, 0);

  const style::Style block = style::Style()
                                 .Bold()
                                 .Foreground(style::Color::Hex("#7aa2f7"))
                                 .Border(style::BorderKind::Rounded)
                                 .Padding(1, 2)
                                 .Width(width / 2);
  // A field's line: the cursor mark rides along and must never be drawn.
  const std::string row = style::padRight(style::truncate(clean, 22), 24) + "|" +
                          style::Style().Reverse().Render(style::truncate(clean, 7)) + std::string(term::kCursorMark);
  fuzz::Screen screen(width, height);
  screen.Draw(clean);
  screen.Draw("  header\n" + block.Render(clean) + "\n" + row);
  screen.Draw(style::CutToWidth(block.Render(clean), width / 3 + 1) + "\n" + row + "\n" + clean);
  return 0;
}
