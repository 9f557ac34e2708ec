// A "/" filter line over a list: what is typed keeps the rows whose shown text
// contains it, ignoring case. While Typing() the line takes every key, as any
// text field does; "enter" keeps the filter and hands the keys back to the list
// (an empty filter closes), "esc" empties and closes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/term.hpp"
#include "widgets/textinput.hpp"

namespace widgets {

class Filter {
 public:
  Filter();

  bool Shown() const { return typing_ || !input_.Value().empty(); }
  bool Typing() const { return typing_; }
  const std::string& Text() const { return input_.Value(); }

  // "/": the line opens, or takes the keys again, keeping its text.
  void Start();
  // Empties and closes the line.
  void Clear();

  struct Step {
    term::Cmd cmd;
    bool changed = false;  // the filter text changed: the shown rows must be found again
  };
  // Acts only while typing; keys and pastes.
  Step Update(const term::Msg& msg);

  bool Matches(std::string_view shown) const;

  // The indices of the rows kept among `count`, whose shown text textOf(i) gives.
  template <class TextOf>
  std::vector<int> Apply(int count, TextOf&& textOf) const {
    std::vector<int> kept;
    for (int i = 0; i < count; ++i)
      if (Matches(textOf(i))) kept.push_back(i);
    return kept;
  }

  // "  / text  (n of m)", with the cursor while typing.
  std::string View(int shown, int total) const;

 private:
  TextInput input_;
  std::string folded_;
  bool typing_ = false;
};

// Where `row` is among the kept rows, or 0 (the first kept row) when it is not.
int PositionOf(const std::vector<int>& kept, int row);

}  // namespace widgets
