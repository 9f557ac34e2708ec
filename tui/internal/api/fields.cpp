/*
 * Reads text for drawing out of JSON objects and reports no errors: a missing key or a wrong kind
 * yields an empty result.
 */
#include "api/fields.hpp"

namespace api {

text::Line LineField(const Value& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  // get_ref avoids a copy but needs the is_string test above.
  return text::CleanLine(it->get_ref<const std::string&>());
}

std::vector<text::Line> LinesField(const Value& object, std::string_view key) {
  std::vector<text::Line> lines;
  if (!object.is_object()) return lines;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return lines;
  for (const Value& e : *it)
    if (e.is_string()) lines.push_back(text::CleanLine(e.get_ref<const std::string&>()));
  return lines;
}

}  // namespace api
