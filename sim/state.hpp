// The stand-in server's persistent state: one JSON document in one file,
// shared by the server and the command-line tool.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using json = nlohmann::json;
using Error = std::optional<std::string>;

inline constexpr const char* kDemoEmail = "demo@vantorix.local";
inline constexpr const char* kDemoPassword = "demo-password";
inline constexpr const char* kDefaultStatePath = "./.vantorix-sim-state.json";

// The providers the console knows, with what each feeds into the knowledge base.
struct ProviderInfo {
  const char* id;
  const char* name;
  bool browser;
  const char* capabilities;  // comma-separated
};
const std::vector<ProviderInfo>& Providers();
const ProviderInfo* FindProvider(const std::string& id);

// Time stamps as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string IsoTime(std::time_t t);
std::string NowIso();

// A fresh document with the demo account, threads, jobs, teams and tools.
json SeedState();

// Which lists AddBulk fills; teams bring the tool catalogue with them. Jobs only
// when asked for: the job history is read with a limit a server honours.
struct BulkLists {
  bool threads = true, sources = true, teams = true, jobs = false;
};
// Adds `count` threads (the newest with 50 long messages), `count` extra
// integrations, `count` teams and count/5 tools, and `count` jobs older than the
// seeded ones, for measuring the console with a large state. With `threadBytes`
// the newest thread's 50 messages hold about that many bytes in all, in equal
// parts; without, each up to 2,000.
void AddBulk(json& state, int count, BulkLists lists = {}, size_t threadBytes = 0);

// A new id with `prefix`, unique within the document.
std::string NextId(json& state, const std::string& prefix);

// Accounts. Passwords are kept only as salted hashes.
Error AddAccount(json& state, const std::string& email, const std::string& password,
                 const std::string& name);
std::optional<json> CheckCredentials(const json& state, const std::string& email,
                                     const std::string& password);

// Guards the file with a lock file so the tool and a running server can both
// change it; a copy replaced by another process is read again before use.
class StateFile {
 public:
  explicit StateFile(std::string path) : path_(std::move(path)) {}

  // Reads the file; writes a seeded one when it is missing or `reseed` is set.
  Error Open(bool reseed);

  // Runs `fn` on the current document; saves it (atomically) when `fn` returns true.
  Error Update(const std::function<bool(json&)>& fn);

  const std::string& path() const { return path_; }

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    std::timespec mtime{};
    off_t size = -1;
    bool operator==(const Stamp& o) const {
      return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
             mtime.tv_nsec == o.mtime.tv_nsec && size == o.size;
    }
  };
  std::optional<Stamp> stampOf() const;
  Error load();
  Error save();

  std::string path_;
  json doc_;
  Stamp stamp_;
  std::mutex mu_;
};

}  // namespace sim
