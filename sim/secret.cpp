/*
 * Hashes passwords, makes random tokens and takes fingerprints with OpenSSL, passing binary data
 * in and out as lower-case hex. HashPassword writes the iteration count and salt beside the hash,
 * and VerifyPassword reads them back to repeat the same derivation and compare.
 */
#include "sim/secret.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace sim {
namespace {

// Stored in each hash and read back from there, so a new value here affects new hashes only.
constexpr int kIterations = 120000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// The high four bits come first: 0xA7 becomes "a7".
std::string toHex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Accepts just what toHex writes: an even number of lower-case digits. An empty string succeeds
// with no bytes, and after a failure `out` may be partly filled.
bool fromHex(const std::string& s, std::vector<unsigned char>& out) {
  if (s.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi << 4 | lo));
  }
  return true;
}

// An empty result means the derivation failed; VerifyPassword's size comparison then refuses the
// password.
std::vector<unsigned char> derive(const std::string& password,
                                  const std::vector<unsigned char>& salt, int iterations,
                                  size_t length) {
  std::vector<unsigned char> out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()),
                        iterations, EVP_sha256(), int(out.size()), out.data()) != 1)
    out.clear();
  return out;
}

}  // namespace

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // Without entropy there is no safe token to hand out.
  if (RAND_bytes(buf.data(), int(buf.size())) != 1) std::abort();
  return toHex(buf.data(), buf.size());
}

std::string HashPassword(const std::string& password) {
  std::vector<unsigned char> salt;
  fromHex(RandomHex(kSaltBytes), salt);
  auto hash = derive(password, salt, kIterations, kHashBytes);
  return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + toHex(salt.data(), salt.size()) +
         "$" + toHex(hash.data(), hash.size());
}

bool VerifyPassword(const std::string& password, const std::string& encoded) {
  size_t a = encoded.find('$'), b = encoded.find('$', a + 1), c = encoded.find('$', b + 1);
  if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
  if (encoded.substr(0, a) != "pbkdf2-sha256") return false;
  int iterations = 0;
  try {
    // stoi throws when there is no number or it does not fit an int; both count as a wrong
    // password.
    iterations = std::stoi(encoded.substr(a + 1, b - a - 1));
  } catch (const std::exception&) {
    return false;
  }
  std::vector<unsigned char> salt, want;
  // An empty stored hash must be refused here, since an empty derived one would equal it.
  if (iterations < 1 || !fromHex(encoded.substr(b + 1, c - b - 1), salt) ||
      !fromHex(encoded.substr(c + 1), want) || want.empty())
    return false;
  auto got = derive(password, salt, iterations, want.size());
  // Sizes are compared first because CRYPTO_memcmp reads the given length from both buffers.
  return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), got.size()) == 0;
}

// Unsalted, so equal texts always give the same 64 digits and a stored fingerprint can be looked
// up.
std::string Sha256Hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) std::abort();
  return toHex(md, len);
}

}  // namespace sim
