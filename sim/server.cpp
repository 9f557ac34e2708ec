/*
 * Serves the simulated API over cpp-httplib, with the shared JSON document in state_ behind it.
 * Start prepares the document, registers the routes and binds the port; Serve then blocks until
 * Stop, either on the caller's thread or on one made by StartInBackground. A request first meets
 * preRoute, which can delay, fail or refuse it, and then its handler. Handlers reach the document
 * through callbacks that return whether they changed it, and copy out what the reply needs. The
 * fault settings can change while requests run, so they are read and written under faultMu_.
 */
#include "sim/server.hpp"

#include <httplib.h>

#include <chrono>
#include <iostream>

#include "sim/graphql.hpp"
#include "sim/secret.hpp"

namespace sim {
namespace {

// The group captures the provider id, which the handlers read as req.matches[1]. It cannot contain
// a slash, so suffixes such as "/status" can be appended to form separate routes.
constexpr const char* kProviderPath = "/oauth/silo/([A-Za-z0-9_-]+)";

bool isLoopback(const std::string& addr) {
  return addr == "::1" || addr.rfind("127.", 0) == 0 || addr.rfind("::ffff:127.", 0) == 0;
}

bool routeMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*')
    return path.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return pattern == path;
}

// Pastes both arguments in as ready-made markup, without escaping; authorize passes fixed texts.
std::string html(const std::string& title, const std::string& text) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><p>" + text + "</p></body></html>\n";
}

}  // namespace

// The other members read options_, not the moved-from parameter, so options_ must stay the first
// member declared in the class. faults_ is a working copy: changing it at run time leaves
// options_.faults alone.
Server::Server(ServerOptions options)
    : options_(std::move(options)),
      state_(options_.statePath),
      http_(std::make_unique<httplib::Server>()),
      faults_(options_.faults) {}

// Stopping here also joins thread_; destroying a std::thread that is still joinable would end the
// process.
Server::~Server() { Stop(); }

// Gives an address a client on this machine can open. Host "::" becomes "::1" and then "[::1]",
// because an IPv6 address needs brackets before the port. The port is right only after Start has
// succeeded, as it is 0 until then.
std::string Server::BaseURL() const {
  std::string host = options_.host;
  if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
  if (host == "::") host = "::1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_);
}

// Returns an error text, or nullopt on success. The document is fully prepared before the port is
// bound, so no client can see it half built.
Error Server::Start() {
  if (auto e = state_.Open(options_.seed)) return e;
  // The jobs left unfinished in the state run to their end like the goals sent from now on.
  if (options_.goalSeconds > 0) {
    if (auto e = state_.Update([&o = options_](json& s) {
          RunUnfinishedJobs(s, NowMs(), o.goalSeconds);
          return true;
        }))
      return e;
  }
  // Comes after the unfinished jobs were handled, so that pass sees only the jobs the state
  // already held.
  if (options_.bulk > 0) {
    if (auto e = state_.Update([&o = options_](json& s) {
          AddBulk(s, o.bulk, o.bulkLists, o.bulkThreadBytes);
          return true;
        }))
      return e;
  }
  routes();
  // An idle keep-alive connection occupies a worker thread, so it is dropped after two seconds.
  http_->set_keep_alive_timeout(2);
  // Stubs first: once the API port answers, everything should.
  // A taken stub port already has something answering there, which is all a stub is for.
  for (int p : options_.stubPorts)
    if (auto e = stubs_.Listen(options_.host, p)) std::cerr << "warning: " << *e << std::endl;

  // The two bind calls report differently: one returns the chosen port or -1, the other a bool.
  // Both are reduced to a port number or -1, and a -1 left in port_ also tells Stop that there is
  // no bound socket to release.
  port_ = options_.port == 0
              ? http_->bind_to_any_port(options_.host)
              : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ < 0) {
    return "cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " +
           std::strerror(errno);
  }
  return std::nullopt;
}

void Server::Serve() {
  // Set before the blocking call so that Stop can tell a server that has served from one that was
  // only bound.
  serving_ = true;
  http_->listen_after_bind();
}

Error Server::StartInBackground() {
  if (auto e = Start()) return e;
  // The wait below matters because httplib ignores a stop request while the server is not yet
  // running; returning earlier would let a quick Stop get lost and then hang in join.
  thread_ = std::thread([this] { Serve(); });
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::nullopt;
}

void Server::Stop() {
  // The bound socket is only ever closed by a running server, so one that never
  // served runs briefly here to let go of its port.
  if (port_ > 0 && !serving_) {
    thread_ = std::thread([this] { Serve(); });
    while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Makes listen_after_bind return on whichever thread runs it. If the caller ran Serve itself,
  // thread_ is not joinable and the join is skipped. A second Stop finds serving_ set and nothing
  // left to join.
  http_->stop();
  if (thread_.joinable()) thread_.join();
  stubs_.Stop();
}

void Server::send(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// A false result means the 500 reply is already in `res`, so callers return at once and leave it
// untouched.
bool Server::update(httplib::Response& res, const std::function<bool(json&)>& fn) {
  if (auto e = state_.Update(fn)) {
    send(res, 500, {{"detail", *e}});
    return false;
  }
  return true;
}

// Finds the account behind a bearer token in two steps: the token's hash leads to a session, and
// the session's user_id to the account. The account is copied out because the document is used
// only inside the callback, which returns false on each path as it changes nothing.
std::optional<json> Server::accountFor(const httplib::Request& req) {
  std::string auth = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // The scheme must match exactly, including case and the single space. Equal sizes mean that no
  // token follows the prefix.
  if (auth.rfind(prefix, 0) != 0 || auth.size() == prefix.size()) return std::nullopt;
  std::string key = Sha256Hex(auth.substr(prefix.size()));
  std::optional<json> account;
  state_.Update([&](json& s) {
    auto session = s["sessions"].find(key);
    if (session == s["sessions"].end()) return false;
    for (const auto& a : s["accounts"])
      if (a.value("user_id", "") == session->value("user_id", "")) account = a;
    return false;
  });
  return account;
}

// Delays, injected failures and the bearer check, ahead of every route.
bool Server::preRoute(const httplib::Request& req, httplib::Response& res) {
  // Control routes skip the counter, the faults and the bearer check. A test can therefore still
  // lift a fault that fails every path, and reading the request count does not raise it.
  if (req.path.rfind("/_sim/", 0) == 0) {
    if (!isLoopback(req.remote_addr)) {
      send(res, 403, {{"detail", "Fault control is only available from loopback"}});
      return true;
    }
    return false;
  }
  // Counted before the faults and the bearer check, so requests that end in an injected failure or
  // a 401 are included.
  ++requests_;
  // Works on a copy so that the lock is not held during the sleep; otherwise delayed requests
  // would queue behind each other and block /_sim/fault.
  Faults faults;
  {
    std::lock_guard guard(faultMu_);
    faults = faults_;
  }
  if (faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMs));
  for (const auto& [route, status] : faults.fail) {
    if (routeMatches(route, req.path)) {
      send(res, status, {{"detail", "Simulated failure (" + std::to_string(status) + ")"}});
      return true;
    }
  }
  // These paths work without a bearer token: login is where a client gets one, and the consent
  // page is opened by a browser that relies on the state parameter instead. The start and status
  // routes still need the token.
  static const std::regex open("/api/tui/auth/login|/oauth/silo/[^/]+/(authorize|callback)");
  if (std::regex_match(req.path, open)) return false;
  // Runs before routing, so an unknown path without a valid token gets 401 and not 404.
  if (!accountFor(req)) {
    send(res, 401, {{"detail", "Not authenticated"}});
    return true;
  }
  return false;
}

void Server::routes() {
  using httplib::Request, httplib::Response;
  http_->set_pre_routing_handler([this](const Request& req, Response& res) {
    return preRoute(req, res) ? httplib::Server::HandlerResponse::Handled
                              : httplib::Server::HandlerResponse::Unhandled;
  });
  // httplib calls this for error replies in general, including those a handler wrote itself. The
  // check for an empty body keeps their own detail text from being overwritten.
  http_->set_error_handler([this](const Request&, Response& res) {
    if (res.body.empty())
      send(res, res.status, {{"detail", res.status == 404 ? "Not Found" : "Error"}});
  });

  http_->Post("/api/tui/auth/login", [this](const Request& req, Response& res) {
    // With exceptions turned off, bad JSON yields a discarded value that is not an object, so it
    // ends in the same 422 as absent fields. The object test must stay first, because value()
    // throws on other types.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("email", json()).is_string() ||
        !body.value("password", json()).is_string()) {
      send(res, 422, {{"detail", "email and password are required"}});
      return;
    }
    // The plain token goes out in the reply, while the state keeps its hash as the session key,
    // the same hash accountFor computes on later requests.
    std::string token = RandomHex(32);
    std::optional<json> account;
    if (!update(res, [&](json& s) {
          account = CheckCredentials(s, body["email"], body["password"]);
          if (!account) return false;
          s["sessions"][Sha256Hex(token)] = {{"user_id", (*account)["user_id"]},
                                             {"created_at", NowIso()}};
          return true;
        }))
      return;
    if (!account) {
      send(res, 401, {{"detail", "Invalid credentials"}});
      return;
    }
    send(res, 200,
         {{"access_token", token},
          {"token_type", "bearer"},
          {"user_id", (*account)["user_id"]},
          {"email", (*account)["email"]},
          {"name", (*account)["name"]},
          {"tenant_subdomain", (*account)["tenant_subdomain"]}});
  });

  http_->Post("/graphql", [this](const Request& req, Response& res) {
    json request = json::parse(req.body, nullptr, false);
    json account = accountFor(req).value_or(json::object());
    bool ignoreLimits = false;
    {
      std::lock_guard guard(faultMu_);
      ignoreLimits = faults_.ignoreLimits;
    }
    // Counts by searching the query text, at most once per request and before the query is
    // answered, so a query that then fails is counted too.
    if (request.is_object() && request.value("query", json()).is_string() &&
        request["query"].get<std::string>().find("getJobHistory") != std::string::npos)
      ++jobHistoryRequests_;
    json answer;
    if (!update(res, [&](json& s) {
          bool changed = false;
          answer = AnswerGraphQL(s, request, account, changed, ignoreLimits, options_.goalSeconds);
          return changed;
        }))
      return;
    // Taken again only after the query has run, so the faults in force at that moment apply. An
    // injected error does not undo a mutation: its change stays in the state, and its data is sent
    // along with the errors.
    std::lock_guard guard(faultMu_);
    if (faults_.graphqlErrors) answer["errors"] = {{{"message", "Simulated GraphQL error"}}};
    for (const auto& op : faults_.graphqlErrorsOn) {
      // An operation counts as present only if its name is a key under "data". Its error is
      // appended to the existing ones, so two listed operations in one answer give two entries.
      if (!answer.contains("data") || !answer["data"].contains(op)) continue;
      if (!answer.contains("errors")) answer["errors"] = json::array();
      answer["errors"].push_back({{"message", "Simulated GraphQL error in " + op}, {"path", {op}}});
    }
    send(res, 200, answer);
  });

  // Resolves the captured id, or sends the 404 and returns null, in which case the handler just
  // returns. The handlers capture this lambda by copy because they outlive routes().
  auto provider = [this](const Request& req, Response& res) -> const ProviderInfo* {
    const ProviderInfo* p = FindProvider(req.matches[1]);
    if (!p) send(res, 404, {{"detail", "Unknown provider: " + std::string(req.matches[1])}});
    return p;
  };

  http_->Get(std::string(kProviderPath) + "/status", [=, this](const Request& req, Response& res) {
    const ProviderInfo* p = provider(req, res);
    if (!p) return;
    bool connected = false;
    if (!update(res, [&](json& s) {
          // Uses find rather than [] so that asking about an unconnected provider does not create
          // an entry for it.
          auto it = s["oauth"].find(p->id);
          connected = it != s["oauth"].end() && it->value("connected", false);
          return false;
        }))
      return;
    send(res, 200, {{"connected", connected}, {"provider", p->id}});
  });

  http_->Post(
      R"(/api/tui/oauth/token/([A-Za-z0-9_-]+))", [=, this](const Request& req, Response& res) {
        const ProviderInfo* p = provider(req, res);
        if (!p) return;
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.value("token", json()).is_string() ||
            body["token"].get<std::string>().find_first_not_of(" \t") == std::string::npos) {
          send(res, 422, {{"detail", "token is required"}});
          return;
        }
        json extra = json::object();
        // Keeps the other fields as sent: {"token": "x", "site": "y"} leaves {"site": "y"} as
        // extra.
        for (const auto& [k, v] : body.items())
          if (k != "token") extra[k] = v;
        if (!update(res, [&](json& s) {
              // Only a fingerprint is kept: nothing here ever calls the provider.
              s["oauth"][p->id] = {{"connected", true},
                                   {"method", "token"},
                                   {"token_sha256", Sha256Hex(body["token"])},
                                   {"extra", extra},
                                   {"lastConnected", NowIso()}};
              return true;
            }))
          return;
        send(res, 200, {{"ok", true}});
      });

  http_->Post(std::string(kProviderPath) + "/revoke", [=, this](const Request& req, Response& res) {
    const ProviderInfo* p = provider(req, res);
    if (!p) return;
    if (!update(res, [&](json& s) {
          // The lookup creates an entry when there is none, so revoking an unconnected provider
          // also succeeds. The assignment must come before erase, because it turns a new null
          // entry into an object and erase throws on null.
          auto& entry = s["oauth"][p->id];
          entry["connected"] = false;
          entry.erase("token_sha256");
          return true;
        }))
      return;
    send(res, 200, {{"ok", true}});
  });

  http_->Get(std::string(kProviderPath) + "/start", [=, this](const Request& req, Response& res) {
    const ProviderInfo* p = provider(req, res);
    if (!p) return;
    if (!p->browser) {
      send(res, 400,
           {{"detail", std::string(p->name) + " connects with a token, not a browser flow"}});
      return;
    }
    std::string shop = req.get_param_value("shop");
    if (std::string(p->id) == "shopify" && shop.empty()) {
      send(res, 400, {{"detail", "shop is required"}});
      return;
    }
    // Links the later browser visit, which carries no bearer token, to the provider and shop
    // stored here.
    std::string state = RandomHex(16);
    std::string user = accountFor(req).value_or(json::object()).value("user_id", "");
    if (!update(res, [&](json& s) {
          s["oauth_states"][state] = {
              {"provider", p->id}, {"shop", shop}, {"user_id", user}, {"created_at", NowIso()}};
          return true;
        }))
      return;
    send(res, 200,
         {{"authorize_url", BaseURL() + "/oauth/silo/" + p->id + "/authorize?state=" + state}});
  });

  // Stands in for the provider's consent page and its redirect back to us.
  auto authorize = [=, this](const Request& req, Response& res) {
    const ProviderInfo* p = provider(req, res);
    if (!p) return;
    std::string state = req.get_param_value("state");
    bool ok = false;
    if (!update(res, [&](json& s) {
          auto it = s["oauth_states"].find(state);
          // The state must exist and belong to the provider in the path, so one issued for a
          // provider cannot connect another. The end check has to precede the use of `it`.
          if (state.empty() || it == s["oauth_states"].end() || it->value("provider", "") != p->id)
            return false;
          s["oauth"][p->id] = {{"connected", true},
                               {"method", "browser"},
                               {"shop", it->value("shop", "")},
                               {"lastConnected", NowIso()}};
          // Makes the link single use: opening it again finds no state and gets 400. The shop has
          // to be read before this line, since erasing invalidates `it`. The authorize and
          // callback routes share this handler, so the first of them to be visited uses the state
          // up.
          s["oauth_states"].erase(it);
          ok = true;
          return true;
        }))
      return;
    res.status = ok ? 200 : 400;
    res.set_content(ok ? html("Authorized", "Authorized. You can close this tab.")
                       : html("Authorization failed",
                              "Authorization failed: this link is unknown or was already used."),
                    "text/html; charset=utf-8");
  };
  http_->Get(std::string(kProviderPath) + "/authorize", authorize);
  http_->Get(std::string(kProviderPath) + "/callback", authorize);

  http_->Get("/_sim/requests", [this](const Request&, Response& res) {
    send(res, 200, {{"requests", requests_.load()}, {"job_history", jobHistoryRequests_.load()}});
  });

  http_->Post("/_sim/fault", [this](const Request& req, Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
      send(res, 422, {{"detail", "expected a JSON object"}});
      return;
    }
    std::lock_guard guard(faultMu_);
    // Applied before the other fields, so {"reset": true, "delay_ms": 50} leaves only the delay.
    // It goes back to the plain defaults, not to the faults given at startup.
    if (body.value("reset", false)) faults_ = Faults{};
    if (body.contains("fail") && body["fail"].is_object()) {
      // Merges into the current routes: {"/graphql": 503} adds or replaces that one, while 0, a
      // negative number or a non-integer removes it.
      for (const auto& [route, status] : body["fail"].items()) {
        if (status.is_number_integer() && status.get<int>() > 0)
          faults_.fail[route] = status;
        else
          faults_.fail.erase(route);
      }
    }
    if (body.contains("delay_ms") && body["delay_ms"].is_number_integer())
      faults_.delayMs = std::max(0, body["delay_ms"].get<int>());
    if (body.contains("graphql_errors") && body["graphql_errors"].is_boolean())
      faults_.graphqlErrors = body["graphql_errors"];
    if (body.contains("ignore_limits") && body["ignore_limits"].is_boolean())
      faults_.ignoreLimits = body["ignore_limits"];
    // Replaces the whole set, unlike "fail", so an empty array clears it.
    if (body.contains("graphql_errors_on") && body["graphql_errors_on"].is_array()) {
      faults_.graphqlErrorsOn.clear();
      for (const auto& op : body["graphql_errors_on"])
        if (op.is_string()) faults_.graphqlErrorsOn.insert(op.get<std::string>());
    }
    // Echoes the settings now in force, still under the lock, so the reply cannot mix in another
    // caller's change.
    send(res, 200,
         {{"fail", faults_.fail},
          {"delay_ms", faults_.delayMs},
          {"graphql_errors", faults_.graphqlErrors},
          {"graphql_errors_on", faults_.graphqlErrorsOn},
          {"ignore_limits", faults_.ignoreLimits}});
  });
}

}  // namespace sim
