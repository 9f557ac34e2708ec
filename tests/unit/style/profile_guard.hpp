#pragma once

#include "style/style.hpp"

// Renders with `profile` for the test's duration; plain text by default.
class ProfileGuard {
 public:
  explicit ProfileGuard(style::Profile profile = style::Profile::NoColor) : saved_(style::CurrentProfile()) {
    style::SetProfile(profile);
  }
  ~ProfileGuard() { style::SetProfile(saved_); }
  ProfileGuard(const ProfileGuard&) = delete;
  ProfileGuard& operator=(const ProfileGuard&) = delete;

 private:
  style::Profile saved_;
};
