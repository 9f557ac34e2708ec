// Outside text (server answers, program output, followed logs, files, the
// environment) enters the console here, once, where it arrives: cleaned of
// what a terminal would act on, cut to a bound, and with the secrets the
// console holds masked. What comes out says so by its type, and the screens
// only draw it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// What a secret is shown as.
inline constexpr std::string_view kMask = "***";

// The secrets in the hands of the code that takes outside text in: a password
// typed, the access token, an integration's token. A peer may send one back
// as it was sent, JSON-escaped ("\"", "\\", "\/", "\u00e4" in either case),
// percent-encoded ("%C3%A4", "+" for a blank) or with its characters escaped
// one by one; each of these forms is masked.
class Secrets {
 public:
  Secrets() = default;
  Secrets(std::initializer_list<std::string_view> secrets);

  // An empty secret is no secret.
  Secrets& Add(std::string_view secret);
  bool Empty() const { return list_.empty(); }

  // `s` with every secret, in any of its forms, as kMask.
  std::string Mask(std::string_view s) const;

 private:
  std::vector<std::string> list_;  // longest first, so one inside another is masked whole
};

// The most bytes kept of one row of outside text (a name, a cell, a failure's
// words), and of a text of several rows.
inline constexpr std::size_t kLineBytes = 4096;
inline constexpr std::size_t kBlockBytes = 64 * 1024;

inline constexpr std::string_view kEllipsis = "…";

// Text to draw on one row: no escape sequences, controls, format characters,
// separators or broken UTF-8, line breaks and tabs as blanks, secrets masked,
// cut to its bound. Made only by CleanLine, from the console's own literals, or
// by Own for words the console put together itself.
class Line {
 public:
  Line() = default;
  // A literal is the console's own words.
  template <std::size_t N>
  Line(const char (&own)[N]) : text_(own, N - 1) {}  // NOLINT(google-explicit-constructor)
  // Words the console put together from its own texts and numbers.
  static Line Own(std::string words);

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return text_; }     // NOLINT(google-explicit-constructor)
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  void clear() { text_.clear(); }

  // At most `chars` characters, then "…" when there were more.
  Line Head(std::size_t chars) const;
  // At most `maxBytes` bytes, "…" included when cut.
  Line Cut(std::size_t maxBytes) const;

  Line& operator+=(const Line& more) {
    text_ += more.text_;
    return *this;
  }
  friend Line operator+(Line a, const Line& b) { return a += b; }
  friend bool operator==(const Line& a, std::string_view b) { return a.text_ == b; }
  friend std::ostream& operator<<(std::ostream& os, const Line& line) { return os << line.text_; }

 private:
  std::string text_;
};

// Text of several rows: as a Line, but line breaks ("\r\n" as "\n") and tabs stay.
class Block {
 public:
  Block() = default;
  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT(google-explicit-constructor)
  bool empty() const { return text_.empty(); }
  // Its rows, each a Line.
  std::vector<Line> Lines() const;
  friend bool operator==(const Block& a, std::string_view b) { return a.text_ == b; }

 private:
  explicit Block(std::string text) : text_(std::move(text)) {}
  friend Block CleanBlock(std::string_view raw, const Secrets& secrets, std::size_t maxBytes);
  std::string text_;
};

// Outside text as one row of at most `maxBytes` bytes ("…" included when cut).
Line CleanLine(std::string_view raw, const Secrets& secrets = {}, std::size_t maxBytes = kLineBytes);
// Outside text of several rows, at most `maxBytes` bytes.
Block CleanBlock(std::string_view raw, const Secrets& secrets = {}, std::size_t maxBytes = kBlockBytes);

}  // namespace text
