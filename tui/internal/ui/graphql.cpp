/*
 * Reads single members of a JSON value by checking their kind first, so a missing or mistyped
 * member yields an empty value instead of an exception.
 */
#include "ui/graphql.hpp"

namespace ui {

// The pointer refers into `object` itself, so it must not be kept after that value is changed or
// destroyed.
const api::Value* memberOf(const api::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string textField(const api::Value& object, std::string_view key) {
  const api::Value* v = memberOf(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool flagField(const api::Value& object, std::string_view key) {
  const api::Value* v = memberOf(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

double numberField(const api::Value& object, std::string_view key) {
  const api::Value* v = memberOf(object, key);
  // A result of 0 can mean a real zero, a missing member or one of another kind; callers that must
  // tell them apart need memberOf.
  return v && v->is_number() ? v->get<double>() : 0;
}

std::vector<std::string> textsField(const api::Value& object, std::string_view key) {
  std::vector<std::string> texts;
  const api::Value* v = memberOf(object, key);
  if (!v || !v->is_array()) return texts;
  for (const api::Value& e : *v)
    if (e.is_string()) texts.push_back(e.get<std::string>());
  return texts;
}

}  // namespace ui
