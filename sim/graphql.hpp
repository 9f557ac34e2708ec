// The stand-in server's GraphQL operations, recognised by field name.
#pragma once

#include "sim/state.hpp"

namespace sim {

// Answers one request ({"query", "variables"}) with {"data": …} and, for failed
// or unknown operations, "errors". Sets `changed` when `state` was modified.
json AnswerGraphQL(json& state, const json& request, const json& account, bool& changed);

}  // namespace sim
