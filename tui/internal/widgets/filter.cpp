#include "widgets/filter.hpp"

#include <algorithm>

#include "text/fold.hpp"

namespace widgets {

namespace {
constexpr const char* kPrompt = "  / ";
// Bounded like every other field; no row it matches is drawn that long.
constexpr int kFilterCharLimit = 300;
}

Filter::Filter() {
  input_.Prompt = kPrompt;
  input_.CharLimit = kFilterCharLimit;
}

void Filter::Start() {
  typing_ = true;
  input_.Focus();
}

void Filter::Clear() {
  typing_ = false;
  input_.Blur();
  input_.SetValue("");
  folded_.clear();
}

Filter::Step Filter::Update(const term::Msg& msg) {
  if (!typing_) return {};
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    if (key->name == "esc") {
      const bool had = !folded_.empty();
      Clear();
      return {{}, had};
    }
    if (key->name == "enter") {
      typing_ = false;
      input_.Blur();
      return {};
    }
  }
  const std::string before = input_.Value();
  term::Cmd cmd = input_.Update(msg);
  if (input_.Value() == before) return {std::move(cmd)};
  folded_ = text::Fold(input_.Value());
  return {std::move(cmd), true};
}

bool Filter::Matches(std::string_view shown) const { return text::ContainsFolded(shown, folded_); }

// The count shows while typing too, so a text that keeps nothing says so at
// once; a refused paste is said on the line it was pasted into.
std::string Filter::View(int shown, int total) const {
  const std::string count = "  (" + std::to_string(shown) + " of " + std::to_string(total) + ")";
  const std::string& refusal = input_.PasteRefusal();
  return (typing_ ? input_.View() : kPrompt + input_.Value()) + count + (refusal.empty() ? "" : "  " + refusal);
}

int PositionOf(const std::vector<int>& kept, int row) {
  const auto it = std::lower_bound(kept.begin(), kept.end(), row);
  return it != kept.end() && *it == row ? static_cast<int>(it - kept.begin()) : 0;
}

}  // namespace widgets
