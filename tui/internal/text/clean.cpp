#include "text/clean.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

#include "text/sanitize.hpp"
#include "text/utf8.hpp"

namespace text {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the `n` hex digits at s[p], or -1 when they are not all there.
long HexAt(std::string_view s, std::size_t p, int n) {
  if (p + n > s.size()) return -1;
  long v = 0;
  for (int k = 0; k < n; ++k) {
    const int d = HexDigit(s[p + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

std::size_t BackslashesAt(std::string_view s, std::size_t p) {
  std::size_t k = 0;
  while (p + k < s.size() && s[p + k] == '\\') ++k;
  return k;
}

char JsonControl(char c) {
  switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// One way the raw bytes from `raw` on may stand for the secret's bytes from
// `secret` on: raw [raw, rawEnd) is secret [secret, secretEnd).
struct Step {
  std::size_t rawEnd;
  std::size_t secretEnd;
};

// A "\uXXXX" after a run of backslashes (escaped once or more): the UTF-8 of
// its character, a surrogate pair read whole, and where it ends.
std::optional<std::pair<std::string, std::size_t>> UnicodeEscape(std::string_view raw, std::size_t u) {
  const long unit = HexAt(raw, u + 1, 4);
  if (unit < 0 || (unit >= 0xDC00 && unit < 0xE000)) return std::nullopt;
  std::size_t end = u + 5;
  char32_t cp = static_cast<char32_t>(unit);
  if (unit >= 0xD800 && unit < 0xDC00) {
    const std::size_t k = BackslashesAt(raw, end);
    if (k == 0 || end + k >= raw.size() || raw[end + k] != 'u') return std::nullopt;
    const long low = HexAt(raw, end + k + 1, 4);
    if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
    cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    end += k + 5;
  }
  std::string bytes;
  utf8::Append(bytes, cp);
  return std::pair{std::move(bytes), end};
}

// Every way the raw bytes at `p` may stand for the secret's bytes at `i`.
template <class F>
void ForEachStep(std::string_view raw, std::size_t p, std::string_view secret, std::size_t i, F&& step) {
  const char want = secret[i];
  const char c = raw[p];
  if (c == want) step(Step{p + 1, i + 1});
  if (c == '+' && want == ' ') step(Step{p + 1, i + 1});
  if (c == '%') {
    if (const long b = HexAt(raw, p + 1, 2); b >= 0 && static_cast<char>(b) == want) step(Step{p + 3, i + 1});
  }
  if (c != '\\') return;
  // A run of backslashes escapes the character after it, once or more deeply.
  const std::size_t k = BackslashesAt(raw, p);
  if (want == '\\') {
    if (k >= 2) step(Step{p + 2, i + 1});
    if (k >= 4) step(Step{p + 4, i + 1});
  }
  const std::size_t at = p + k;
  if (at >= raw.size()) return;
  const char e = raw[at];
  if ((e == '"' || e == '/' || e == '\'') && e == want) step(Step{at + 1, i + 1});
  if (const char control = JsonControl(e); control != 0 && control == want) step(Step{at + 1, i + 1});
  if (e == 'x') {
    if (const long b = HexAt(raw, at + 1, 2); b >= 0 && static_cast<char>(b) == want) step(Step{at + 3, i + 1});
  }
  if (e == 'u') {
    if (const auto u = UnicodeEscape(raw, at); u && secret.substr(i).starts_with(u->first))
      step(Step{u->second, i + u->first.size()});
  }
}

// Where a form of `secret` that starts at raw[p] ends, if one does. The forms
// branch only where an escape could stand for the byte itself; the byte as it
// is is tried first, each place is tried once, and a budget bounds the search
// on crafted input.
std::optional<std::size_t> MatchAt(std::string_view raw, std::size_t p, std::string_view secret) {
  std::vector<Step> todo = {{p, 0}};
  std::unordered_set<std::uint64_t> seen;
  std::size_t budget = 64 + 64 * secret.size();
  while (!todo.empty() && budget > 0) {
    --budget;
    const Step at = todo.back();
    todo.pop_back();
    if (at.secretEnd == secret.size()) return at.rawEnd;
    if (at.rawEnd >= raw.size() || !seen.insert((std::uint64_t{at.rawEnd} << 32) | at.secretEnd).second) continue;
    const std::size_t before = todo.size();
    ForEachStep(raw, at.rawEnd, secret, at.secretEnd, [&todo](Step next) { todo.push_back(next); });
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(before), todo.end());
  }
  return std::nullopt;
}

std::string MaskOne(std::string_view raw, std::string_view secret) {
  std::array<bool, 256> starts{};
  for (const char c : {secret[0], '%', '\\'}) starts[static_cast<unsigned char>(c)] = true;
  if (secret[0] == ' ') starts['+'] = true;

  // A match begins and ends where characters do, so a mask never splits one.
  const auto inside = [raw](std::size_t i) {
    return i < raw.size() && (static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80;
  };
  std::string out;
  std::size_t copied = 0;
  for (std::size_t p = 0; p < raw.size();) {
    if (!starts[static_cast<unsigned char>(raw[p])] || inside(p)) {
      ++p;
      continue;
    }
    const std::optional<std::size_t> end = MatchAt(raw, p, secret);
    if (!end || inside(*end)) {
      ++p;
      continue;
    }
    out.append(raw.substr(copied, p - copied)).append(kMask);
    p = copied = *end;
  }
  if (copied == 0) return std::string(raw);
  out.append(raw.substr(copied));
  return out;
}

// At most `maxBytes` bytes, "…" included, cut where a character starts.
void CutTo(std::string& s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return;
  std::size_t n = maxBytes >= kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  if (maxBytes >= kEllipsis.size()) s += kEllipsis;
}

enum class Rows { One, Many };

// Masked before cleaning, so a secret with a blank or a tab is found as it
// was sent, and after, so a character slipped inside one cannot hide it.
std::string Cleaned(std::string_view raw, const Secrets& secrets, Rows rows) {
  std::string s = Sanitize(secrets.Empty() ? raw : std::string_view(secrets.Mask(raw)));
  if (rows == Rows::One) std::replace_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
  return secrets.Empty() ? s : secrets.Mask(s);
}

}  // namespace

Secrets::Secrets(std::initializer_list<std::string_view> secrets) {
  for (std::string_view s : secrets) Add(s);
}

Secrets& Secrets::Add(std::string_view secret) {
  if (secret.empty() || std::find(list_.begin(), list_.end(), secret) != list_.end()) return *this;
  list_.emplace_back(secret);
  std::stable_sort(list_.begin(), list_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return *this;
}

std::string Secrets::Mask(std::string_view s) const {
  std::string out(s);
  for (const std::string& secret : list_) out = MaskOne(out, secret);
  return out;
}

Line Line::Own(std::string words) {
  Line line;
  line.text_ = std::move(words);
  return line;
}

Line Line::Head(std::size_t chars) const {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text_.size() && n < chars; ++n) {
    const utf8::Decoded d = utf8::Decode(std::string_view(text_).substr(i));
    i += static_cast<std::size_t>(d.len);
  }
  if (i >= text_.size()) return *this;
  return Own(text_.substr(0, i) + std::string(kEllipsis));
}

Line Line::Cut(std::size_t maxBytes) const {
  if (text_.size() <= maxBytes) return *this;
  std::string s = text_;
  CutTo(s, maxBytes);
  return Own(std::move(s));
}

std::vector<Line> Block::Lines() const {
  std::vector<Line> lines;
  if (text_.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text_.find('\n', start);
    std::string row = text_.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::replace(row.begin(), row.end(), '\t', ' ');
    lines.push_back(Line::Own(std::move(row)));
    if (nl == std::string::npos) return lines;
    start = nl + 1;
  }
}

Line CleanLine(std::string_view raw, const Secrets& secrets, std::size_t maxBytes) {
  std::string s = Cleaned(raw, secrets, Rows::One);
  CutTo(s, maxBytes);
  return Line::Own(std::move(s));
}

Block CleanBlock(std::string_view raw, const Secrets& secrets, std::size_t maxBytes) {
  std::string s = Cleaned(raw, secrets, Rows::Many);
  CutTo(s, maxBytes);
  return Block(std::move(s));
}

}  // namespace text
