// The per-user configuration file.
#pragma once

#include <memory>
#include <optional>
#include <string>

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
};
LoadResult Load();

}  // namespace config
