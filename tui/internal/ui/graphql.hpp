// GraphQL for the tabs that talk to the server: one way to run an operation off
// the loop, and one rule for reading records out of an answer. An answer of the
// wrong shape never throws: a field of the wrong kind reads as empty, a list
// element that is no object is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "term/term.hpp"

namespace ui {

// Runs `query` with `variables` on the client off the loop and yields a
// graphqlResultMsg for `tab` whose `op` is `op`, so that a failure, which carries
// no data, still says what it answers. Without a client there is no command.
term::Cmd graphqlCmd(const api::ClientPtr& client, int tab, std::string op, std::string query,
                     api::Value variables = {});

// The member `key` of an object, or null when `object` is no object or lacks it.
const api::Value* memberOf(const api::Value& object, std::string_view key);

// A member's value when it is a text, a flag or a number; empty, false or 0 otherwise.
std::string textField(const api::Value& object, std::string_view key);
bool flagField(const api::Value& object, std::string_view key);
double numberField(const api::Value& object, std::string_view key);
// The texts of a list member, other elements skipped; empty when it is no list.
std::vector<std::string> textsField(const api::Value& object, std::string_view key);

// Lists this long are parsed into megabytes that outlive their answer unless
// handed back: term::ReleaseMemory() after one, else no command.
inline constexpr std::size_t kLargeList = 1000;
term::Cmd releaseAfter(std::size_t records);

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
