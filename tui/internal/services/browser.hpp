// Opening a web address in the default browser, through the system's opener.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "services/ran.hpp"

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

// How long the opener is watched for a failure at once (nothing to open the
// address with, as on a server reached over SSH).
inline constexpr std::chrono::milliseconds kOpenerWatch{1000};

// Starts the browser opener with the address as its one argument, no shell
// between, and leaves it running. The error says why no browser was opened: an
// address that is not a web address, no opener on the machine ("no xdg-open on
// this machine"), or one that failed within `watch` ("xdg-open failed: exit status 3").
// The opener's run is added to `ran`, the address without its query (it may carry a state).
Failure openBrowser(const std::string& url, std::chrono::milliseconds watch = kOpenerWatch, ProgramRuns* ran = nullptr);

}  // namespace services
