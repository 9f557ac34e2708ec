// One rule for reading records out of a GraphQL answer. An answer of the
// wrong shape never throws: a field of the wrong kind reads as empty, a list
// element that is no object is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "api/fields.hpp"

namespace ui {

// The member `key` of an object, or null when `object` is no object or lacks it.
const api::Value* memberOf(const api::Value& object, std::string_view key);

// A member's value when it is a text, a flag or a number; empty, false or 0 otherwise.
std::string textField(const api::Value& object, std::string_view key);
bool flagField(const api::Value& object, std::string_view key);
double numberField(const api::Value& object, std::string_view key);
// The texts of a list member, other elements skipped; empty when it is no list.
std::vector<std::string> textsField(const api::Value& object, std::string_view key);

// One record per object in `list`, in order, into a std::vector or a Packed
// list; nothing when `list` is no list.
template <class Records, class Read>
Records readRecords(const api::Value& list, Read read) {
  Records records;
  if (!list.is_array()) return records;
  records.reserve(list.size());
  for (const api::Value& element : list)
    if (element.is_object()) records.push_back(read(element));
  records.shrink_to_fit();
  return records;
}

}  // namespace ui
