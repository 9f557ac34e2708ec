// Small helpers several screens share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "runner/runner.hpp"

namespace ui {

// Without leading and trailing white space.
std::string trimSpace(std::string_view s);

// Server text made safe to draw, and kept to one line so that a record is one row.
std::string cellText(std::string_view s);

// The --name given to create-tenant: the part of the address before its first "@"
// (the whole address when it has none or begins with one).
std::string tenantName(const std::string& email);

// The platform tool's arguments that create the first admin account.
std::vector<std::string> createTenantArgs(const std::string& email, const std::string& password);

// Where the platform's tool is, or `missing` as the error when it is nowhere.
struct ToolLookup {
  std::string path;
  std::optional<std::string> err;
};
ToolLookup findTool(const config::Config& cfg, std::string_view missing);

// Runs the platform's tool to completion; when it is nowhere, nothing runs and
// the error is `missing`.
runner::RunResult runTool(const config::Config& cfg, const std::vector<std::string>& args, std::string_view missing);

}  // namespace ui
