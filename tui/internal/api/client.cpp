/*
 * Turns each operation of the client into a JSON request and its answer into a record or a worded
 * error. An operation bundles address, token, timeouts and secrets into a Target and hands
 * withRetry a lambda for one attempt. That lambda calls exchange, directly when only the status
 * matters, or through fetchInto when the answer is decoded too. Failures travel inward as raw text
 * beside a Failure, which steers the retry rule, and are cleaned when the last attempt is over.
 * Operations are const and copy the secrets before adding to them, so calls share no changing
 * state.
 */
#include "api/client.hpp"

#include <utility>

#include "api/decode.hpp"
#include "api/http.hpp"

namespace api {

namespace {

// The early return for blank input guarantees that the second search finds something. For " ok\n"
// b is 1 and the last match is 2, so two characters are kept: "ok".
std::string trimSpace(const std::string& s) {
  constexpr const char* ws = " \t\n\v\f\r";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string stripTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// What one attempt needs to know of its client.
struct Target {
  // These are references, so the strings, and a locally extended Secrets, must outlive every
  // attempt made with this Target.
  const std::string& base;
  const std::string& token;
  const Timeouts& timeouts;
  // What the request carries that no failure may show.
  const text::Secrets& secrets;
};

// What a failed attempt tells the retry rule.
struct Failure {
  int apiStatus = 0;    // set for an answer of 400 or above
  bool unsent = false;  // the server cannot have seen the request
  FailureKind kind = FailureKind::Other;
};

// Expects a status of 400 or above: 403 gives RefusedCredentials, 502 ServerError, 404 Other.
FailureKind kindOfStatus(int status) {
  if (status == 401 || status == 403) return FailureKind::RefusedCredentials;
  return status >= 500 ? FailureKind::ServerError : FailureKind::Other;
}

// The body is filled only on success. With err set and apiStatus 0, the failure came from building
// or transporting the request, not from an answer's status.
struct Outcome {
  std::string body;
  Failure failure;
  RawError err;
};

// Builds, sends and screens one request; an answer of 400 or above becomes an APIError.
Outcome exchange(const Target& t, const char* method, const std::string& path, const Value* body,
                 bool withToken) {
  Outcome out;
  out.failure.unsent = true;  // until it is handed to the transport
  http::Request req{method, t.base + path, {"Content-Type: application/json"}, std::nullopt};
  if (body != nullptr) {
    try {
      // Invalid UTF-8 in a text becomes U+FFFD rather than failing the request.
      req.body = body->dump(-1, ' ', false, Value::error_handler_t::replace);
    } catch (const Value::exception& e) {
      out.err = std::string("json: ") + e.what();
      return out;
    }
  }
  if (withToken && !t.token.empty()) {
    // A line break in the token would smuggle further headers into the request.
    if (t.token.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      // The explicit length 3 in the check keeps the NUL in the search set; as a plain C string it
      // would end before it. The message leaves the token's text out.
      out.err = "invalid header field value for \"Authorization\"";
      return out;
    }
    req.headers.push_back("Authorization: Bearer " + t.token);
  }
  http::Response resp = http::Perform(req, t.timeouts);
  // Copied before the error check, because the retry rule needs the transport's verdict for
  // failures and answers alike.
  out.failure.unsent = resp.unsent;
  if (resp.err) {
    out.err = std::move(resp.err);
    out.failure.kind = resp.kind;
    return out;
  }
  if (resp.status >= 400) {
    out.failure.apiStatus = static_cast<int>(resp.status);
    out.failure.kind = kindOfStatus(out.failure.apiStatus);
    out.err = APIError{out.failure.apiStatus, trimSpace(resp.body)}.Text();
    return out;
  }
  out.body = std::move(resp.body);
  return out;
}

// Runs `attempt` up to retries + 1 times; answers below 500 are final, and
// with Retry::OnlyIfUnsent so is every failure the server may have seen.
// A failure's words leave the client once, here: one row, the request's
// secrets masked, cut to text::kLineBytes.
template <class T, class F>
Result<T> withRetry(const Target& t, int retries, F attempt, Retry policy = Retry::OnFailure) {
  // Holds the newest failure only, so after two failed attempts the caller reads about the second.
  RawError last;
  FailureKind lastKind = FailureKind::Other;
  // With retries = 1, i takes 0 and 1: two attempts, with no pause between them. retries must not
  // be negative, since the final return dereferences the error of at least one attempt.
  for (int i = 0; i <= retries; ++i) {
    // Made anew for each attempt, so fields filled by a half-decoded answer do not leak into the
    // next one.
    T value{};
    Failure failure;
    RawError err = attempt(value, failure);
    if (!err) return {std::move(value), std::nullopt};
    last = std::move(err);
    lastKind = failure.kind;
    // A 404 ends the loop while a 502 goes on. Transport, decoding and GraphQL errors leave
    // apiStatus at 0 and so pass this test.
    if (failure.apiStatus > 0 && failure.apiStatus < 500) break;
    if (policy == Retry::OnlyIfUnsent && !failure.unsent) break;
  }
  return {T{}, text::CleanLine(*last, t.secrets), lastKind};
}

// One attempt of an operation whose answer is decoded into `Record`.
template <class Record>
RawError fetchInto(const Target& t, const char* method, const std::string& path, const Value* body,
                bool withToken, Record& out, Failure& failure) {
  Outcome o = exchange(t, method, path, body, withToken);
  failure = o.failure;
  if (o.err) return o.err;
  // Stays set even when decoding succeeds, which is harmless: withRetry ignores the failure once
  // no error is returned.
  failure.kind = FailureKind::BadAnswer;  // whatever fails from here on
  Value parsed;
  if (auto err = decode::Parse(o.body, parsed)) return err;
  return decode::Into(parsed, out);
}

// Fills the record slot of withRetry for operations that report only success or failure.
struct Empty {};

Done done(Result<Empty> r) { return {std::move(r.err), r.kind}; }

}  // namespace

std::string APIError::Text() const { return "API error " + std::to_string(StatusCode) + ": " + Body; }

Client::Client(std::string baseURL, std::string token, Timeouts timeouts)
    : BaseURL(stripTrailingSlashes(std::move(baseURL))), Token(std::move(token)), timeouts_(timeouts) {
  // Reads the member, because the constructor's parameter has been moved from by now.
  secrets_.Add(Token);
}

ClientPtr New(std::string baseURL, std::string token, Timeouts timeouts) {
  return std::make_shared<const Client>(std::move(baseURL), std::move(token), timeouts);
}

Result<LoginResponse> Client::Login(const std::string& email, const std::string& password) const {
  // A copy, since the client is shared and const; the password is masked for this call only.
  text::Secrets secrets = secrets_;
  secrets.Add(password);
  const Target t{BaseURL, Token, timeouts_, secrets};
  const Value body = {{"email", email}, {"password", password}};
  // Zero retries means one attempt, even after a 5xx or a refused connection. The stored token is
  // not sent along either.
  return withRetry<LoginResponse>(t, 0, [&](LoginResponse& out, Failure& failure) {
    return fetchInto(t, "POST", "/api/tui/auth/login", &body, false, out, failure);
  });
}

Result<OAuthStatusResponse> Client::OAuthStatus(const std::string& provider) const {
  const Target t{BaseURL, Token, timeouts_, secrets_};
  return withRetry<OAuthStatusResponse>(t, 1, [&](OAuthStatusResponse& out, Failure& failure) {
    return fetchInto(t, "GET", "/oauth/silo/" + provider + "/status", nullptr, true, out, failure);
  });
}

Done Client::StorePersonalToken(const std::string& provider, const std::string& token,
                                const std::map<std::string, std::string>& extra) const {
  text::Secrets secrets = secrets_;
  secrets.Add(token);
  // Each extra value is treated as a secret too, as it may be echoed in an error just like the
  // token.
  for (const auto& [key, value] : extra) secrets.Add(value);
  const Target t{BaseURL, Token, timeouts_, secrets};
  Value body = {{"token", token}};
  // An extra entry with the key "token" replaces the one set above.
  for (const auto& [key, value] : extra) body[key] = value;
  return done(withRetry<Empty>(t, 1, [&](Empty&, Failure& failure) {
    // The answer's body is not parsed: a status below 400 is success.
    Outcome o = exchange(t, "POST", "/api/tui/oauth/token/" + provider, &body, true);
    failure = o.failure;
    return o.err;
  }));
}

namespace {

Result<AuthorizeAddress> startFlow(const Target& t, const std::string& path) {
  return withRetry<AuthorizeAddress>(t, 1, [&](AuthorizeAddress& out, Failure& failure) -> RawError {
    decode::AuthorizeAnswer answer;
    if (auto err = fetchInto(t, "GET", path, nullptr, true, answer, failure)) return err;
    // Prefers authorize_url and falls back to url. When both are missing the result is still a
    // success, with an empty URL.
    out.URL = !answer.AuthorizeURL.empty() ? answer.AuthorizeURL : answer.URL;
    out.Shown = text::CleanLine(out.URL, t.secrets);
    return std::nullopt;
  });
}

}  // namespace

Result<AuthorizeAddress> Client::StartOAuthFlow(const std::string& provider) const {
  // The temporary Target lives until the full call has returned, which covers both attempts.
  return startFlow({BaseURL, Token, timeouts_, secrets_}, "/oauth/silo/" + provider + "/start");
}

Result<AuthorizeAddress> Client::StartOAuthFlowWithShop(const std::string& provider, const std::string& shop) const {
  return startFlow({BaseURL, Token, timeouts_, secrets_},
                   "/oauth/silo/" + provider + "/start?shop=" + http::QueryEscape(shop));
}

Done Client::RevokeOAuth(const std::string& provider) const {
  const Target t{BaseURL, Token, timeouts_, secrets_};
  return done(withRetry<Empty>(t, 1, [&](Empty&, Failure& failure) {
    Outcome o = exchange(t, "POST", "/oauth/silo/" + provider + "/revoke", nullptr, true);
    failure = o.failure;
    return o.err;
  }));
}

Result<GraphQLResponse> Client::GraphQL(const std::string& query, const Value& variables, Retry retry) const {
  if (!variables.is_null() && !variables.is_object())
    return {{}, text::Line::Own(std::string("graphql variables must be a JSON object, not ") + variables.type_name()),
            FailureKind::Other};
  Value envelope = {{"query", query}};
  // Null fails is_object, so null and {} both leave the envelope with the query alone.
  if (variables.is_object() && !variables.empty()) envelope["variables"] = variables;
  const Target t{BaseURL, Token, timeouts_, secrets_};
  return withRetry<GraphQLResponse>(t, 1, [&](GraphQLResponse& out, Failure& failure) -> RawError {
    if (auto err = fetchInto(t, "POST", "/graphql", &envelope, true, out, failure)) return err;
    if (!out.Errors.is_array() || out.Errors.empty()) return std::nullopt;
    // Replaces the BadAnswer left by fetchInto. apiStatus stays 0, so OnFailure sends the query
    // again, while OnlyIfUnsent stops because the request was sent.
    failure.kind = FailureKind::ServerError;
    std::string joined;
    for (const auto& e : out.Errors) {
      // Comparing addresses finds the first element, so messages "a" and "b" join as "a; b" with
      // no leading separator.
      if (&e != &out.Errors.front()) joined += "; ";
      if (e.is_object() && e.contains("message") && e["message"].is_string()) {
        joined += e["message"].get<std::string>();
      } else {
        // A null entry is printed like an empty object, "map[]".
        joined += ValueText(e.is_null() ? Value::object() : e);
      }
    }
    return "GraphQL errors: " + joined;
  }, retry);
}

}  // namespace api
