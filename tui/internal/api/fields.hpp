// The members of a GraphQL answer's records that are drawn, read as clean rows.
#pragma once

#include <string_view>
#include <vector>

#include "api/types.hpp"

namespace api {

// A text member of `object` as one clean row; empty when it is absent or no text.
text::Line LineField(const Value& object, std::string_view key);
// The texts of a list member, each a clean row, other elements skipped.
std::vector<text::Line> LinesField(const Value& object, std::string_view key);

}  // namespace api
