// A screen's keys as one table: key handling looks a key up in it, and the help
// line and the full key list are built from the same rows, so they cannot drift.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

template <class Action>
struct Binding {
  std::vector<std::string> keys;  // as term::KeyMsg names them; none for a hint
  std::string label;              // the keys as help shows them: "↑↓/j/k"
  std::string help;               // what they do: "move"
  Action action{};
  bool inHelpLine = true;         // false: listed only with every key
  std::string before = "  ";      // what comes before it in a help line
};

// A label and what it does, for a list of every key.
struct KeyHelp {
  std::string keys;
  std::string help;
};

// "label: help", or the help alone for a binding without a label.
std::string helpEntry(std::string_view label, std::string_view help);

template <class Action>
class KeyMap {
 public:
  KeyMap(std::initializer_list<Binding<Action>> bindings) : bindings_(bindings) {}

  // The binding a key triggers, or nullptr.
  const Binding<Action>* Find(std::string_view key) const {
    for (const auto& b : bindings_)
      for (const auto& k : b.keys)
        if (k == key) return &b;
    return nullptr;
  }

  std::string HelpLine() const {
    std::string line;
    for (const auto& b : bindings_)
      if (b.inHelpLine) line += b.before + helpEntry(b.label, b.help);
    return line;
  }

  std::vector<KeyHelp> Keys() const {
    std::vector<KeyHelp> keys;
    for (const auto& b : bindings_) keys.push_back({b.label, b.help});
    return keys;
  }

  // Every key the table reads, in order.
  std::vector<std::string> KeyNames() const {
    std::vector<std::string> names;
    for (const auto& b : bindings_) names.insert(names.end(), b.keys.begin(), b.keys.end());
    return names;
  }

  const std::vector<Binding<Action>>& Bindings() const { return bindings_; }

 private:
  std::vector<Binding<Action>> bindings_;
};

// Every key several tables read, in order: a screen's tables over all its states.
template <class... Maps>
std::vector<std::string> KeyNamesOf(const Maps&... maps) {
  std::vector<std::string> names;
  (
      [&] {
        const std::vector<std::string> k = maps.KeyNames();
        names.insert(names.end(), k.begin(), k.end());
      }(),
      ...);
  return names;
}

}  // namespace widgets
