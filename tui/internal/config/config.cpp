#include "config/config.hpp"

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "os/defaults.hpp"
#include "os/os.hpp"
#include "text/clean.hpp"

namespace config {

namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string opError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + os::ErrnoText(err);
}

std::string dirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Like `mkdir -p`: folders that exist already keep their mode.
Error makeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return std::nullopt;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return opError("mkdir", dir, ENOTDIR);
  }
  if (auto err = makeDirs(dirOf(dir))) return err;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return opError("mkdir", dir, errno);
  return std::nullopt;
}

// Keys present overwrite their field; a null keeps it; a non-text value is an error,
// but the other keys are still taken.
Error decodeInto(const std::string& text, Config& cfg) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    if (auto close = what.find("] "); close != std::string::npos) what.erase(0, close + 2);
    return "invalid JSON: " + what;
  }
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object()) return std::string("json: cannot unmarshal ") + doc.type_name() + " into the configuration";
  const std::pair<const char*, std::string Config::*> fields[] = {
      {"api_url", &Config::APIURL},           {"access_token", &Config::AccessToken},
      {"email", &Config::UserEmail},          {"name", &Config::UserName},
      {"user_id", &Config::UserID},           {"vantorix_bin", &Config::VantorixBinOverride},
  };
  Error first;
  for (const auto& [key, member] : fields) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) {
      if (!first) first = std::string("json: cannot unmarshal ") + it->type_name() + " into field \"" + key + "\" of type string";
      continue;
    }
    cfg.*member = it->get<std::string>();
  }
  return first;
}

std::string encode(const Config& cfg) {
  nlohmann::ordered_json doc;
  doc["api_url"] = cfg.APIURL;
  doc["access_token"] = cfg.AccessToken;
  doc["email"] = cfg.UserEmail;
  doc["name"] = cfg.UserName;
  if (!cfg.UserID.empty()) doc["user_id"] = cfg.UserID;
  if (!cfg.VantorixBinOverride.empty()) doc["vantorix_bin"] = cfg.VantorixBinOverride;
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// `path` with every link and dot resolved, or nullopt with errno set.
std::optional<std::string> realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out = real;
  std::free(real);
  return out;
}

// Where saving `path` writes: the file itself, or the file a link there leads
// to. Through a link only a regular file, or a new one in a folder of our own,
// is written: a link to /dev/null, which opts out of a saved login, must not turn
// into a file holding the token, nor a file land in someone else's folder.
std::optional<std::string> saveTarget(const std::string& path, std::string& err) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  auto refuse = [&](const std::string& why) {
    err = "save " + path + ": " + why;
    return std::nullopt;
  };
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return refuse(os::ErrnoText(n < 0 ? errno : ENAMETOOLONG));
    const std::string link(buf, static_cast<size_t>(n));
    const std::string next = !link.empty() && link.front() == '/' ? link : dirOf(at) + "/" + link;
    if (::lstat(next.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        at = next;
        continue;
      }
      if (!S_ISREG(st.st_mode)) return refuse("link target " + next + " is not a regular file");
      if (auto real = realPath(next)) return real;
      return refuse("link target " + next + ": " + os::ErrnoText(errno));
    }
    const auto dir = errno == ENOENT ? realPath(dirOf(next)) : std::nullopt;
    if (!dir || ::stat(dir->c_str(), &st) != 0) return refuse("link target " + next + ": " + os::ErrnoText(errno));
    if (st.st_uid != ::geteuid()) return refuse("link target " + next + " would be made in a folder not ours");
    return (*dir == "/" ? "" : *dir) + next.substr(next.rfind('/'));
  }
  return refuse(os::ErrnoText(ELOOP));
}

}  // namespace

std::string DefaultPath() {
  const std::string home = envOr("HOME");
  const std::string rel = ".config/vantorix/tui.json";
  if (home.empty()) return rel;
  return home.back() == '/' ? home + rel : home + "/" + rel;
}

Error AddressRefusal(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = std::min(url.find_first_of("/?#", from), url.size());
  const std::string_view authority = url.substr(from, hostEnd - from);
  std::vector<std::string> remove;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    remove.push_back(authority.substr(0, at).find(':') != std::string_view::npos
                         ? "the user name and password (user:password@)"
                         : "the user name (user@)");
  }
  const std::size_t fragment = url.find('#', from);
  const std::size_t query = url.find('?', from);
  if (query != std::string_view::npos && query < fragment) remove.push_back("the query (?…)");
  if (fragment != std::string_view::npos) remove.push_back("the fragment (#…)");
  if (remove.empty()) return std::nullopt;
  std::string line = "Server address refused: remove ";
  for (std::size_t i = 0; i < remove.size(); ++i) {
    if (i > 0) line += i + 1 == remove.size() ? " and " : ", ";
    line += remove[i];
  }
  return line;
}

LoadResult Load() {
  auto cfg = std::make_shared<Config>();
  cfg->APIURL = os::defaults::kAPIURL;
  std::string envURL = envOr("VANTORIX_API_URL");
  Error refused = AddressRefusal(envURL);
  if (refused) envURL.clear();
  if (!envURL.empty()) cfg->APIURL = envURL;

  const os::FileText file = os::ReadFile(DefaultPath());
  switch (file.status) {
    case os::FileText::Status::missing: return {cfg, std::nullopt, refused};
    case os::FileText::Status::failed: return {cfg, file.err, refused};
    case os::FileText::Status::ok: break;
  }
  if (auto decodeErr = decodeInto(file.text, *cfg)) return {cfg, decodeErr, refused};
  if (Error fileRefused = AddressRefusal(cfg->APIURL)) {
    refused = fileRefused;
    cfg->APIURL.clear();
  }
  if (cfg->APIURL.empty()) cfg->APIURL = envURL.empty() ? os::defaults::kAPIURL : envURL;
  // Drawn on Connect: kept to one clean row.
  cfg->UserEmail = text::CleanLine(cfg->UserEmail);
  cfg->UserName = text::CleanLine(cfg->UserName);
  return {cfg, std::nullopt, refused};
}

Error Config::Save() const {
  // A file kept elsewhere behind a link is rewritten where it lives: the rename
  // would otherwise put a plain file in the link's place and strand the original.
  std::string err;
  const auto path = saveTarget(DefaultPath(), err);
  if (!path) return err;
  if (auto dirErr = makeDirs(dirOf(*path))) return dirErr;
  return os::WriteFileAtomically(*path, encode(*this));
}

}  // namespace config
