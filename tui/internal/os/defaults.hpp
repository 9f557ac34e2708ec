// The platform's default addresses, each named once here with where it
// applies. They differ on purpose: each is the one its place has always used.
#pragma once

namespace os::defaults {

// The API server when neither tui.json nor VANTORIX_API_URL names one (config::Load).
inline constexpr const char* kAPIURL = "http://127.0.0.1:8080";
// The API server when tui.json could not be read; the environment is not asked then (main).
inline constexpr const char* kAPIURLWithoutConfig = "http://localhost:8000";
// Connect's server field: its placeholder, and the address a login uses when it is left empty.
inline constexpr const char* kConnectServerURL = "http://127.0.0.1:8000";
// What the OAuth setup guides show for {YOUR_API_URL} before a login.
inline constexpr const char* kGuideAPIURL = "http://localhost:8080";

// The Dashboard's health checks, for each service that .env (or the
// environment) leaves unnamed: the host, and the ports they listen on.
inline constexpr const char* kServicesHost = "localhost";
inline constexpr const char* kPostgresPort = "5432";
inline constexpr const char* kRedisPort = "6379";
inline constexpr const char* kMinIOPort = "9000";
inline constexpr const char* kAPIPort = "8080";

}  // namespace os::defaults
