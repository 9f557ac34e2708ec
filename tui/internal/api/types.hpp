// Records exchanged with the platform's API server.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/failure.hpp"
#include "text/clean.hpp"

namespace api {

// A decoded JSON value: text, number, flag, list, map, or null for absent. Answers are
// decoded with every number as a double (number_float), integers included.
using Value = nlohmann::json;

// A failure as the transport, the decoder or the server worded it: outside
// text, kept inside the client.
using RawError = std::optional<std::string>;

// An error as the screens see it: one clean row, with the secrets the request
// carried masked, at most text::kLineBytes. Absent on success.
using Error = std::optional<text::Line>;

using FailureKind = os::FailureKind;

template <class T>
struct Result {
  T value{};
  Error err;
  FailureKind kind = FailureKind::None;  // set with err
  bool ok() const { return !err; }
};

// The outcome of an operation that gives nothing back.
struct Done {
  Error err;
  FailureKind kind = FailureKind::None;  // set with err
  bool ok() const { return !err; }
};

// An HTTP answer with status 400 or above.
struct APIError {
  int StatusCode = 0;
  std::string Body;  // trimmed
  std::string Text() const;  // "API error <code>: <body>"
};

struct LoginResponse {
  std::string AccessToken;      // "access_token"
  std::string TokenType;        // "token_type"
  std::string UserID;           // "user_id"
  text::Line Email;             // "email"
  text::Line Name;              // "name"
  std::string TenantSubdomain;  // "tenant_subdomain"
};

struct OAuthStatusResponse {
  bool Connected = false;  // "connected"
  std::string Provider;    // "provider"
};

// A value's default text form: "map[k:v k:v]" with sorted keys, lists "[a b]", texts
// without quotes, numbers in shortest form ("1", "2.5", "1e+21"), null "<nil>".
std::string ValueText(const Value& v);

struct GraphQLResponse {
  Value Data;    // object, or null when the server sent none
  Value Errors;  // list, or null
};

struct Thread {
  std::string ID;
  text::Line Title;
  std::string CreatedAt;
  int MessageCount = 0;
  text::Line Label;  // as listed: the title, or the id when it has none
};

// visitFields(record, f) calls f on each member of a record, in order, for code
// that stores records of any kind alike (a long list packed into one block).
template <class R, class F>
  requires std::is_same_v<std::remove_cvref_t<R>, Thread>
void visitFields(R&& t, F&& f) {
  f(t.ID);
  f(t.Title);
  f(t.CreatedAt);
  f(t.MessageCount);
  f(t.Label);
}

struct Message {
  std::string ID;
  text::Line Role, Content;
  std::string CreatedAt;
};

struct Job {
  std::string ID;
  text::Line Goal, Status, CreatedAt, CompletedAt;
  std::string ThreadID;
};

template <class R, class F>
  requires std::is_same_v<std::remove_cvref_t<R>, Job>
void visitFields(R&& j, F&& f) {
  f(j.ID);
  f(j.Goal);
  f(j.Status);
  f(j.CreatedAt);
  f(j.CompletedAt);
  f(j.ThreadID);
}

struct AgentTeam {
  std::string ID;
  text::Line Name, Description;
  bool IsActive = false, IsSystem = false;
  std::vector<std::string> CustomAgentIDs, PreApprovedToolNames;
  text::Line ToolsShown;  // the tool names as drawn, ", " between
};

template <class R, class F>
  requires std::is_same_v<std::remove_cvref_t<R>, AgentTeam>
void visitFields(R&& t, F&& f) {
  f(t.ID);
  f(t.Name);
  f(t.Description);
  f(t.IsActive);
  f(t.IsSystem);
  f(t.CustomAgentIDs);
  f(t.PreApprovedToolNames);
  f(t.ToolsShown);
}

struct MCPTool {
  std::string Name;
  text::Line Description, Category;
  std::string Status;
  std::vector<std::string> Capabilities;
  text::Line Shown;  // the name as drawn
};

struct KBSource {
  text::Line ServiceName, Status, LastConnected;
  std::vector<text::Line> Capabilities;
};

template <class R, class F>
  requires std::is_same_v<std::remove_cvref_t<R>, KBSource>
void visitFields(R&& s, F&& f) {
  f(s.ServiceName);
  f(s.Status);
  f(s.LastConnected);
  f(s.Capabilities);
}

}  // namespace api
