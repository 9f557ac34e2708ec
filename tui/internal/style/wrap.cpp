// Word wrapping that measures in cells and carries styles across line breaks.
#include <string>
#include <vector>

#include "style/ansi.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"

namespace style::ansi {
namespace {

enum class Kind { Escape, Space, Char };

struct Unit {
  Kind kind;
  std::string_view text;
  int width;
};

// A word (with the leading spaces of the line or its trailing ones) or the run
// of spaces between two words, where a line may break.
struct Piece {
  bool separator = false;
  bool hasChar = false;
  std::vector<Unit> units;
  int width = 0;
};

std::vector<Piece> split(std::string_view line) {
  std::vector<Piece> pieces(1);
  for (std::size_t i = 0; i < line.size();) {
    Unit u{};
    if (std::size_t e = text::EscapeLength(line, i)) {
      u = {Kind::Escape, line.substr(i, e), 0};
    } else if (line[i] == ' ') {
      u = {Kind::Space, line.substr(i, 1), 1};
    } else {
      const text::Glyph g = text::NextGlyph(line, i);
      u = {Kind::Char, line.substr(i, g.len), g.width};
    }
    i += u.text.size();

    Piece* cur = &pieces.back();
    if (u.kind == Kind::Char && cur->separator) {
      pieces.emplace_back();
    } else if (u.kind == Kind::Space && !cur->separator && cur->hasChar) {
      pieces.emplace_back().separator = true;
    }
    cur = &pieces.back();
    cur->units.push_back(u);
    cur->width += u.width;
    cur->hasChar = cur->hasChar || u.kind == Kind::Char;
  }
  // Spaces at the end of the line belong to its last word, like those at its start.
  if (pieces.size() > 1 && pieces.back().separator) {
    Piece tail = std::move(pieces.back());
    pieces.pop_back();
    for (auto& u : tail.units) pieces.back().units.push_back(u);
    pieces.back().width += tail.width;
  }
  return pieces;
}

class Wrapper {
 public:
  explicit Wrapper(int limit) : limit_(limit) {}

  void place(const Piece& sep, const Piece& word) {
    if (width_ > 0 && width_ + sep.width + word.width > limit_) {
      newLine();
      // The spaces are dropped at the break; their escapes still take effect.
      for (const auto& u : sep.units) {
        if (u.kind == Kind::Escape) track(u);
      }
    } else {
      put(sep);
    }
    put(word);
  }

  void put(const Piece& piece) {
    for (const auto& u : piece.units) {
      if (u.kind != Kind::Escape && width_ > 0 && width_ + u.width > limit_) newLine();
      emit(u);
    }
  }

  std::vector<std::string> finish() {
    lines_.push_back(std::move(cur_));
    return std::move(lines_);
  }

 private:
  // An escape of dropped spaces: styles only change the state; others are kept.
  void track(const Unit& u) {
    if (IsSGR(u.text)) {
      apply(u.text);
    } else {
      reopen();
      cur_ += u.text;
    }
  }

  void apply(std::string_view sgr) {
    if (IsReset(sgr)) {
      active_.clear();
    } else if (sgr.substr(kCSI.size(), 2) == "0;") {
      active_ = sgr;
    } else {
      active_ += sgr;
    }
  }

  void emit(const Unit& u) {
    reopen();
    cur_ += u.text;
    width_ += u.width;
    if (u.kind == Kind::Escape && IsSGR(u.text)) apply(u.text);
  }

  void reopen() {
    if (fresh_) {
      cur_ += active_;
      fresh_ = false;
    }
  }

  void newLine() {
    if (!fresh_ && !active_.empty()) cur_ += kReset;
    lines_.push_back(std::move(cur_));
    cur_.clear();
    width_ = 0;
    fresh_ = true;
  }

  int limit_;
  std::vector<std::string> lines_;
  std::string cur_;
  int width_ = 0;
  std::string active_;  // the styles in force, to reopen after a break
  bool fresh_ = false;  // the first line reopens nothing: its escapes are in the text
};

}  // namespace

std::vector<std::string> Wrap(std::string_view line, int limit) {
  if (limit <= 0) return {std::string(line)};
  auto pieces = split(line);
  Wrapper w(limit);
  w.put(pieces[0]);
  for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) w.place(pieces[i], pieces[i + 1]);
  return w.finish();
}

}  // namespace style::ansi
