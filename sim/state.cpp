#include "sim/state.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/secret.hpp"

namespace sim {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string subdomainFor(const json& state, const std::string& name) {
  std::string base;
  for (char c : lower(name))
    if (std::isalnum(static_cast<unsigned char>(c)))
      base += c;
    else if (!base.empty() && base.back() != '-')
      base += '-';
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (base.empty()) base = "tenant";
  auto taken = [&](const std::string& s) {
    for (const auto& a : state["accounts"])
      if (a.value("tenant_subdomain", "") == s) return true;
    return false;
  };
  std::string candidate = base;
  for (int n = 2; taken(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

std::string sysError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Holds an exclusive lock on "<state>.lock" for its lifetime.
struct FileLock {
  int fd;
  explicit FileLock(const std::string& path) {
    fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
      while (flock(fd, LOCK_EX) < 0 && errno == EINTR) {
      }
  }
  ~FileLock() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

const std::vector<ProviderInfo>& Providers() {
  static const std::vector<ProviderInfo> list = {
      {"github", "GitHub", false, "repos,issues,pull_requests,code_search"},
      {"notion", "Notion", false, "pages,databases,blocks"},
      {"jira", "Jira", false, "issues,projects,sprints"},
      {"hubspot", "HubSpot", false, "contacts,companies,deals"},
      {"linear", "Linear", false, "issues,projects,cycles"},
      {"google", "Google", true, "drive,gmail"},
      {"slack", "Slack", true, "channels,messages,files"},
      // Nothing indexed yet: the KB lists it with no capabilities.
      {"microsoft", "Microsoft 365", true, ""},
      {"shopify", "Shopify", true, "products,orders,customers"},
  };
  return list;
}

const ProviderInfo* FindProvider(const std::string& id) {
  for (const auto& p : Providers())
    if (id == p.id) return &p;
  return nullptr;
}

std::string IsoTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string NowIso() { return IsoTime(std::time(nullptr)); }

std::string NextId(json& state, const std::string& prefix) {
  long n = state.value("next_id", 1L);
  state["next_id"] = n + 1;
  return prefix + "-" + std::to_string(n);
}

Error AddAccount(json& state, const std::string& email, const std::string& password,
                 const std::string& name) {
  std::string mail = lower(trim(email));
  if (mail.empty() || mail.find('@') == std::string::npos || mail.front() == '@')
    return "invalid e-mail address: " + email;
  if (password.empty()) return "password must not be empty";
  if (!state.contains("accounts")) state["accounts"] = json::array();
  for (const auto& a : state["accounts"])
    if (a.value("email", "") == mail) return "an account with e-mail " + mail + " already exists";
  std::string display = trim(name).empty() ? mail.substr(0, mail.find('@')) : trim(name);
  state["accounts"].push_back({{"user_id", NextId(state, "user")},
                               {"email", mail},
                               {"name", display},
                               {"tenant_subdomain", subdomainFor(state, display)},
                               {"password_hash", HashPassword(password)},
                               {"created_at", NowIso()}});
  return std::nullopt;
}

std::optional<json> CheckCredentials(const json& state, const std::string& email,
                                     const std::string& password) {
  std::string mail = lower(trim(email));
  if (!state.contains("accounts")) return std::nullopt;
  for (const auto& a : state["accounts"])
    if (a.value("email", "") == mail)
      return VerifyPassword(password, a.value("password_hash", "")) ? std::optional<json>(a)
                                                                    : std::nullopt;
  // Spend the same work on unknown e-mails so timing does not reveal accounts.
  static const std::string dummy = HashPassword("unused");
  VerifyPassword(password, dummy);
  return std::nullopt;
}

std::optional<StateFile::Stamp> StateFile::stampOf() const {
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_size};
}

Error StateFile::load() {
  std::ifstream in(path_);
  if (!in) return sysError("cannot read", path_);
  std::stringstream buf;
  buf << in.rdbuf();
  json doc = json::parse(buf.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return "state file " + path_ + " is not a JSON object";
  doc_ = std::move(doc);
  stamp_ = stampOf().value_or(Stamp{});
  return std::nullopt;
}

// Rename makes the change atomic for readers; durability across power loss is
// not worth an fsync per request here.
Error StateFile::save() {
  std::string tmp = path_ + ".tmp-" + std::to_string(getpid());
  std::string text = doc_.dump(2) + "\n";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return sysError("cannot write", tmp);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = sysError("cannot write", tmp);
      close(fd);
      unlink(tmp.c_str());
      return e;
    }
    done += size_t(n);
  }
  close(fd);
  if (rename(tmp.c_str(), path_.c_str()) != 0) {
    Error e = sysError("cannot replace", path_);
    unlink(tmp.c_str());
    return e;
  }
  stamp_ = stampOf().value_or(Stamp{});
  return std::nullopt;
}

Error StateFile::Open(bool reseed) {
  std::lock_guard guard(mu_);
  FileLock lock(path_);
  if (reseed || !stampOf()) {
    doc_ = SeedState();
    return save();
  }
  return load();
}

Error StateFile::Update(const std::function<bool(json&)>& fn) {
  std::lock_guard guard(mu_);
  FileLock lock(path_);
  auto now = stampOf();
  if (!now) {
    // Removed under our feet: start again from the demo data.
    doc_ = SeedState();
    if (auto e = save()) return e;
  } else if (!(*now == stamp_)) {
    if (auto e = load()) return e;
  }
  if (fn(doc_)) return save();
  return std::nullopt;
}

}  // namespace sim
