// The stand-in server's GraphQL operations, recognised by field name.
#pragma once

#include "sim/state.hpp"

namespace sim {

// Answers one request ({"query", "variables"}) with {"data": …} and, for failed
// or unknown operations, "errors". Sets `changed` when `state` was modified. With
// `ignoreLimits` the messages and the job history come whole, whatever limit the
// query asks for, as from a server that does not honour it.
json AnswerGraphQL(json& state, const json& request, const json& account, bool& changed,
                   bool ignoreLimits = false);

}  // namespace sim
