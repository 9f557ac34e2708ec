// Password hashing, random tokens and fingerprints for the stand-in server.
#pragma once

#include <string>

namespace sim {

// "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX" with a fresh random salt.
std::string HashPassword(const std::string& password);

// Constant-time check of `password` against a HashPassword result.
bool VerifyPassword(const std::string& password, const std::string& encoded);

// `bytes` random bytes as lower-case hex.
std::string RandomHex(size_t bytes);

// SHA-256 of `text` as lower-case hex; bearer tokens are stored only this way.
std::string Sha256Hex(const std::string& text);

}  // namespace sim
