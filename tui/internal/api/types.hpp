// Records exchanged with the platform's API server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace api {

// A decoded JSON value: text, number, flag, list, map, or null for absent. Answers are
// decoded with every number as a double (number_float), integers included.
using Value = nlohmann::json;

// An error as the screens see it: its text. Absent on success.
using Error = std::optional<std::string>;

template <class T>
struct Result {
  T value{};
  Error err;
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
  std::string Email;            // "email"
  std::string Name;             // "name"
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
  std::string ID, Title, CreatedAt;
  int MessageCount = 0;
};

struct Message {
  std::string ID, Role, Content, CreatedAt;
};

struct Job {
  std::string ID, Goal, Status, CreatedAt, CompletedAt, ThreadID;
};

struct AgentTeam {
  std::string ID, Name, Description;
  bool IsActive = false, IsSystem = false;
  std::vector<std::string> CustomAgentIDs, PreApprovedToolNames;
};

struct MCPTool {
  std::string Name, Description, Category, Status;
  std::vector<std::string> Capabilities;
};

struct KBSource {
  std::string ServiceName, Status, LastConnected;
  std::vector<std::string> Capabilities;
};

}  // namespace api
