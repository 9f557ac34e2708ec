// Colour profiles and the one place where a colour becomes an escape sequence.
#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstdint>
#include <unordered_map>
#include <string>

#include "style/ansi.hpp"
#include "style/style.hpp"

namespace style {

// The order of the tests decides: noColor wins over everything, and COLORTERM is asked before
// TERM, so "xterm-256color" with "truecolor" gives TrueColor.
Profile DetectProfile(std::string_view term, std::string_view colorterm, bool noColor) {
  if (noColor) return Profile::Monochrome;
  if (term == "dumb") return Profile::NoColor;
  if (colorterm == "truecolor" || colorterm == "24bit") return Profile::TrueColor;
  if (term.find("256color") != std::string_view::npos) return Profile::ANSI256;
  return Profile::ANSI16;
}

Profile DetectProfileFromEnvironment() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string_view(v ? v : "");
  };
  // An empty NO_COLOR counts as unset. The views point into the environment itself, so it must not
  // change until DetectProfile returns.
  return DetectProfile(env("TERM"), env("COLORTERM"), !env("NO_COLOR").empty());
}

namespace {

// Atomic, so that a thread may render while another sets the profile.
std::atomic<Profile> gProfile{Profile::NoColor};

int sq(int v) { return v * v; }

// Index into the xterm-256 palette: the nearer of the 6×6×6 cube and the grey ramp.
int nearest256(Color c) {
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  // The limits are the midpoints between neighbouring levels: 48 lies between 0 and 95, 115
  // between 95 and 135. From there the levels are 40 apart, so 155 gives (155 - 35) / 40 = 3, the
  // level 175.
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  int ri = level(c.r), gi = level(c.g), bi = level(c.b);
  int cubeDist = sq(kLevels[ri] - c.r) + sq(kLevels[gi] - c.g) + sq(kLevels[bi] - c.b);

  int avg = (c.r + c.g + c.b) / 3;
  // Keeps the index in 0..23, the 24 greys from 8 to 238 in steps of 10.
  int grayIndex = avg > 238 ? 23 : (avg > 3 ? (avg - 3) / 10 : 0);
  int gray = 8 + 10 * grayIndex;
  int grayDist = sq(gray - c.r) + sq(gray - c.g) + sq(gray - c.b);

  // A tie goes to the cube. For #808080 the cube offers 135 in each channel, a distance of 3 * 49
  // = 147, but grey 12 is exactly 128, so the result is 244. Black is exact in the cube and gives
  // 16.
  if (grayDist < cubeDist) return 232 + grayIndex;
  return 16 + 36 * ri + 6 * gi + bi;
}

// Index 0..15 of the nearest basic colour, by a red-weighted distance that
// follows perception better than the plain one.
int nearest16(Color c) {
  static constexpr std::array<Color, 16> kPalette = {
      Color::Hex("#000000"), Color::Hex("#800000"), Color::Hex("#008000"), Color::Hex("#808000"),
      Color::Hex("#000080"), Color::Hex("#800080"), Color::Hex("#008080"), Color::Hex("#c0c0c0"),
      Color::Hex("#808080"), Color::Hex("#ff0000"), Color::Hex("#00ff00"), Color::Hex("#ffff00"),
      Color::Hex("#0000ff"), Color::Hex("#ff00ff"), Color::Hex("#00ffff"), Color::Hex("#ffffff"),
  };
  int best = 0;
  // Negative means that nothing has been compared yet.
  long bestDist = -1;
  for (int i = 0; i < 16; ++i) {
    const Color& p = kPalette[i];
    long rmean = (p.r + c.r) / 2;
    // The red and blue weights shift with the mean red, from about 2 and 3 at 0 to about 3 and 2
    // at 255; green stays at 4. The shift by 8 divides by 256 after the multiplication, which
    // keeps the precision.
    long d = ((512 + rmean) * sq(p.r - c.r) >> 8) + 4L * sq(p.g - c.g) + ((767 - rmean) * sq(p.b - c.b) >> 8);
    // Strictly less, so the lower index wins a tie.
    if (bestDist < 0 || d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

void appendNumber(std::string& out, int v) {
  // The values passed here are at most 255, well within the buffer; to_chars writes no terminating
  // null, so r.ptr marks the end.
  char buf[8];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Appends the parameters of one colour, after a ';' when `out` already holds some.
void appendColor(std::string& out, Profile profile, Color c, bool background) {
  using namespace ansi;
  // Must come before the separator, or a colour left out would leave a stray ';' behind.
  if (profile == Profile::NoColor || profile == Profile::Monochrome) return;
  if (out.size() > kCSI.size()) out += ';';
  switch (profile) {
    case Profile::TrueColor:
      out += background ? kBgTrue : kFgTrue;
      appendNumber(out, c.r);
      out += ';';
      appendNumber(out, c.g);
      out += ';';
      appendNumber(out, c.b);
      break;
    case Profile::ANSI256:
      out += background ? kBg256 : kFg256;
      appendNumber(out, nearest256(c));
      break;
    case Profile::ANSI16: {
      int i = nearest16(c);
      // The bright colours 8..15 have a base of their own: index 9 gives 90 + 1 = 91 as foreground
      // and 101 as background, index 2 gives 32 and 42.
      int base = i < 8 ? (background ? kBg16 : kFg16) : (background ? kBg16Bright : kFg16Bright);
      appendNumber(out, base + i % 8);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void SetProfile(Profile profile) { gProfile.store(profile); }
Profile CurrentProfile() { return gProfile.load(); }

namespace ansi {

std::string Sgr(Profile profile, bool bold, bool reverse, const Color* fg, const Color* bg) {
  if (profile == Profile::NoColor) return {};
  const bool colours = profile != Profile::Monochrome;
  // An empty result tells the callers to write no reset either. Colours alone in Monochrome end
  // here.
  if (!bold && !reverse && !(colours && (fg || bg))) return {};
  // Built in place: every styled piece of every frame asks for one.
  std::string out;
  // The longest sequence, bold and reverse with two true colours, takes 40 bytes.
  out.reserve(48);
  out += kCSI;
  auto add = [&out](std::string_view p) {
    if (out.size() > kCSI.size()) out += ';';
    out += p;
  };
  if (bold) add(kBold);
  if (reverse) add(kReverse);
  if (fg) appendColor(out, profile, *fg, false);
  if (bg) appendColor(out, profile, *bg, true);
  out += kSGREnd;
  return out;
}

std::string_view CachedSgr(Profile profile, bool bold, bool reverse, const Color* fg, const Color* bg,
                           std::string& scratch) {
  auto rgb = [](const Color* c) -> std::uint64_t { return c ? (std::uint64_t{c->r} << 16 | c->g << 8 | c->b) : 0; };
  // Each input has bits of its own: background in 0..23, foreground in 24..47, then four flags,
  // and the profile from 52 up. The two presence flags are needed because black and no colour both
  // give 0.
  const std::uint64_t key = static_cast<std::uint64_t>(profile) << 52 | std::uint64_t{bold} << 51 |
                            std::uint64_t{reverse} << 50 | std::uint64_t{fg != nullptr} << 49 |
                            std::uint64_t{bg != nullptr} << 48 | rgb(fg) << 24 | rgb(bg);
  // Nodes stay where they are, so the views handed out stay valid.
  thread_local std::unordered_map<std::uint64_t, std::string> cache;
  constexpr std::size_t kMaxEntries = 256;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // A full cache drops nothing, since that would break views still in use. New styles are then
  // built anew on each call, and their view lasts only until `scratch` changes.
  if (cache.size() >= kMaxEntries) {
    scratch = Sgr(profile, bold, reverse, fg, bg);
    return scratch;
  }
  return cache.emplace(key, Sgr(profile, bold, reverse, fg, bg)).first->second;
}

}  // namespace ansi
}  // namespace style
