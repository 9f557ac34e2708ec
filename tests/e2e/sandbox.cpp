#include "sandbox.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace e2e {

namespace {

// A closed port: nothing listens on port 1 of the loopback address.
constexpr const char* kClosedEnv =
    "DATABASE_URL=postgresql://vx:vx@127.0.0.1:1/vx\n"
    "REDIS_URL=redis://127.0.0.1:1/0\n"
    "MINIO_ENDPOINT=127.0.0.1:1\n"
    "API_HOST=127.0.0.1\n"
    "API_PORT=1\n";

}  // namespace

Sandbox::Sandbox() {
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(work());
  WriteFile(work() + "/.env", kClosedEnv);
  const std::string recorder =
      "#!/bin/sh\n"
      "echo \"$(basename \"$0\") $*\" >> '" + root() + "/calls.log'\n"
      "exit 0\n";
  // pgrep finds nothing and kill signals nothing: the Monitor's scan runs in every test.
  for (const char* name :
       {"docker", "docker-compose", "pkill", "pgrep", "kill", "xdg-open", "open", "sensible-browser"}) {
    WriteFile(bin() + "/" + name, recorder, 0755);
  }
}

void Sandbox::StandIn(const std::string& name, const std::string& body) const {
  WriteFile(bin() + "/" + name,
            "#!/bin/sh\n"
            "echo \"$(basename \"$0\") $*\" >> '" + root() + "/calls.log'\n" + body + "\n",
            0755);
}

// The message is put between single quotes in the script, so it must not contain one.
void Sandbox::MakeFail(const std::string& name, const std::string& message) const {
  StandIn(name, "echo '" + message + "'\nexit 1");
}

void Sandbox::MakeBrowser() const {
  WriteFile(bin() + "/xdg-open",
            "#!/bin/sh\n"
            "echo \"$(basename \"$0\") $*\" >> '" + root() + "/calls.log'\n"
            "exec '" VX_E2E_BROWSER "' '" + root() + "/calls.log' \"$@\"\n",
            0755);
}

void Sandbox::WriteConfig(const std::string& json) const { WriteFile(ConfigPath(), json, 0600); }

std::vector<std::string> Sandbox::Calls() const {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(root() + "/calls.log"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The colon makes the whole first entry match, not just a folder whose name begins the same way.
bool Sandbox::FirstOnPath(int pid) const { return EnvironOf(pid, "PATH").rfind(bin() + ":", 0) == 0; }

std::map<std::string, std::string> Sandbox::Env() const {
  const char* path = std::getenv("PATH");
  std::string toolDir = std::filesystem::path(SimToolPath()).parent_path().string();
  return {
      {"HOME", home()},
      {"PATH", bin() + ":" + toolDir + ":" + (path ? path : "/usr/bin:/bin")},
      {"COLORTERM", "truecolor"},
      {"VANTORIX_BIN", SimToolPath()},
      {"VANTORIX_API_URL", ""},
  };
}

std::map<std::string, std::string> Sandbox::Env(const SimServer& server) const {
  auto env = Env();
  env["VANTORIX_API_URL"] = server.url();
  return env;
}

std::vector<std::string> Sandbox::ConsoleInShell() const {
  // The argument after the script becomes $0, here the console's path. The exit status is printed
  // at once, before another command replaces it. A minus before icanon or echo means that mode is
  // off.
  return {"/bin/sh", "-c",
          "echo SHELL-BEFORE; \"$0\"; echo \"EXIT=$?\"; stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
          "tr '\\n' ' '; echo; echo SHELL-AFTER; exec sleep 600",
          ConsolePath()};
}

}  // namespace e2e
