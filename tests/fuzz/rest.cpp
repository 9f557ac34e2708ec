// The API client's reading of a REST or GraphQL answer body: parsed, then
// decoded into every record the client asks for. Nothing throws, every number
// comes out a double, and a record that decodes keeps its promises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/decode.hpp"
#include "fail.hpp"

namespace {

void CheckNumbers(const api::Value& v) {
  if (v.is_number() && !v.is_number_float()) fuzz::Fail("a number not read as a double", v.dump(), 0);
  if (v.is_structured())
    for (const api::Value& e : v) CheckNumbers(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  api::Value v;
  if (api::decode::Parse(body, v)) return 0;
  CheckNumbers(v);
  (void)api::ValueText(v);

  api::LoginResponse login;
  if (!api::decode::Into(v, login) && login.AccessToken.empty()) fuzz::Fail("a login without a token", body, 0);
  api::OAuthStatusResponse status;
  (void)api::decode::Into(v, status);
  api::decode::AuthorizeAnswer authorize;
  (void)api::decode::Into(v, authorize);
  api::GraphQLResponse gql;
  if (!api::decode::Into(v, gql)) {
    if (!gql.Data.is_null() && !gql.Data.is_object()) fuzz::Fail("GraphQL data that is no map", body, 0);
    if (!gql.Errors.is_null() && !gql.Errors.is_array()) fuzz::Fail("GraphQL errors that are no list", body, 0);
  }
  return 0;
}
