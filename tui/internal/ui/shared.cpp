#include "ui/shared.hpp"

#include <algorithm>

#include "text/sanitize.hpp"

namespace ui {

std::string trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  const auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(ws);
  return std::string(s.substr(begin, end - begin + 1));
}

std::string cellText(std::string_view s) {
  std::string out = text::Sanitize(s);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
  return out;
}

std::string tenantName(const std::string& email) {
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0) return email;
  return email.substr(0, at);
}

std::vector<std::string> createTenantArgs(const std::string& email, const std::string& password) {
  return {"create-tenant", "--email", email, "--password", password, "--name", tenantName(email)};
}

ToolLookup findTool(const config::Config& cfg, std::string_view missing) {
  auto [path, found] = cfg.VantorixBin();
  if (!found) return {"", std::string(missing)};
  return {std::move(path), std::nullopt};
}

runner::RunResult runTool(const config::Config& cfg, const std::vector<std::string>& args, std::string_view missing) {
  ToolLookup tool = findTool(cfg, missing);
  if (tool.err) return {{}, tool.err};
  return runner::RunCommand(tool.path, args);
}

}  // namespace ui
