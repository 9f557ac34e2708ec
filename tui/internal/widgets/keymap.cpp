/*
 * Joins a key label and its help, as in "↑↓/j/k: move".
 */
#include "widgets/keymap.hpp"

namespace widgets {

std::string helpEntry(std::string_view label, std::string_view help) {
  if (label.empty()) return std::string(help);
  return std::string(label) + ": " + std::string(help);
}

}  // namespace widgets
