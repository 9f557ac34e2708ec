/*
 * Opens a web address in the browser: the address is checked before the opener is looked up and
 * started, and the outcome of the start is recorded.
 */
#include "services/browser.hpp"

#include "os/os.hpp"
#include "runner/runner.hpp"

namespace services {

bool isWebAddress(std::string_view url) {
  auto startsWithNoCase = [url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  if (!startsWithNoCase("http://") && !startsWithNoCase("https://")) return false;
  // Where char is signed, bytes from 0x80 up are negative and caught by the first test, elsewhere
  // by the second.
  for (char c : url)
    if (c <= ' ' || c >= 0x7f) return false;
  return true;
}

namespace {

std::optional<std::string> openRaw(const std::string& url, std::chrono::milliseconds watch, ProgramRuns* ran) {
  if (!isWebAddress(url)) return "not a web address: " + url;
  const std::string opener = browserOpener;
  if (!os::LookPath(opener)) return "no " + opener + " on this machine";
  const auto started = std::chrono::steady_clock::now();
  runner::Error err = runner::StartWatched(opener, {url}, watch);
  const std::string shown = url.substr(0, url.find_first_of("?#"));
  record(ran, opener, {shown}, err ? err : std::optional<std::string>("started"), started);
  if (err) return opener + " failed: " + *err;
  return std::nullopt;
}

}  // namespace

Failure openBrowser(const std::string& url, std::chrono::milliseconds watch, ProgramRuns* ran) {
  return cleaned(openRaw(url, watch, ran));
}

}  // namespace services
