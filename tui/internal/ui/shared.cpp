/*
 * Turns values into short strings for the screens or the platform tool: styled status text,
 * shortened errors, ids fit to show, clock times and account-creation arguments. The functions
 * share no state and need no call order; createTenantArgs alone builds on another, taking its
 * --name from tenantName.
 */
#include "ui/shared.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "text/trim.hpp"
#include "ui/styles.hpp"

namespace ui {

std::string drawStatus(const Status& s) {
  if (s.text.empty()) return "";
  switch (s.kind) {
    case StatusKind::Busy:
    case StatusKind::Warning: return StyleWarning.Render(s.text);
    case StatusKind::Ok: return StyleOK.Render(s.text);
    case StatusKind::Error: return StyleError.Render(s.text);
    case StatusKind::Info: break;
  }
  return StyleMuted.Render(s.text);
}

std::string trimSpace(std::string_view s) { return text::TrimSpace(s); }

text::Line errorWords(const text::Line& err) { return err.Head(kErrorChars); }

std::string plainID(const std::string& id, std::string_view otherwise) {
  // The size counts bytes, and the explicit ranges ignore the locale, so an id with any non-ASCII
  // character gives way to `otherwise`.
  const bool plain = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
  });
  return plain ? id : std::string(otherwise);
}

std::string clockText(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return fmt::format("{:02d}:{:02d}:{:02d}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string tenantName(const std::string& email) {
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0) return email;
  return email.substr(0, at);
}

std::vector<std::string> createTenantArgs(const std::string& email, const std::string& password) {
  return {"create-tenant", "--email", email, "--password", password, "--name", tenantName(email)};
}

}  // namespace ui
