// The API client handle and its operations. A Client never changes after New and
// may be used from many commands at once.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "api/types.hpp"

namespace api {

struct Timeouts {
  // Giving up on a connection attempt: worded "i/o timeout".
  std::chrono::milliseconds connect{30000};
  // One whole attempt: connect, send, wait and read.
  std::chrono::milliseconds total{120000};
};

// When GraphQL sends a failed request a second time (it never sends a third).
enum class Retry {
  // After any failure but an answer below 500: for queries, and for mutations
  // that are harmless to run twice.
  OnFailure,
  // Only when the server cannot have seen the request: the connection was
  // refused, the host not found or the connect timed out. For mutations that
  // create something: after a 5xx, a dropped connection, a read error, a
  // time-out or GraphQL errors the server may have run the first one.
  OnlyIfUnsent,
};

// Answers larger than this are refused instead of read into memory.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

// Where the browser goes to authorize: the address as the server sent it, for
// the opener, and as it is drawn.
struct AuthorizeAddress {
  std::string URL;
  text::Line Shown;
};

class Client {
 public:
  Client(std::string baseURL, std::string token, Timeouts timeouts = {});

  const std::string BaseURL;  // without trailing "/"
  const std::string Token;

  Result<LoginResponse> Login(const std::string& email, const std::string& password) const;
  Result<OAuthStatusResponse> OAuthStatus(const std::string& provider) const;
  Done StorePersonalToken(const std::string& provider, const std::string& token,
                          const std::map<std::string, std::string>& extra) const;
  Result<AuthorizeAddress> StartOAuthFlow(const std::string& provider) const;
  Result<AuthorizeAddress> StartOAuthFlowWithShop(const std::string& provider, const std::string& shop) const;
  Done RevokeOAuth(const std::string& provider) const;
  // `variables` null or an empty object leaves "variables" out of the request.
  // A mutation that creates something passes Retry::OnlyIfUnsent; the error
  // texts are the same under either rule.
  Result<GraphQLResponse> GraphQL(const std::string& query, const Value& variables = Value(),
                                  Retry retry = Retry::OnFailure) const;

 private:
  Timeouts timeouts_;
  text::Secrets secrets_;  // the token
};

using ClientPtr = std::shared_ptr<const Client>;

// Trailing "/" removed from baseURL; nothing is contacted.
ClientPtr New(std::string baseURL, std::string token, Timeouts timeouts = {});

}  // namespace api
