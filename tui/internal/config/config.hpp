// The per-user configuration file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace config {

using Error = std::optional<std::string>;

struct Config {
  std::string APIURL;               // "api_url"
  std::string AccessToken;          // "access_token"
  std::string UserEmail;            // "email"
  std::string UserName;             // "name"
  std::string UserID;               // "user_id", left out when empty
  std::string VantorixBinOverride;  // "vantorix_bin", left out when empty; services::locateTool reads it

  // Writes the file atomically with mode 0600 (its folder 0700).
  Error Save() const;
  bool IsLoggedIn() const { return !AccessToken.empty(); }
};

using ConfigPtr = std::shared_ptr<Config>;

// $HOME/.config/vantorix/tui.json (relative to the current folder without a home).
std::string DefaultPath();

struct LoadResult {
  ConfigPtr cfg;  // always set
  Error err;      // set when an existing file cannot be read or decoded
  // Set when the file's or the environment's server address was refused (see
  // AddressRefusal); the next in line is used in its place.
  Error refused;
};
LoadResult Load();

// Why a server address is refused, in one line, or nullopt when it is taken:
// an address carries no user name, password, query or fragment, which every
// request and every line naming the server would repeat. The address itself is
// never quoted.
Error AddressRefusal(std::string_view url);

}  // namespace config
