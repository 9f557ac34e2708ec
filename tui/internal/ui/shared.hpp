// Small helpers several screens share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Without leading and trailing white space.
std::string trimSpace(std::string_view s);

// The --name given to create-tenant: the part of the address before its first "@"
// (the whole address when it has none or begins with one).
std::string tenantName(const std::string& email);

// The platform tool's arguments that create the first admin account.
std::vector<std::string> createTenantArgs(const std::string& email, const std::string& password);

}  // namespace ui
