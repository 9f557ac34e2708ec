// Opening a web address in the default browser, through the system's opener.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace services {

// The system's program that opens a web address in the default browser.
#ifdef __APPLE__
inline constexpr const char* browserOpener = "open";
#else
inline constexpr const char* browserOpener = "xdg-open";
#endif

// An "http://" or "https://" address (scheme in any case) of printable ASCII
// without blanks: the only kind the console hands to the browser.
bool isWebAddress(std::string_view url);

// Starts the browser opener with the address as its one argument, no shell
// between, without waiting for it; refuses any address that is not a web address.
std::optional<std::string> openBrowser(const std::string& url);

}  // namespace services
