// JSON reading shared by the client's operations.
#pragma once

#include <string>

#include "api/types.hpp"

namespace api::decode {

// Parses a whole answer; every number becomes a double. An empty body is an error.
RawError Parse(const std::string& text, Value& out);

// Fill a record from a parsed answer the way a typed JSON decoder does: unknown keys
// are ignored, null leaves a field alone, a value of the wrong kind is an error.
RawError Into(const Value& v, LoginResponse& out);
RawError Into(const Value& v, OAuthStatusResponse& out);
RawError Into(const Value& v, GraphQLResponse& out);

struct AuthorizeAnswer {
  std::string AuthorizeURL;  // "authorize_url"
  std::string URL;           // "url"
};
RawError Into(const Value& v, AuthorizeAnswer& out);

}  // namespace api::decode
